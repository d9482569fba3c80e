/*
 * Tests chkLoopClosure over levelling data read by readDataFromIn1ToDataset. In that data a
 * two-field line gives a benchmark height, and a longer line gives a run with from, to, height
 * difference, distance and, optionally, station count. The options choose routes between
 * benchmarks, closed loops or both, and whether tolerances use distance or station count. Each
 * case checks the closure items, the mean error μ with its text, label, colour and caption, and
 * the tree of display nodes.
 */
#include "projects/levelling/closure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {
namespace {

// Benchmarks A, B, C; route A-P-B and route B-Q-C, the triangle P-R-S and the triangle Q-T-U.
const TStringList kNet = {
    "A,100",           "B,102",           "C,101",           "A,P,1.001,1,10", "P,B,1.002,1,10",
    "B,Q,-0.499,1,10", "Q,C,-0.499,2,20", "P,R,0.100,1,10",  "R,S,0.200,1,10", "S,P,-0.303,1,10",
    "Q,T,0.050,0.5,5", "T,U,0.050,0.5,5", "U,Q,-0.099,1,10",
};

// Route A-P-B sums to 2.003 against B−A = 2, which gives 3 mm over 2 km. Route B-Q-C sums to
// −0.998 against −1, which gives 2 mm over 3 km. Loop P-R-S gives 0.1+0.2−0.303 = −3 mm. Loop
// Q-T-U gives 1 mm over 2 km.
TEST(LevelClosure, TwoRoutesTwoLoopsByHand) {
  THDM d;
  d.readDataFromIn1ToDataset(kNet, false);
  LevelOptions o;
  o.jcValueL = true;
  o.closure = true;
  // With the neighbour restriction, A-P-B and B-Q-C are separate routes rather than one route
  // passing through B.
  o.nearestPnt = true;
  o.GradePrecision = 1;
  o.netGrade = 2;  // 三等: k = 3
  LevelTree tree;
  ClosureResult r = chkLoopClosure(d, o, tree);
  ASSERT_EQ(r.routes, 2);
  ASSERT_EQ(r.loops, 2);
  ASSERT_EQ(r.items.size(), 4u);
  struct Want {
    TStringList points;
    double S, fh, tol;
  };
  const Want want[] = {
      {{"A", "P", "B"}, 2, 3, 4 * std::sqrt(2.0)},
      {{"B", "Q", "C"}, 3, 2, 4 * std::sqrt(3.0)},
      {{"P", "R", "S", "P"}, 3, -3, 4 * std::sqrt(3.0)},
      {{"Q", "T", "U", "Q"}, 2, 1, 4 * std::sqrt(2.0)},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.items[i].points, want[i].points) << i;
    EXPECT_NEAR(r.items[i].S, want[i].S, 1e-12) << i;
    EXPECT_NEAR(r.items[i].fh, want[i].fh, 1e-9) << i;
    EXPECT_NEAR(r.items[i].tolerance, want[i].tol, 1e-12) << i;
    EXPECT_TRUE(r.items[i].ok);
  }
  // μ = √((9/2 + 4/3 + 9/3 + 1/2) / 4) mm
  EXPECT_NEAR(r.mu, std::sqrt((4.5 + 4.0 / 3 + 3 + 0.5) / 4), 1e-9);
  // μ is shown to four decimals; the label compares it with the limit, and green marks it as
  // within that limit.
  EXPECT_EQ(r.muText, "1.5275");
  EXPECT_EQ(r.label, "<6.00");
  EXPECT_EQ(r.labelColor, MsgColor::Green);
  EXPECT_EQ(r.caption, "由2个环高差与2个附合高差共4个闭合差计算的高差全中误差(mm)=");
  // Each item adds a header, one node per point and a result node: 5+5+6+6 = 22 nodes. So the
  // first result is at 4, the third item's header at 10 and its result at 15.
  ASSERT_EQ(tree.size(), 4u + 3 + 3 + 4 + 4 + 4u);
  EXPECT_EQ(tree[0], (LevelTreeNode{"A →B,点数=3", 0}));
  EXPECT_EQ(tree[1], (LevelTreeNode{"A", 1}));
  EXPECT_EQ(tree[4], (LevelTreeNode{" S=2.000km  fh=3.00mm  <   限差:5.66mm  合限", 1}));
  EXPECT_EQ(tree[10], (LevelTreeNode{"P ◎,点数=3", 0}));
  EXPECT_EQ(tree[15], (LevelTreeNode{" S=3.000km  fh=-3.00mm  <   限差:6.93mm  合限", 1}));
}

// Without the restriction a route runs A-P-B-Q-C: 2.003−0.998 = 1.005 against C−A = 1 gives 5 mm.
// copyTocompare writes each route's ends with the known and measured differences to ADO_dhr.
TEST(LevelClosure, WithoutNeighbourRestrictionRoutesPassBenchmarks) {
  THDM d;
  d.readDataFromIn1ToDataset(kNet, false);
  LevelOptions o;
  o.jcValueL = true;
  o.closure = false;
  o.nearestPnt = false;
  o.copyTocompare = true;
  LevelTree tree{{"old", 0}};
  ClosureResult r = chkLoopClosure(d, o, tree);
  ASSERT_EQ(r.routes, 3);
  EXPECT_EQ(r.items[1].points, (TStringList{"A", "P", "B", "Q", "C"}));
  EXPECT_NEAR(r.items[1].fh, 5, 1e-9);
  EXPECT_EQ(tree[0].text, "A →B,点数=3");  // a run's closures replace the previous run's
  EXPECT_EQ(r.caption, "由3个附合高差闭合差计算的高差全中误差(mm)=");
  ASSERT_EQ(d.ADO_dhr.rowCount(), 3u);
  EXPECT_EQ(d.ADO_dhr.asString(0, "this"), "A");
  EXPECT_EQ(d.ADO_dhr.asString(0, "that"), "B");
  EXPECT_NEAR(*d.ADO_dhr.asFloat(0, "dh0"), 2, 1e-12);
  EXPECT_NEAR(*d.ADO_dhr.asFloat(0, "dh1"), 2.003, 1e-12);
}

