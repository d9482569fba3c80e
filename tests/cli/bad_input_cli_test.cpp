// Bad input through orvik-cli: every file in tests/data/bad-input is refused with exit status 2
// and its reason on standard error, or read as the user meant it; no failed computation reports
// success, and no NaN or infinity reaches the output.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Ends in a slash so that each case can append a bare file name.
const std::string kData = std::string(ORVIK_TEST_DATA) + "/bad-input/";

// The process id in the name keeps test processes running in parallel from writing the same
// temporary file.
fs::path tempPath(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_bad_input_" + std::to_string(getpid()) + "_" + name);
}

// A plain substring search over the four spellings. One hit anywhere in the text returns true.
bool holdsNonFinite(const std::string& text) {
  for (const char* word : {"nan", "NaN", "inf", "INF"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// The name becomes the gtest parameter name through the lambda at the end of the instantiation, so
// it must hold only identifier characters.
struct RefusedCase {
  const char* name;
  std::string args;  // the file name is relative to the bad-input folder
  const char* why;   // part of standard error
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Each refused case checks four things: exit status 2, the reason somewhere in standard error, no
// completion word 完成 in standard output, and no non-finite number in standard output.
TEST_P(Refused, ExitsWithTheReasonOnStandardError) {
  const RefusedCase& c = GetParam();
  const CliResult r = runCli(c.args);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("完成"), std::string::npos) << r.out;
  EXPECT_FALSE(holdsNonFinite(r.out)) << r.out;
}

// A base path only. Cases append ".dxf", ".csv" or ".xlsx", and the tables test appends
// "-before.csv" and "-after.csv". It is built after kData and tempPath in this file, so both are
// ready.
const fs::path kOut = tempPath("out");

INSTANTIATE_TEST_SUITE_P(
    BadInput, Refused,
    ::testing::Values(
        RefusedCase{"KnownHeightTwiceWithOtherValues", "adjust level " + kData + "known-height-twice.in1",
                    "known-height-twice.in1:6: 已知点A在第3行与第6行给出的值不同"},
        RefusedCase{"KnownHeightTwiceImported", "run " + kData + "known-height-twice.in1 adjust",
                    "已知点A在第3行与第6行给出的值不同"},
        RefusedCase{"GpsKnownPointTwice", "adjust gps3d " + kData + "gps3d-known-twice.vct",
                    "已知点GN01在第7行与第10行给出的值不同"},
        RefusedCase{"GpsKnownPointsAtOnePosition", "adjust gps3d " + kData + "gps3d-known-same-position.vct",
                    "已知点GN01(第7行)与已知点GN03(第9行)的位置相同"},
        RefusedCase{"GpsLatitudeBeyond90", "adjust gps2d " + kData + "gps2d-latitude-95.vct", "超出±90°"},
        RefusedCase{"GpsSecondsOf68", "adjust gps2d " + kData + "gps2d-seconds-68.vct",
                    "gps2d-seconds-68.vct:6: 已知点GN02的纬度“30.426828”的分或秒不小于60"},
        RefusedCase{"DrawingAzimuthWith77Minutes",
                    "dxf " + kData + "azimuth-77-minutes.tm -o " + kOut.string() + ".dxf",
                    "azimuth-77-minutes.tm:9: 第5个字段（方位角）“45.77”的分或秒不小于60"},
        RefusedCase{"GeocentricLatitudeBeyond90",
                    "geo blh2xyz --ellipsoid 2000 --in " + kData + "blh-latitude-95.csv",
                    "blh-latitude-95.csv:3: 纬度B为95°，超出±90°"},
        RefusedCase{"SimilarityWithHugeCoordinate", "geo similarity --in " + kData + "similarity-1e308.csv",
                    "similarity-1e308.csv:4: field 2:"},
        RefusedCase{"HugeStationCount", "run " + kData + "huge-station-count.in1 adjust",
                    "huge-station-count.in1: 第3行观测值无法读取,已跳过"},
        RefusedCase{"HugeStationCountInTheEngine",
                    "adjust level " + kData + "huge-station-count.in1 --weight stations",
                    "huge-station-count.in1:3: 测段A-P的测站数为"},
        RefusedCase{"KnownHeightNaN", "run " + kData + "known-height-nan.htr adjust", "不是有限数值"},
        RefusedCase{"KnownHeight1e308", "run " + kData + "known-height-1e308.htr adjust", "超出±20000m"},
        RefusedCase{"ZeroLengthWeightedByLength", "run " + kData + "zero-length-segment.htr adjust",
                    "错误:距离为零,但要求以距离定权!"},
        RefusedCase{"FailedRunExplainsOnStandardError", "run " + kData + "known-without-height.htr adjust",
                    "已知点A没有高程!"},
        RefusedCase{
            "RoundingMinus400",
            "project export " + kData + "rounding-minus-400.htr --block 0 -o " + kOut.string() + ".csv",
            "字段 H 的小数位数“-400”无效"},
        RefusedCase{"Rounding1e10", "run " + kData + "rounding-1e10.htr adjust", "字段 H 的小数位数"},
        RefusedCase{"PlaneStoppedBeforeItConverged",
                    "run " + kData + "blunder-100m.in2 adjust --set timesOfCoordIteration=2",
                    "blunder-100m.in2: 坐标迭代未收敛，平差结果仅供参考！"},
        RefusedCase{"PlaneEngineStoppedBeforeItConverged",
                    "adjust plane --max-iter 2 " + kData + "blunder-100m.in2",
                    "blunder-100m.in2: 坐标迭代未收敛，平差结果仅供参考！"},
        RefusedCase{"CellLongerThanASpreadsheetHolds",
                    "project export " + kData + "long-cell.htr --block 0 -o " + kOut.string() + ".xlsx",
                    "超过电子表格单元格的上限(32767个字符)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// The full-width-comma file must give byte-identical JSON to the ASCII levelling file. It must
// also give the same counts through the run path: 3 known and 6 unknown points, 10 observations.
TEST(BadInputCli, FullWidthPunctuationReadsAsAscii) {
  const std::string plain = std::string(ORVIK_TEST_DATA) + "/levelling/two_routes_two_loops.in1";
  const CliResult a = runCli("adjust level " + plain + " --json");
  const CliResult b = runCli("adjust level " + kData + "fullwidth-commas.in1 --json");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  const CliResult run = runCli("run " + kData + "fullwidth-commas.in1 adjust");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("水准点数(已知/未知):3/6  观测数:10\n"), std::string::npos) << run.out;
}

TEST(BadInputCli, FullWidthPlaneTextReadsAsAscii) {
  const std::string plain = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";
  // The command is a copy per iteration. The lambda copies it again and replaces the first "{}"
  // with the file path, so both templates run on both files.
  for (const std::string command : {"run {} adjust", "adjust plane {} --json"}) {
    auto args = [&](const std::string& file) {
      std::string a = command;
      return a.replace(a.find("{}"), 2, file);
    };
    const CliResult a = runCli(args(plain));
    const CliResult b = runCli(args(kData + "fullwidth-commas.in2"));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out) << command;
  }
}

TEST(BadInputCli, PointFarBelowItsBenchmarkAdjusts) {
  const CliResult r = runCli("run " + kData + "deep-point.in1 adjust");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("水准平差完成!"), std::string::npos) << r.out;
}

TEST(BadInputCli, TheSameKnownHeightTwiceIsAWarning) {
  const CliResult r = runCli("adjust level " + kData + "known-height-repeated.in1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(":6: 警告: 已知点A在第3行与第6行重复给出(值相同)"), std::string::npos) << r.err;
}

// The refused run is given a --save target. Exporting blocks 0 and 1 from the input and from the
// saved file must then give identical CSV text.
TEST(BadInputCli, FailedAdjustmentLeavesTheTablesAsTheyWere) {
  const fs::path saved = tempPath("kept.htr");
  const CliResult r = runCli("run " + kData + "zero-length-segment.htr adjust --save " + saved.string());
  EXPECT_EQ(r.status, 2) << r.err;
  // Heights (block 0) and single runs (block 1) hold what the file held before the command.
  for (const char* block : {"0", "1"}) {
    const CliResult before = runCli("project export " + kData + "zero-length-segment.htr --block " + block +
                                    " -o " + kOut.string() + "-before.csv");
    const CliResult after = runCli("project export " + saved.string() + " --block " + block + " -o " +
                                   kOut.string() + "-after.csv");
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(slurp(kOut.string() + "-before.csv"), slurp(kOut.string() + "-after.csv")) << block;
  }
  // The temporary exports and the saved file are removed only after every comparison has run. A
  // failed ASSERT returns early and leaves them behind.
  for (const char* p : {"-before.csv", "-after.csv"}) fs::remove(kOut.string() + p);
  fs::remove(saved);
}

// A strip of points 200 m apart, each tied to the next two by vectors: 10,000 vectors in all,
// with three known points, as a large GPS campaign delivers them.
std::string gpsStrip(int vectors) {
  // Point i is tied to i+1 and i+2, so n points give 2n−3 vectors. With n = v/2+2 that is at least
  // v for any v: 10000 vectors need 5002 points, which offer 10001.
  const int points = vectors / 2 + 2;
  auto position = [](int i) {
    // Steps of 120, 90 and 130 m give sqrt(39400) ≈ 198.5 m between neighbours.
    const double x = -1331580.0 + 120.0 * i, y = 5327801.0 + 90.0 * i, z = 3233901.0 + 130.0 * i;
    return std::array<double, 3>{x, y, z};
  };
  std::ostringstream out;
  // Twelve significant digits on seven-digit coordinates keep five decimals, well below the 0.002
  // m closure errors.
  out.precision(12);
  out << "5,1\nstrip\n\n0,0\n\n\n";
  // The known points are the first, middle and last of the strip. For 10000 vectors these are
  // indices 0, 2501 and 5001.
  for (int k : {0, points / 2, points - 1}) {
    const auto p = position(k);
    out << "K" << k << "," << p[0] << "," << p[1] << "," << p[2] << "\n";
  }
  // Uses the same three indices as the known-point lines, so vectors refer to the known points by
  // their K names.
  auto name = [&](int i) {
    return (i == 0 || i == points / 2 || i == points - 1 ? "K" : "P") + std::to_string(i);
  };
  int written = 0;
  for (int i = 0; written < vectors; ++i) {
    for (int step : {1, 2}) {
      // Continue rather than break: at the strip's end only the step past the last point is
      // skipped. Once the count is reached, the outer loop ends.
      if (written == vectors || i + step >= points) continue;
      const auto a = position(i), b = position(i + step);
      // Small closure errors, alternating, so that the residuals are not all zero.
      const double e = (written % 3 - 1) * 0.002;
      out << name(i) << "," << name(i + step) << "," << b[0] - a[0] + e << "," << b[1] - a[1] - e << ","
          << b[2] - a[2] << ",S" << written / 100 << "\n";
      ++written;
    }
  }
  return out.str();
}

TEST(BadInputCli, TenThousandGpsVectorsAdjust) {
  const fs::path file = tempPath("strip.vct");
  std::ofstream(file) << gpsStrip(10000);
  const CliResult r = runCli("adjust gps3d " + file.string() + " --json");
  fs::remove(file);
  // Standard error is cut to 2000 characters so a failure on a huge network keeps the message
  // readable.
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_FALSE(holdsNonFinite(r.out));
}

}  // namespace
}  // namespace orvik::test
