// The comparison with an earlier survey: both fits against normal equations solved here, moved
// points, the line split, the row filter, cleaning and bad earlier files.
#include "projects/plane/network_comparison.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/angles.h"
#include "projects/plane/window_adjust.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// A curved line of points (a railway-like arc) in kilometre-sized coordinates.
std::vector<coor_2> arcPoints(int n) {
  std::vector<coor_2> p;
  for (int i = 0; i < n; ++i) {
    const double a = 0.02 * i;
    p.push_back(
        {3512345.678 + 1500.0 * std::sin(a), 512345.432 + 1500.0 * (1.0 - std::cos(a)) + 0.3 * (i % 3)});
  }
  return p;
}

// this survey = a similarity of the earlier one (its own datum), with small "noise" per point.
coor_2 resurveyed(coor_2 e, int i) {
  const double k = 1.0 + 7.5e-6, a = 12.0 / kRho;
  const coor_2 c{3512000.0, 512000.0};
  const double x = e.x - c.x, y = e.y - c.y;
  const double noise = 0.0007 * std::sin(1.7 * i + 0.3);
  return {c.x + k * (std::cos(a) * x - std::sin(a) * y) + 0.0213 + noise,
          c.y + k * (std::sin(a) * x + std::cos(a) * y) - 0.0178 - 0.6 * noise};
}

void fillTable(Table& t, const std::vector<coor_2>& earlier, const std::vector<coor_2>& now,
               const std::vector<bool>& stable) {
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const std::size_t r = t.append();
    t.setValue(r, "name", Value{"CP" + std::to_string(100 + i)});
    t.setValue(r, "pf", Value{bool(stable[i])});
    t.setValue(r, "xd", Value{earlier[i].x});
    t.setValue(r, "yd", Value{earlier[i].y});
    t.setValue(r, "xf", Value{now[i].x});
    t.setValue(r, "yf", Value{now[i].y});
  }
}

// Solves the 4 × 4 normal equations of rows (design, observation) by Gauss-Jordan elimination.
std::array<long double, 4> solveNormals(const std::vector<std::pair<std::array<double, 4>, double>>& rows) {
  long double n[4][5] = {};
  for (const auto& [a, l] : rows)
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) n[i][j] += static_cast<long double>(a[i]) * a[j];
      n[i][4] += static_cast<long double>(a[i]) * l;
    }
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const long double f = n[r][c] / n[c][c];
      for (int k = c; k < 5; ++k) n[r][k] -= f * n[c][k];
    }
  }
  return {n[0][4] / n[0][0], n[1][4] / n[1][1], n[2][4] / n[2][2], n[3][4] / n[3][3]};
}

struct Fixture {
  std::vector<coor_2> earlier = arcPoints(12), now;
  std::vector<bool> stable = std::vector<bool>(12, false);
  Fixture() {
    for (int i = 0; i < 12; ++i) now.push_back(resurveyed(earlier[std::size_t(i)], i));
    for (int i : {0, 2, 3, 5, 8, 9, 11}) stable[std::size_t(i)] = true;
  }
};

TEST(NetworkComparison, StablePointDatumAgreesWithNormalEquations) {
  Fixture f;
  TPDM dm;
  fillTable(dm.ADO_free, f.earlier, f.now, f.stable);
  const MsgLines lines = compareOnStablePoints(dm);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "复测网比较的变换参数：");

  // Differences l = now − earlier fitted by shift, rotation and scale on the stable points, in
  // coordinates reduced to a point of the area.
  const coor_2 c{3512000.0, 512000.0};
  std::vector<std::pair<std::array<double, 4>, double>> rows;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!f.stable[i]) continue;
    const double x = f.earlier[i].x - c.x, y = f.earlier[i].y - c.y;
    rows.push_back({{1, 0, -y, x}, f.now[i].x - f.earlier[i].x});
    rows.push_back({{0, 1, x, y}, f.now[i].y - f.earlier[i].y});
  }
  const auto p = solveNormals(rows);
  for (std::size_t i = 0; i < 12; ++i) {
    const long double x = f.earlier[i].x - c.x, y = f.earlier[i].y - c.y;
    const long double dx = f.now[i].x - f.earlier[i].x - (p[0] - p[2] * y + p[3] * x);
    const long double dy = f.now[i].y - f.earlier[i].y - (p[1] + p[2] * x + p[3] * y);
    EXPECT_NEAR(*dm.ADO_free.asFloat(i, "x"), double(f.earlier[i].x + dx), 1e-9) << i;
    EXPECT_NEAR(*dm.ADO_free.asFloat(i, "y"), double(f.earlier[i].y + dy), 1e-9) << i;
    EXPECT_NEAR(*dm.ADO_free.asFloat(i, "dx"), double(dx * 1000), 1e-6) << i;
    EXPECT_NEAR(dm.freeCoor[i].y, double(f.earlier[i].y + dy), 1e-9) << i;
  }
  // The report shows the transformation back onto the earlier survey: −scale in ppm.
  EXPECT_EQ(lines[3].text, "尺度参数:" + fmtFixed(double(-p[3] * 1e6), 4) + "ppm");
  EXPECT_EQ(lines[4].text, "转换坐标中误差:0.0000mm");
}

