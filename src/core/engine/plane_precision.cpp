#include "engine/plane_precision.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

// Row of Q for coordinate k (0 = x, 1 = y) of point p; −1 for a known point.
long row(int p, int k, const CofactorLookup&, int newPoints) {
  if (p < 0 || p >= newPoints) return -1;
  return 2L * p + k;
}

double cof(const CofactorLookup& Q, long r, long c) {
  if (r < 0 || c < 0) return 0.0;
  return Q(r, c);
}

// A dense Q as a lookup; rows beyond it belong to no new point.
CofactorLookup lookupOf(const twoarray& Q) {
  return [&Q](long r, long c) {
    const auto n = static_cast<long>(Q.rows());
    return r < n && c < n ? Q[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] : 0.0;
  };
}

// g·Q·gᵀ over the coordinates of the listed points (x, y of each in turn).
template <std::size_t N>
double propagate(const std::array<int, N>& pts, const std::array<double, 2 * N>& g, const CofactorLookup& Q,
                 int newPoints) {
  std::array<long, 2 * N> r{};
  for (std::size_t i = 0; i < N; ++i) {
    r[2 * i] = row(pts[i], 0, Q, newPoints);
    r[2 * i + 1] = row(pts[i], 1, Q, newPoints);
  }
  double s = 0.0;
  for (std::size_t i = 0; i < 2 * N; ++i)
    for (std::size_t j = 0; j < 2 * N; ++j) s += g[i] * cof(Q, r[i], r[j]) * g[j];
  return std::max(0.0, s);
}

coor_2 point(const twoarray& coor, int p) {
  return {coor[2 * static_cast<std::size_t>(p)][0], coor[2 * static_cast<std::size_t>(p) + 1][0]};
}

}  // namespace

ErrorEllipse errorEllipse(double sigma0, double qxy, double qyy, double qxx) {
  const double w = std::sqrt((qxx - qyy) * (qxx - qyy) + 4.0 * qxy * qxy);
  ErrorEllipse e;
  e.E = sigma0 * std::sqrt(std::max(0.0, (qxx + qyy + w) / 2.0));
  e.F = sigma0 * std::sqrt(std::max(0.0, (qxx + qyy - w) / 2.0));
  if (qxy == 0.0 && qxx < qyy) {
    // The arctangent form cannot tell this case from qxx > qyy: the major axis is the y axis.
    e.T = kPi / 2.0;
    return e;
  }
  double phi = qxx == qyy ? kPi / 4.0 : 0.5 * std::atan(2.0 * qxy / (qxx - qyy));
  if (qxy <= 0.0) {
    phi += phi <= 0.0 ? kPi : kPi / 2.0;
  } else if (phi < 0.0) {
    phi += kPi / 2.0;
  }
  e.T = phi;
  return e;
}

ErrorEllipse relativeEllipse(int a, int b, const CofactorLookup& Q, int newPoints) {
  const long xa = row(a, 0, Q, newPoints), ya = row(a, 1, Q, newPoints);
  const long xb = row(b, 0, Q, newPoints), yb = row(b, 1, Q, newPoints);
  const double qxx = cof(Q, xa, xa) + cof(Q, xb, xb) - 2.0 * cof(Q, xa, xb);
  const double qyy = cof(Q, ya, ya) + cof(Q, yb, yb) - 2.0 * cof(Q, ya, yb);
  const double qxy = cof(Q, xa, ya) - cof(Q, xb, ya) - cof(Q, xa, yb) + cof(Q, xb, yb);
  return errorEllipse(1.0, qxy, qyy, qxx);
}

SideError sideError(int a, int b, const CofactorLookup& Q, int newPoints, double sigma0sq,
                    const twoarray& coor) {
  const coor_2 pa = point(coor, a), pb = point(coor, b);
  const double dx = pb.x - pa.x, dy = pb.y - pa.y;
  const double s = std::hypot(dx, dy);
  SideError e;
  if (s == 0.0) return e;
  const std::array<int, 2> pts{a, b};
  const std::array<double, 4> f{-dx / s, -dy / s, dx / s, dy / s};
  // Azimuth gradient per metre; the cofactors are in mm², hence the 1/1000 to radians.
  const double s2 = s * s;
  const std::array<double, 4> g{dy / s2, -dx / s2, -dy / s2, dx / s2};
  e.distanceMm = std::sqrt(sigma0sq * propagate(pts, f, Q, newPoints));
  e.azimuthSec = std::sqrt(sigma0sq * propagate(pts, g, Q, newPoints)) / 1000.0 * kRho;
  return e;
}

double angleError(int a, int b, int c, const CofactorLookup& Q, int newPoints, double sigma0sq,
                  const twoarray& coor) {
  const coor_2 pa = point(coor, a), pb = point(coor, b), pc = point(coor, c);
  const double dxb = pb.x - pa.x, dyb = pb.y - pa.y, dxc = pc.x - pa.x, dyc = pc.y - pa.y;
  const double sb2 = dxb * dxb + dyb * dyb, sc2 = dxc * dxc + dyc * dyc;
  if (sb2 == 0.0 || sc2 == 0.0) return 0.0;
  // The angle is azimuth a→c minus azimuth a→b; each azimuth varies with its end points as in
  // sideError, so the gradient is the difference of the two azimuth gradients.
  const std::array<int, 3> pts{a, b, c};
  const std::array<double, 6> g{
      dyc / sc2 - dyb / sb2, -dxc / sc2 + dxb / sb2, dyb / sb2, -dxb / sb2, -dyc / sc2, dxc / sc2};
  return std::sqrt(sigma0sq * propagate(pts, g, Q, newPoints)) / 1000.0 * kRho;
}

ErrorEllipse relativeEllipse(int a, int b, const twoarray& Q, int newPoints) {
  return relativeEllipse(a, b, lookupOf(Q), newPoints);
}

SideError sideError(int a, int b, const twoarray& Q, int newPoints, double sigma0sq, const twoarray& coor) {
  return sideError(a, b, lookupOf(Q), newPoints, sigma0sq, coor);
}

double angleError(int a, int b, int c, const twoarray& Q, int newPoints, double sigma0sq,
                  const twoarray& coor) {
  return angleError(a, b, c, lookupOf(Q), newPoints, sigma0sq, coor);
}

}  // namespace orvik
