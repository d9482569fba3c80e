// End-to-end runs of orvik-cli adjust level on files, as a batch user would run it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include <unistd.h>

#include "cli_run.h"

namespace {

using orvik::test::runCli;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/levelling/";
const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/levelling/river-valley.in1";

// getline drops the final newline without adding an empty element, so index k is the report's
// (k+1)th line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Fixed line indices: a heading at 0, the eight points at 1–8 (unknowns first, benchmarks BM1 and
// BM2 last), and the residual heading at 9. The size check guarantees that index 26 exists.
TEST(CliAdjustLevel, ExampleReportHasTheWindowLayout) {
  const auto r = runCli("adjust level " + kExample);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_GE(out.size(), 30u);
  EXPECT_EQ(out[0], "坐标:");
  EXPECT_EQ(out[1], "P1:127.8813");
  EXPECT_EQ(out[7], "BM1:125.4370");
  EXPECT_EQ(out[8], "BM2:131.9025");
  EXPECT_EQ(out[9], "改正数:");
  EXPECT_EQ(out[21], "控制点总数:8= 未知点数:6 + 已知点数:2");
  EXPECT_EQ(out[22], "高差测段总数：11");
  EXPECT_EQ(out[24], "参与平差的观测数据采用:往返高差加权平均值");
  // 11 observations − 6 unknowns + 0 conditions gives the 5 degrees of freedom checked in the JSON
  // below.
  EXPECT_EQ(out[26], "观测值总数:11 - 未知数总数:6 + 条件总数:0 = 自由度:5");
  EXPECT_TRUE(r.err.empty());
}

// The JSON height must lie within half a unit of the report's fourth decimal (0.00005), so text
// and JSON agree. Index 7 is the last point, a benchmark, so it is flagged known.
TEST(CliAdjustLevel, JsonAgreesWithTheReportAtFullPrecision) {
  const auto text = runCli("adjust level " + kExample + " --json");
  ASSERT_EQ(text.status, 0) << text.err;
  const auto j = nlohmann::json::parse(text.out);
  EXPECT_EQ(j["status"], 1);
  EXPECT_EQ(j["freedoms"], 5);
  ASSERT_EQ(j["points"].size(), 8u);
  EXPECT_EQ(j["points"][0]["name"], "P1");
  EXPECT_NEAR(j["points"][0]["height"].get<double>(), 127.8813, 0.00005);
  EXPECT_EQ(j["points"][7]["known"], true);
  EXPECT_EQ(j["residuals"].size(), 11u);
  EXPECT_GT(j["interval"]["upper"].get<double>(), j["interval"]["lower"].get<double>());

  // Options reach the engine: raw lines double the segments, station weights change the report.
  const auto raw = nlohmann::json::parse(runCli("adjust level " + kExample + " --json --data raw").out);
  // With raw data each of the 11 segments contributes both of its lines: 22 residuals.
  EXPECT_EQ(raw["residuals"].size(), 22u);
  const auto st = runCli("adjust level " + kExample + " --weight stations --data mean --sigma 0.5");
  EXPECT_NE(st.out.find("平差定权方式:1/n(测站数)"), std::string::npos);
  EXPECT_NE(st.out.find("参与平差的观测数据采用:往返高差均值"), std::string::npos);
  // --sigma 0.5 appears as 0.0005 in the report, so the given value is divided by 1000 on its way
  // in.
  EXPECT_NE(st.out.find("验前/验后单位权中误差：0.0005 / "), std::string::npos);
}

// The file is GBK-encoded, while the JSON is parsed and compared against UTF-8 literals, so the
// names must come out converted.
TEST(CliAdjustLevel, GbkFileWithChineseNames) {
  const auto r = runCli("adjust level " + kData + "gbk-names.in1 --data raw --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["points"].size(), 4u);
  EXPECT_EQ(j["points"][0]["name"], "临时点1");
  EXPECT_NEAR(j["points"][0]["height"].get<double>(), 101.2001, 0.0005);
  EXPECT_EQ(j["points"][3]["name"], "水准点甲");
  // Exact equality: a known height goes through unchanged instead of being computed.
  EXPECT_EQ(j["points"][3]["height"], 100.0);
}

TEST(CliAdjustLevel, BadInputExitsTwoWithFileAndLine) {
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"empty.in1", "empty.in1: 没有可平差的高差测段"},
      {"binary.in1", "binary.in1: 不是文本文件（含有二进制数据）"},
      {"bad-dh.in1", "bad-dh.in1:4: 测段P1-P2的高差“0.5OO1”不是数值"},
      {"self-segment.in1", "self-segment.in1:3: 测段P1-P1的起点与终点相同"},
      {"no-such-file.in1", "no-such-file.in1: 无法打开文件"},
  };
  // Every bad file must exit 2. Its message includes the file name, plus ":line" where a
  // particular line is at fault.
  for (const Case& c : cases) {
    const auto r = runCli("adjust level " + kData + c.file);
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
  }
  // A network that cannot reach a benchmark names the points without height.
  const auto path = std::filesystem::temp_directory_path() / "orvik_cli_unconnected.in1";
  // A and B are tied only to each other, so neither gets a height and the error names both.
  std::ofstream(path) << "K,10\nA,B,1.0\n";
  const auto r = runCli("adjust level " + path.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("有2个点没有高程: A, B"), std::string::npos) << r.err;
  std::filesystem::remove(path);
}