TEST(NetworkComparison, SimilarityAgreesWithNormalEquations) {
  Fixture f;
  TPDM dm;
  fillTable(dm.ADO_free, f.earlier, f.now, f.stable);
  const MsgLines lines = compareBySimilarity(dm.ADO_free);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "变换参数：");

  // earlier ≈ a·now − b·now⊥ + shift, linear in (a, b, Δx, Δy) about a point of the area.
  const coor_2 c{3512000.0, 512000.0};
  std::vector<std::pair<std::array<double, 4>, double>> rows;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!f.stable[i]) continue;
    const double x = f.now[i].x - c.x, y = f.now[i].y - c.y;
    rows.push_back({{x, -y, 1, 0}, f.earlier[i].x - c.x});
    rows.push_back({{y, x, 0, 1}, f.earlier[i].y - c.y});
  }
  const auto p = solveNormals(rows);
  long double vv = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const long double x = f.now[i].x - c.x, y = f.now[i].y - c.y;
    const long double tx = c.x + p[0] * x - p[1] * y + p[2], ty = c.y + p[1] * x + p[0] * y + p[3];
    EXPECT_NEAR(*dm.ADO_free.asFloat(i, "x"), double(tx), 1e-9) << i;
    EXPECT_NEAR(*dm.ADO_free.asFloat(i, "y"), double(ty), 1e-9) << i;
    if (f.stable[i])
      vv += (tx - f.earlier[i].x) * (tx - f.earlier[i].x) + (ty - f.earlier[i].y) * (ty - f.earlier[i].y);
  }
  const double scalePpm = double((std::sqrt(p[0] * p[0] + p[1] * p[1]) - 1) * 1e6);
  EXPECT_EQ(lines[3].text, "尺度参数:" + fmtFixed(scalePpm, 4) + "ppm");
  const double sigma = double(std::sqrt(vv / 2 / (7 - 2)));
  EXPECT_EQ(lines[4].text, "转换坐标中误差:" + fmtFixed(sigma * 1000, 4) + "mm");
}

// Two points moved in the re-survey are the two reported, by either fit, and only they.
TEST(NetworkComparison, ReportsExactlyTheMovedPoints) {
  for (const bool similarity : {false, true}) {
    Fixture f;
    f.now[4].x += 0.009;
    f.now[7].y -= 0.012;
    std::vector<bool> stable(12, true);
    stable[4] = stable[7] = similarity;  // the similarity here uses every point, moved ones too
    TPDM dm;
    fillTable(dm.ADO_free, f.earlier, f.now, stable);
    const MsgLines lines = similarity ? compareBySimilarity(dm.ADO_free) : compareOnStablePoints(dm);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(movedPoints(dm.ADO_free, 3.0), (std::vector<std::string>{"CP104", "CP107"})) << similarity;
    const MsgLines report = movedPointsReport(dm.ADO_free, 3.0);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].text, "点位较差超过3.0mm的点(2个): CP104,CP107");
  }
}

