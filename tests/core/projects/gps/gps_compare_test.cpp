/*
 * Exercises the comparison of two surveys of the same points kept in the ADO_compare table. It
 * covers coordinate differences against a millimetre limit, relative precision of consecutive rows
 * and of point pairs in ADO_compDA, stable-point fits, the along/across split and table upkeep.
 * Most tests build the table with withRows and run compareCoordinates or compCoor first so dx, dy
 * and related fields exist. Pairs are made by connectivepnts or an import before compDA is called.
 * Fitted results are checked against normal equations built here with Eigen.
 */
#include "projects/gps/gps_compare.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

// One point in both surveys: xd/yd are the earlier coordinates, xf/yf the later ones, and stable
// fills pf, which marks the point for the stable-point fits.
struct Row {
  const char* name;
  double xd, yd, xf, yf;
  bool stable = false;
};

// Appends one ADO_compare row per Row in list order, so a row index equals its position in the
// initializer list.
TGPSDM withRows(std::initializer_list<Row> rows) {
  TGPSDM dm;
  Table& t = dm.ADO_compare;
  for (const Row& row : rows) {
    const std::size_t r = t.append();
    t.setValue(r, "name", Value{std::string(row.name)});
    t.setValue(r, "XD", Value{row.xd});
    t.setValue(r, "YD", Value{row.yd});
    t.setValue(r, "XF", Value{row.xf});
    t.setValue(r, "YF", Value{row.yf});
    t.setValue(r, "pf", Value{row.stable});
  }
  return dm;
}

// Reads a numeric field, giving NaN when it is absent so EXPECT_NEAR fails rather than reading
// nothing; tests of absence call asFloat directly.
double at(const Table& t, std::size_t r, const char* f) { return t.asFloat(r, f).value_or(NAN); }

TEST(GpsCompare, PointDifferenceAgainstTheLimit) {
  for (const bool words : {false, true}) {
    TGPSDM dm = withRows({{"A", 100.000, 200.000, 100.012, 199.995}, {"B", 300, 400, 300.016, 400}});
    // With false no stable fit is made; dx and dy are (XF−XD) and (YF−YD) in mm, so A gives 12 and
    // −5, both within 15. B's dx of 16 exceeds 15, and a pass is blank unless words is set.
    ASSERT_TRUE(compCoor(dm.ADO_compare, false, 15, words).ok);
    const Table& t = dm.ADO_compare;
    EXPECT_NEAR(at(t, 0, "dx"), 12.0, 1e-9);
    EXPECT_NEAR(at(t, 0, "dy"), -5.0, 1e-9);
    EXPECT_EQ(t.asString(0, "cx"), words ? "合限" : "");
    EXPECT_EQ(t.asString(1, "cx"), words ? "超限" : "×");
    // Without a fit, X stays the later coordinate XF.
    EXPECT_DOUBLE_EQ(at(t, 0, "X"), 100.012);
  }
  // "&P比较" also checks consecutive rows into cx: B's coordinate failure stays, A's distance passes.
  TGPSDM dm = withRows({{"A", 0, 0, 0, 0}, {"B", 0, 1000, 0.016, 1000}, {"C", 0, 2000, 0, 2000}});
  CompareSettings s;
  s.coordinateWords = s.pairWords = true;
  // The settings turn on word verdicts for both the coordinate and the consecutive-row checks.
  compareCoordinates(dm, s);
  EXPECT_EQ(dm.ADO_compare.asString(0, "cx"), "合限");
  EXPECT_EQ(dm.ADO_compare.asString(1, "cx"), "超限");
}

