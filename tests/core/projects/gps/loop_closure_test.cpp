#include "projects/gps/loop_closure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "projects/gps/gdm.h"

namespace orvik {
namespace {

struct Point {
  double x, y, z;
};

// Appends the vector from → to measured from the true coordinates plus an error (m).
void addVector(TGPSDM& dm, const std::map<std::string, Point>& at, const std::string& from,
               const std::string& to, const std::string& session, Point error = {0, 0, 0}) {
  const Point a = at.at(from), b = at.at(to);
  const std::size_t r = dm.ADO_vct.append();
  dm.ADO_vct.setValue(r, "this", Value{from});
  dm.ADO_vct.setValue(r, "that", Value{to});
  dm.ADO_vct.setValue(r, "DX", Value{b.x - a.x + error.x});
  dm.ADO_vct.setValue(r, "DY", Value{b.y - a.y + error.y});
  dm.ADO_vct.setValue(r, "DZ", Value{b.z - a.z + error.z});
  dm.ADO_vct.setValue(r, "sessn", Value{session});
}

// An equilateral triangle of 1 km sides.
const std::map<std::string, Point> kTriangle = {
    {"A", {0, 0, 0}}, {"B", {1000, 0, 0}}, {"C", {500, 866.0254037844386, 0}}};

double cell(const Table& t, std::size_t r, const char* f) { return t.asFloat(r, f).value_or(NAN); }

TEST(LoopClosure, ClosureIsTheSumOfTheErrorsByDirectionOfTravel) {
  TGPSDM dm;
  // Stored against the direction of travel A→B→C→A: C→B, so its error counts negated.
  addVector(dm, kTriangle, "A", "B", "S1", {0.004, -0.002, 0.001});
  addVector(dm, kTriangle, "C", "B", "S1", {0.003, 0.001, -0.002});
  addVector(dm, kTriangle, "C", "A", "S1", {-0.001, 0.005, 0.002});
  LoopCheckSettings s;
  const LoopCheckResult r = checkLoopClosures(dm, s);
  ASSERT_EQ(r.loops, 1);
  const Table& t = dm.ADO_closure;
  EXPECT_EQ(t.asString(0, "p1") + t.asString(0, "p2") + t.asString(0, "p3"), "ABC");
  // A→B + B→C + C→A: (4 − 3 − 1, −2 − 1 + 5, 1 + 2 + 2) mm.
  EXPECT_NEAR(cell(t, 0, "wx"), 0.0, 1e-6);
  EXPECT_NEAR(cell(t, 0, "wy"), 2.0, 1e-6);
  EXPECT_NEAR(cell(t, 0, "wz"), 5.0, 1e-6);
  EXPECT_NEAR(cell(t, 0, "ws"), std::sqrt(29.0), 1e-6);
  EXPECT_NEAR(cell(t, 0, "s"), 3000.0, 0.01);
  EXPECT_NEAR(cell(t, 0, "ppm"), std::round(std::sqrt(29.0) / 3000 * 10000) / 10, 1e-9);
  // One session only: a synchronous loop; σ_L = √3·√26, limit σ_L/5 = 1.77 mm, chord 3.06 mm.
  ASSERT_EQ(dm.ADO_cloDetail.rowCount(), 2u);
  const double sigmaLoop = std::sqrt(3 * 26.0);
  EXPECT_NEAR(cell(dm.ADO_cloDetail, 0, "wx"), sigmaLoop / 5, 1e-6);
  EXPECT_NEAR(cell(dm.ADO_cloDetail, 0, "wy"), std::sqrt(3.0) * sigmaLoop / 5, 1e-6);
  EXPECT_EQ(dm.ADO_cloDetail.asString(1, "LoopType"), "同步环");
  EXPECT_EQ(dm.ADO_cloDetail.asString(1, "tor"), "( yzS)");
  EXPECT_EQ(t.asString(0, "tor"), "xX");
  EXPECT_EQ(r.message, "");  // 5.39 mm is under 3σ_w = 3·√3·σ_L
  // "删除" "不合格项" removes it; with "同步环" off the loop disappears.
  EXPECT_EQ(deleteLoopRows(dm, false), 1);
  s.synchronous = false;
  EXPECT_EQ(checkLoopClosures(dm, s).loops, 0);
  EXPECT_EQ(dm.ADO_closstatic.rowCount(), 0u);
}

TEST(LoopClosure, LimitsOfBothFormulasAndBothKinds) {
  LoopCheckSettings s;
  const double quadratic = std::sqrt(3.0) * s.chord.sigma(1.0);
  EXPECT_NEAR(quadratic, 8.8318, 1e-4);
  LimitSet l = loopLimits(quadratic, s);
  EXPECT_NEAR(l.asynchronousComponent, 26.4953, 1e-4);
  EXPECT_NEAR(l.asynchronousChord, 45.8912, 1e-4);
  EXPECT_NEAR(l.synchronousComponent, 1.76635, 1e-5);
  s.chord.formula = ChordFormula::Linear;
  s.chord.a = 3;
  s.chord.b = 2;
  EXPECT_DOUBLE_EQ(s.chord.sigma(2.5), 8.0);
  l = loopLimits(std::sqrt(3.0) * 8.0, s);
  EXPECT_NEAR(l.asynchronousChord, 3 * 3 * 8.0, 1e-9);
}

TEST(LoopClosure, TwoSessionsPerEdgeGiveEightInstances) {
  TGPSDM dm;
  for (const char* session : {"S1", "S2"}) {
    const double e = session[1] == '1' ? 0.0 : 0.030;  // S2 vectors 30 mm off in X
    addVector(dm, kTriangle, "A", "B", session, {e, 0, 0});
    addVector(dm, kTriangle, "B", "C", session);
    addVector(dm, kTriangle, "C", "A", session);
  }
  LoopCheckSettings s;
  checkLoopClosures(dm, s);
  ASSERT_EQ(dm.ADO_cloDetail.rowCount(), 9u);
  int synchronous = 0;
  for (std::size_t r = 1; r < 9; ++r) synchronous += dm.ADO_cloDetail.asString(r, "LoopType") == "同步环";
  EXPECT_EQ(synchronous, 2);
  // Sorted by |ws| descending: a 30 mm closure comes first; the row shows it with no limit (both kinds on).
  EXPECT_NEAR(cell(dm.ADO_cloDetail, 1, "ws"), 30.0, 1e-6);
  EXPECT_NEAR(cell(dm.ADO_closure, 0, "ws"), 30.0, 1e-6);
  EXPECT_FALSE(dm.ADO_closure.asFloat(0, "dx").has_value());
  // Only asynchronous: 30 mm is over the component limit 26.5 but under the chord limit 45.9.
  s.synchronous = false;
  checkLoopClosures(dm, s);
  EXPECT_NEAR(cell(dm.ADO_closure, 0, "dx"), 26.4953, 1e-4);
  EXPECT_EQ(dm.ADO_closure.asString(0, "tor"), "x");
  EXPECT_EQ(dm.ADO_cloDetail.asString(1, "tor"), "(x   )");
}

// A grid with diagonals; the loops found are true loops, independent, and as many as
// distinct pairs − points + connected parts.
TEST(LoopClosure, IndependentLoopsOfAGridAndASecondPart) {
  TGPSDM dm;
  std::map<std::string, Point> at;
  auto name = [](char part, int i, int j) {
    return std::string(1, part) + std::to_string(i) + std::to_string(j);
  };
  int pairs = 0;
  for (char part : {'P', 'Q'}) {
    const int n = part == 'P' ? 5 : 3;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) at[name(part, i, j)] = {i * 800.0, j * 900.0, part == 'P' ? 0.0 : 5000.0};
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (i + 1 < n) addVector(dm, at, name(part, i, j), name(part, i + 1, j), "S1"), ++pairs;
        if (j + 1 < n) addVector(dm, at, name(part, i, j + 1), name(part, i, j), "S1"), ++pairs;
        if (i + 1 < n && j + 1 < n && (i + j) % 2 == 0)
          addVector(dm, at, name(part, i, j), name(part, i + 1, j + 1), "S1"), ++pairs;
      }
  }
  // One vector measured again in another session does not make a loop of its own.
  addVector(dm, at, "P00", "P10", "S2");
  const LoopSearchResult found = searchLoops(dm.ADO_vct, 6);
  const int points = 25 + 9;
  EXPECT_EQ(found.independentLoops, pairs - points + 2);
  EXPECT_EQ(static_cast<int>(found.loops.size()), found.independentLoops);
  EXPECT_EQ(found.tooLong, 0);
  std::set<std::pair<std::string, std::string>> joined;
  for (std::size_t r = 0; r < dm.ADO_vct.rowCount(); ++r) {
    const std::string a = dm.ADO_vct.asString(r, "this"), b = dm.ADO_vct.asString(r, "that");
    joined.insert({std::min(a, b), std::max(a, b)});
  }
  std::set<TStringList> distinct;
  for (const TStringList& loop : found.loops) {
    ASSERT_GE(loop.size(), 3u);
    ASSERT_LE(loop.size(), 6u);
    EXPECT_EQ(std::set<std::string>(loop.begin(), loop.end()).size(), loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::string& a = loop[i];
      const std::string& b = loop[(i + 1) % loop.size()];
      EXPECT_TRUE(joined.count({std::min(a, b), std::max(a, b)})) << a << "-" << b;
    }
    distinct.insert(loop);
  }
  EXPECT_EQ(distinct.size(), found.loops.size());
  // Error-free vectors: every loop closes to zero, whatever way the vectors were stored.
  LoopCheckSettings s;
  s.loopVectors = 6;
  const LoopCheckResult r = checkLoopClosures(dm, s);
  EXPECT_EQ(r.loops, found.independentLoops);
  for (std::size_t row = 0; row < dm.ADO_closure.rowCount(); ++row)
    EXPECT_NEAR(cell(dm.ADO_closure, row, "ws"), 0, 1e-6);
  // Only triangles with "闭合环边数" 3: the grid's squares without a diagonal are left out.
  EXPECT_GT(searchLoops(dm.ADO_vct, 3).tooLong, 0);
}

