#include "alignment/curve_elements.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

constexpr double kTenthMm = 1e-4;

// The element integrated numerically from its curvature, which grows linearly with the distance
// from 1/r1 to 1/r2 (0 = straight): heading θ(s) = b0 + k·(s/r1 + s²·(1/r2 − 1/r1)/(2L)),
// x = ∫cos θ, y = ∫sin θ (the Fresnel integrals of the clothoid). Composite Simpson rule.
tPointBear integrateSpiral(tPointBear st, int k, double r1, double r2, double L, double s) {
  const double c1 = r1 == 0.0 ? 0.0 : 1.0 / r1, c2 = r2 == 0.0 ? 0.0 : 1.0 / r2;
  auto heading = [&](double t) { return st.b + k * (c1 * t + (c2 - c1) * t * t / (2.0 * L)); };
  const int n = 4000;
  const double h = s / n;
  double sx = 0.0, sy = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    sx += w * std::cos(heading(i * h));
    sy += w * std::sin(heading(i * h));
  }
  return {st.x + sx * h / 3.0, st.y + sy * h / 3.0, heading(s)};
}

struct SpiralCase {
  double r1, r2, L;
  int k;
};

// Transition curves up to 500 m whose clothoid, from its origin to the sharp end, is at most 500 m
// long and turns at most 0.35 rad: the range the three-term series serves.
const SpiralCase kSpirals[] = {
    {0, 400, 100, 1},      // entry, τ = 0.125
    {0, 715, 500, 1},      // entry, τ = 0.35, the longest and sharpest served
    {0, 1430, 500, -1},    // entry, left
    {0, 150, 105, -1},     // entry, τ = 0.35
    {600, 0, 240, 1},      // exit
    {300, 0, 200, -1},     // exit, τ = 0.333
    {1000, 500, 150, 1},   // between radii, curvature grows (clothoid 150..300 m)
    {500, 1200, 200, -1},  // between radii, curvature falls
    {2000, 800, 200, -1},  // between radii, clothoid 133..333 m
};

TEST(Spiral, AgreesWithNumericalIntegrationOfTheClothoid) {
  const tPointBear start{3512345.678, 512345.678, dmsToRad(47.2315)};
  for (const SpiralCase& c : kSpirals) {
    for (int i = 0; i <= 20; ++i) {
      const double s = c.L * i / 20.0;
      const tPointBear p = spiralPnt(start, c.k, s, c.L, c.r2, c.r1);
      const tPointBear q = integrateSpiral(start, c.k, c.r1, c.r2, c.L, s);
      EXPECT_NEAR(p.x, q.x, kTenthMm) << c.r1 << "→" << c.r2 << " L=" << c.L << " s=" << s;
      EXPECT_NEAR(p.y, q.y, kTenthMm) << c.r1 << "→" << c.r2 << " L=" << c.L << " s=" << s;
      EXPECT_NEAR(p.b, q.b, 1e-9) << c.r1 << "→" << c.r2 << " s=" << s;
    }
  }
}

TEST(Spiral, EntrySpiralEndTurnsAndOffsetsAsTheSeries) {
  const double L = 120, R = 350;
  const tPointBear end = spiralPnt({0, 0, 0}, 1, L, L, R, 0);
  EXPECT_NEAR(end.b, L / (2 * R), 1e-13);
  const double y =
      L * L / (6 * R) - std::pow(L, 4) / (336 * std::pow(R, 3)) + std::pow(L, 6) / (42240 * std::pow(R, 5));
  EXPECT_NEAR(end.y, y, 1e-12);
  const ClothoidPoint c = clothoidXY(L, L, R);
  EXPECT_NEAR(c.y, y, 1e-12);
  EXPECT_NEAR(c.tau, L / (2 * R), 1e-15);
}

TEST(Spiral, ContinuesOnTheEndArcAndBeforeTheOriginOnTheStraight) {
  const double L = 100, R = 500;
  const tPointBear st{0, 0, 0.3};
  const tPointBear end = spiralPnt(st, 1, L, L, R, 0);
  const tPointBear beyond = spiralPnt(st, 1, L + 40, L, R, 0);
  const tPointBear onArc = arcPnt(end, 1, 40, R);
  EXPECT_NEAR(beyond.x, onArc.x, 1e-9);
  EXPECT_NEAR(beyond.y, onArc.y, 1e-9);
  const tPointBear before = spiralPnt(st, 1, -25, L, R, 0);
  EXPECT_NEAR(before.x, -25 * std::cos(0.3), 1e-9);
  EXPECT_NEAR(before.y, -25 * std::sin(0.3), 1e-9);
}