// Two points 1000 m apart whose distance changes by `change` mm: relpre and the verdict of the
// consecutive rows and of the same pair chosen in the pair table.
TEST(GpsCompare, RelativePrecisionOfConsecutivePointsAndPairs) {
  struct Case {
    double changeMm;
    bool million, words;
    double relpre;
    const char* verdict;
  };
  // relpre is Sd over the distance change: 1000 m / 0.010 m = 100000, and 20 mm gives 50000, below
  // the 80000 limit. With million set, 0.5 mm gives 1000000 instead of 2000000. A zero change
  // gives relpre 0 and no verdict even with words.
  const Case cases[] = {
      {10, true, false, 100000, ""},    {20, true, false, 50000, "×"},   {20, true, true, 50000, "超限"},
      {10, true, true, 100000, "合限"}, {0.5, true, false, 1000000, ""}, {0.5, false, false, 2000000, ""},
      {0, true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changeMm);
    TGPSDM dm = withRows({{"A", 1000, 500, 1000, 500}, {"B", 1000, 1500, 1000, 1500 + c.changeMm / 1000}});
    compareCoordinates(dm, {});
    Table& t = dm.ADO_compare;
    // Compares row 0 with the following row against the 80000 limit.
    compDA1(t, 0, c.million, 80000, c.words);
    EXPECT_NEAR(at(t, 0, "Sd"), 1000, 1e-9);
    EXPECT_NEAR(at(t, 0, "ddy"), c.changeMm, 1e-6);
    EXPECT_EQ(at(t, 0, "relpre"), c.relpre);
    EXPECT_EQ(t.asString(0, "cx"), c.verdict);
    EXPECT_FALSE(t.asFloat(1, "relpre"));  // the last row is not changed

    // Consecutive rows become pairs in ADO_compDA; two rows give one pair.
    ASSERT_EQ(connectivepnts(dm), 1);
    EXPECT_TRUE(compDA(dm, 0, c.million, 80000, c.words).empty());
    const Table& p = dm.ADO_compDA;
    EXPECT_EQ(at(p, 0, "relpre"), c.relpre);
    EXPECT_EQ(p.asString(0, "cx"), c.verdict);
    // ds is the change in mm rounded to 0.1.
    EXPECT_NEAR(at(p, 0, "ds"), std::round(c.changeMm * 10) / 10, 1e-9);
    // Ad is the azimuth in degrees; B lies straight along +y from A, hence 90.
    EXPECT_NEAR(at(p, 0, "Ad"), 90.0, 1e-12);
    // ddy equals the later survey's y increment minus the earlier one's.
    EXPECT_NEAR(at(p, 0, "dyc") - at(p, 0, "dyd"), at(p, 0, "ddy"), 1e-9);
    EXPECT_NEAR(at(p, 0, "dxd"), 0.0, 1e-9);
  }
}

TEST(GpsCompare, CoordinateIncrementChordAndAzimuthDifference) {
  // B moved 3 mm across and 4 mm along the line: the chord of the increments is 5 mm.
  TGPSDM dm = withRows({{"A", 0, 0, 0, 0}, {"B", 0, 1000, 0.003, 1000.004}});
  compareCoordinates(dm, {});
  // Mode 1 uses the chord of the increment differences, sqrt(3²+4²) = 5 mm, so relpre is
  // 1000/0.005 = 200000 rather than the value from the distance change alone.
  compDA1(dm.ADO_compare, 1, true, 80000, false);
  EXPECT_EQ(at(dm.ADO_compare, 0, "relpre"), 200000);
  connectivepnts(dm);
  compDA(dm, 1, true, 80000, false);
  EXPECT_NEAR(at(dm.ADO_compDA, 0, "ds"), 5.0, 1e-9);
  // da is the azimuth change in arc seconds (206265 per radian), rounded to 0.01.
  EXPECT_NEAR(at(dm.ADO_compDA, 0, "da"), std::round(-std::atan2(0.003, 1000.004) * 206265 * 100) / 100,
              1e-9);
}

TEST(GpsCompare, ImportedPairsUseFixedSettingsAndFlagUnknownPoints) {
  TGPSDM dm = withRows({{"A", 1000, 500, 1000, 500}, {"B", 1000, 1500, 1000, 1500.02}});
  compareCoordinates(dm, {});
  // The text holds a space-separated pair, a blank line, a tab-separated pair with the unknown
  // name Q and a lone name; only the two pairs become rows.
  const MsgLines lines = importPairsAndCompare(dm, "A  B\n\nB\tQ\nB\n");
  const Table& p = dm.ADO_compDA;
  ASSERT_EQ(p.rowCount(), 2u);
  EXPECT_EQ(p.asString(0, "cx"), "×");  // K 50000 below 80000, the mark without words
  EXPECT_EQ(at(p, 0, "relpre"), 50000);
  // The unknown Q gives exactly one red message and leaves that pair's Sd unset.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].color, MsgColor::Red);
  EXPECT_NE(lines[0].text.find("Q"), std::string::npos);
  EXPECT_FALSE(p.asFloat(1, "Sd"));

  TGPSDM commas;
  // Names may be split by a comma with or without a following space; the second name lands in
  // "that".
  EXPECT_EQ(loadPntPair(commas.ADO_compDA, "A,B\nC, D\n"), 2);
  EXPECT_EQ(commas.ADO_compDA.asString(1, "that"), "D");
}