// A bad option value, a negative sigma or a missing file exits 2. --help exits 0.
TEST(CliAdjustLevel, UsageErrorsExitTwo) {
  EXPECT_EQ(runCli("adjust level " + kExample + " --weight nonsense").status, 2);
  EXPECT_EQ(runCli("adjust level " + kExample + " --sigma -1").status, 2);
  EXPECT_EQ(runCli("adjust level").status, 2);
  EXPECT_EQ(runCli("--help").status, 0);
}

TEST(CliAdjustLevel, RobustSchemesReachTheEngine) {
  const auto r = runCli("adjust level " + kExample + " --robust huber --robust-k 2.5");
  ASSERT_EQ(r.status, 0) << r.err;
  // The threshold 2.5 is printed with two decimals. An unknown scheme such as median is refused
  // with status 2.
  EXPECT_NE(r.out.find("按Huber函数法稳健估计(粗差剔除阀值：2.50),"), std::string::npos) << r.out;
  EXPECT_EQ(runCli("adjust level " + kExample + " --robust median").status, 2);
}

const std::string kGps = std::string(ORVIK_EXAMPLES_DIR) + "/gps/";

TEST(CliAdjustGps, ThreeDimensionalExample) {
  const auto r = runCli("adjust gps3d " + kGps + "ring-road-3d.vct");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  // The report is exactly 16 lines. 14 vectors × 3 components give 42 observations, 5 unknown
  // points × 3 give 15 unknowns, and 42 − 15 leaves 27 degrees of freedom.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], "网精度：5.00mm + 1.00ppm");
  EXPECT_EQ(out[3], "三维基线向量观测数量:14条");
  EXPECT_EQ(out[4], "观测值总数:42 - 未知数总数:15 + 条件总数:0 = 自由度:27");
  EXPECT_EQ(out[15], "GN03,-1342912.0820,5327071.3315,3230425.3279");
  // CP11 comes out within a centimetre of the coordinates the vectors were simulated from.
  const auto j = nlohmann::json::parse(runCli("adjust gps3d " + kGps + "ring-road-3d.vct --json").out);
  EXPECT_EQ(j["points"][0]["name"], "CP11");
  EXPECT_NEAR(j["points"][0]["x"].get<double>(), -1334917.99338, 0.01);
  EXPECT_NEAR(j["points"][0]["y"].get<double>(), 5325860.16023, 0.01);
  EXPECT_NEAR(j["points"][0]["z"].get<double>(), 3235701.31267, 0.01);
  EXPECT_EQ(j["unit"], "cm");
}