// Rotations under a minute in seconds, from a minute on as d.mmss; two points fit exactly.
TEST(NetworkComparison, RotationLinesAndTwoPointExactness) {
  struct Case {
    double seconds;
    std::string line;
  };
  for (const Case& c : {Case{30.0, "旋转参数:30.000\""}, Case{120.0, "旋转参数:0.02000000(d.ms)"}}) {
    const double a = c.seconds / kRho;
    const std::vector<coor_2> now{{1000.0, 2000.0}, {1500.0, 2600.0}};
    std::vector<coor_2> earlier;
    for (const coor_2& p : now)
      earlier.push_back(
          {std::cos(a) * p.x - std::sin(a) * p.y + 0.5, std::sin(a) * p.x + std::cos(a) * p.y - 0.25});
    TPDM dm;
    fillTable(dm.ADO_free, earlier, now, {true, true});
    const MsgLines lines = compareBySimilarity(dm.ADO_free);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].text, c.line);
    EXPECT_EQ(lines[4].text, "转换坐标中误差:0.0000mm");
    EXPECT_NEAR(*dm.ADO_free.asFloat(1, "dx"), 0.0, 1e-6);
  }
  // One quasi-stable point: the similarity computes nothing and says nothing.
  TPDM dm;
  fillTable(dm.ADO_free, {{1, 2}, {3, 4}}, {{1, 2}, {3, 5}}, {true, false});
  EXPECT_TRUE(compareBySimilarity(dm.ADO_free).empty());
  EXPECT_FALSE(dm.ADO_free.asFloat(0, "x").has_value());
}

TEST(NetworkComparison, SingleStablePointIsAShiftReportedOntoTheEarlierSurvey) {
  TPDM dm;
  fillTable(dm.ADO_free, {{100, 200}, {300, 400}}, {{100.010, 199.980}, {300.013, 399.975}}, {true, false});
  const MsgLines lines = compareOnStablePoints(dm);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].text, "平移参数:-0.0100,0.0200 (m)");
  EXPECT_EQ(lines[2].text, "旋转参数:0.000\"");
  EXPECT_NEAR(*dm.ADO_free.asFloat(1, "dx"), 3.0, 1e-6);
  EXPECT_NEAR(*dm.ADO_free.asFloat(1, "dy"), -5.0, 1e-6);
}

TEST(NetworkComparison, DirectComparisonSkipsRowsWithoutEarlierCoordinates) {
  TPDM dm;
  fillTable(dm.ADO_free, {{100, 200}, {300, 400}}, {{100.002, 200.001}, {300, 400}}, {false, false});
  dm.ADO_free.setValue(1, "xd", Value{});
  dm.ADO_free.setValue(1, "yd", Value{});
  compareDirect(dm.ADO_free);
  EXPECT_NEAR(*dm.ADO_free.asFloat(0, "dx"), 2.0, 1e-6);
  EXPECT_NEAR(*dm.ADO_free.asFloat(0, "dy"), 1.0, 1e-6);
  EXPECT_FALSE(dm.ADO_free.asFloat(1, "dx").has_value());
}

// "图": rows with yd, dx and dy, rounded as the grid shows them and ordered by yd.
TEST(NetworkComparison, ChartSeriesAreRoundedAndOrderedByEarlierY) {
  TPDM dm;
  fillTable(dm.ADO_free, {{100, 300}, {200, 100}, {300, 200}},
            {{100.00123456, 300.002}, {200.0, 100.0}, {300.0, 200.0}}, {false, false, false});
  const std::size_t unsurveyed = dm.ADO_free.append();  // no earlier coordinates: not charted
  dm.ADO_free.setValue(unsurveyed, "name", Value{"NEW"});
  dm.ADO_free.setValue(unsurveyed, "xf", Value{1.0});
  dm.ADO_free.setValue(unsurveyed, "yf", Value{1.0});
  compareDirect(dm.ADO_free);
  dm.ADO_free.setRoundingList("dx:2;dy:2");
  const std::vector<DifferencePoint> s = differenceChartSeries(dm.ADO_free);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].name, "CP101");
  EXPECT_EQ(s[1].name, "CP102");
  EXPECT_EQ(s[2].name, "CP100");
  EXPECT_DOUBLE_EQ(s[2].yd, 300);
  EXPECT_DOUBLE_EQ(s[2].dx, 1.23);  // 1.23456 mm rounded to 2 decimals, in the table too
  EXPECT_DOUBLE_EQ(*dm.ADO_free.asFloat(0, "dx"), 1.23);
  EXPECT_NEAR(s[2].dy, 2.0, 1e-9);
}

