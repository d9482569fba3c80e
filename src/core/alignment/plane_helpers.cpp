/*
 * Plane helpers for areas, perpendiculars, the side of a line and box tests. The curve tests split
 * an arc or spiral into chords of at most 0.05 rad of turn each. Each chord is tested against the
 * box grown by a bound on its sag, so a curve bulging into the box is not reported as missing it.
 */
#include "alignment/plane_helpers.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"

namespace orvik {

// Sector less triangle: θ = π and R = 1 give π/2, half the disk.
double segmentArea(double theta, double R) { return (theta - std::sin(theta)) * R * R / 2.0; }

double polygonArea(const coor2s& points) {
  double sum = 0.0;
  const std::size_t n = points.size();
  // Shoelace sum, where the modulo closes the polygon with the last-to-first edge. The unit square
  // (0,0),(1,0),(1,1),(0,1) sums to 2, giving area 1, and fewer than three points give 0.
  for (std::size_t i = 0; i < n; ++i) {
    const coor_2& a = points[i];
    const coor_2& b = points[(i + 1) % n];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum / 2.0;
}

coor_2 footPoint(coor_2 P, tPointBear line) {
  const auto [d, az] = inverseProblem({line.x, line.y}, P);
  // t is P's distance projected onto the line direction; it is negative when P lies behind the
  // start point.
  const double t = d * std::cos(line.b - az);
  return {line.x + t * std::cos(line.b), line.y + t * std::sin(line.b)};
}

int sideOf(tPointBear line, coor_2 P) {
  const auto [d, az] = inverseProblem({line.x, line.y}, P);
  if (d == 0.0) return 0;
  const double s = std::sin(normRad(az - line.b));
  // The normalised angle of a point straight ahead is 2π, whose sine is not exactly 0.
  if (std::fabs(s) < 1e-12) return 0;
  return (s > 0) - (s < 0);
}

bool pntInRect(coor_2 A, coor_2 B, coor_2 P) {
  return P.x >= std::min(A.x, B.x) && P.x <= std::max(A.x, B.x) && P.y >= std::min(A.y, B.y) &&
         P.y <= std::max(A.y, B.y);
}

bool segInRect(coor_2 A, coor_2 B, coor_2 P1, coor_2 P2) {
  // Liang–Barsky clipping of the segment against the box.
  const double xmin = std::min(A.x, B.x), xmax = std::max(A.x, B.x);
  const double ymin = std::min(A.y, B.y), ymax = std::max(A.y, B.y);
  const double dx = P2.x - P1.x, dy = P2.y - P1.y;
  // [t0, t1] is the part of the segment still inside the box. Each call cuts it at one box edge
  // and fails once it is empty. p = 0 means the segment runs parallel to that edge, and it is
  // inside only when q ≥ 0.
  double t0 = 0.0, t1 = 1.0;
  auto clip = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double r = q / p;
    if (p < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  return clip(-dx, P1.x - xmin) && clip(dx, xmax - P1.x) && clip(-dy, P1.y - ymin) && clip(dy, ymax - P1.y);
}

namespace {

// Chords of a curve against the box grown by the largest distance between chord and curve.
bool chordsInRect(coor_2 A, coor_2 B, const coor2s& pts, double sag) {
  const coor_2 lo{std::min(A.x, B.x) - sag, std::min(A.y, B.y) - sag};
  const coor_2 hi{std::max(A.x, B.x) + sag, std::max(A.y, B.y) + sag};
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    if (segInRect(lo, hi, pts[i], pts[i + 1])) return true;
  // A single point has no chord and is tested on its own; an empty list is a miss.
  return pts.size() == 1 && pntInRect(lo, hi, pts[0]);
}

// Chord steps of at most 0.05 rad of turn: the sag is below R·(1 − cos 0.025) < 3.2e-4·R.
double curveStep(double R, double length) {
  const double step = 0.05 * std::fabs(R);
  // A zero radius gives one step of the whole length. Otherwise the step grows when needed so the
  // chord count stays within kMaxPolylineSteps.
  return step > 0.0 ? std::max(step, length / kMaxPolylineSteps) : length;
}

}  // namespace

bool arcInRect(coor_2 A, coor_2 B, tPointBear start, TValueSign kLR, double R, double length) {
  if (R == 0.0) return pntInRect(A, B, {start.x, start.y});
  const coor2s pts = arcPoints(start, kLR, R, length, curveStep(R, length));
  return chordsInRect(A, B, pts, 3.2e-4 * std::fabs(R) + 1e-9);
}

bool crvInRect(coor_2 A, coor_2 B, const TCurveUnit& u) {
  const coor_2 s{u.startpnt.x, u.startpnt.y};
  switch (u.curvetype) {
    case Tcurvetype::beeline: {
      const tPointBear e = linePnt(u.startpnt, u.s0);
      return segInRect(A, B, s, {e.x, e.y});
    }
    case Tcurvetype::arc:
      return arcInRect(A, B, u.startpnt, u.kLR, u.r1, u.s0);
    case Tcurvetype::spiral:
      break;
  }
  // The sharpest radius on the spiral bounds its sag.
  double rmin = 0.0;
  for (double r : {u.r1, u.r2})
    if (r > 0.0) rmin = rmin == 0.0 ? r : std::min(rmin, r);
  const double step = rmin > 0.0 ? curveStep(rmin, u.s0) : u.s0;
  const coor2s pts = spiralPoints(u.startpnt, u.kLR, u.r1, u.r2, u.s0, step);
  return chordsInRect(A, B, pts, 3.2e-4 * rmin + 1e-9);
}

}  // namespace orvik