TEST(LoopClosure, FourPointLoopOutOfNameOrderIsFound) {
  TGPSDM dm;
  const std::map<std::string, Point> at = {
      {"A", {0, 0, 0}}, {"B", {1000, 1000, 0}}, {"C", {1000, 0, 0}}, {"D", {0, 1000, 0}}};
  addVector(dm, at, "A", "C", "S1");
  addVector(dm, at, "C", "B", "S1");
  addVector(dm, at, "B", "D", "S1");
  addVector(dm, at, "D", "A", "S1", {0, 0, 0.012});
  LoopCheckSettings s;
  s.loopVectors = 4;
  ASSERT_EQ(checkLoopClosures(dm, s).loops, 1);
  EXPECT_EQ(dm.ADO_closure.asString(0, "p2") + dm.ADO_closure.asString(0, "p4"), "CD");
  EXPECT_NEAR(cell(dm.ADO_closure, 0, "wz"), 12.0, 1e-6);
}

TEST(LoopClosure, OrientationTurnsVectorsAndNamesSessions) {
  TGPSDM dm;
  addVector(dm, kTriangle, "B", "A", "");
  addVector(dm, kTriangle, "B", "C", "s1");
  dm.VctPntsSorted = true;  // a vector without session is still given one by the check
  checkLoopClosures(dm, LoopCheckSettings{});
  EXPECT_EQ(dm.ADO_vct.asString(0, "this"), "A");
  EXPECT_NEAR(cell(dm.ADO_vct, 0, "DX"), 1000.0, 1e-9);
  EXPECT_EQ(dm.ADO_vct.asString(0, "sessn"), "S2");  // "S1" is taken (compared in upper case)
  EXPECT_TRUE(dm.VctPntsSorted);
}