// Four points of which three are stable; the fourth moved. The differences that remain are checked
// against normal equations solved here on the stable points.
TEST(GpsCompare, StablePointFitAgreesWithLeastSquares) {
  // The later survey is the earlier one rotated by 3e-5 rad, scaled by 1+8e-6 and shifted by
  // (0.02, −0.013) m, plus small per-point errors; point 4 moved by centimetres and is not stable.
  const double c = std::cos(3e-5), s = std::sin(3e-5), k = 1 + 8e-6;
  auto moved = [&](double x, double y, double ex, double ey) {
    return std::pair{k * (c * x - s * y) + 0.02 + ex, k * (s * x + c * y) - 0.013 + ey};
  };
  const double pts[5][4] = {{1200, 800, 0.002, -0.001},
                            {2500, 900, -0.001, 0.002},
                            {1800, 2600, 0.0, -0.002},
                            {2900, 2400, 0.001, 0.0},
                            {2100, 1500, 0.05, -0.03}};
  TGPSDM dm;
  Table& t = dm.ADO_compare;
  for (int i = 0; i < 5; ++i) {
    const auto [x, y] = moved(pts[i][0], pts[i][1], pts[i][2], pts[i][3]);
    const std::size_t r = t.append();
    t.setValue(r, "name", Value{"P" + std::to_string(i)});
    t.setValue(r, "XD", Value{pts[i][0]});
    t.setValue(r, "YD", Value{pts[i][1]});
    t.setValue(r, "XF", Value{x});
    t.setValue(r, "YF", Value{y});
    t.setValue(r, "pf", Value{i < 4});
  }
  const StableFitResult fit = compCoor(t, true, 15, false);
  ASSERT_TRUE(fit.ok);

  Eigen::Matrix4d N = Eigen::Matrix4d::Zero();
  Eigen::Vector4d u = Eigen::Vector4d::Zero();
  auto design = [&](int i) {
    Eigen::Matrix<double, 2, 4> E;
    // Linearised similarity with parameters (shift x, shift y, rotation, scale−1); each row of E
    // holds the partials of one coordinate.
    E << 1, 0, -pts[i][1], pts[i][0], 0, 1, pts[i][0], pts[i][1];
    return E;
  };
  auto difference = [&](int i) {
    return Eigen::Vector2d(at(t, std::size_t(i), "XF") - pts[i][0], at(t, std::size_t(i), "YF") - pts[i][1]);
  };
  for (int i = 0; i < 4; ++i) {
    N += design(i).transpose() * design(i);
    u += design(i).transpose() * difference(i);
  }
  const Eigen::Vector4d p = N.ldlt().solve(u);
  // fit.parameters must match the solution in the same order.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(fit.parameters[std::size_t(j)], p(j), 1e-9);
  for (int i = 0; i < 5; ++i) {
    // The residual after removing the fit, checked for every point including the unstable one: dx
    // holds it in mm, and X, Y are the earlier coordinates plus it.
    const Eigen::Vector2d d = difference(i) - design(i) * p;
    EXPECT_NEAR(at(t, std::size_t(i), "dx") / 1000, d.x(), 1e-9);
    EXPECT_NEAR(at(t, std::size_t(i), "X"), pts[i][0] + d.x(), 1e-9);
    EXPECT_NEAR(at(t, std::size_t(i), "Y"), pts[i][1] + d.y(), 1e-9);
  }
  // Point 4's residual of about 50 mm exceeds the 15 mm limit.
  EXPECT_EQ(t.asString(4, "cx"), "×");
  EXPECT_EQ(t.asString(0, "cx"), "");
  ASSERT_EQ(fit.lines.size(), 4u);
  EXPECT_EQ(fit.lines[0].text, "复测网比较的变换参数：");
  // The printed parameters are the negated fit: shift in metres, rotation in arc seconds and scale
  // in ppm.
  EXPECT_EQ(fit.lines[1].text, "平移参数:" + fmtFixed(-p(0), 4) + "," + fmtFixed(-p(1), 4));
  EXPECT_EQ(fit.lines[2].text, "旋转参数:" + fmtFixed(-p(2) * 206265, 4) + "\"");
  EXPECT_EQ(fit.lines[3].text, "尺度参数:" + fmtFixed(-p(3) * 1e6, 4) + "ppm");

  // One stable point: a shift onto the earlier survey, rotation and scale shown as 0.
  for (std::size_t r = 1; r < 5; ++r) t.setValue(r, "pf", Value{false});
  const StableFitResult one = compCoor(t, true, 15, false);
  ASSERT_TRUE(one.ok);
  // With one stable point that point's residual is zero and the shift is XD−XF.
  EXPECT_NEAR(at(t, 0, "dx"), 0.0, 1e-9);
  EXPECT_EQ(one.lines[1].text, "平移参数:" + fmtFixed(pts[0][0] - at(t, 0, "XF"), 4) + "," +
                                   fmtFixed(pts[0][1] - at(t, 0, "YF"), 4));
  EXPECT_EQ(one.lines[2].text, "旋转参数:0.0000\"");
}

