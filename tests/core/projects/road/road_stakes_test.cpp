// The coordinate table: stakes, coordinates from chainages, chainages from coordinates, pile caps.
#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"
#include "projects/road/road_input.h"
#include "projects/road/road_stakes.h"

namespace orvik {
namespace {

// One left-turning curve of radius 600 with spirals of 100 on each side between QD and ZD; the
// alignment is built from dm only after transform_elmDef and chnStack have run, so it reads the
// elements they leave in dm.
struct Line {
  RoadProject prj;
  std::unique_ptr<RoadAlignment> a;
  Line() {
    setIntersectionPoints(prj.dm, {{"QD", 0, 0}, {"JD1", 800, 300, 600, 100, 100}, {"ZD", 1500, -200}}, 0.0);
    prj.dm.transform_elmDef(CenterLineDef::highway, false);
    prj.dm.chnStack();
    a = std::make_unique<RoadAlignment>(RoadAlignment::fromElements(prj.dm));
  }
};

// Zeros after the decimal point are cut, and the point too when nothing follows it, but zeros
// before the point stay: "DK1234.0000" keeps 1234.
TEST(RoadStakes, TrailingZerosOfChainageTexts) {
  EXPECT_EQ(dropTrailingZeros("DK1+234.500"), "DK1+234.5");
  EXPECT_EQ(dropTrailingZeros("DK1234.0000"), "DK1234");
  EXPECT_EQ(dropTrailingZeros("K100.2500"), "K100.25");
  EXPECT_EQ(dropTrailingZeros("K100"), "K100");
}

TEST(RoadStakes, CentreAndBothSidesThenBackAgain) {
  Line l;
  StakeOptions o;
  o.from = 100;
  o.to = 400;
  o.step = 50;
  o.offset = 6;
  o.side = o.bothSides = true;
  o.dropTrailingZeros = true;
  EXPECT_TRUE(addStakeRows(l.prj.dm, *l.a, nullptr, o).empty());
  Table& t = l.prj.dm.ADO_Roadtl;
  // From 100 to 400 by 50 gives 7 chainages; each has a centre row and rows at e = 6 and e = −6,
  // in that order, so 7 × 3 = 21 rows.
  ASSERT_EQ(t.rowCount(), 21u);
  EXPECT_EQ(t.asString(0, "chainage"), "100");
  EXPECT_EQ(*t.asFloat(2, "e"), -6.0);
  const std::vector<double> x0{*t.asFloat(1, "X"), *t.asFloat(20, "X")};
  // Recomputed from the texts, then located from the coordinates: the same rows again.
  EXPECT_TRUE(calDetailPntCoor(l.prj.dm, *l.a, nullptr, true).empty());
  EXPECT_DOUBLE_EQ(*t.asFloat(1, "X"), x0[0]);
  EXPECT_TRUE(reverseDetailTable(l.prj.dm, *l.a).empty());
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    // r / 3 picks the chainage and r % 3 the row within it: row 7 is the third chainage, 200, at e
    // = 6.
    EXPECT_NEAR(*t.asFloat(r, "chnIner"), 100.0 + 50.0 * static_cast<double>(r / 3), 1e-6) << r;
    EXPECT_NEAR(*t.asFloat(r, "e"), r % 3 == 0 ? 0.0 : r % 3 == 1 ? 6.0 : -6.0, 1e-6) << r;
  }
  EXPECT_EQ(t.asString(3, "memo"), "150");
}

TEST(RoadStakes, RefusesWhatCannotEnd) {
  Line l;
  StakeOptions o;
  o.from = 0;
  o.to = 100;
  o.step = -1;
  EXPECT_EQ(addStakeRows(l.prj.dm, *l.a, nullptr, o).at(0).text, "间距不能为负");
  o.step = 0;  // once
  EXPECT_TRUE(addStakeRows(l.prj.dm, *l.a, nullptr, o).empty());
  EXPECT_EQ(l.prj.dm.ADO_Roadtl.rowCount(), 1u);
  // From −50 to 100 by 25, only −50 and −25 lie before the line's start, so the message counts two
  // chainages.
  o.from = -50;
  o.step = 25;
  const MsgLines m = addStakeRows(l.prj.dm, *l.a, nullptr, o);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text.rfind("2个里程不在线路范围内", 0), 0u) << m[0].text;
}

// At the origin with bearing 0, the 10 × 6 cap has corners ±5 along the bearing and ±3 across, the
// left ones at y = −3, written front-left, front-right, rear-left, rear-right.
TEST(RoadStakes, PileCapCorners) {
  TroadDM dm;
  pileCapCorners(dm, {0, 0}, 0.0, 10, 6, "1号承台");
  const Table& t = dm.ADO_Roadtl;
  const struct {
    const char* name;
    double x, y;
  } want[] = {
      {"1号承台-左前", 5, -3}, {"1号承台-右前", 5, 3}, {"1号承台-左后", -5, -3}, {"1号承台-右后", -5, 3}};
  ASSERT_EQ(t.rowCount(), 4u);
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(t.asString(r, "chainage"), want[r].name);
    EXPECT_NEAR(*t.asFloat(r, "X"), want[r].x, 1e-12);
    EXPECT_NEAR(*t.asFloat(r, "Y"), want[r].y, 1e-12);
  }
}

}  // namespace
}  // namespace orvik
