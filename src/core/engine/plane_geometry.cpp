#include "engine/plane_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {
constexpr double kTwoPi = 2.0 * kPi;
}  // namespace

PlaneSide lineBetween(coor_2 p, coor_2 q) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  double a = std::atan2(dy, dx);
  if (a < 0) a += kTwoPi;
  return {std::hypot(dx, dy), a};
}

// Intersection of the lines from p1 with azimuth a1 and from p2 with azimuth a2.
std::optional<coor_2> intersectAzimuths(coor_2 p1, double a1, coor_2 p2, double a2) {
  const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
  const double det = c1 * s2 - s1 * c2;  // sin(a2 − a1)
  if (std::abs(det) < 1e-9) return std::nullopt;
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double t1 = (dx * s2 - dy * c2) / det;
  return coor_2{p1.x + t1 * c1, p1.y + t1 * s1};
}

// The two points at distances d1 from p1 and d2 from p2 (right of p1→p2 first).
std::optional<std::pair<coor_2, coor_2>> intersectCircles(coor_2 p1, double d1, coor_2 p2, double d2) {
  const double bx = p2.x - p1.x, by = p2.y - p1.y;
  const double b = std::hypot(bx, by);
  if (b == 0.0 || b >= d1 + d2 || b <= std::abs(d1 - d2)) return std::nullopt;
  const double a = (d1 * d1 - d2 * d2 + b * b) / (2.0 * b);
  const double h = std::sqrt(std::max(0.0, d1 * d1 - a * a));
  const double ex = bx / b, ey = by / b;
  const coor_2 m{p1.x + a * ex, p1.y + a * ey};
  // (−ey, ex) is 90° clockwise of the base in this x-north, y-east frame.
  return std::pair{coor_2{m.x - h * ey, m.y + h * ex}, coor_2{m.x + h * ey, m.y - h * ex}};
}

// Signed angle b − a folded into (−π, π].
double angleDiff(double b, double a) {
  double d = std::fmod(b - a, kTwoPi);
  if (d <= -kPi) d += kTwoPi;
  if (d > kPi) d -= kTwoPi;
  return d;
}

// Station from the readings to three placed points: the circles through a, b (seen under α)
// and b, c (seen under β) meet in b and in the station, which is b mirrored in the line of the
// centres. Of the candidate centres the pair that reproduces both angles is taken.
std::optional<coor_2> resect(coor_2 a, coor_2 b, coor_2 c, double alpha, double beta) {
  auto centres = [](coor_2 p, coor_2 q, double ang) -> std::optional<std::pair<coor_2, coor_2>> {
    const double sn = std::sin(ang);
    if (std::abs(sn) < 1e-9) return std::nullopt;
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double h = 0.5 * std::cos(ang) / sn;  // offset per unit chord
    const coor_2 m{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
    return std::pair{coor_2{m.x - h * dy, m.y + h * dx}, coor_2{m.x + h * dy, m.y - h * dx}};
  };
  const auto c1 = centres(a, b, alpha), c2 = centres(b, c, beta);
  if (!c1 || !c2) return std::nullopt;
  std::optional<coor_2> best;
  double bestErr = 1e-6;
  for (const coor_2 m1 : {c1->first, c1->second}) {
    for (const coor_2 m2 : {c2->first, c2->second}) {
      const double lx = m2.x - m1.x, ly = m2.y - m1.y, l2 = lx * lx + ly * ly;
      if (l2 < 1e-12) continue;  // the station lies on the circle through all three points
      const double t = ((b.x - m1.x) * lx + (b.y - m1.y) * ly) / l2;
      const coor_2 foot{m1.x + t * lx, m1.y + t * ly};
      const coor_2 p{2.0 * foot.x - b.x, 2.0 * foot.y - b.y};
      const PlaneSide pa = lineBetween(p, a), pb = lineBetween(p, b), pc = lineBetween(p, c);
      if (pa.s < 1e-6 || pb.s < 1e-6 || pc.s < 1e-6) continue;
      const double err =
          std::abs(angleDiff(pb.alpha - pa.alpha, alpha)) + std::abs(angleDiff(pc.alpha - pb.alpha, beta));
      if (err < bestErr) {
        bestErr = err;
        best = p;
      }
    }
  }
  return best;
}

}  // namespace orvik