// A similarity with a large rotation, fitted on four stable points, against the linear normal
// equations of (S, U, Δx, Δy) solved here.
TEST(GpsCompare, SimilarityFitAgreesWithLeastSquares) {
  // Earlier coordinates are the later ones mapped by S = k·sin a, U = k·cos a and the shift (350,
  // −120), plus errors. The model is linear in (S, U, Δx, Δy), so the large 0.7 rad needs no
  // linearisation.
  const double a = 0.7, k = 1.00002, S = k * std::sin(a), U = k * std::cos(a);
  const double pts[5][4] = {{1200, 800, 0.002, -0.001},
                            {2500, 900, -0.001, 0.002},
                            {1800, 2600, 0.0, -0.002},
                            {2900, 2400, 0.001, 0.0},
                            {2100, 1500, 0.0, 0.0}};
  TGPSDM dm;
  Table& t = dm.ADO_compare;
  for (int i = 0; i < 5; ++i) {
    const double x = pts[i][0], y = pts[i][1];
    const std::size_t r = t.append();
    t.setValue(r, "name", Value{"P" + std::to_string(i)});
    t.setValue(r, "XF", Value{x});
    t.setValue(r, "YF", Value{y});
    t.setValue(r, "XD", Value{U * x - S * y + 350.0 + pts[i][2]});
    t.setValue(r, "YD", Value{S * x + U * y - 120.0 + pts[i][3]});
    t.setValue(r, "pf", Value{i < 4});
  }
  const MsgLines lines = freeNet(t);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "变换参数：");
  EXPECT_NE(lines[2].text.find("(d.ms)"), std::string::npos);

  Eigen::Matrix4d N = Eigen::Matrix4d::Zero();
  Eigen::Vector4d u = Eigen::Vector4d::Zero();
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = at(t, i, "XF"), y = at(t, i, "YF");
    Eigen::Matrix<double, 2, 4> B;
    // Each row of B holds the partials of XD or YD with respect to S, U, Δx and Δy.
    B << -y, x, 1, 0, x, y, 0, 1;
    N += B.transpose() * B;
    u += B.transpose() * Eigen::Vector2d(at(t, i, "XD"), at(t, i, "YD"));
  }
  const Eigen::Vector4d q = N.ldlt().solve(u);  // S, U, Δx, Δy
  for (std::size_t i = 0; i < 5; ++i) {
    const double x = at(t, i, "XF"), y = at(t, i, "YF");
    EXPECT_NEAR(at(t, i, "X"), q(1) * x - q(0) * y + q(2), 1e-9);
    EXPECT_NEAR(at(t, i, "Y"), q(0) * x + q(1) * y + q(3), 1e-9);
    // dx is the transformed coordinate minus the earlier one, in mm.
    EXPECT_NEAR(at(t, i, "dx"), (at(t, i, "X") - at(t, i, "XD")) * 1000, 1e-9);
  }

  // Fewer than two stable points: no fit, a red line, the table as it was.
  for (std::size_t r = 1; r < 5; ++r) t.setValue(r, "pf", Value{false});
  // The JSON snapshot shows freeNet left the table unchanged.
  const std::string before = t.toJson();
  const MsgLines none = freeNet(t);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].color, MsgColor::Red);
  EXPECT_EQ(t.toJson(), before);
}

