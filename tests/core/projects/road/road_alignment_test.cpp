// Forward and inverse points of intersection-point alignments against an independent exact
// construction written here: clothoids by numerical integration of the Fresnel integrals, arcs
// and straights by plain geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/angles.h"
#include "projects/road/road_alignment.h"
#include "projects/road/road_input.h"

namespace orvik {
namespace {

// One intersection point: coordinates, radius and the entry and exit spiral lengths. The first and
// last points carry zeros, and a zero spiral length gives a plain arc because fresnel returns the
// origin for it.
struct Jd {
  double x, y, R, l1, l2;
};

// Clothoid with A² = a2 at length l from its origin: local x along the tangent, y to the inside.
coor_2 fresnel(double l, double a2) {
  if (l <= 0.0) return {};
  const int n = 4000;
  const double h = l / n;
  double sx = 0.0, sy = 0.0;
  for (int k = 0; k <= n; ++k) {
    const double t = k * h, ang = t * t / (2.0 * a2);
    const double w = (k == 0 || k == n) ? 1.0 : (k % 2 ? 4.0 : 2.0);
    sx += w * std::cos(ang);
    sy += w * std::sin(ang);
  }
  return {sx * h / 3.0, sy * h / 3.0};
}

// Moves from o by forward along bearing b and by right along the normal turned +90° from b in x,y.
// Offsets and the turn sign s all use this same normal.
coor_2 along(coor_2 o, double b, double forward, double right) {
  return {o.x + forward * std::cos(b) - right * std::sin(b),
          o.y + forward * std::sin(b) + right * std::cos(b)};
}

// The same alignment built exactly: a list of pieces, each answering the point at a chainage.
class ExactAlignment {
 public:
  // Each interior point adds four pieces: a straight from the previous exit point, the entry
  // spiral, the arc and the exit spiral. After each of these, the running chainage is pushed to
  // controls, giving four control chainages per interior point. pts needs at least two entries.
  ExactAlignment(const std::vector<Jd>& pts, double startChainage) {
    double c = startChainage;
    coor_2 from{pts[0].x, pts[0].y};
    for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
      const Jd& j = pts[k];
      const double a0 = std::atan2(j.y - pts[k - 1].y, j.x - pts[k - 1].x);
      const double a1 = std::atan2(pts[k + 1].y - j.y, pts[k + 1].x - j.x);
      // The deflection is brought into (-π, π] so that s gives the turn side and alpha its size.
      // The formulas below divide by sin(alpha), so a straight-through or reversing point does not
      // work.
      double alpha = a1 - a0;
      while (alpha > kPi) alpha -= 2 * kPi;
      while (alpha <= -kPi) alpha += 2 * kPi;
      const int s = alpha > 0 ? 1 : -1;
      alpha = std::fabs(alpha);
      // For a spiral of length l and A² = l·R, gives the spiral angle tau, the shift p of the arc
      // and the extension q of the tangent.
      auto pq = [&](double l, double& p, double& q, double& tau) {
        tau = l / (2 * j.R);
        const coor_2 e = fresnel(l, l * j.R);
        p = e.y - j.R * (1 - std::cos(tau));
        q = e.x - j.R * std::sin(tau);
      };
      double p1, q1, t1, p2, q2, t2;
      pq(j.l1, p1, q1, t1);
      pq(j.l2, p2, q2, t2);
      // Tangent lengths for unequal spirals. The (p1 - p2)/sin(alpha) term moves length from one
      // side to the other and vanishes when l1 = l2. With no spirals, T1 = T2 = R·tan(alpha/2);
      // for example, 40 m at 90° gives 40 m.
      const double T1 = (j.R + p1) * std::tan(alpha / 2) + q1 - (p1 - p2) / std::sin(alpha);
      const double T2 = (j.R + p2) * std::tan(alpha / 2) + q2 + (p1 - p2) / std::sin(alpha);
      const coor_2 jd{j.x, j.y};
      const coor_2 zh = along(jd, a0, -T1, 0), hz = along(jd, a1, T2, 0);
      const double straight = std::hypot(zh.x - from.x, zh.y - from.y);
      pieces.push_back({c, straight, [=](double d) {
                          return tPointBear{along(from, a0, d, 0).x, along(from, a0, d, 0).y, a0};
                        }});
      c += straight;
      controls.push_back(c);
      const double R = j.R, l1 = j.l1, l2 = j.l2;
      pieces.push_back({c, l1, [=](double d) {
                          const coor_2 e = fresnel(d, l1 * R);
                          const coor_2 pt = along(zh, a0, e.x, s * e.y);
                          return tPointBear{pt.x, pt.y, a0 + s * d * d / (2 * l1 * R)};
                        }});
      c += l1;
      controls.push_back(c);
      // The arc covers whatever deflection the two spirals leave: R·(alpha - t1 - t2).
      const double arc = R * (alpha - t1 - t2);
      // The arc centre lies q1 ahead of ZH and R + p1 to the turn side, and arc points lie R back
      // from it along the normal of the running bearing b.
      const coor_2 centre = along(zh, a0, q1, s * (R + p1));
      pieces.push_back({c, arc, [=](double d) {
                          const double b = a0 + s * (t1 + d / R);
                          const coor_2 pt = along(centre, b, 0, -s * R);
                          return tPointBear{pt.x, pt.y, b};
                        }});
      c += arc;
      controls.push_back(c);
      pieces.push_back({c, l2, [=](double d) {
                          // The exit spiral is built backward from HZ with m = l2 - d, on the
                          // reversed bearing and mirrored side. This lets it end exactly at HZ,
                          // tangent to the outgoing line.
                          const double m = l2 - d;
                          const coor_2 e = fresnel(m, l2 * R);
                          const coor_2 pt = along(hz, a1 + kPi, e.x, -s * e.y);
                          return tPointBear{pt.x, pt.y, a1 - s * m * m / (2 * l2 * R)};
                        }});
      c += l2;
      controls.push_back(c);
      from = hz;
    }
    // The final straight runs on the last segment's bearing from the last exit point, which is the
    // first point when there are no interior points.
    const Jd& e = pts.back();
    const double a = std::atan2(e.y - pts[pts.size() - 2].y, e.x - pts[pts.size() - 2].x);
    const double len = std::hypot(e.x - from.x, e.y - from.y);
    pieces.push_back({c, len, [=](double d) {
                        return tPointBear{along(from, a, d, 0).x, along(from, a, d, 0).y, a};
                      }});
    end = c + len;
  }