TEST(LevelClosure, OneLoopMuAndStationTolerance) {
  THDM d;
  // A forward run of 9 stations and a backward run of 16 stations between the same two points.
  d.readDataFromIn1ToDataset({"X,Y,1.000,1,9", "Y,X,-0.997,1,16"}, false);
  LevelOptions o;
  o.jcValueL = false;
  o.closure = true;
  o.jcValueN = true;
  o.adjustDataType = 2;
  LevelTree tree{{"old", 0}};
  // A forward and backward run pair up into one segment: no loop.
  ClosureResult r = chkLoopClosure(d, o, tree);
  EXPECT_EQ(r.loops, 0);
  EXPECT_TRUE(tree.empty());
  // A third run Y→X stays single and closes a loop of 2 km with the pair.
  THDM e;
  e.readDataFromIn1ToDataset({"X,Y,1.000,1,9", "Y,X,-0.997,1,9", "Y,X,-1.000,1,9"}, false);
  // With methodOfWeight 1, μ divides fh² by the loop's 2 km: √(1.5²/2).
  o.methodOfWeight = 1;
  // runs: X→Y 1.000 and Y→X -0.997 pair (mean 0.9985); Y→X -1.000 stays single: loop fh = -1.5 mm
  r = chkLoopClosure(e, o, tree);
  ASSERT_EQ(r.loops, 1);
  EXPECT_EQ(r.items[0].points, (TStringList{"X", "Y", "X"}));
  EXPECT_NEAR(r.items[0].fh, -1.5, 1e-9);
  EXPECT_NEAR(r.mu, std::sqrt(1.5 * 1.5 / 2), 1e-9);
  EXPECT_EQ(tree[0].text, "X ◎,点数=2");
  // With methodOfWeight 0 the tolerance follows the loop's 18 stations, 0.6·√18, and the result
  // node at index 4 reports n=18.
  o.methodOfWeight = 0;
  r = chkLoopClosure(e, o, tree);
  EXPECT_NEAR(r.items[0].tolerance, 0.6 * std::sqrt(18.0), 1e-12);
  EXPECT_EQ(tree[4].text.rfind(" n=18站  fh=-1.50mm ", 0), 0u) << tree[4].text;
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(LevelClosure, LoopOfTwoKmWithThreeMm) {
  THDM d;
  // Loop X-Y-Z: 1.000+0.500−1.497 = 3 mm over 2 km. μ = √(9/2) = 2.1213 exceeds 2.00, so the label
  // turns red.
  d.readDataFromIn1ToDataset({"X,Y,1.000,1", "Y,Z,0.500,0.5", "Z,X,-1.497,0.5"}, false);
  LevelOptions o;
  o.closure = true;
  o.netGrade = 0;  // 二等: 2·k = 2
  LevelTree tree;
  ClosureResult r = chkLoopClosure(d, o, tree);
  ASSERT_EQ(r.loops, 1);
  EXPECT_NEAR(r.items[0].fh, 3, 1e-9);
  EXPECT_EQ(r.muText, "2.1213");  // √(9/2)
  EXPECT_EQ(r.label, ">2.00");
  EXPECT_EQ(r.labelColor, MsgColor::Red);
  EXPECT_EQ(r.caption, "由1个环高差闭合差计算的高差全中误差(mm)=");
  EXPECT_EQ(tree[0].text, "X ◎,点数=3");
}

// A check over nothing says so and gives no verdict: no green "0.0000 <6.00", no pair passing.
TEST(LevelClosure, NothingToCheckGivesNoVerdict) {
  struct Case {
    TStringList in1;
    bool routes, loops;
    std::string caption;
  };
  // The cases are no data at all; one run with both kinds switched off; and a two-run chain with
  // no benchmark, so no route or loop exists.
  const Case cases[] = {
      {{}, true, true, "没有观测数据,无闭合差可检查!"},
      {{"A,B,1.0,1,9"}, false, false, "未选择附合水准路线或闭合环,无闭合差可检查!"},
      {{"A,B,1.0,1,9", "B,C,1.0,1,9"}, true, true, "没有附合水准路线或闭合环,无闭合差可检查!"},
  };
  for (const Case& c : cases) {
    THDM d;
    d.readDataFromIn1ToDataset(c.in1, false);
    LevelOptions o;
    o.jcValueL = c.routes;
    o.closure = c.loops;
    o.adjustDataType = 2;
    LevelTree tree{{"old", 0}};
    const ClosureResult r = chkLoopClosure(d, o, tree);
    EXPECT_TRUE(r.items.empty());
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(r.caption, c.caption);
    EXPECT_TRUE(r.label.empty());
    EXPECT_NE(r.labelColor, MsgColor::Green);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().text, c.caption);
    // No message may be green, so that nothing reads as a pass.
    for (const MsgLine& m : r.messages) EXPECT_NE(m.color, MsgColor::Green) << m.text;
  }
}

}  // namespace
}  // namespace orvik