TEST(Spiral, ExitSpiralIsTheEntrySpiralBackwards) {
  const double L = 80, R = 300;
  const tPointBear entryStart{100, 200, 1.0};
  const tPointBear entryEnd = spiralPnt(entryStart, 1, L, L, R, 0);
  // Travelled backwards, a right-hand entry spiral is a left-hand exit spiral.
  const tPointBear exitStart{entryEnd.x, entryEnd.y, entryEnd.b + kPi};
  for (double s : {0.0, 20.0, 55.5, 80.0}) {
    const tPointBear a = spiralPnt(exitStart, -1, s, L, 0, R);
    const tPointBear b = spiralPnt(entryStart, 1, L - s, L, R, 0);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
  }
}

TEST(Spiral, ClothoidOriginFrame) {
  const tPointBear st{500, 600, 1.2};
  // From a straight the origin is the start itself.
  const tPointBear o1 = spiralPnt(st, 3, 0, 100, 400, 0);
  EXPECT_NEAR(o1.x, 500, 1e-12);
  EXPECT_NEAR(o1.y, 600, 1e-12);
  EXPECT_NEAR(o1.b, 1.2, 1e-15);
  // Between radii 1000 → 500 over 150 m the origin lies 150 m back along the clothoid, where the
  // tangent has turned back by 150/(2·1000).
  const tPointBear o2 = spiralPnt(st, -3, 0, 150, 500, 1000);
  const tPointBear back = spiralPnt(st, -1, -150, 150, 500, 1000);
  EXPECT_NEAR(o2.x, back.x, 1e-9);
  EXPECT_NEAR(o2.y, back.y, 1e-9);
  EXPECT_NEAR(o2.b, 1.2 + 150.0 / 2000.0, 1e-12);
}

TEST(Offsets, RecordFormTurnsTheOffsetClockwiseFromTheRightNormal) {
  TCurveUnit u;
  u.startpnt = {0, 0, 0};
  u.s0 = 100;
  const tPointBear right = unitCoordinate(u, 10, 2, 0);
  EXPECT_NEAR(right.x, 10, 1e-12);
  EXPECT_NEAR(right.y, 2, 1e-12);
  const tPointBear turned = unitCoordinate(u, 10, 2, kPi / 2);  // right normal turned a quarter: back
  EXPECT_NEAR(turned.x, 8, 1e-12);
  EXPECT_NEAR(turned.y, 0, 1e-12);
  EXPECT_EQ(turned.b, 0);
}

TEST(Spiral, RadiusOfCurvature) {
  EXPECT_DOUBLE_EQ(spiralRadius(50, 100, 400, 0), 800);
  EXPECT_EQ(spiralRadius(0, 100, 400, 0), 0);
  EXPECT_DOUBLE_EQ(spiralRadius(25, 100, 0, 400), 400.0 * 100 / 75);
  EXPECT_EQ(spiralRadius(100, 100, 0, 400), 0);
  EXPECT_DOUBLE_EQ(spiralRadius(0, 100, 500, 1000), 1000);
  EXPECT_DOUBLE_EQ(spiralRadius(100, 100, 500, 1000), 500);
}

TEST(Arc, QuarterCircle) {
  const tPointBear p = arcPnt({0, 0, 0}, 1, 10 * kPi / 2, 10);
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 10, 1e-12);
  EXPECT_NEAR(p.b, kPi / 2, 1e-15);
  const tPointBear q = arcPnt({0, 0, 0}, -1, 10 * kPi / 2, 10);
  EXPECT_NEAR(q.y, -10, 1e-12);
}

TCurveUnit makeUnit(Tcurvetype t, double r1, double r2, double L, int k) {
  TCurveUnit u;
  u.curvetype = t;
  u.r1 = r1;
  u.r2 = r2;
  u.s0 = L;
  u.kLR = k;
  u.startpnt = {4000123.25, 456789.5, dmsToRad(301.1215)};
  u.startchainage = 12345.678;
  return u;
}

std::vector<TCurveUnit> everyElementKind() {
  std::vector<TCurveUnit> units = {makeUnit(Tcurvetype::beeline, 0, 0, 250, 0),
                                   makeUnit(Tcurvetype::arc, 600, 0, 400, 1),
                                   makeUnit(Tcurvetype::arc, 150, 0, 300, -1)};
  for (const SpiralCase& c : kSpirals) units.push_back(makeUnit(Tcurvetype::spiral, c.r1, c.r2, c.L, c.k));
  return units;
}

