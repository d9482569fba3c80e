/*
 * Places points on straights, arcs and clothoid spirals from an element's start point and bearing,
 * and inverts them to a distance along and an offset. unitPoint dispatches by effective type;
 * spiralPnt moves the element into its clothoid-origin frame and evaluates the series in
 * clothoidXY. unitReverse is closed-form on straights and arcs and iterative on spirals. TCurve
 * keeps its own fields, turns them into a record with unit(), and adds its chainage and its
 * opposite offset sign.
 */
#include "alignment/curve_elements.h"

#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

int signOf(double v) { return (v > 0) - (v < 0); }

// Offsets smaller than this count as lying on the centre line (side 0).
constexpr double kOnLine = 1e-9;

// A spiral whose end radii are equal is an arc (both infinite: a straight).
Tcurvetype effectiveType(const TCurveUnit& u) {
  if (u.curvetype != Tcurvetype::spiral) return u.curvetype;
  // Equal radii, both zero, make a straight.
  if (u.r1 == u.r2) return u.r1 == 0.0 ? Tcurvetype::beeline : Tcurvetype::arc;
  return u.curvetype;
}

}  // namespace

tPointBear linePnt(tPointBear start, double s) {
  return {start.x + s * std::cos(start.b), start.y + s * std::sin(start.b), start.b};
}

tPointBear arcPnt(tPointBear start, TValueSign kLR, double s, double R) {
  // Chord of the central angle phi, laid off at the tangent plus phi/2. For example, R = 100 and s
  // = 50 give phi = 0.5 and chord = 200·sin 0.25 ≈ 49.48.
  const double phi = s / R;
  const double chord = 2.0 * R * std::sin(phi / 2.0);
  const double dir = start.b + kLR * phi / 2.0;
  return {start.x + chord * std::cos(dir), start.y + chord * std::sin(dir), start.b + kLR * phi};
}

ClothoidPoint clothoidXY(double l, double Ls, double Rs) {
  const double a2 = Ls * Rs;
  if (a2 == 0.0) return {};
  if (l < 0.0) return {l, 0.0, 0.0};
  // The series is evaluated only up to Ls; the arc continues from there.
  const double lp = std::min(l, Ls);
  const double a4 = a2 * a2, a6 = a4 * a2, a8 = a4 * a4, a10 = a8 * a2;
  const double l2 = lp * lp, l3 = l2 * lp, l5 = l3 * l2, l7 = l5 * l2, l9 = l7 * l2, l11 = l9 * l2;
  ClothoidPoint c;
  // Truncated Fresnel series in A² = Ls·Rs. For example, Ls = 100 and Rs = 200 at l = 100 give tau
  // = 10000/40000 = 0.25 rad.
  c.x = lp - l5 / (40.0 * a4) + l9 / (3456.0 * a8);
  c.y = l3 / (6.0 * a2) - l7 / (336.0 * a6) + l11 / (42240.0 * a10);
  c.tau = l2 / (2.0 * a2);
  if (l > Ls) {
    // Past the sharp end: on the arc of the end radius, turning towards +y of the local frame.
    const tPointBear p = arcPnt({c.x, c.y, c.tau}, 1, l - Ls, Rs);
    c = {p.x, p.y, p.b};
  }
  return c;
}

// l1 is the start's distance from the clothoid origin. g = +1 when the curvature grows along the
// element and −1 when the element runs towards the origin. For example, r1 = 400, r2 = 200, L =
// 100 give l1 = 100 and g = +1, so l runs from 100 to 200 on A² = 40000, with radius 400 and then
// 200.
tPointBear spiralPnt(tPointBear start, int k, double s, double L, double r2, double r1) {
  const int sk = signOf(k);
  double l1 = 0.0;
  int g = 1;
  if (r1 == 0.0) {
    l1 = 0.0;
    g = 1;
  } else if (r2 == 0.0) {
    l1 = L;
    g = -1;
  } else {
    l1 = r2 * L / std::fabs(r1 - r2);
    g = signOf(r1 - r2);
  }
  const double tau1 = r1 == 0.0 ? 0.0 : l1 / (2.0 * r1);
  // q is the origin tangent, pointing towards growing l; for g = −1 it is turned by π against the
  // travel direction.
  const double q = start.b - sk * tau1 * g + (g == -1 ? kPi : 0.0);
  const ClothoidPoint p1 = r1 == 0.0 ? ClothoidPoint{} : clothoidXY(l1, l1, r1);
  const double side = q + sk * g * kPi / 2.0;
  // The origin is the start point minus the start's own local clothoid coordinates.
  const double ox = start.x - std::cos(q) * p1.x - std::cos(side) * p1.y;
  const double oy = start.y - std::sin(q) * p1.x - std::sin(side) * p1.y;
  if (k == 3 || k == -3) return {ox, oy, q};

  // Distance from the origin; it decreases with s when g = −1.
  const double l = g * s + l1;
  const ClothoidPoint c = g == 1 ? clothoidXY(l, l1 + L, r2) : clothoidXY(l, l1, r1);
  const double side2 = q + k * g * kPi / 2.0;
  return {ox + std::cos(q) * c.x + std::cos(side2) * c.y, oy + std::sin(q) * c.x + std::sin(side2) * c.y,
          q + k * g * c.tau - (g == -1 ? kPi : 0.0)};
}

