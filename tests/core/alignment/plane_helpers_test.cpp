#include "alignment/plane_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

TEST(PlaneHelpers, Areas) {
  EXPECT_NEAR(segmentArea(kPi, 2), 2 * kPi, 1e-12);  // half disc
  // Turning from x (north) towards y (east) is positive.
  EXPECT_DOUBLE_EQ(polygonArea({{0, 0}, {10, 0}, {10, 5}, {0, 5}}), 50);
  EXPECT_DOUBLE_EQ(polygonArea({{0, 0}, {0, 5}, {10, 5}, {10, 0}}), -50);
  EXPECT_EQ(polygonArea({}), 0);
}

TEST(PlaneHelpers, FootPointAndSide) {
  const tPointBear line{0, 0, kPi / 4};
  const coor_2 f = footPoint({10, 0}, line);
  EXPECT_NEAR(f.x, 5, 1e-12);
  EXPECT_NEAR(f.y, 5, 1e-12);
  const tPointBear north{0, 0, 0};
  EXPECT_EQ(sideOf(north, {5, 1}), 1);  // east of a line running north: right
  EXPECT_EQ(sideOf(north, {5, -1}), -1);
  EXPECT_EQ(sideOf(north, {5, 0}), 0);
  EXPECT_EQ(sideOf(north, {0, 0}), 0);
}

TEST(PlaneHelpers, BoxTests) {
  const coor_2 A{10, 10}, B{0, 0};
  EXPECT_TRUE(pntInRect(A, B, {10, 0}));
  EXPECT_FALSE(pntInRect(A, B, {10.001, 0}));
  struct Seg {
    coor_2 p, q;
    bool hit;
  };
  for (const Seg& s :
       {Seg{{-5, 5}, {15, 5}, true}, Seg{{-5, -5}, {-1, 20}, false}, Seg{{2, 2}, {3, 3}, true},
        Seg{{-5, 6}, {6, -5}, true}, Seg{{-5, 4}, {4, -5}, false}, Seg{{11, 0}, {11, 10}, false}})
    EXPECT_EQ(segInRect(A, B, s.p, s.q), s.hit) << s.p.x << "," << s.p.y << " " << s.q.x << "," << s.q.y;
  // An arc that passes through the box although both its ends lie outside.
  EXPECT_TRUE(arcInRect(A, B, {-2, 5, kPi / 2}, -1, 7, 7 * kPi / 2));
  EXPECT_FALSE(arcInRect(A, B, {-2, 5, kPi / 2}, 1, 7, 7 * kPi / 2));
  TCurveUnit sp;
  sp.curvetype = Tcurvetype::spiral;
  sp.r1 = 0;
  sp.r2 = 20;
  sp.s0 = 30;
  sp.kLR = 1;
  sp.startpnt = {5, -20, kPi / 2};
  EXPECT_TRUE(crvInRect(A, B, sp));
  sp.startpnt = {50, -20, kPi / 2};
  EXPECT_FALSE(crvInRect(A, B, sp));
}

}  // namespace
}  // namespace orvik