TEST(Inverse, PointToChainageToPointRoundTripsOnEveryElementKind) {
  for (const TCurveUnit& u : everyElementKind()) {
    for (int i = 0; i <= 10; ++i) {
      const double s = u.s0 * i / 10.0;
      for (double e : {-7.5, -0.25, 0.0, 3.0, 12.0}) {
        const tPointBear p = unitCoordinate(u, s, e, 0.0);
        const coor_3 r = unitReverse(u, {p.x, p.y}, 1e-7);
        EXPECT_NEAR(r.x, s, kTenthMm) << int(u.curvetype) << " r1=" << u.r1 << " s=" << s << " e=" << e;
        EXPECT_NEAR(std::fabs(r.y), std::fabs(e), kTenthMm) << int(u.curvetype) << " s=" << s << " e=" << e;
        EXPECT_EQ(r.z, (e > 0) - (e < 0)) << int(u.curvetype) << " r1=" << u.r1 << " s=" << s << " e=" << e;
        // And back to the same point.
        const tPointBear q = unitCoordinate(u, r.x, r.z * std::fabs(r.y), 0.0);
        EXPECT_NEAR(q.x, p.x, kTenthMm);
        EXPECT_NEAR(q.y, p.y, kTenthMm);
      }
    }
  }
}

TEST(Inverse, OffsetIsPositiveOnTheConvexSideOfCurves) {
  const TCurveUnit arc = makeUnit(Tcurvetype::arc, 600, 0, 400, 1);
  const tPointBear inside = unitCoordinate(arc, 100, 5, 0);  // right of a right-hand curve
  EXPECT_NEAR(unitReverse(arc, {inside.x, inside.y}, 1e-7).y, -5, 1e-9);
  const TCurveUnit sp = makeUnit(Tcurvetype::spiral, 0, 400, 100, -1);
  const tPointBear outside = unitCoordinate(sp, 60, 5, 0);  // right of a left-hand curve
  EXPECT_NEAR(unitReverse(sp, {outside.x, outside.y}, 1e-8).y, 5, kTenthMm);
}

TEST(Inverse, EdgeCases) {
  // An arc's own start point: the swept angle of a full turn counts as 0.
  const TCurveUnit arc = makeUnit(Tcurvetype::arc, 600, 0, 400, 1);
  const coor_3 a = unitReverse(arc, {arc.startpnt.x, arc.startpnt.y}, 1e-7);
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(a.z, 0.0);
  // Half-way round a full circle is πR, not the start.
  const TCurveUnit circle = makeUnit(Tcurvetype::arc, 50, 0, 2 * kPi * 50, -1);
  const tPointBear half = unitCoordinate(circle, kPi * 50, 0, 0);
  EXPECT_NEAR(unitReverse(circle, {half.x, half.y}, 1e-7).x, kPi * 50, 1e-9);
  // An exit spiral's own end: chainage start + L, offset 0.
  TCurve exitSpiral(600, 0, 240, {100, 100, 0.5}, 1, 1000.0, "ZH");
  const tPointBear end = exitSpiral.endPnt();
  const coor_3 r = exitSpiral.reverse({end.x, end.y}, 1e-8);
  EXPECT_NEAR(r.x, 1240.0, kTenthMm);
  EXPECT_NEAR(r.y, 0.0, kTenthMm);
  // Points on the centre line are on no side.
  for (const TCurveUnit& u : everyElementKind()) {
    const tPointBear p = unitCoordinate(u, u.s0 / 3, 0, 0);
    EXPECT_EQ(unitReverse(u, {p.x, p.y}, 1e-9).z, 0.0) << int(u.curvetype) << " r1=" << u.r1;
  }
}

