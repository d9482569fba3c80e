// The projection against GeographicLib's exact transverse Mercator, an implementation that shares
// nothing with ours; the bounds are what the series reach within a six-degree zone and a little
// beyond.
#include <gtest/gtest.h>
#include <GeographicLib/TransverseMercatorExact.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/angles.h"
#include "geodesy/ellipse.h"

namespace orvik {
namespace {

constexpr double kDeg = kPi / 180.0;
constexpr double kL0 = 117.0;  // central meridian, degrees
constexpr double kFalseEasting = 500000.0;

// Largest error within 3° of the central meridian and between 3° and 3.5°.
struct Worst {
  double inZone = 0.0;
  double beyond = 0.0;
  void add(double dl, double err) {
    double& w = std::fabs(dl) <= 3.0 + 1e-12 ? inZone : beyond;
    w = std::max(w, err);
  }
};

std::vector<double> latitudes() {
  std::vector<double> v;
  for (double b = 18.0; b <= 54.0 + 1e-9; b += 2.25) v.push_back(b);
  return v;
}

std::vector<double> longitudeOffsets() {
  std::vector<double> v;
  for (double l = -3.5; l <= 3.5 + 1e-9; l += 0.125) v.push_back(l);
  return v;
}

struct Projection {
  int code;
  int type;  // 0 Gauss-Krüger, 1 UTM
};

std::vector<Projection> projections() {
  std::vector<Projection> v;
  for (int code : {1954, 1980, 1984, 1990, 2000})
    for (int type : {0, 1}) v.push_back({code, type});
  return v;
}

std::string label(const Projection& p) {
  return std::to_string(p.code) + (p.type ? " UTM" : " Gauss-Krüger");
}

TEST(ProjectionReference, ForwardAgreesWithTheExactProjection) {
  for (const Projection& p : projections()) {
    SCOPED_TRACE(label(p));
    TEllipse e(p.code);
    e.planeprojectType = static_cast<unsigned char>(p.type);
    const GeographicLib::TransverseMercatorExact exact(e.a(), e.f(), p.type ? 0.9996 : 1.0);
    Worst worst;
    for (double B : latitudes())
      for (double dl : longitudeOffsets()) {
        double east = 0, north = 0;
        exact.Forward(kL0, B, kL0 + dl, east, north);
        const coor_2 xy = e.BL2xy({B * kDeg, (kL0 + dl) * kDeg}, kL0 * kDeg, kFalseEasting);
        worst.add(dl, std::hypot(xy.x - north, xy.y - kFalseEasting - east));
      }
    EXPECT_LE(worst.inZone, 0.1e-3);
    EXPECT_LE(worst.beyond, 0.25e-3);
  }
}

TEST(ProjectionReference, InverseAgreesWithTheExactProjection) {
  for (const Projection& p : projections()) {
    SCOPED_TRACE(label(p));
    TEllipse e(p.code);
    e.planeprojectType = static_cast<unsigned char>(p.type);
    const GeographicLib::TransverseMercatorExact exact(e.a(), e.f(), p.type ? 0.9996 : 1.0);
    Worst worst;
    for (double B : latitudes())
      for (double dl : longitudeOffsets()) {
        double east = 0, north = 0;
        exact.Forward(kL0, B, kL0 + dl, east, north);
        const coor_2 BL = e.xy2BL({north, east + kFalseEasting}, kL0 * kDeg, kFalseEasting);
        // As a distance on the ground.
        const double dB = BL.x - B * kDeg, dL = BL.y - (kL0 + dl) * kDeg;
        worst.add(dl, std::hypot(e.M(B * kDeg) * dB, e.N(B * kDeg) * std::cos(B * kDeg) * dL));
      }
    EXPECT_LE(worst.inZone, 0.5e-3);
    EXPECT_LE(worst.beyond, 1.5e-3);
  }
}

TEST(ProjectionReference, InverseOfTheForwardSeries) {
  for (const Projection& p : projections()) {
    SCOPED_TRACE(label(p));
    TEllipse e(p.code);
    e.planeprojectType = static_cast<unsigned char>(p.type);
    double near = 0.0, zone = 0.0;  // within 1.5° and within 3° of the central meridian, radians
    for (double B : latitudes())
      for (double dl : longitudeOffsets()) {
        if (std::fabs(dl) > 3.0) continue;
        const coor_2 BL{B * kDeg, (kL0 + dl) * kDeg};
        const coor_2 back = e.xy2BL(e.BL2xy(BL, kL0 * kDeg, kFalseEasting), kL0 * kDeg, kFalseEasting);
        const double err = std::max(std::fabs(back.x - BL.x), std::fabs(back.y - BL.y));
        double& worst = std::fabs(dl) <= 1.5 ? near : zone;
        worst = std::max(worst, err);
      }
    // Within 1.5° the round trip keeps about 8e-12 rad; the sixth-order terms that the inverse
    // series leaves out cost about 1e-10 rad (0.6 mm) at 3°.
    EXPECT_LE(near, 2e-11);
    EXPECT_LE(zone, 2e-10);
  }
}

}  // namespace
}  // namespace orvik
