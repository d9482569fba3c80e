// orvik-cli road stakes / locate end to end, on intersection-point CSVs and on a road project.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "base/text_helpers.h"
#include "cli_run.h"
#include "projects/road/road_alignment.h"
#include "projects/road/road_input.h"
#include "projects/road/road_profile.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

using test::runCli;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/road/";

// Drops the header line and splits every following line at each comma, so quoted fields are not
// joined.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) rows.push_back(splitBy(line, ","));
  return rows;
}

// stod throws on empty or non-numeric text, which fails the test.
double num(const std::string& s) { return std::stod(s); }

TEST(RoadCli, StakesAndLocateRoundTrip) {
  // For each offset, stakes at 10 m from chainage 1000 are located again. Each must come back with
  // its own chainage and the same offset.
  for (double offset : {0.0, 7.5, -3.25}) {
    const auto stakes =
        runCli("road stakes " + kData + "highway.csv --step 10 --start-chainage 1000 --offset " +
               std::to_string(offset));
    ASSERT_EQ(stakes.status, 0) << stakes.err;
    EXPECT_EQ(stakes.out.substr(0, stakes.out.find('\n')), "chainage,x,y,azimuth,elevation");
    const auto rows = csvRows(stakes.out);
    ASSERT_GT(rows.size(), 400u);
    // The first stake is the start chainage, printed with four decimals.
    EXPECT_EQ(rows.front()[0], "1000.0000");
    std::string points = "x,y\n";
    for (const auto& r : rows) {
      ASSERT_EQ(r.size(), 5u);
      // highway.csv has no profile, so the elevation column is empty.
      EXPECT_EQ(r[4], "");  // no profile, no elevation
      points += r[1] + "," + r[2] + "\n";
    }
    // The stakes' x,y go to "road locate" as its input text. Locate writes four columns, with
    // chainage in column 2 and offset in column 3.
    const auto located = runCli("road locate " + kData + "highway.csv --start-chainage 1000", points);
    ASSERT_EQ(located.status, 0) << located.err;
    const auto back = csvRows(located.out);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(back[k].size(), 4u) << k;
      // Chainage and offset must both match within 1 mm.
      EXPECT_NEAR(num(back[k][2]), num(rows[k][0]), 1e-3) << k;
      EXPECT_NEAR(num(back[k][3]), offset, 1e-3) << k;
    }
  }
}

TEST(RoadCli, RangeAndStep) {
  const auto r = runCli("road stakes " + kData + "highway.csv --from 100 --to 130 --step 10");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csvRows(r.out);
  // 100 to 130 at step 10 gives 100, 110, 120 and 130: four rows, both ends included.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3][0], "130.0000");
  // A straight leaving the start towards JD1: azimuth atan2(400, 1200).
  EXPECT_NEAR(num(rows[0][3]), std::atan2(400.0, 1200.0) * 180 / 3.14159265358979323846, 1e-7);
}

TEST(RoadCli, BadInputIsNamedWithFileAndLine) {
  struct Case {
    std::string args;
    std::string words;
  } cases[] = {
      {"road stakes " + kData + "bad_header.csv", "bad_header.csv:1: 表头应为 name,x,y,R,Ls1,Ls2"},
      {"road stakes " + kData + "bad_rows.csv", "bad_rows.csv:3: y不是数值: \"abc\""},
      {"road stakes " + kData + "bad_rows.csv", "bad_rows.csv:4: 交点JD2的曲线半径R必须大于0"},
      {"road stakes " + kData + "overlap.csv", "交点JD1与交点JD2的曲线重叠"},
      {"road stakes " + kData + "beyond_series.csv", "级数计算的坐标误差"},
      {"road stakes " + kData + "missing.csv", "missing.csv"},
      {"road stakes " + kData + "highway.csv --step 0", "--step 必须大于0"},
      {"road stakes " + kData + "highway.csv --from -5", "--from -5 不在线路里程范围内"},
      {"road locate " + kData + "nothing.rd", "nothing.rd"},
      {"road stakes " + kData + "highway.csv --from nan", "--from"},
      {"road stakes " + kData + "highway.csv --offset inf", "--offset"},
      {"road stakes " + kData + "highway.csv --start-chainage nan", "--start-chainage"},
  };
  for (const Case& c : cases) {
    const auto r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // Every bad input exits 2, prints nothing to stdout, and names the file and line where one
    // applies. nan and inf are rejected by naming their option.
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.args << "\n" << r.err;
  }
  const auto r = runCli("road locate " + kData + "highway.csv", "1000,500300\n3001000,x\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("stdin:2: y不是数值: \"x\""), std::string::npos) << r.err;
}

