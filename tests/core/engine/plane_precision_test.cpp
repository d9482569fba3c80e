/*
 * Checks the plane precision functions against independent references: error ellipses against a
 * direct eigen-decomposition of the 2×2 cofactor block, and side, azimuth and angle errors against
 * numerical propagation of the cofactor matrix kQ through central differences over kCoor. kQ
 * covers only the two new points. Point 2 is known and contributes no variance.
 */
#include "engine/plane_precision.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "base/angles.h"

namespace orvik {
namespace {

// Major axis direction in (0, π] and semi-axes from the eigen-decomposition of [[qxx, qxy], [qxy, qyy]].
ErrorEllipse byEigenvalues(double s0, double qxx, double qyy, double qxy) {
  // The eigenvalues are mean ± r. With qxx=1, qyy=3, qxy=0.5: mean=2, r=√1.25, so l1≈3.118 and
  // l2≈0.882.
  const double mean = (qxx + qyy) / 2, r = std::hypot((qxx - qyy) / 2, qxy);
  const double l1 = mean + r, l2 = mean - r;
  // (qxy, l1−qxx) is the eigenvector of l1. Without covariance, {4,1,0} gives 0, which the loop
  // below turns into π, and {1,4,0} gives π/2.
  double t = std::abs(qxy) > 0 ? std::atan2(l1 - qxx, qxy) : (qxx >= qyy ? 0.0 : kPi / 2);
  while (t <= 0) t += kPi;
  while (t > kPi) t -= kPi;
  // l2 can come out slightly negative through rounding; the clamp keeps sqrt defined.
  return {s0 * std::sqrt(l1), s0 * std::sqrt(std::max(0.0, l2)), t};
}

TEST(PlanePrecision, ErrorEllipseAxesAndDirection) {
  struct Case {
    double qxx, qyy, qxy;
  };
  const std::vector<Case> cases{{4, 1, 0},   {1, 4, 0},   {1, 3, 0.5},  {3, 1, -0.5},      {1, 3, -0.5},
                                {3, 1, 0.5}, {2, 2, 0.7}, {2, 2, -0.7}, {0.25, 0.16, 0.01}};
  for (const Case& c : cases) {
    // errorEllipse takes its cofactors in the order qxy, qyy, qxx, unlike the reference, which
    // takes qxx, qyy, qxy.
    const ErrorEllipse e = errorEllipse(1.5, c.qxy, c.qyy, c.qxx);
    const ErrorEllipse ref = byEigenvalues(1.5, c.qxx, c.qyy, c.qxy);
    EXPECT_NEAR(e.E, ref.E, 1e-12) << c.qxx << " " << c.qyy << " " << c.qxy;
    EXPECT_NEAR(e.F, ref.F, 1e-12);
    EXPECT_NEAR(e.T, ref.T, 1e-12);
  }
}

TEST(PlanePrecision, CircleLiesAtThreeQuartersOfAHalfTurn) {
  // Equal cofactors of 4 with no covariance give a circle of radius 2·√4 = 4, whose direction is
  // fixed at 3π/4.
  const ErrorEllipse e = errorEllipse(2.0, 0.0, 4.0, 4.0);
  EXPECT_DOUBLE_EQ(e.E, 4.0);
  EXPECT_DOUBLE_EQ(e.F, 4.0);
  EXPECT_DOUBLE_EQ(e.T, kPi / 4 + kPi / 2);
}

// Two new points (0, 1) and one known point (2); Q in mm², symmetric positive definite.
const twoarray kQ{{2.0, 0.3, 0.5, 0.1}, {0.3, 1.5, -0.2, 0.4}, {0.5, -0.2, 2.5, 0.6}, {0.1, 0.4, 0.6, 1.8}};
const twoarray kCoor{{1000.0}, {2000.0}, {1300.0}, {2400.0}, {900.0}, {2600.0}};

// √(g·Q·gᵀ) with g the numerical gradient (per mm) of f over the coordinates of points a and b.
double numericError(const std::function<double(const twoarray&)>& f, const std::vector<int>& pts,
                    double s0sq) {
  std::vector<double> g;
  std::vector<int> rows;
  for (int p : pts)
    for (int k = 0; k < 2; ++k) {
      twoarray plus = kCoor, minus = kCoor;
      // kCoor holds x then y for each point, so coordinate k of point p sits in row 2p+k.
      const std::size_t r = 2 * std::size_t(p) + std::size_t(k);
      plus[r][0] += 1e-4;
      minus[r][0] -= 1e-4;
      // The step of 1e-4 each way gives a central difference. Dividing by 1000 expresses it per
      // mm, matching the units of kQ.
      g.push_back((f(plus) - f(minus)) / 2e-4 / 1000.0);  // per mm
      // A known point has no row in kQ, so row −1 drops its gradient terms from the quadratic
      // form.
      rows.push_back(p < 2 ? int(r) : -1);
    }
  double s = 0;
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = 0; j < g.size(); ++j)
      if (rows[i] >= 0 && rows[j] >= 0) s += g[i] * kQ[std::size_t(rows[i])][std::size_t(rows[j])] * g[j];
  return std::sqrt(s0sq * s);
}

coor_2 at(const twoarray& c, int p) { return {c[2 * std::size_t(p)][0], c[2 * std::size_t(p) + 1][0]}; }

TEST(PlanePrecision, SideAndAngleErrorsFollowTheirPropagation) {
  const double s0sq = 1.7 * 1.7;
  for (const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {0, 2}, {2, 1}}) {
    const SideError e = sideError(a, b, kQ, 2, s0sq, kCoor);
    const double d =
        numericError([&](const twoarray& c) { return pointDistance(at(c, a), at(c, b)); }, {a, b}, s0sq);
    const double az = numericError(
        [&](const twoarray& c) { return inverseProblem(at(c, a), at(c, b)).second; }, {a, b}, s0sq);
    EXPECT_NEAR(e.distanceMm, d * 1000.0, 1e-6);  // metres per mm of the coordinates → mm
    EXPECT_NEAR(e.azimuthSec, az * kRho, 1e-4);
  }
  for (const auto& abc : std::vector<std::array<int, 3>>{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
    const auto [a, b, c] = abc;
    const double err = angleError(a, b, c, kQ, 2, s0sq, kCoor);
    const double ref = numericError(
        [&](const twoarray& m) {
          // The angle at a runs from the direction to b to the direction to c, as a difference of
          // azimuths.
          return inverseProblem(at(m, a), at(m, c)).second - inverseProblem(at(m, a), at(m, b)).second;
        },
        {a, b, c}, s0sq);
    EXPECT_NEAR(err, ref * kRho, 1e-4);
  }
}

TEST(PlanePrecision, RelativeEllipseOfANewAndAKnownPointIsThePointEllipse) {
  // Point 2 is known, so the relative ellipse reduces to point 1's own block, rows 2 and 3 of kQ.
  const ErrorEllipse rel = relativeEllipse(1, 2, kQ, 2);
  const ErrorEllipse pt = errorEllipse(1.0, kQ[2][3], kQ[3][3], kQ[2][2]);
  EXPECT_DOUBLE_EQ(rel.E, pt.E);
  EXPECT_DOUBLE_EQ(rel.F, pt.F);
  EXPECT_DOUBLE_EQ(rel.T, pt.T);
  // Between two new points: the cofactors of the difference.
  const ErrorEllipse both = relativeEllipse(0, 1, kQ, 2);
  const ErrorEllipse ref =
      byEigenvalues(1.0, 2.0 + 2.5 - 2 * 0.5, 1.5 + 1.8 - 2 * 0.4, 0.3 + 0.6 - (-0.2) - 0.1);
  EXPECT_NEAR(both.E, ref.E, 1e-12);
  EXPECT_NEAR(both.F, ref.F, 1e-12);
  EXPECT_NEAR(both.T, ref.T, 1e-12);
}

}  // namespace
}  // namespace orvik