TEST(LoopClosure, BadVectorRowsAreNamedAndLeftOut) {
  TGPSDM dm;
  addVector(dm, kTriangle, "A", "B", "S1");
  addVector(dm, kTriangle, "B", "C", "S1");
  addVector(dm, kTriangle, "C", "A", "S1");
  dm.ADO_vct.setValue(1, "DZ", Value{});
  const LoopCheckResult r = checkLoopClosures(dm, LoopCheckSettings{});
  EXPECT_EQ(r.loops, 0);
  ASSERT_FALSE(r.findings.empty());
  EXPECT_EQ(r.findings[0], "第2行(B-C): 缺少DZ，该基线未用");
}

TEST(RepeatedBaselines, PairOverAndUnderItsLimit) {
  struct Case {
    double lengthDifference;  // m
    bool showOverLimit;
    const char* tor;
    const char* summaryEnd;
  } cases[] = {
      {0.020, false, "×", "超限1条,占100.0%"},
      {0.020, true, "超限", "超限1条,占100.0%"},
      {0.005, true, "合限", "全部合限"},
  };
  for (const Case& c : cases) {
    TGPSDM dm;
    const std::map<std::string, Point> at = {{"A", {0, 0, 0}}, {"B", {1000, 0, 0}}, {"C", {0, 700, 0}}};
    addVector(dm, at, "A", "B", "S1");
    addVector(dm, at, "B", "A", "S2", {-c.lengthDifference, 0, 0});  // turned round: 1000 + d
    addVector(dm, at, "A", "C", "S1");                               // measured once: not a repeated pair
    LoopCheckSettings s;
    s.showOverLimit = c.showOverLimit;
    const RepeatCheckResult r = checkRepeatedBaselines(dm, s);
    ASSERT_EQ(r.pairs, 1);
    const Table& t = dm.ADO_rptLine;
    const double sigma = std::sqrt(26.0);  // 5.1 mm
    EXPECT_NEAR(cell(t, 0, "ds"), 2 * std::sqrt(2.0) * sigma, 1e-9);
    EXPECT_NEAR(cell(t, 0, "dx"), std::sqrt(2.0) * 3 * sigma, 1e-9);
    EXPECT_NEAR(cell(t, 0, "ws"), c.lengthDifference * 1000, 1e-6);
    EXPECT_EQ(t.asString(0, "tor"), c.tor);
    EXPECT_EQ(t.asString(0, "s1") + t.asString(0, "s2"), "S1S2");
    EXPECT_TRUE(r.summary.starts_with("共有1条,其中 ")) << r.summary;
    EXPECT_TRUE(r.summary.ends_with(c.summaryEnd)) << r.summary;
    EXPECT_EQ(r.message, c.lengthDifference > 0.015 ? "重复边有超限！" : "");
    // The detail: the limits, then the shorter and the longer vector.
    ASSERT_EQ(dm.ADO_rptDetail.rowCount(), 3u);
    EXPECT_EQ(dm.ADO_rptDetail.asString(1, "p1"), "x  最短    ");
    EXPECT_EQ(dm.ADO_rptDetail.asString(2, "p1"), "X  最长    ");
  }
}

}  // namespace
}  // namespace orvik