TEST(RoadCli, ProjectWithChainBreakAndProfile) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvik_road_cli_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RoadProject prj;
  // Start QD, JD1 with R 800 and transition lengths 150 and 100 (in the order name,x,y,R,Ls1,Ls2),
  // and end ZD.
  setIntersectionPoints(prj.dm, {{"QD", 0, 0}, {"JD1", 1200, 400, 800, 150, 100}, {"ZD", 2000, -300}}, 0.0);
  prj.dm.ADO_hwjd.setValue(0, "JDCOuter", std::string("K0+000"));
  // The chain rows start K at 0 and switch to DK 250 at continuous 300. DK0+450 is therefore
  // continuous 300 + (450 - 250) = 500.
  Table& c = prj.dm.ADO_CHNdef;
  for (int k = 0; k < 3; ++k) c.append();
  c.setValue(0, "num", 1LL);
  c.setValue(0, "K2C", std::string("K"));
  c.setValue(0, "K2", 0.0);
  c.setValue(0, "kin", 0.0);
  c.setValue(1, "num", 2LL);
  c.setValue(1, "K1", 300.0);
  c.setValue(1, "K2C", std::string("DK"));
  c.setValue(1, "K2", 250.0);
  c.setValue(2, "num", 3LL);
  c.setValue(2, "K1", 3000.0);
  c.setValue(2, "K2C", std::string("DK"));
  // Grade points at continuous 0, 500, 1000 (DK0+450 is continuous 500).
  const char* outer[] = {"K0+000", "DK0+450", "DK0+950"};
  // Grades of +1% and -1% meet at continuous 500, with a vertical curve of R 10000. Its tangent
  // length is 10000 × 0.02 / 2 = 100, so the curve runs from 400 to 600.
  const double heights[] = {100, 105, 100};
  for (int k = 0; k < 3; ++k) {
    const std::size_t r = prj.dm.ADO_i.append();
    prj.dm.ADO_i.setValue(r, "chnOuter", std::string(outer[k]));
    prj.dm.ADO_i.setValue(r, "Height", heights[k]);
    if (k == 1) prj.dm.ADO_i.setValue(r, "R", 10000.0);
  }
  MsgLines out;
  ASSERT_TRUE(prj.saveContent((dir / "line.rd").string(), out));
  // --from and --to are continuous chainages here. At 500 the height is 105 - 100²/(2×10000) =
  // 104.5. At 450 it is 104.5 - 50²/20000 = 104.375.
  const auto r = runCli("road stakes " + (dir / "line.rd").string() + " --from 450 --to 500 --step 50");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csvRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(num(rows[0][4]), 104.37501, 1e-5);
  EXPECT_NEAR(num(rows[1][4]), 104.50001, 1e-5);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/road/";

