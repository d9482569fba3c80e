/*
 * Builds the entry spiral, circular arc and exit spiral of one intersection point as three
 * elements placed at chainages counted back from the JD. The first two constructors only store
 * inputs and call buildElements. buildElements lays the elements out in a right-turning local
 * frame to get the spiral turns, arc length and tangent lengths. It then moves them onto the real
 * incoming tangent and sets haveError for geometry that cannot be built. The third constructor
 * takes positions and lengths computed elsewhere, and coordinate and reverse map between chainage
 * and position, running on along the straight tangents outside A–D.
 */
#include "alignment/jd_curve.h"

#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {
// Gives +1, −1 or 0 from two comparisons, so NaN also gives 0.
int signOf(double v) { return (v > 0) - (v < 0); }
}  // namespace

TJDCurve::TJDCurve(coor_2 JDCoor_, double r, double l1, double l2, double A0, double A1, double jdCHN,
                   std::string jdname_)
    : turningAngle(std::fabs(A1 - A0)),
      Radius(r),
      SPL1(l1),
      SPL2(l2),
      JDCoor(JDCoor_),
      JDName(std::move(jdname_)),
      JDChainage(jdCHN),
      azimA(A0),
      KLR(signOf(A1 - A0)) {
  // radiusA and radiusD keep their 0 defaults here, so both spirals run out to infinite radius at
  // A and at D.
  buildElements();
}

TJDCurve::TJDCurve(coor_2 JDCoor_, double a, double r, double l1, double l2, double rA, double rD,
                   double azim0, double chainage, std::string name)
    : turningAngle(std::fabs(a)),
      Radius(r),
      SPL1(l1),
      SPL2(l2),
      radiusA(rA),
      radiusD(rD),
      JDCoor(JDCoor_),
      JDName(std::move(name)),
      JDChainage(chainage),
      azimA(azim0),
      KLR(signOf(a)) {
  buildElements();
}

TJDCurve::TJDCurve(coor_2 JDCoor_, coor_2 CoorB, coor_2 coorC, double r, double l1, double l2, double A1,
                   double A2, double azimuth, double angle, double JDC, double T1_, double T2_, double BearB,
                   double bearC, double arc, std::string name)
    : turningAngle(std::fabs(angle)),
      Radius(r),
      SPL1(l1),
      SPL2(l2),
      JDCoor(JDCoor_),
      JDName(std::move(name)),
      JDChainage(JDC),
      azimA(azimuth - angle),
      KLR(signOf(angle)),
      T1(T1_),
      T2(T2_) {
  // A spiral ending in a radius rA satisfies A² = rA·(A²/r − l): rA = A²/(A²/r − l).
  auto endRadius = [r](double a2, double l) {
    // A zero denominator marks an infinite radius. With r = 500 and l = 100, A² = 60000 gives 120
    // − 100 = 20 and rA = 3000, while A² = 50000 gives 0, a complete spiral.
    const double den = a2 / r - l;
    return den == 0.0 ? 0.0 : a2 / den;
  };
  radiusA = endRadius(A1, l1);
  radiusD = endRadius(A2, l2);
  auto spiralTurn = [r](double l, double ra) {
    if (l == 0.0) return 0.0;
    // The turn is l times the mean of the two end curvatures: l = 100, rA = 3000, r = 500 gives
    // 100·3500/3 000 000 ≈ 0.117 rad. An infinite end gives l/(2r).
    return ra != 0.0 ? l * (ra + r) / (2.0 * ra * r) : l / (2.0 * r);
  };
  bear1 = spiralTurn(l1, radiusA);
  bear2 = spiralTurn(l2, radiusD);
  bear = r == 0.0 ? 0.0 : arc / r;
  ARCLength = arc;
  curveLength = l1 + l2 + arc;
  haveError = false;
  pntD = {JDCoor.x + T2 * std::cos(azimuth), JDCoor.y + T2 * std::sin(azimuth), azimuth};

  const double startCh = JDC - T1_;
  const tPointBear a{JDCoor.x - T1_ * std::cos(azimA), JDCoor.y - T1_ * std::sin(azimA), azimA};
  curveAB = l1 == 0.0 ? TCurve(a, 0.0, startCh, JDName + "-AB")
                      : TCurve(radiusA, r, l1, a, KLR, startCh, JDName + "-AB");
  curveBC = TCurve(r, tPointBear{CoorB.x, CoorB.y, BearB}, arc, KLR, startCh + l1, JDName + "-BC");
  curveCD = l2 == 0.0 ? TCurve(pntD, 0.0, startCh + l1 + arc, JDName + "-CD")
                      : TCurve(r, radiusD, l2, tPointBear{coorC.x, coorC.y, bearC}, KLR, startCh + l1 + arc,
                               JDName + "-CD");
}