// The along/across split: two rows share the azimuth of their line; a middle point takes the
// tangent of the circle through its neighbours, or the chord when they lie on a line.
TEST(GpsCompare, SplitAlongAndAcross) {
  struct Case {
    std::vector<coor_2> line;
    std::size_t row;
    double beta;
  };
  // Both rows of a two-point line take the azimuth of (0,0)→(0,100), π/2. The circle through
  // (0,0), (100,100), (200,0) has centre (100,0), so its tangent at the top runs along x and β =
  // 0, as in the mirrored case. Collinear points give the chord, π/4. The last row takes the chord
  // from its neighbour, (100,100)→(200,0), which is −π/4.
  const Case cases[] = {
      {{{0, 0}, {0, 100}}, 0, kPi / 2},
      {{{0, 0}, {0, 100}}, 1, kPi / 2},
      {{{0, 0}, {100, 100}, {200, 0}}, 1, 0.0},
      {{{0, 0}, {100, -100}, {200, 0}}, 1, 0.0},
      {{{0, 0}, {100, 100}, {200, 200}}, 1, kPi / 4},
      {{{0, 0}, {100, 100}, {200, 0}}, 2, -kPi / 4},
  };
  for (const Case& c : cases) {
    TGPSDM dm;
    Table& t = dm.ADO_compare;
    for (const coor_2& p : c.line) {
      const std::size_t r = t.append();
      t.setValue(r, "XF", Value{p.x});
      t.setValue(r, "YF", Value{p.y});
      t.setValue(r, "dx", Value{3.0});
      t.setValue(r, "dy", Value{4.0});
    }
    const MsgLines lines = prj2zh(t);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "已将坐标差异投影到纵横向。");
    // T is the along component and N the across one; with dx = 3 and dy = 4 at β = π/2 they are 4
    // and −3.
    EXPECT_NEAR(at(t, c.row, "T"), 3 * std::cos(c.beta) + 4 * std::sin(c.beta), 1e-9);
    EXPECT_NEAR(at(t, c.row, "N"), -3 * std::sin(c.beta) + 4 * std::cos(c.beta), 1e-9);
  }
}

TEST(GpsCompare, TableHousekeeping) {
  TGPSDM dm = withRows({{"A", 1, 1, 1, 1}, {"B", 2, 2, 2, 2}, {"C", 3, 3, 3, 3}});
  Table& t = dm.ADO_compare;
  // Listed names come first in list order. "X 12" adds a new row named X, dropping the text after
  // the space. "c" adds nothing because C is already placed. The unlisted B follows at the end
  // because the flag is false.
  reorderByNames(t, {"C", "X 12", "c", "A"}, false);
  ASSERT_EQ(t.rowCount(), 4u);
  EXPECT_EQ(t.asString(0, "name") + t.asString(1, "name") + t.asString(2, "name") + t.asString(3, "name"),
            "CXAB");
  EXPECT_EQ(at(t, 0, "XD"), 3);
  // The new row X has no coordinates.
  EXPECT_FALSE(t.asFloat(1, "XD"));
  // With true, only listed rows remain, B then A.
  reorderByNames(t, {"B", "A"}, true);
  ASSERT_EQ(t.rowCount(), 2u);
  EXPECT_EQ(at(t, 0, "YF"), 2);

  // "清理点": X lacks both surveys, a row with only XD of the earlier survey stays.
  reorderByNames(t, {"X"}, false);
  const std::size_t r = t.append();
  t.setValue(r, "name", Value{std::string("Y")});
  t.setValue(r, "XD", Value{5.0});
  t.setValue(r, "XF", Value{5.0});
  // Only X, which has neither XD nor XF, is removed; B, A and Y remain.
  EXPECT_EQ(cleanComparePoints(t), 1);
  EXPECT_EQ(t.rowCount(), 3u);

  Table& p = dm.ADO_compDA;
  p.setValue(p.append(), "relpre", Value{123456.0});
  // true divides relpre by 10000 (123456 → 12.3456), and false multiplies it back.
  scaleRelativePrecision(p, true);
  EXPECT_NEAR(at(p, 0, "relpre"), 12.3456, 1e-12);
  scaleRelativePrecision(p, false);
  EXPECT_NEAR(at(p, 0, "relpre"), 123456, 1e-9);

  // "&Y拷贝坐标" from the 3-D (ado_gxy) or the 2-D (ADO_cxy) result.
  for (const bool threeD : {true, false}) {
    TGPSDM g = withRows({{"A", 1, 1, 0, 0}});
    Table& source = threeD ? g.ado_gxy : g.ADO_cxy;
    for (const char* name : {"A", "N"}) {
      const std::size_t s = source.append();
      source.setValue(s, "pntName", Value{std::string(name)});
      source.setValue(s, "x", Value{threeD ? 10.0 : 20.0});
      source.setValue(s, "y", Value{7.0});
    }
    // Both source points are copied with x into XF: A fills the existing row, and N is appended as
    // a new row.
    EXPECT_EQ(copyCoors2Compare(g, threeD), 2);
    ASSERT_EQ(g.ADO_compare.rowCount(), 2u);
    EXPECT_EQ(at(g.ADO_compare, 0, "XF"), threeD ? 10.0 : 20.0);
    EXPECT_EQ(g.ADO_compare.asString(1, "name"), "N");
  }
}

}  // namespace
}  // namespace orvik