// examples/road/highway.rd: the alignment of highway.csv from K12+000, a short chain at K16+500
// (the stationing jumps to K16+560) and a profile with vertical curves. Written again with
// ORVIK_UPDATE_EXAMPLES=1.
RoadProject exampleProject() {
  RoadProject prj;
  TStringList lines = splitLines(test::slurp(kExample + "highway.csv"));
  std::vector<IntersectionPoint> pts;
  MsgLines errors;
  EXPECT_TRUE(readIntersectionCsv(lines, "highway.csv", pts, errors));
  setIntersectionPoints(prj.dm, pts, 0.0);
  prj.dm.ADO_hwjd.setValue(0, "JDCOuter", std::string("K12+000"));
  Table& c = prj.dm.ADO_CHNdef;
  // Appends one chain row with prefix "K" and sets only the values given.
  auto chain = [&](long long num, std::optional<double> k1, std::optional<double> k2,
                   std::optional<double> kin) {
    const std::size_t r = c.append();
    c.setValue(r, "num", num);
    c.setValue(r, "K2C", std::string("K"));
    if (k1) c.setValue(r, "K1", *k1);
    if (k2) c.setValue(r, "K2", *k2);
    if (kin) c.setValue(r, "kin", *kin);
  };
  // Row 1 starts the line at K12+000, and row 2 jumps from continuous 16500 to K16+560. The K1 of
  // row 3 is only a placeholder until the alignment's end is known.
  chain(1, std::nullopt, 12000.0, 12000.0);
  chain(2, 16500.0, 16560.0, std::nullopt);
  chain(3, 1e6, std::nullopt, std::nullopt);
  prj.dm.prepairCHNDef();
  // transform_elmDef must report no errors before the alignment can give its end chainage.
  EXPECT_TRUE(prj.dm.transform_elmDef(CenterLineDef::highway, false).empty());
  const double end = RoadAlignment::fromElements(prj.dm).endChainage();
  // The last chain row gets K1 = end + 60, and its K2 is cleared with an empty Value.
  c.setValue(2, "K1", end + 60.0);
  c.setValue(2, "K2", Value{});
  prj.dm.chnStack();
  // Grade points with heights and vertical-curve radii. An R of 0 means no curve, so R is left
  // unset.
  struct Grade {
    const char* station;
    double height, R;
  } grades[] = {{"K12+000", 231.5, 0},     {"K13+350", 244.2, 20000}, {"K14+900", 236.8, 15000},
                {"K16+200", 249.0, 25000}, {"K17+800", 241.3, 12000}, {"K19+600", 256.7, 18000},
                {"K21+900", 247.9, 20000}, {"K23+700", 262.4, 16000}};
  for (const Grade& g : grades) {
    const std::size_t r = prj.dm.ADO_i.append();
    prj.dm.ADO_i.setValue(r, "num", static_cast<long long>(r + 1));
    prj.dm.ADO_i.setValue(r, "chnOuter", std::string(g.station));
    prj.dm.ADO_i.setValue(r, "Height", g.height);
    if (g.R > 0) prj.dm.ADO_i.setValue(r, "R", g.R);
  }
  // A last grade point at the alignment's end, named through chainageOuter, at height 255 without
  // a curve.
  const std::size_t last = prj.dm.ADO_i.append();
  prj.dm.ADO_i.setValue(last, "num", static_cast<long long>(last + 1));
  prj.dm.ADO_i.setValue(last, "chnOuter", prj.dm.chainageOuter(end));
  prj.dm.ADO_i.setValue(last, "Height", 255.0);
  prj.dm.chnStack();
  // The profile is computed from the grade rows and written back into ADO_i, so the project
  // carries its vertical curves.
  VerticalProfile p = VerticalProfile::fromTable(prj.dm.ADO_i);
  EXPECT_TRUE(p.calProfile(errors));
  p.writeTo(prj.dm.ADO_i);
  return prj;
}

TEST(RoadExample, ProjectMatchesItsIntersectionPoints) {
  RoadProject prj = exampleProject();
  // With ORVIK_UPDATE_EXAMPLES set, highway.rd is rewritten from this build before the comparison.
  if (std::getenv("ORVIK_UPDATE_EXAMPLES")) {
    MsgLines out;
    ASSERT_TRUE(prj.saveContent(kExample + "highway.rd", out));
  }
  // The project must give the same stakes as the CSV read from 12000. Chainage text must match,
  // and x and y must agree within 0.1 mm. Only the project has elevations, and they must lie
  // between 230 and 265.
  const auto fromProject = runCli("road stakes " + kExample + "highway.rd --step 250");
  const auto fromCsv = runCli("road stakes " + kExample + "highway.csv --step 250 --start-chainage 12000");
  ASSERT_EQ(fromProject.status, 0) << fromProject.err;
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
  const auto a = csvRows(fromProject.out), b = csvRows(fromCsv.out);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 50u);
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k][0], b[k][0]);
    EXPECT_NEAR(num(a[k][1]), num(b[k][1]), 1e-4);
    EXPECT_NEAR(num(a[k][2]), num(b[k][2]), 1e-4);
    ASSERT_EQ(a[k].size(), 5u);
    const double h = num(a[k][4]);
    EXPECT_TRUE(h > 230 && h < 265) << a[k][0];
  }
  // The short chain: K16+520 is not on the line; K16+560 is the continuous chainage 16500.
  EXPECT_EQ(prj.dm.chainageIner("K16+520", false), -1.0);
  EXPECT_DOUBLE_EQ(prj.dm.chainageIner("K16+560", false), 16500.0);
}

}  // namespace
}  // namespace orvik
