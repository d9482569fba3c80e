// Plane constructions shared by the approximate-coordinate searches of the engine and of the
// plane window: side from coordinates, intersection of two azimuth lines, of two circles, and the
// three-point resection. x is north, y east, azimuths clockwise from north, in radians.
#pragma once

#include <cmath>
#include <optional>
#include <utility>

#include "base/angles.h"
#include "engine/adjusting_data.h"

namespace orvik {

// Length and azimuth of the side from p to q; atan2 keeps full precision near the axes.
struct PlaneSide {
  double s = 0.0;      // m
  double alpha = 0.0;  // radians, [0, 2π)
};
PlaneSide lineBetween(coor_2 p, coor_2 q);

// The linearised azimuth p→q (″ per mm) and side length p–q (mm per mm) in the coordinates of
// their ends, unknowns 2p, 2p + 1 (x, y in mm): add(unknown, coefficient) for each end that is a
// new point. Both plane adjustments write their observation equations with these.
template <class Add>
void azimuthCoefficients(int p, int q, const PlaneSide& ln, bool newP, bool newQ, Add&& add) {
  const double c = kRho / (ln.s * 1000.0), sa = std::sin(ln.alpha), ca = std::cos(ln.alpha);
  if (newP) {
    add(2 * p, c * sa);
    add(2 * p + 1, -c * ca);
  }
  if (newQ) {
    add(2 * q, -c * sa);
    add(2 * q + 1, c * ca);
  }
}
template <class Add>
void distanceCoefficients(int p, int q, const PlaneSide& ln, bool newP, bool newQ, Add&& add) {
  const double sa = std::sin(ln.alpha), ca = std::cos(ln.alpha);
  if (newP) {
    add(2 * p, -ca);
    add(2 * p + 1, -sa);
  }
  if (newQ) {
    add(2 * q, ca);
    add(2 * q + 1, sa);
  }
}

// Signed angle b − a folded into (−π, π].
double angleDiff(double b, double a);

// Intersection of the line from p1 with azimuth a1 and the line from p2 with azimuth a2; nothing
// when the lines are (nearly) parallel.
std::optional<coor_2> intersectAzimuths(coor_2 p1, double a1, coor_2 p2, double a2);

// The two points at distance d1 from p1 and d2 from p2, the one right of p1→p2 first; nothing
// when the base is not shorter than d1 + d2 or not longer than |d1 − d2|.
std::optional<std::pair<coor_2, coor_2>> intersectCircles(coor_2 p1, double d1, coor_2 p2, double d2);

// The station that sees a→b under alpha and b→c under beta (clockwise angles, radians); nothing
// when the station lies on the circle through the three points or the angles fit no point.
std::optional<coor_2> resect(coor_2 a, coor_2 b, coor_2 c, double alpha, double beta);

}  // namespace orvik