  // Finds the first piece whose end reaches c by a linear scan. A chainage before the start gives
  // a negative distance into the first piece. A chainage past the end stays on the last straight
  // and extends it. The point is then shifted by offset along the normal.
  tPointBear at(double c, double offset) const {
    std::size_t k = 0;
    while (k + 1 < pieces.size() && c > pieces[k].start + pieces[k].length) ++k;
    tPointBear p = pieces[k].point(c - pieces[k].start);
    const coor_2 o = along({p.x, p.y}, p.b, 0, offset);
    return {o.x, o.y, p.b};
  }

  struct Piece {
    double start, length;
    std::function<tPointBear(double)> point;
  };
  std::vector<Piece> pieces;
  std::vector<double> controls;  // chainages of ZH, HY, YH, HZ
  double end = 0;
};

// Numbers the points in order as JD0, JD1, …, keeping their values unchanged.
std::vector<IntersectionPoint> toInput(const std::vector<Jd>& pts) {
  std::vector<IntersectionPoint> in;
  for (std::size_t k = 0; k < pts.size(); ++k)
    in.push_back({"JD" + std::to_string(k), pts[k].x, pts[k].y, pts[k].R, pts[k].l1, pts[k].l2});
  return in;
}

struct Built {
  RoadProject prj;
  MsgLines checks;
};

// Turns the points into elements with the given method and copies the returned messages into
// checks when it is not null. The result is built from those elements.
RoadAlignment build(const std::vector<Jd>& pts, double startChainage, MsgLines* checks = nullptr,
                    CenterLineDef method = CenterLineDef::highway) {
  RoadProject prj;
  setIntersectionPoints(prj.dm, toInput(pts), startChainage, method);
  MsgLines m = prj.dm.transform_elmDef(method, false);
  if (checks) *checks = m;
  return RoadAlignment::fromElements(prj.dm);
}

// Compares positions only, leaving the bearings unchecked.
double gap(tPointBear a, tPointBear b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Case {
  const char* name;
  std::vector<Jd> pts;
  bool classicToo;  // the classic tangent formulas hold to the millimetre (no tight spirals)
};

const std::vector<Case>& cases() {
  // Built once and shared by every test.
  static const std::vector<Case> c = {
      {"symmetric spirals, both turns",
       {{0, 0, 0, 0, 0}, {1500, 300, 900, 150, 150}, {2600, -500, 700, 120, 120}, {3800, 200, 0, 0, 0}},
       true},
      {"unequal spirals and a plain arc",
       {{1000, 1000, 0, 0, 0},
        {2200, 1800, 600, 100, 180},
        {2900, 3100, 1200, 0, 0},
        {4200, 3500, 450, 90, 40},
        {5000, 5000, 0, 0, 0}},
       true},
      {"tight hairpin with spirals",
       {{0, 0, 0, 0, 0}, {400, 0, 40, 30, 30}, {420, 300, 45, 25, 35}, {0, 320, 0, 0, 0}},
       false},
  };
  return c;
}

TEST(RoadAlignment, ForwardPointsMatchTheExactConstructionWithinAMillimetre) {
  for (const Case& cs : cases())
    for (CenterLineDef method : {CenterLineDef::highway, CenterLineDef::intersectionPoints}) {
      // The plain intersection-point method is only compared on cases whose spirals keep the
      // classic formulas within a millimetre.
      if (method == CenterLineDef::intersectionPoints && !cs.classicToo) continue;
      SCOPED_TRACE(std::string(cs.name) + (method == CenterLineDef::highway ? " 公路交点法" : " 交点法"));
      MsgLines checks;
      const RoadAlignment a = build(cs.pts, 500.0, &checks, method);
      // The streamed message is only evaluated when the check fails, so front() is only reached on
      // a non-empty list.
      EXPECT_TRUE(checks.empty()) << checks.front().text;
      EXPECT_TRUE(a.problems().empty());
      const ExactAlignment exact(cs.pts, 500.0);
      EXPECT_NEAR(a.endChainage(), exact.end, 1e-3);
      double worst = 0;
      // Samples every 3.7 m at three offsets on both sides, then hits each control chainage
      // exactly at a 3 m offset. This is where pieces meet and errors show first.
      for (double c = 500.0; c <= exact.end; c += 3.7)
        for (double e : {0.0, 4.5, -12.0}) worst = std::max(worst, gap(a.elementPoint(c, e), exact.at(c, e)));
      for (double c : exact.controls) worst = std::max(worst, gap(a.elementPoint(c, 3.0), exact.at(c, 3.0)));
      EXPECT_LT(worst, 1e-3);
    }
}

TEST(RoadAlignment, InverseGivesBackChainageAndOffset) {
  for (const Case& cs : cases()) {
    SCOPED_TRACE(cs.name);
    const RoadAlignment a = build(cs.pts, 500.0);
    const ExactAlignment exact(cs.pts, 500.0);
    std::vector<double> chainages;
    // Samples start 0.5 m past the start. Each control is also approached within ±0.1 m and ±1 mm,
    // so the inverse is tested on both sides of every join.
    for (double c = 500.5; c < exact.end; c += 5.3) chainages.push_back(c);
    for (double c : exact.controls)
      for (double d : {-0.1, -1e-3, 0.0, 1e-3, 0.1}) chainages.push_back(c + d);
    // Offsets reach well into the inside of the tight curves (R 40 and 45 m).
    for (double c : chainages)
      for (double e : {0.0, 0.01, -2.5, 7.0, -30.0, 30.0}) {
        const tPointBear p = a.elementPoint(c, e);
        const auto loc = a.locate({p.x, p.y});
        ASSERT_TRUE(loc.has_value()) << c << " " << e;
        EXPECT_NEAR(loc->chainage, c, 1e-3) << "offset " << e;
        EXPECT_NEAR(loc->offset, e, 1e-3) << "chainage " << c;
      }
  }
}

TEST(RoadAlignment, InsideATightCurveTheNearestFootPointWins) {
  // A 90° turn of radius 40 m: a point 35 m inside the arc middle is nearer the arc than either
  // tangent, although the tangents' normals reach it too.
  const std::vector<Jd> pts{{0, 0, 0, 0, 0}, {200, 0, 40, 0, 0}, {200, 200, 0, 0, 0}};
  const RoadAlignment a = build(pts, 0.0);
  // A plain 90° arc starts 40 m before the point at 200 m and reaches its middle after a quarter
  // of π·40. That gives about 160 + 31.416 = 191.416.
  const double mid = (200 - 40) + 40 * kPi / 4;
  const tPointBear p = a.elementPoint(mid, 35.0);
  const auto loc = a.locate({p.x, p.y});
  ASSERT_TRUE(loc);
  EXPECT_NEAR(loc->chainage, mid, 1e-6);
  EXPECT_NEAR(loc->offset, 35.0, 1e-6);
}

TEST(RoadAlignment, PointsOffTheEndsAreNotLocatedPointsFarAsideAre) {
  const RoadAlignment a = build(cases()[0].pts, 0.0);
  // The first two points lie before the start and past the end of the alignment. The third is far
  // outside everything, and none of them is located.
  EXPECT_FALSE(a.locate({-50, -50}).has_value());
  EXPECT_FALSE(a.locate({4500, 500}).has_value());
  EXPECT_FALSE(a.locate({-1e8, 3e7}).has_value());
  // Far beyond the cells searched around it, a point still finds its foot.
  const RoadAlignment line = build({{0, 0, 0, 0, 0}, {1000, 0, 0, 0, 0}}, 0.0);
  for (double side : {-1.0, 1.0}) {
    // The point sits 50 km off a 1 km straight and must still give back chainage 400 exactly.
    const auto loc = line.locate({400, side * 50000});
    ASSERT_TRUE(loc);
    EXPECT_NEAR(loc->chainage, 400, 1e-9);
    EXPECT_NEAR(loc->offset, side * 50000, 1e-9);
  }
}

TEST(RoadAlignment, SpiralsBeyondTheSeriesAreReportedNotComputed) {
  // τ = 120/(2·100) = 0.6 rad: the three-term series is off by more than half a millimetre, as
  // the exact construction shows; the alignment says so instead of giving the point.
  const std::vector<Jd> far{{0, 0, 0, 0, 0}, {600, 0, 100, 120, 120}, {600, 600, 0, 0, 0}};
  const RoadAlignment a = build(far, 0.0);
  // Two problems are expected for the two spirals of the single curve, and the first must mention
  // the tangent angle.
  ASSERT_EQ(a.problems().size(), 2u);
  EXPECT_NE(a.problems()[0].text.find("切线角"), std::string::npos);
  const ExactAlignment exact(far, 0.0);
  // controls[1] is the end of the entry spiral. There the element point stays more than 0.5 mm
  // away from the exact one.
  EXPECT_GT(gap(a.elementPoint(exact.controls[1]), exact.at(exact.controls[1], 0)), 5e-4);
  // τ = 0.375 rad is well within reach.
  const std::vector<Jd> near{{0, 0, 0, 0, 0}, {600, 0, 200, 150, 150}, {600, 600, 0, 0, 0}};
  // τ = 150/(2·200) = 0.375 rad, so no problems are expected.
  EXPECT_TRUE(build(near, 0.0).problems().empty());
}

}  // namespace
}  // namespace orvik
