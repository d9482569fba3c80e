/*
 * Converts WGS 84 latitude and longitude to and from the GCJ-02 and BD-09 systems. gcjShift
 * evaluates the offset series offsetLat and offsetLon (in metres) at the point taken relative to a
 * fixed reference, then turns them into degrees. The public methods chain that shift with the
 * BD-09 polar perturbation, or undo it with a single subtraction step. Nothing is stored, so the
 * calls can come in any order.
 */
#include "geodesy/map_coords.h"

#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

double offsetLat(double x, double y) {
  return -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) +
         (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0 +
         (20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)) * 2.0 / 3.0 +
         (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
}

double offsetLon(double x, double y) {
  return 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) +
         (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0 +
         (20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)) * 2.0 / 3.0 +
         (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
}

coor_2 gcjShift(double lat, double lon) {
  const double x = lon - 105.0, y = lat - 35.0;
  const double phi = lat * kPi / 180.0;
  const double s = std::sin(phi);
  const double m = 1.0 - TmapCoords::kE2 * s * s;
  // The latitude offset is divided by the meridian radius of curvature a(1 − e²)/m^1.5 and the
  // longitude offset by the parallel radius a·cosφ/√m; the radian results are then turned into
  // degrees.
  const double dLat =
      offsetLat(x, y) * 180.0 * m * std::sqrt(m) / (kPi * TmapCoords::kA * (1.0 - TmapCoords::kE2));
  const double dLon = offsetLon(x, y) * 180.0 * std::sqrt(m) / (kPi * TmapCoords::kA * std::cos(phi));
  return {lat + dLat, lon + dLon};
}

}  // namespace

// The shift is applied with no range check, so points outside the box of gcjOffsetInChina are
// shifted too.
coor_2 TmapCoords::wgs84_gcj02(double lat, double lon) const { return gcjShift(lat, lon); }

coor_2 TmapCoords::gcjOffsetInChina(double lat, double lon) const {
  if (lat < 0.8293 || lat > 55.8271 || lon < 72.004 || lon > 137.8347) return {lat, lon};
  return gcjShift(lat, lon);
}

coor_2 TmapCoords::gcj02_wgs84(double lat, double lon) const {
  const coor_2 g = gcjOffsetInChina(lat, lon);
  // The input is reflected through its shifted image: the offset taken at the GCJ-02 point stands
  // in for the offset at the unknown WGS 84 point, so the result is off by how much the offset
  // changes between those two points.
  return {2.0 * lat - g.x, 2.0 * lon - g.y};
}

coor_2 TmapCoords::gcj02_bd09(double lat, double lon) const {
  const double z = std::sqrt(lon * lon + lat * lat) + 0.00002 * std::sin(lat * kPi);
  const double theta = std::atan2(lat, lon) + 0.000003 * std::cos(lon * kPi);
  return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

// The constant offsets are removed first and then the polar perturbations, evaluated at the
// shifted point, so a round trip through gcj02_bd09 agrees only approximately.
coor_2 TmapCoords::bd09_gcj02(double lat, double lon) const {
  const double x = lon - 0.0065, y = lat - 0.006;
  const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kPi);
  const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kPi);
  return {z * std::sin(theta), z * std::cos(theta)};
}

coor_2 TmapCoords::wgs84_bd09(double lat, double lon) const {
  const coor_2 g = wgs84_gcj02(lat, lon);
  return gcj02_bd09(g.x, g.y);
}

}  // namespace orvik
