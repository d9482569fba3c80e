#include "alignment/jd_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "alignment/plane_helpers.h"
#include "base/angles.h"

namespace orvik {
namespace {

constexpr double kTenthMm = 1e-4;

struct GroupCase {
  double angle;  // signed turning angle, radians
  double R, l1, l2, rA, rD;
};

const GroupCase kGroups[] = {
    {dmsToRad(35.2418), 800, 0, 0, 0, 0},       // plain arc
    {dmsToRad(-28.1530), 600, 120, 120, 0, 0},  // equal spirals, left
    {dmsToRad(42.0512), 500, 150, 90, 0, 0},    // unequal spirals
    {dmsToRad(-61.3344), 350, 100, 0, 0, 0},    // entry spiral only
    {dmsToRad(25.0), 900, 100, 140, 2000, 0},   // incomplete entry spiral from radius 2000
    {dmsToRad(33.3), 700, 80, 120, 0, 1500},    // incomplete exit spiral into radius 1500
};

TJDCurve makeGroup(const GroupCase& c) {
  return TJDCurve({3000000.0, 500000.0}, c.angle, c.R, c.l1, c.l2, c.rA, c.rD, dmsToRad(56.4512), 23456.789,
                  "JD7");
}

TEST(JDCurve, ChainIsContinuousAndEndsOnTheOutgoingTangent) {
  for (const GroupCase& c : kGroups) {
    const TJDCurve g = makeGroup(c);
    ASSERT_FALSE(g.haveError) << c.R;
    EXPECT_NEAR(g.curveLength, c.l1 + c.l2 + g.ARCLength, 1e-9);
    // Each element starts where the previous one ends, with the same bearing.
    for (const auto& [a, b] : {std::pair{&g.curveAB, &g.curveBC}, std::pair{&g.curveBC, &g.curveCD}}) {
      const tPointBear e = a->endPnt();
      EXPECT_NEAR(e.x, b->startPnt.x, 1e-9);
      EXPECT_NEAR(e.y, b->startPnt.y, 1e-9);
      EXPECT_NEAR(e.b, b->startPnt.b, 1e-12);
      EXPECT_NEAR(a->startChainage + a->unitLength, b->startChainage, 1e-9);
    }
    // The last element ends at D, on the outgoing tangent, in its direction.
    const tPointBear d = g.curveCD.endPnt();
    EXPECT_NEAR(d.x, g.pntD.x, kTenthMm) << c.R;
    EXPECT_NEAR(d.y, g.pntD.y, kTenthMm) << c.R;
    EXPECT_NEAR(std::sin(d.b - g.pntD.b), 0.0, 1e-12);
    EXPECT_NEAR(g.pntD.b, normRad(dmsToRad(56.4512) + c.angle), 1e-12);
    const auto [t2, az2] = inverseProblem(g.JDCoor, {g.pntD.x, g.pntD.y});
    EXPECT_NEAR(t2, g.T2, 1e-9);
    // A lies T1 before the JD on the incoming tangent.
    const tPointBear a = g.coordinate(g.JDChainage - g.T1);
    EXPECT_NEAR(pointDistance({a.x, a.y}, g.JDCoor), g.T1, 1e-9);
  }
}

TEST(JDCurve, PointsBeforeAAndPastDLieOnTheTangents) {
  const TJDCurve g = makeGroup(kGroups[2]);
  const double start = g.JDChainage - g.T1, end = start + g.curveLength;
  const tPointBear before = g.coordinate(start - 30);
  EXPECT_NEAR(before.x, g.curveAB.startPnt.x - 30 * std::cos(g.azimA), 1e-9);
  EXPECT_NEAR(before.y, g.curveAB.startPnt.y - 30 * std::sin(g.azimA), 1e-9);
  const tPointBear after = g.coordinate(end + 40);
  EXPECT_NEAR(after.x, g.pntD.x + 40 * std::cos(g.pntD.b), 1e-9);
  EXPECT_NEAR(after.y, g.pntD.y + 40 * std::sin(g.pntD.b), 1e-9);
  const tPointBear atEnd = g.coordinate(end);
  EXPECT_NEAR(atEnd.x, g.pntD.x, 1e-9);
  // byLength counts from A.
  const tPointBear mid = g.coordinate(g.SPL1 + 10, 0, true);
  EXPECT_NEAR(mid.x, g.curveBC.coordinate(10, 0, true).x, 1e-9);
}

TEST(JDCurve, ChainagesAtTheEndsUseTheTangents) {
  // In a left-hand group the elements put a positive offset on the right (the outer side), the
  // tangent straights on the left: that shows which one answered.
  const TJDCurve g = makeGroup(kGroups[1]);
  ASSERT_EQ(g.KLR, -1);
  const double start = g.JDChainage - g.T1, end = start + g.curveLength;
  auto side = [](const tPointBear& onLine, const tPointBear& off) { return sideOf(onLine, {off.x, off.y}); };
  EXPECT_EQ(side(g.coordinate(start), g.coordinate(start, 1.0)), -1);         // incoming straight
  EXPECT_EQ(side(g.coordinate(start + 1), g.coordinate(start + 1, 1.0)), 1);  // AB
  EXPECT_EQ(side(g.coordinate(end - 1), g.coordinate(end - 1, 1.0)), 1);      // CD
  EXPECT_EQ(side(g.coordinate(end), g.coordinate(end, 1.0)), -1);             // outgoing straight
}

// Also 15 m before A and past D, on the tangents.
TEST(JDCurve, RoundTripsOnEveryElementOfTheGroup) {
  for (const GroupCase& c : kGroups) {
    const TJDCurve g = makeGroup(c);
    const double start = g.JDChainage - g.T1;
    for (int i = 0; i <= 24; ++i) {
      const double ch = start - 15 + (g.curveLength + 30) * i / 24.0;
      for (double e : {-4.0, 0.0, 6.5}) {
        const tPointBear p = g.coordinate(ch, e);
        const coor_3 r = g.reverse({p.x, p.y}, 1e-8);
        EXPECT_NEAR(r.x, ch, kTenthMm) << "R=" << c.R << " ch=" << ch << " e=" << e;
        EXPECT_NEAR(std::fabs(r.y), std::fabs(e), kTenthMm) << "R=" << c.R << " ch=" << ch;
      }
    }
  }
}

TEST(JDCurve, WithoutSpiralsTheTangentIsRTanHalfAlpha) {
  const double a = dmsToRad(35.2418), R = 800;
  const TJDCurve g({0, 0}, R, 0, 0, 0.3, 0.3 + a, 1000, "JD1");
  EXPECT_EQ(g.KLR, 1);
  EXPECT_NEAR(g.T1, R * std::tan(a / 2), 1e-9);
  EXPECT_NEAR(g.T2, R * std::tan(a / 2), 1e-9);
  EXPECT_NEAR(g.curveLength, a * R, 1e-9);
  // The constructor from tangent azimuths matches the one from the signed angle.
  const TJDCurve h({0, 0}, a, R, 0, 0, 0, 0, 0.3, 1000, "JD1");
  EXPECT_NEAR(h.T1, g.T1, 1e-12);
}

TEST(JDCurve, SpiralsTurningMoreThanTheAngleAreAnError) {
  const TJDCurve g({0, 0}, dmsToRad(5.0), 300, 150, 150, 0, 0, 0, 0, "JD");
  EXPECT_TRUE(g.haveError);
  EXPECT_LT(g.bear, 0.0);
}

TEST(ClassicTangents, AgreeWithTheExactElementChain) {
  for (const GroupCase& c : kGroups) {
    if (c.rA != 0 || c.rD != 0) continue;  // the formulas know only complete spirals
    const TJDCurve g = makeGroup(c);
    TJDTangent t{c.angle, c.R, c.l1, c.l2};
    ASSERT_TRUE(jdTangents(t));
    EXPECT_NEAR(t.T1, g.T1, 1e-3) << c.R << " " << c.l1 << " " << c.l2;
    EXPECT_NEAR(t.T2, g.T2, 1e-3) << c.R << " " << c.l1 << " " << c.l2;
    EXPECT_NEAR(t.L, g.curveLength, 1e-9);
  }
  TJDTangent eq{dmsToRad(-40.0), 450, 110, 110};
  ASSERT_TRUE(jdTangents(eq));
  EXPECT_DOUBLE_EQ(eq.T1, eq.T2);
  TJDTangent none{1.0, 0.0, 10, 10};
  none.T1 = 77;
  EXPECT_FALSE(jdTangents(none));
  EXPECT_EQ(none.T1, 77);
}

TEST(JDCurve, FromComputedValuesRebuildsTheSameGroup) {
  const GroupCase c = kGroups[4];
  const TJDCurve g = makeGroup(c);
  // Squared clothoid parameters of the two (incomplete) spirals.
  auto a2 = [](double rs, double R, double l) { return rs == 0 ? R * l : rs * R * l / std::fabs(rs - R); };
  const double A1 = a2(c.rA, c.R, c.l1), A2 = a2(c.rD, c.R, c.l2);
  const double outAz = g.azimA + c.angle;
  const TJDCurve h(g.JDCoor, {g.curveBC.startPnt.x, g.curveBC.startPnt.y},
                   {g.curveCD.startPnt.x, g.curveCD.startPnt.y}, c.R, c.l1, c.l2, A1, A2, outAz, c.angle,
                   g.JDChainage, g.T1, g.T2, g.curveBC.startPnt.b, g.curveCD.startPnt.b, g.ARCLength, "JD7");
  EXPECT_NEAR(h.radiusA, c.rA, 1e-6);
  EXPECT_NEAR(h.radiusD, 0.0, 1e-9);
  EXPECT_NEAR(h.bear1, g.bear1, 1e-12);
  EXPECT_NEAR(h.bear2, g.bear2, 1e-12);
  for (double ch : {g.JDChainage - g.T1 + 20, g.JDChainage, g.JDChainage + g.T2 - 10}) {
    const tPointBear p = g.coordinate(ch, 3), q = h.coordinate(ch, 3);
    EXPECT_NEAR(p.x, q.x, 1e-6);
    EXPECT_NEAR(p.y, q.y, 1e-6);
  }
}

}  // namespace
}  // namespace orvik