// Along a line: the middle of three points on a straight line runs along it; on an arc the
// tangent; N is positive to the right of the direction of travel.
TEST(NetworkComparison, LongitudinalAndTransverseSplit) {
  struct Case {
    std::vector<coor_2> line;
    coor_2 difference;  // mm, of the middle row
    double T, N;
  };
  const double r = 100.0, a = 0.3;
  // A clockwise arc round (0, 0), travelling east then south: at its middle the travel is
  // east-south-east and the outward radius lies to the left.
  const coor_2 mid{r * std::cos(a), r * std::sin(a)};
  const Case cases[] = {
      {{{0, 0}, {10, 10}, {20, 20}}, {1, 1}, std::sqrt(2.0), 0.0},  // north-east straight
      {{{0, 0}, {10, 0}, {30, 0}}, {0, 2}, 0.0, 2.0},               // north, offset east: right
      {{{r, 0}, mid, {r * std::cos(2 * a), r * std::sin(2 * a)}},
       {-std::cos(a), -std::sin(a)},  // towards the centre
       0.0,
       1.0},
  };
  for (const Case& c : cases) {
    TPDM dm;
    fillTable(dm.ADO_free, c.line, c.line, {false, false, false});
    dm.ADO_free.setValue(1, "dx", Value{c.difference.x});
    dm.ADO_free.setValue(1, "dy", Value{c.difference.y});
    const MsgLines lines = splitAlongLine(dm.ADO_free);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "已将坐标差异投影到纵横向。");
    EXPECT_NEAR(*dm.ADO_free.asFloat(1, "T"), c.T, 1e-9);
    EXPECT_NEAR(*dm.ADO_free.asFloat(1, "N"), c.N, 1e-9);
  }
}

TEST(NetworkComparison, RowFilterLooksAtTheLastCharacter) {
  struct Case {
    std::string name;
    bool odd, even;
  };
  for (const Case& c : {Case{"CP7", true, false}, Case{"CP8", false, true}, Case{"CP0", false, true},
                        Case{"CPA", false, false}, Case{"", false, false}}) {
    EXPECT_TRUE(freeRowShown(c.name, FreeRowFilter::All));
    EXPECT_EQ(freeRowShown(c.name, FreeRowFilter::Odd), c.odd) << c.name;
    EXPECT_EQ(freeRowShown(c.name, FreeRowFilter::Even), c.even) << c.name;
  }
}

TEST(NetworkComparison, CleaningDeletesRowsLackingCoordinates) {
  for (const bool onlyInvalid : {true, false}) {
    TPDM dm;
    Table& t = dm.ADO_free;
    fillTable(t, {{1, 1}, {2, 2}, {3, 3}}, {{1, 1}, {2, 2}, {3, 3}}, {false, false, false});
    t.setValue(1, "xf", Value{});
    t.setValue(1, "yf", Value{});
    t.setValue(2, "xd", Value{});
    t.setValue(2, "yd", Value{});
    t.setValue(2, "xf", Value{});
    t.setValue(2, "yf", Value{});
    EXPECT_EQ(cleanComparisonRows(t, onlyInvalid), onlyInvalid ? 1 : 2);
    EXPECT_EQ(t.asString(0, "name"), "CP100");
  }
}

struct TempFile {
  fs::path path;
  TempFile(const std::string& name, const std::string& text)
      : path(fs::temp_directory_path() / ("orvik_cmp_" + std::to_string(getpid()) + "_" + name)) {
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { fs::remove(path); }
};

TEST(NetworkComparison, EarlierFileIsReadOrRefusedWithFileAndLine) {
  TPDM dm;
  fillTable(dm.ADO_free, {{1, 1}}, {{1, 1}}, {false});
  // A caption line, GBK names and blanks as separators are taken.
  const TempFile good("good.csv", "点名,X,Y\nCP100, 10.5, 20.25\n\xB5\xE3\x41 30 40\n");
  MsgLines out;
  ASSERT_TRUE(loadEarlierCoordinates(dm.ADO_free, good.path.string(), out)) << out.back().text;
  EXPECT_EQ(*dm.ADO_free.asFloat(0, "xd"), 10.5);
  EXPECT_EQ(dm.ADO_free.asString(1, "name"), "点A");

  struct Case {
    std::string text, expected;
  };
  const std::string p =
      (fs::temp_directory_path() / ("orvik_cmp_" + std::to_string(getpid()) + "_bad.csv")).string();
  for (const Case& c :
       {Case{"A,1,2\nB,1\n", p + ":2: 需要 点名,X,Y 三项，只有2项"},
        Case{"A,1,2\nB,1,north\n", p + ":2: 坐标不是数值: north"},
        Case{"A,1,2\n\na,3,4\n", p + ":3: 点名a重复(第1行已有)"},
        Case{"A,1,nan\n", p + ":1: 坐标不是数值: nan"}, Case{"# nothing\n", p + ": 文件中没有坐标"}}) {
    const TempFile bad("bad.csv", c.text);
    TPDM other;
    MsgLines lines;
    EXPECT_FALSE(loadEarlierCoordinates(other.ADO_free, bad.path.string(), lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, c.expected);
    EXPECT_TRUE(other.ADO_free.empty());
  }
  MsgLines missing;
  EXPECT_FALSE(loadEarlierCoordinates(dm.ADO_free, "/nonexistent/old.csv", missing));
  EXPECT_NE(missing.back().text.find("/nonexistent/old.csv"), std::string::npos);

  const MsgLines unknown = markStablePoints(dm.ADO_free, {"CP100", "CP999"});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].text, "拟稳点CP999不在比较表中");
}

