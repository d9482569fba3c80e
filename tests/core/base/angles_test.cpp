/*
 * Tests the packed degree form, where 30.153045 reads as 30°15′30.45″: conversion to and from
 * degrees and radians, text output and parsing, reduction of angles into a full or half turn, and
 * the plane inverse and polar problems. Each test checks fixed worked values, plus round trips
 * where one conversion must undo another.
 */
#include "base/angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {
namespace {

TEST(Dms, ConversionsFromPackedSexagesimal) {
  EXPECT_NEAR(dmsToDeg(30.153045), 30 + 15 / 60.0 + 30.45 / 3600.0, 1e-12);
  EXPECT_DOUBLE_EQ(dmsToDeg(-0.3), -0.5);
  EXPECT_NEAR(dmsToRad(180.0), kPi, 1e-15);
  // Trailing digits past the fourth decimal stay fractional seconds: 59.59999 is 59′59.999″, a
  // thousandth of a second short of 360°.
  EXPECT_NEAR(dmsToDeg(359.5959999), 360.0 - 0.001 / 3600.0, 1e-12);
}

TEST(Dms, ConversionsToPackedSexagesimal) {
  // Rounding must not carry 359.99999999° up to a packed 360.
  EXPECT_LT(degToDms(359.99999999), 360.0);
  EXPECT_NEAR(degToDms(359.99999999), 359.5959999964, 1e-9);
  // A full turn comes back as 0.
  EXPECT_EQ(degToDms(360.0), 0.0);
  EXPECT_NEAR(degToDms(-12.5), -12.30, 1e-12);
  // Round trips through the packed form keep a tenth of a millisecond of arc.
  for (double dms : {0.0, 1.0001, 30.153045, 89.595999, 123.4506789, 270.0, 359.5959}) {
    EXPECT_NEAR(degToDms(dmsToDeg(dms)), dms, 1e-10) << dms;
    EXPECT_NEAR(radToDms(dmsToRad(dms)), dms, 1e-10) << dms;
  }
  EXPECT_EQ(fmtRadAsDms(4, dmsToRad(30.153045)), "30.1530");
}

TEST(Dms, TextForms) {
  EXPECT_EQ(degToDmsText(30 + 15 / 60.0 + 30.45 / 3600.0), "30-15-30.45");
  // 59.999″ writes as 60.00: the seconds wrap and the minutes go up.
  EXPECT_EQ(degToDmsText(10 + 5 / 60.0 + 59.999 / 3600.0), "10-6-00.00");
  EXPECT_NEAR(parseAngleText("30°15'30.45\""), 30.153045, 1e-12);
  EXPECT_NEAR(parseAngleText("30.15.30.45"), 30.153045, 1e-12);
  // Single-digit fields count as two digits: minutes 3 and seconds 7 pack to 5.0307.
  EXPECT_NEAR(parseAngleText("5.3.7"), 5.0307, 1e-12);
  EXPECT_NEAR(parseAngleText("-30°15'30\""), -30.1530, 1e-12);
}

TEST(Reduction, IntoTheCircle) {
  // The expected values show normRad and normDeg giving 2π for 0 and 360 for −360, but 0 for 720.
  EXPECT_DOUBLE_EQ(normRad(0.0), 2 * kPi);
  EXPECT_DOUBLE_EQ(normDeg(-360.0), 360.0);
  EXPECT_DOUBLE_EQ(normDeg(720.0), 0.0);
  EXPECT_DOUBLE_EQ(normDeg(-90.0), 270.0);
  EXPECT_DOUBLE_EQ(normDeg(450.0), 90.0);
  EXPECT_NEAR(normRad(-kPi / 2), 1.5 * kPi, 1e-15);
  // The flag chooses degrees (true) or radians (false); 270° folds to −90°.
  EXPECT_DOUBLE_EQ(normHalfTurn(true, 270.0), -90.0);
  EXPECT_NEAR(normHalfTurn(false, 1.5 * kPi), -kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(radToSec(1.0), kRho);
  EXPECT_NEAR(meanAngle(1, 10.0, 20.0), 15.0 * kPi / 180, 1e-15);
  // With mode 0 the inputs are packed: 10.3 is 10°30′, and the mean of 10.5° and 10° is 10.25°.
  EXPECT_NEAR(meanAngle(0, 10.3, 10.0), 10.25 * kPi / 180, 1e-15);
}

TEST(PlaneGeometry, InverseAndPolar) {
  const auto [d, az] = inverseProblem({0, 0}, {0, -1});
  EXPECT_DOUBLE_EQ(d, 1.0);
  // Azimuths run from +x towards +y in [0, 2π), so straight down −y is 1.5π.
  EXPECT_DOUBLE_EQ(az, 1.5 * kPi);
  // Coincident points give distance 0 and azimuth 0 rather than an undefined direction.
  EXPECT_EQ(inverseProblem({5, 5}, {5, 5}), std::make_pair(0.0, 0.0));
  struct Case {
    coor_2 to;
    double az;
  };
  for (const Case& c :
       {Case{{1, 0}, 0.0}, Case{{1, 1}, kPi / 4}, Case{{-1, 1}, 0.75 * kPi}, Case{{-1, -1}, 1.25 * kPi}}) {
    const auto [dist, a] = inverseProblem({0, 0}, c.to);
    EXPECT_NEAR(a, c.az, 1e-15);
    const coor_2 back = polarPoint({0, 0}, dist, a);
    EXPECT_NEAR(back.x, c.to.x, 1e-15);
    EXPECT_NEAR(back.y, c.to.y, 1e-15);
  }
  EXPECT_DOUBLE_EQ(pointDistance({1, 1}, {4, 5}), 5.0);
  EXPECT_DOUBLE_EQ(distanceError(true, 2000, 2, 1), 5.0);
  EXPECT_DOUBLE_EQ(distanceError(false, 2000, 2, 3), 5.0);
}

}  // namespace
}  // namespace orvik