TEST(TCurveClass, ChainagesAndTheOuterSideOffset) {
  const tPointBear st{1000, 2000, 0.0};
  const TCurve line(st, 100, 500, "L");
  // Positive offsets lie left of a straight.
  const tPointBear p = line.coordinate(550, 2.0);
  EXPECT_NEAR(p.x, 1050, 1e-12);
  EXPECT_NEAR(p.y, 1998, 1e-12);
  EXPECT_NEAR(line.coordinate(50, 0, true).x, 1050, 1e-12);
  // … and on the outer side of curves: left of a right-hand curve, right of a left-hand one.
  const TCurve right(300, st, 100, 1, 500, "R");
  const TCurve left(300, st, 100, -1, 500, "L");
  EXPECT_GT(right.reverse({right.coordinate(520, 2).x, right.coordinate(520, 2).y}, 1e-8).y, 1.99);
  EXPECT_GT(left.reverse({left.coordinate(520, 2).x, left.coordinate(520, 2).y}, 1e-8).y, 1.99);
  EXPECT_EQ(right.reverse({right.coordinate(520, 2).x, right.coordinate(520, 2).y}, 1e-8).z, -1);
  EXPECT_EQ(left.reverse({left.coordinate(520, 2).x, left.coordinate(520, 2).y}, 1e-8).z, 1);
  // The class keeps the squared clothoid parameter.
  EXPECT_DOUBLE_EQ(TCurve(0, 400, 100, st, 1, 0, "").spiralConstant, 40000);
  EXPECT_DOUBLE_EQ(TCurve(400, 0, 100, st, 1, 0, "").spiralConstant, 40000);
  EXPECT_DOUBLE_EQ(TCurve(1000, 500, 150, st, 1, 0, "").spiralConstant, 150000);
  // Equal radii make an arc.
  EXPECT_EQ(TCurve(400, 400, 100, st, 1, 0, "").curveType, Tcurvetype::arc);
}

TEST(Polylines, StartStepsAndEnd) {
  const tPointBear st{0, 0, 0};
  const coor2s a = arcPoints(st, 1, 100, 25, 10);
  ASSERT_EQ(a.size(), 4u);  // 0, 10, 20, 25
  const tPointBear end = arcPnt(st, 1, 25, 100);
  EXPECT_NEAR(a.back().x, end.x, 1e-12);
  EXPECT_NEAR(a.back().y, end.y, 1e-12);
  EXPECT_EQ(arcPoints(st, 1, 100, 25, 0).size(), 3u);
  const coor2s s = spiralPoints(st, -1, 0, 300, 90, 10);
  ASSERT_EQ(s.size(), 11u);
  const tPointBear se = spiralPnt(st, -1, 90, 90, 300, 0);
  EXPECT_NEAR(s.back().x, se.x, 1e-12);
  EXPECT_NEAR(s.back().y, se.y, 1e-12);
  const tPointBear s30 = spiralPnt(st, -1, 30, 90, 300, 0);
  EXPECT_NEAR(s[3].x, s30.x, 1e-12);
  // A step far too small for the length is widened instead of filling memory.
  EXPECT_LE(spiralPoints(st, 1, 0, 300, 90, 1e-12).size(), std::size_t(kMaxPolylineSteps) + 2);
}

TEST(Bezier, ControlPointsFollowTheSpiral) {
  for (const SpiralCase& c : kSpirals) {
    TCurveUnit u = makeUnit(Tcurvetype::spiral, c.r1, c.r2, c.L, c.k);
    const auto cp = spiralCtrlPnts(u);
    const tPointBear end = unitPoint(u, c.L);
    EXPECT_NEAR(cp[0].x, u.startpnt.x, 1e-9);
    EXPECT_NEAR(cp[3].x, end.x, 1e-9);
    EXPECT_NEAR(cp[3].y, end.y, 1e-9);
    // The first inner point lies on the start tangent.
    const auto [d, az] = inverseProblem(cp[0], cp[1]);
    EXPECT_NEAR(std::sin(az - u.startpnt.b), 0.0, 1e-10);
    EXPECT_GT(std::cos(az - u.startpnt.b), 0.0);
    // The curve through them stays close to the spiral (a drawing approximation).
    double worst = 0.0;
    for (int i = 0; i <= 20; ++i) {
      const double t = i / 20.0, m = 1 - t;
      const coor_2 b{
          m * m * m * cp[0].x + 3 * m * m * t * cp[1].x + 3 * m * t * t * cp[2].x + t * t * t * cp[3].x,
          m * m * m * cp[0].y + 3 * m * m * t * cp[1].y + 3 * m * t * t * cp[2].y + t * t * t * cp[3].y};
      worst = std::max(worst, std::fabs(unitReverse(u, b, 1e-8).y));
    }
    // A cubic parabola strays from the clothoid by up to 0.15 % of the length in this range.
    EXPECT_LT(worst, 0.002 * c.L) << c.r1 << "→" << c.r2;
  }
}

TEST(CurveType, FromText) {
  EXPECT_EQ(curveTypeOf("缓和曲线"), 2);
  EXPECT_EQ(curveTypeOf("圆曲线"), 1);
  EXPECT_EQ(curveTypeOf("直线"), 0);
  EXPECT_EQ(curveTypeOf(""), 0);
}

}  // namespace
}  // namespace orvik