// Curvature varies linearly from 1/r1 to 1/r2. The both-finite case gives r1 at s = 0 and r2 at s
// = L and is not limited to [0, L]. The other cases return 0, meaning straight, outside the
// element.
double spiralRadius(double s, double L, double r2, double r1) {
  if (r1 != 0.0 && r2 != 0.0) return r1 * r2 * L / (r2 * L + s * (r1 - r2));
  if (r2 == 0.0) return (s < 0.0 || s >= L) ? 0.0 : r1 * L / (L - s);
  return (s <= 0.0 || s > L) ? 0.0 : r2 * L / s;
}

tPointBear unitPoint(const TCurveUnit& u, double s) {
  switch (effectiveType(u)) {
    case Tcurvetype::arc:
      return arcPnt(u.startpnt, u.kLR, s, u.r1);
    case Tcurvetype::spiral:
      return spiralPnt(u.startpnt, u.kLR, s, u.s0, u.r2, u.r1);
    case Tcurvetype::beeline:
      break;
  }
  return linePnt(u.startpnt, s);
}

tPointBear unitCoordinate(const TCurveUnit& u, double s, double e, double offsetAngle) {
  tPointBear p = unitPoint(u, s);
  // Azimuths grow clockwise, so bearing + π/2 is the right-hand normal.
  const double dir = p.b + kPi / 2.0 + offsetAngle;
  p.x += e * std::cos(dir);
  p.y += e * std::sin(dir);
  return p;
}

coor_3 unitReverse(const TCurveUnit& u, coor_2 p, double maxds) {
  const tPointBear& st = u.startpnt;
  switch (effectiveType(u)) {
    case Tcurvetype::beeline: {
      const auto [d, az] = inverseProblem({st.x, st.y}, p);
      const double f = az - st.b;
      const double off = d * std::sin(f);
      // The along distance is d·cos f and the offset is d·sin f; a positive sine is the right
      // side.
      return {d * std::cos(f), std::fabs(off), std::fabs(off) < kOnLine ? 0.0 : double(signOf(off))};
    }
    case Tcurvetype::arc: {
      const int k = u.kLR;
      const double R = u.r1;
      const coor_2 centre{st.x + R * std::cos(st.b + k * kPi / 2.0),
                          st.y + R * std::sin(st.b + k * kPi / 2.0)};
      const auto [d, az] = inverseProblem(centre, p);
      // The angle is swept from the start radius, which points from the centre at st.b − kπ/2;
      // multiplying by k makes it grow in the travel direction.
      double t = normRad(k * (az - (st.b - k * kPi / 2.0)));
      // normRad gives (0, 2π]: a full turn back at the start is the start itself.
      if (2.0 * kPi - t < 1e-10) t = 0.0;
      const double off = d - R;
      // For a right curve (k = +1), a point outside the circle (off > 0) lies on the left, giving
      // −1.
      return {R * t, off, std::fabs(off) < kOnLine ? 0.0 : double(-k * signOf(off))};
    }
    case Tcurvetype::spiral:
      break;
  }
  // Work on a copy whose curvature grows along it, so the iteration starts at its straight end.
  TCurveUnit c = u;
  // True when the curvature falls along the element. The copy then starts at the element's end
  // with its bearing turned by π, its radii swapped and its direction negated.
  const bool reversed = u.r1 > 0.0 && (u.r2 == 0.0 || u.r1 < u.r2);
  if (reversed) {
    const tPointBear end = spiralPnt(u.startpnt, u.kLR, u.s0, u.s0, u.r2, u.r1);
    c.startpnt = {end.x, end.y, end.b + kPi};
    c.r1 = u.r2;
    c.r2 = u.r1;
    c.kLR = -u.kLR;
  }
  const int k = c.kLR;
  double s = 0.0;
  for (int i = 0; i < 2001; ++i) {
    const tPointBear ps = spiralPnt(c.startpnt, k, s, c.s0, c.r2, c.r1);
    const double rho = spiralRadius(s, c.s0, c.r2, c.r1);
    const auto [d, az] = inverseProblem({ps.x, ps.y}, p);
    const double v = k * (az - (ps.b - k * kPi / 2.0));
    // A Newton step: the tangential component of the vector to p, divided by 1 plus the normal
    // component over ρ to allow for curvature. The loop stops on a step below maxds, on a
    // non-finite s, or after 2001 steps.
    double g = d * std::sin(v);
    if (rho != 0.0) {
      const double den = d * std::cos(v) / rho + 1.0;
      if (std::fabs(den) > 1e-12) g /= den;
    }
    s += g;
    if (!std::isfinite(s)) break;
    if (std::fabs(g) < maxds) break;
  }
  const tPointBear ps = spiralPnt(c.startpnt, k, s, c.s0, c.r2, c.r1);
  const auto [d, az] = inverseProblem({ps.x, ps.y}, p);
  // A positive offset means p lies on the side away from the centre of curvature, the convex side.
  double y = d * signOf(std::cos(ps.b - k * kPi / 2.0 - az));
  if (std::fabs(y) < kOnLine) y = 0.0;
  // Mirrors s back to the element's own direction; the side uses the original kLR.
  if (reversed) s = c.s0 - s;
  return {s, y, double(-u.kLR * signOf(y))};
}