void TJDCurve::buildElements() {
  const tPointBear origin{0.0, 0.0, 0.0};
  // In a local frame (start at the origin, azimuth 0, turning right).
  curveCD = SPL2 > 0.0 ? TCurve(Radius, radiusD, SPL2, origin, 1, 0.0, JDName + "-CD")
                       : TCurve(origin, 0.0, 0.0, JDName + "-CD");
  bear2 = curveCD.endPnt().b;
  curveAB = SPL1 > 0.0 ? TCurve(radiusA, Radius, SPL1, origin, 1, 0.0, JDName + "-AB")
                       : TCurve(origin, 0.0, 0.0, JDName + "-AB");
  pntD = curveAB.endPnt();
  bear1 = pntD.b;

  // The arc takes whatever turn the spirals leave, and a negative rest flags an error. With α =
  // 0.5, bear1 = bear2 = 0.1 and R = 500, bear is 0.3 and the arc is 150 m.
  bear = turningAngle - bear1 - bear2;
  haveError = bear < 0.0;
  ARCLength = Radius * bear;
  curveLength = SPL1 + SPL2 + ARCLength;

  curveBC = TCurve(Radius, pntD, ARCLength, 1, 0.0, JDName + "-BC");
  curveCD.startPnt = curveBC.endPnt();
  pntD = curveCD.endPnt();

  const double sa = std::sin(turningAngle);
  if (std::fabs(sa) < 1e-15) {
    // No turn (or a full reversal): the tangents do not meet in one point.
    T1 = T2 = 0.0;
    haveError = haveError || curveLength > 0.0;
  } else {
    // In the local frame D = (T1 + T2·cos α, T2·sin α), which solves to these two lengths.
    T2 = pntD.y / sa;
    T1 = pntD.x - pntD.y / std::tan(turningAngle);
  }
  if (T1 < 0.0 || T2 < 0.0) haveError = true;

  // The elements were built turning right, so the real side is set before re-anchoring. Each
  // element then starts where the previous one ends, so AB must be placed before BC, and BC before
  // CD.
  curveAB.KLR = curveBC.KLR = curveCD.KLR = KLR;
  const double startCh = JDChainage - T1;
  curveAB.startPnt = {JDCoor.x - T1 * std::cos(azimA), JDCoor.y - T1 * std::sin(azimA), azimA};
  curveAB.startChainage = startCh;
  curveBC.startPnt = curveAB.endPnt();
  curveBC.startChainage = startCh + SPL1;
  curveCD.startPnt = curveBC.endPnt();
  curveCD.startChainage = startCh + SPL1 + ARCLength;

  // D lies on the outgoing tangent; its bearing is that tangent's azimuth.
  const double out = KLR * turningAngle + azimA;
  pntD = {JDCoor.x + T2 * std::cos(out), JDCoor.y + T2 * std::sin(out), normRad(out)};
  if (pntD.b >= 2.0 * kPi) pntD.b -= 2.0 * kPi;
}

tPointBear TJDCurve::coordinate(double s, double e, bool byLength) const {
  if (byLength) s += JDChainage - T1;
  const double start = JDChainage - T1;
  const double end = start + curveLength;
  if (s >= end) {
    // D has chainage end and lies T2 past the JD, so the outgoing tangent is anchored at the JD
    // with chainage end − T2.
    const TCurve out({JDCoor.x, JDCoor.y, KLR * turningAngle + azimA}, 0.0, end - T2, "");
    return out.coordinate(s, e);
  }
  // The mix of strict and non-strict tests sends a chainage exactly at B or C to the arc, and one
  // exactly at A to the incoming tangent.
  if (s > curveCD.startChainage) return curveCD.coordinate(s, e);
  if (s >= curveBC.startChainage) return curveBC.coordinate(s, e);
  if (s > curveAB.startChainage) return curveAB.coordinate(s, e);
  const TCurve in({curveAB.startPnt.x, curveAB.startPnt.y, azimA}, 0.0, start, "");
  return in.coordinate(s, e);
}

coor_3 TJDCurve::reverse(coor_2 coor, double maxds) const {
  // Only an element whose own range holds the point may answer: the infinite extension of a
  // zero-length straight (a missing spiral) or of a spiral would otherwise often have the smaller
  // offset and give a wrong chainage.
  constexpr double kSlack = 1e-6;
  bool found = false;
  coor_3 best;
  auto consider = [&](const TCurve& c, bool strict) {
    if (c.unitLength <= 0.0) return;
    const coor_3 r = c.reverse(coor, maxds);
    if (r.x < c.startChainage - kSlack || r.x > c.startChainage + c.unitLength + kSlack) return;
    // Ties with the arc go to the arc: it replaces AB on an equal offset, and CD cannot replace it
    // on one.
    if (!found || (strict ? std::fabs(r.y) < std::fabs(best.y) : std::fabs(r.y) <= std::fabs(best.y)))
      best = r;
    found = true;
  };
  consider(curveAB, true);
  consider(curveBC, false);
  consider(curveCD, true);
  if (found) return best;
  // Before A or past D: on the tangents.
  const double start = JDChainage - T1;
  const TCurve in({curveAB.startPnt.x, curveAB.startPnt.y, azimA}, 0.0, start, "");
  const TCurve out({pntD.x, pntD.y, pntD.b}, 0.0, start + curveLength, "");
  const coor_3 a = in.reverse(coor, maxds), b = out.reverse(coor, maxds);
  if (a.x <= start && (b.x < start + curveLength || std::fabs(a.y) <= std::fabs(b.y))) return a;
  return b;
}

bool jdTangents(TJDTangent& t) {
  if (t.R == 0.0) return false;
  const double a = std::fabs(t.alpha), R = t.R;
  auto pq = [R](double l, double& p, double& q) {
    p = l * l / (24.0 * R) - std::pow(l, 4) / (2688.0 * R * R * R);
    q = l / 2.0 - l * l * l / (240.0 * R * R);
  };
  pq(t.l1, t.p1, t.q1);
  pq(t.l2, t.p2, t.q2);
  const double shift = t.p1 == t.p2 ? 0.0 : (t.p1 - t.p2) / std::sin(a);
  t.T1 = (R + t.p1) * std::tan(a / 2.0) + t.q1 - shift;
  t.T2 = (R + t.p2) * std::tan(a / 2.0) + t.q2 + shift;
  // L adds half of each spiral to the arc of the full angle. α = 0.5, R = 500 and l1 = l2 = 100
  // give 350 m, matching buildElements' 200 + 150.
  t.L = (t.l1 + t.l2) / 2.0 + a * R;
  return true;
}

}  // namespace orvik