TEST(CliAdjustGps, TwoDimensionalExample) {
  const auto r = runCli("adjust gps2d " + kGps + "ring-road-2d.vct --robust danish");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("二维基线向量观测数量:14条"), std::string::npos);
  EXPECT_NE(r.out.find("\nGN01,30.394032,104.015700\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("按丹麦法稳健估计"), std::string::npos);
  // The pairs in north and east: the same ring road as the 3-D example, the same horizontal lengths
  // but for the height of the points (the B, L lengths lie on the ellipsoid, 500 m below: 80 ppm).
  const auto bl = nlohmann::json::parse(runCli("adjust gps2d " + kGps + "ring-road-2d.vct --json").out);
  const auto xyz = nlohmann::json::parse(runCli("adjust gps3d " + kGps + "ring-road-3d.vct --json").out);
  ASSERT_FALSE(bl.at("pairs").empty());
  int compared = 0;
  for (const auto& p : bl["pairs"])
    for (const auto& q : xyz.at("pairs"))
      if (p["from"] == q["from"] && p["to"] == q["to"]) {
        EXPECT_NEAR(p["relative"]["distance"].get<double>(), q["relative"]["distance"].get<double>(),
                    1e-4 * q["relative"]["distance"].get<double>())
            << p["from"] << "-" << p["to"];
        EXPECT_GT(p["relative"]["k"].get<double>(), 10000.0);
        ++compared;
      }
  EXPECT_GT(compared, 5);
}

TEST(CliAdjustGps, BadInputNamesFileAndLine) {
  const auto bad = runCli("adjust gps3d " + std::string(ORVIK_TEST_DATA) + "/gps/bad-lines.vct");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad-lines.vct:8: 数据行只有3个字段"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("bad-lines.vct:9: 协方差“zz”不是数值"), std::string::npos) << bad.err;
  const auto none = runCli("adjust gps2d " + std::string(ORVIK_TEST_DATA) + "/gps/no-known-2d.vct");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no-known-2d.vct: 没有已知点"), std::string::npos) << none.err;
}

// A planned GPS network (the example's vectors with "*" for their components and the points'
// design coordinates) gives the figures of the same network adjusted with error-free vectors; the
// pairs' relative ellipses are the adjustment's scaled from its σ̂0 to σ0.
TEST(CliAdjustGps, PreanalysisEqualsErrorFreeAdjustment) {
  const auto adjusted = nlohmann::json::parse(runCli("adjust gps3d " + kGps + "ring-road-3d.vct --json").out);
  std::map<std::string, std::array<double, 3>> design;
  std::string designText = "name,X,Y,Z\n";
  // The adjusted coordinates become the design coordinates. Precision 17 writes the doubles with
  // enough digits to read back the same values.
  for (const auto& p : adjusted["points"]) {
    const std::array<double, 3> xyz{p["x"].get<double>(), p["y"].get<double>(), p["z"].get<double>()};
    design[p["name"].get<std::string>()] = xyz;
    std::ostringstream line;
    line.precision(17);
    line << p["name"].get<std::string>() << "," << xyz[0] << "," << xyz[1] << "," << xyz[2] << "\n";
    designText += line.str();
  }
  std::ifstream in(kGps + "ring-road-3d.vct");
  std::string planned, exact;
  int lineNo = 0;
  for (std::string l; std::getline(in, l);) {
    ++lineNo;
    std::vector<std::string> f;
    std::stringstream fields(l);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    // The first six lines, and any line with fewer than five fields, go unchanged into both files.
    if (lineNo <= 6 || f.size() < 5) {
      planned += l + "\n";
      exact += l + "\n";
      continue;
    }
    // The planned line replaces the three components with "*". The exact line recomputes them as
    // differences of design coordinates, so every closure is zero. design.at throws if a vector
    // names a point missing from the adjusted result.
    std::string p = f[0] + "," + f[1] + ",*,*,*", e = f[0] + "," + f[1];
    for (int c = 0; c < 3; ++c) {
      std::ostringstream v;
      v.precision(17);
      v << design.at(f[1])[std::size_t(c)] - design.at(f[0])[std::size_t(c)];
      e += "," + v.str();
    }
    // Fields from the sixth onward are carried over unchanged to both files.
    for (std::size_t k = 5; k < f.size(); ++k) {
      p += "," + f[k];
      e += "," + f[k];
    }
    planned += p + "\n";
    exact += e + "\n";
  }
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string id = std::to_string(::getpid());
  const auto plannedFile = tmp / ("orvik_gps_plan_" + id + ".vct"),
             designFile = tmp / ("orvik_gps_design_" + id + ".csv"),
             exactFile = tmp / ("orvik_gps_exact_" + id + ".vct");
  std::ofstream(plannedFile) << planned;
  std::ofstream(designFile) << designText;
  std::ofstream(exactFile) << exact;
  const auto pre = runCli("preanalyse gps3d " + plannedFile.string() + " --design " + designFile.string() +
                          " --json --pair CP11,GN03");
  ASSERT_EQ(pre.status, 0) << pre.err;
  const auto adj = runCli("adjust gps3d --json --pair CP11,GN03 " + exactFile.string());
  ASSERT_EQ(adj.status, 0) << adj.err;
  const auto p = nlohmann::json::parse(pre.out), a = nlohmann::json::parse(adj.out);
  // Both runs must list the same 42 observations. Redundancy is compared within 1e-9 absolute, and
  // the minimal detectable bias within 1e-9 of its value.
  ASSERT_EQ(p.at("observations").size(), 42u);
  ASSERT_EQ(a.at("observations").size(), 42u);
  for (std::size_t i = 0; i < 42; ++i) {
    const auto &po = p["observations"][i], &ao = a["observations"][i];
    EXPECT_NEAR(po["redundancy"].get<double>(), ao["redundancy"].get<double>(), 1e-9) << i;
    EXPECT_NEAR(po["mdb"].get<double>(), ao["mdb"].get<double>(), 1e-9 * ao["mdb"].get<double>()) << i;
  }
  ASSERT_EQ(p.at("pairs").size(), a.at("pairs").size());
  // The last pair is the one requested with --pair CP11,GN03, which has no vector of its own.
  EXPECT_EQ(p["pairs"].back()["from"], "CP11");
  EXPECT_FALSE(p["pairs"].back()["observed"].get<bool>());
  // The error-free adjustment's σ̂0 is 0 and so are its ellipses; the measured network has the same
  // cofactors (a vector's design row does not depend on its values), turned into a horizon a few
  // millimetres away.
  const auto m =
      nlohmann::json::parse(runCli("adjust gps3d --json --pair CP11,GN03 " + kGps + "ring-road-3d.vct").out);
  // Equal cofactors mean the preanalysis ellipses equal the measured network's ellipses multiplied
  // by prior σ0 / σ̂0.
  const double scale = m["prior_sigma0"].get<double>() / m["sigma0"].get<double>();
  ASSERT_EQ(p["pairs"].size(), m["pairs"].size());
  for (std::size_t i = 0; i < p["pairs"].size(); ++i) {
    const auto &pr = p["pairs"][i]["relative"], &ar = m["pairs"][i]["relative"];
    EXPECT_NEAR(pr["a"].get<double>(), ar["a"].get<double>() * scale, 1e-6 * pr["a"].get<double>()) << i;
    EXPECT_NEAR(pr["b"].get<double>(), ar["b"].get<double>() * scale, 1e-6 * pr["b"].get<double>()) << i;
    EXPECT_GT(pr["k"].get<double>(), 10000.0) << i;
  }
  // Five points with a positive mP show that the preanalysis reports point precision without any
  // measured values.
  ASSERT_EQ(p.at("points").size(), 5u);
  EXPECT_GT(p["points"][0]["mP"].get<double>(), 0.0);
  for (const auto& f : {plannedFile, designFile, exactFile}) std::filesystem::remove(f);
}

}  // namespace