// Adopting: the network's coordinates become the transformed ones (rows in the network's order),
// the point table and the sides follow; before a stable-point comparison there is nothing to adopt.
TEST(NetworkComparison, AdoptingReplacesTheAdjustedCoordinates) {
  TPDM dm;
  TStringList text =
      readTextFile((fs::path(ORVIK_EXAMPLES_DIR) / "plane" / "example-network.in2").string()).lines;
  PlaneOptions o;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info));
  EXPECT_EQ(adoptTransformedResult(dm, o).front().color, MsgColor::Red);
  copyAdjustedCoordinates(dm);
  Table& t = dm.ADO_free;
  // The earlier survey: this one shifted by (0.02, −0.01) m, point E 6 mm further north.
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    t.setValue(r, "xd", Value{*t.asFloat(r, "xf") + 0.02 + (t.asString(r, "name") == "E" ? 0.006 : 0.0)});
    t.setValue(r, "yd", Value{*t.asFloat(r, "yf") - 0.01});
    t.setValue(r, "pf", Value{t.asString(r, "name") != "E"});
  }
  ASSERT_EQ(compareOnStablePoints(dm).size(), 5u);
  EXPECT_EQ(movedPoints(t, 3.0), std::vector<std::string>{"E"});
  // The cofactors the adoption gives agree with TᵀQT formed here as whole (small) matrices.
  const int m = 2 * dm.net.sumpoint, u = 2 * dm.net.sumunknownpoint;
  std::vector<coor_2> earlier(std::size_t(dm.net.sumpoint));
  std::vector<double> weight(earlier.size());
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    earlier[r] = {*t.asFloat(r, "xd"), *t.asFloat(r, "yd")};
    weight[r] = t.asString(r, "name") != "E" ? 1.0 : 0.0;
  }
  double xc = 0, yc = 0;
  for (const coor_2& c : earlier) {
    xc += c.x / double(earlier.size());
    yc += c.y / double(earlier.size());
  }
  Eigen::MatrixXd E(m, 4), P = Eigen::MatrixXd::Zero(m, m), Q = Eigen::MatrixXd::Zero(m, m);
  for (int k = 0; k < m / 2; ++k) {
    const double x = earlier[std::size_t(k)].x - xc, y = earlier[std::size_t(k)].y - yc;
    E.row(2 * k) << 1, 0, -y, x;
    E.row(2 * k + 1) << 0, 1, x, y;
    P(2 * k, 2 * k) = P(2 * k + 1, 2 * k + 1) = weight[std::size_t(k)];
  }
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < u; ++j) Q(i, j) = dm.net.coordinateCofactor(i, j);
  const Eigen::MatrixXd T =
      Eigen::MatrixXd::Identity(m, m) - E * (E.transpose() * P * E).inverse() * E.transpose() * P;
  const Eigen::MatrixXd expected = T.transpose() * Q * T;

  const MsgLines adopted = adoptTransformedResult(dm, o);
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < u; ++j)
      ASSERT_NEAR(dm.net.coordinateCofactor(i, j), expected(i, j), 1e-9 * (1 + std::fabs(expected(i, j))))
          << i << "," << j;
  ASSERT_FALSE(adopted.empty());
  EXPECT_EQ(adopted.back().text, "计算距离方位完成!");
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    ASSERT_EQ(dm.ADO_point.asString(r, "name"), t.asString(r, "name"));
    EXPECT_NEAR(*dm.ADO_point.asFloat(r, "X"), *t.asFloat(r, "x"), 1e-4) << r;
    EXPECT_NEAR(*dm.ADO_point.asFloat(r, "Y"), *t.asFloat(r, "y"), 1e-4) << r;
  }
}

}  // namespace
}  // namespace orvik
