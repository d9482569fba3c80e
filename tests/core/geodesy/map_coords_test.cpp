#include "geodesy/map_coords.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

const TmapCoords kMap;

// Published values of the GCJ-02 offset at Tian'anmen (lat 39.915, lon 116.404) from the
// open-source implementations of the same formulas.
TEST(MapCoords, GcjOffsetAtAKnownPoint) {
  const coor_2 g = kMap.wgs84_gcj02(39.915, 116.404);
  EXPECT_NEAR(g.x, 39.91640428150164, 1e-12);
  EXPECT_NEAR(g.y, 116.41024449916938, 1e-12);
  const coor_2 w = kMap.gcj02_wgs84(39.915, 116.404);
  EXPECT_NEAR(w.x, 39.91359571849836, 1e-12);
  EXPECT_NEAR(w.y, 116.39775550083061, 1e-12);
}

TEST(MapCoords, OneStepInverseIsCloseToTheStart) {
  for (const coor_2 p : {coor_2{22.5, 114.1}, coor_2{31.2, 121.5}, coor_2{45.7, 126.6}, coor_2{29.6, 91.1}}) {
    SCOPED_TRACE(p.x);
    const coor_2 g = kMap.wgs84_gcj02(p.x, p.y);
    EXPECT_GT(std::hypot(g.x - p.x, g.y - p.y), 1e-3);  // hundreds of metres
    const coor_2 back = kMap.gcj02_wgs84(g.x, g.y);
    EXPECT_NEAR(back.x, p.x, 2e-5);  // a couple of metres: the inverse takes one step only
    EXPECT_NEAR(back.y, p.y, 2e-5);
  }
}

TEST(MapCoords, OffsetOnlyInsideChinaOnTheWayBack) {
  const coor_2 g = kMap.wgs84_gcj02(0.0, 0.0);
  EXPECT_TRUE(g.x != 0.0 || g.y != 0.0);
  const coor_2 w = kMap.gcj02_wgs84(0.0, 0.0);
  EXPECT_EQ(w.x, 0.0);
  EXPECT_EQ(w.y, 0.0);
  for (const coor_2 p :
       {coor_2{0.8292, 100.0}, coor_2{55.8272, 100.0}, coor_2{30.0, 72.003}, coor_2{30.0, 137.8348}}) {
    const coor_2 out = kMap.gcjOffsetInChina(p.x, p.y);
    EXPECT_EQ(out.x, p.x);
    EXPECT_EQ(out.y, p.y);
  }
  const coor_2 edge = kMap.gcjOffsetInChina(0.8293, 72.004);
  EXPECT_NE(edge.x, 0.8293);
}

TEST(MapCoords, BaiduPair) {
  const double lat = 39.915, lon = 116.404;
  const coor_2 b = kMap.gcj02_bd09(lat, lon);
  // Worked from the closed formulas with π as the factor of the small terms.
  const double z = std::sqrt(lon * lon + lat * lat) + 0.00002 * std::sin(lat * kPi);
  const double t = std::atan2(lat, lon) + 0.000003 * std::cos(lon * kPi);
  EXPECT_DOUBLE_EQ(b.x, z * std::sin(t) + 0.006);
  EXPECT_DOUBLE_EQ(b.y, z * std::cos(t) + 0.0065);
  const coor_2 back = kMap.bd09_gcj02(b.x, b.y);
  EXPECT_NEAR(back.x, lat, 1e-6);
  EXPECT_NEAR(back.y, lon, 1e-6);
  const coor_2 g = kMap.wgs84_gcj02(lat, lon);
  const coor_2 viaGcj = kMap.gcj02_bd09(g.x, g.y);
  const coor_2 direct = kMap.wgs84_bd09(lat, lon);
  EXPECT_EQ(direct.x, viaGcj.x);
  EXPECT_EQ(direct.y, viaGcj.y);
}

}  // namespace
}  // namespace orvik