namespace {

double polylineStep(double L, double h) {
  h = std::fabs(h);
  // Zero, or a step longer than L, gives a single chord. For example, L = 1000 and h = 0.001 would
  // give 10⁶ steps and is widened to h = 0.01.
  if (h == 0.0 || h > L) h = L;
  if (L > 0.0 && L / h > kMaxPolylineSteps) h = L / kMaxPolylineSteps;
  return h;
}

template <typename PointAt>
coor2s polyline(double L, double h, PointAt at) {
  coor2s out;
  const tPointBear first = at(0.0);
  out.push_back({first.x, first.y});
  if (L > 0.0) {
    h = polylineStep(L, h);
    // The end is always appended, so when L is an exact multiple of h the end point appears twice:
    // L = 10 and h = 5 give 0, 5, 10, 10.
    const auto n = static_cast<long>(std::trunc(L / h));
    for (long i = 1; i <= n; ++i) {
      const tPointBear p = at(static_cast<double>(i) * h);
      out.push_back({p.x, p.y});
    }
  }
  // With L ≤ 0 the output is the start point twice.
  const tPointBear last = at(std::max(L, 0.0));
  out.push_back({last.x, last.y});
  return out;
}

}  // namespace

coor2s arcPoints(tPointBear start, TValueSign kLR, double R, double L, double h) {
  return polyline(L, h, [&](double s) { return arcPnt(start, kLR, s, R); });
}

coor2s spiralPoints(tPointBear start, TValueSign kLR, double r1, double r2, double L, double h) {
  // Going through a record lets effectiveType turn equal radii into an arc or a straight.
  TCurveUnit u;
  u.curvetype = Tcurvetype::spiral;
  u.r1 = r1;
  u.r2 = r2;
  u.s0 = L;
  u.startpnt = start;
  u.kLR = kLR;
  return polyline(L, h, [&](double s) { return unitPoint(u, s); });
}

std::array<coor_2, 4> spiralCtrlPnts(const TCurveUnit& u) {
  const double L = u.s0, r1 = u.r1, r2 = u.r2;
  const tPointBear start = u.startpnt;
  const tPointBear end = spiralPnt(start, u.kLR, L, L, r2, r1);
  int g = 1;
  // [e, f] are the element's end distances from the clothoid origin in increasing order, and w is
  // the radius at f, so A² = f·w in every case.
  double e = 0.0, f = L, w = r2;
  if (r1 == 0.0) {
    e = 0.0, f = L, w = r2;
  } else if (r2 == 0.0) {
    g = -1, e = 0.0, f = L, w = r1;
  } else {
    const double l1 = r2 * L / std::fabs(r1 - r2);
    g = signOf(r1 - r2);
    if (g > 0) {
      e = l1, f = l1 + L, w = r2;
    } else {
      e = l1 - L, f = l1, w = r1;
    }
  }
  const tPointBear o = spiralPnt(start, 3 * signOf(u.kLR), 0.0, L, r2, r1);
  const double side = o.b + signOf(u.kLR) * g * kPi / 2.0;
  auto toWorld = [&](double X, double Y) {
    return coor_2{o.x + std::cos(o.b) * X + std::cos(side) * Y, o.y + std::sin(o.b) * X + std::sin(side) * Y};
  };
  // Exact Bézier control points of the cubic y = x³/(6A²) over [e, f] in the origin frame, with
  // heights e²f/(6A²) and ef²/(6A²).
  coor_2 c1 = toWorld(e + (f - e) / 3.0, e * e / (6.0 * w));
  coor_2 c2 = toWorld(e + 2.0 * (f - e) / 3.0, e * f / (6.0 * w));
  // For g < 0 the element runs from f towards e, so the inner points are swapped into element
  // order.
  if (g < 0) std::swap(c1, c2);
  // Turn both inner points about the start so that the first lies exactly on the start tangent.
  const coor_2 s0{start.x, start.y};
  const auto [d1, az1] = inverseProblem(s0, c1);
  const double turn = start.b - az1;
  auto rotate = [&](coor_2 c) {
    const auto [d, az] = inverseProblem(s0, c);
    return polarPoint(s0, d, az + turn);
  };
  // Skipped when c1 coincides with the start, since its azimuth is then undefined.
  if (d1 > 0.0) {
    c1 = rotate(c1);
    c2 = rotate(c2);
  }
  return {s0, c1, c2, coor_2{end.x, end.y}};
}

int curveTypeOf(std::string_view text) {
  // The transition mark is tested first, so a text containing both marks gives 2.
  if (text.find("缓") != std::string_view::npos) return 2;
  if (text.find("圆") != std::string_view::npos) return 1;
  return 0;
}

TCurve::TCurve(tPointBear startpnt_, double length_, double startChainage_, std::string name)
    : startChainage(startChainage_),
      unitLength(length_),
      startPnt(startpnt_),
      curveType(Tcurvetype::beeline),
      curvename(std::move(name)) {}

TCurve::TCurve(double r_, tPointBear startpnt_, double length_, TValueSign klr_, double startChainage_,
               std::string name)
    : R1(r_),
      startChainage(startChainage_),
      unitLength(length_),
      KLR(klr_),
      startPnt(startpnt_),
      curveType(Tcurvetype::arc),
      curvename(std::move(name)) {}

TCurve::TCurve(double r1_, double r2_, double length_, tPointBear startpnt_, TValueSign klr_,
               double startChainage_, std::string name)
    : R1(r1_),
      r2(r2_),
      startChainage(startChainage_),
      unitLength(length_),
      KLR(klr_),
      startPnt(startpnt_),
      curveType(Tcurvetype::spiral),
      curvename(std::move(name)) {
  // Equal radii give an arc, or a straight when both are infinite, with r2 cleared.
  if (r1_ == r2_) {
    curveType = r1_ == 0.0 ? Tcurvetype::beeline : Tcurvetype::arc;
    r2 = 0.0;
    return;
  }
  // For example, r1 = 400, r2 = 200, L = 100 give A² = 400·200·100/200 = 40000.
  if (r1_ != 0.0 && r2_ != 0.0)
    spiralConstant = r1_ * r2_ * length_ / std::fabs(r2_ - r1_);
  else
    spiralConstant = (r1_ == 0.0 ? r2_ : r1_) * length_;
}

TCurveUnit TCurve::unit() const {
  TCurveUnit u;
  u.curvetype = curveType;
  u.r1 = R1;
  u.r2 = r2;
  u.s0 = unitLength;
  u.startpnt = startPnt;
  u.startchainage = startChainage;
  u.kLR = KLR;
  return u;
}

tPointBear TCurve::coordinate(double s, double e, bool byLength, double offsetAngle) const {
  const double dist = byLength ? s : s - startChainage;
  tPointBear p = unitPoint(unit(), dist);
  // A straight (KLR 0) takes the right-curve rule, so its positive offset lies on the left.
  const int k = KLR == 0 ? 1 : KLR;
  const double dir = p.b - k * kPi / 2.0 + offsetAngle;
  p.x += e * std::cos(dir);
  p.y += e * std::sin(dir);
  return p;
}

coor_3 TCurve::reverse(coor_2 coor, double maxds) const {
  coor_3 r = unitReverse(unit(), coor, maxds);
  // Turns the distance from the element start into a chainage; the offset and side are left
  // unchanged.
  r.x += startChainage;
  return r;
}

}  // namespace orvik
