/*
 * Tests TEllipse and its subclass TengEllipse against fixed reference values, closed formulas and
 * their own inverses. The ellipsoid is chosen by numeric code, by name, or by explicit a and f,
 * and the tests require every route to give bit-identical constants. The conversions are then
 * checked as round trips or against finite differences: meridian arc and foot latitude, plane
 * projection and its inverse, geodetic and geocentric coordinates, and the two Jacobians.
 * planeprojectType switches the projection between the unscaled form (0) and the form scaled by
 * 0.9996 (1), and changeA raises the semi-major axis by a height.
 */
#include "geodesy/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/angles.h"

namespace orvik {
namespace {

// Degrees to radians.
constexpr double kDeg = kPi / 180.0;

// Exact equality: the built-in tables must reproduce a and 1/invF bit for bit, and every built-in
// ellipsoid must start with planeprojectType 0.
void expectSameEllipsoid(const TEllipse& e, double a, double invF) {
  EXPECT_EQ(e.a(), a);
  EXPECT_EQ(e.f(), 1.0 / invF);
  EXPECT_EQ(e.planeprojectType, 0);
}

TEST(Ellipse, BuiltInCodes) {
  struct Case {
    int code;
    double a, invF;
  };
  // Year codes and small indices reach the same ellipsoids. The codes 7 and −5 belong to neither
  // set and must give the 6378137 / 298.257223563 ellipsoid.
  const std::vector<Case> cases = {
      {1954, 6378245.0, 298.3},         {0, 6378245.0, 298.3},
      {1980, 6378140.0, 298.257},       {1, 6378140.0, 298.257},
      {1984, 6378137.0, 298.257223563}, {2, 6378137.0, 298.257223563},
      {7, 6378137.0, 298.257223563},    {-5, 6378137.0, 298.257223563},
      {1990, 6378136.49, 298.25645},    {3, 6378136.49, 298.25645},
      {2000, 6378137.0, 298.257222101}, {4, 6378137.0, 298.257222101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    expectSameEllipsoid(TEllipse(c.code), c.a, c.invF);
  }
  // Fixes the exact double stored for 1/298.3, so the flattening must come from that division.
  EXPECT_EQ(TEllipse(1954).f(), 0.003352329869259135);
}

TEST(Ellipse, DerivedEccentricities) {
  const TEllipse e(2000);
  const double f = e.f();
  // e² = 2f − f² and e′² = e²/(1 − e²). Both are checked to within a few ulps.
  EXPECT_DOUBLE_EQ(e.e2(), 2 * f - f * f);
  EXPECT_DOUBLE_EQ(e.e2_(), e.e2() / (1 - e.e2()));
  // The user constructor takes the flattening f itself, not its inverse.
  const TEllipse user(6378000.0, 1.0 / 300.0);
  EXPECT_EQ(user.a(), 6378000.0);
  EXPECT_EQ(user.f(), 1.0 / 300.0);
  // 1 − (1 − f)² to the digits that survive its cancellation.
  EXPECT_NEAR(user.e2(), 1.0 - (1.0 - 1.0 / 300.0) * (1.0 - 1.0 / 300.0), 1e-16);
  // Worked: 2f − f² = 600/90000 − 1/90000 = 599/90000 for f = 1/300.
  EXPECT_DOUBLE_EQ(user.e2(), 599.0 / 90000.0);
}

TEST(Ellipse, Names) {
  struct Case {
    std::string name;
    int code;
  };
  // Case does not matter. A name that holds 2000 alone gives code 2000, and an empty name gives
  // 1984. The mixed names "WGS84 / 2000" and "CGCS2000 (1954?)" decide which code wins when two
  // known tokens appear together.
  const std::vector<Case> cases = {
      {"WGS84", 1984},
      {"BJ54", 1954},
      {"GDZ80", 1980},
      {"国家2000椭球", 2000},
      {"2000国家大地", 2000},
      {"", 1984},
      {"KRASSOVSKY", 1954},
      {"Krassovsky 1940", 1954},
      {"ITRF90", 1990},
      {"WGS84 / 2000", 1984},
      {"CGCS2000 (1954?)", 1954},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TEllipse::codeFromName(c.name), c.code);
    // Building from a name and building from its code must give identical a and f.
    const TEllipse byName(c.name), byCode(c.code);
    EXPECT_EQ(byName.a(), byCode.a());
    EXPECT_EQ(byName.f(), byCode.f());
  }
}

TEST(Ellipse, UnknownNameIsAnError) {
  // An unknown name makes codeFromName return −1, and makes both constructors throw
  // EllipsoidNameError, whose name() and what() carry the rejected name.
  EXPECT_EQ(TEllipse::codeFromName("Bessel"), -1);
  EXPECT_THROW(TEllipse("Bessel"), EllipsoidNameError);
  EXPECT_THROW(TengEllipse("clarke", 0.0, 0.0, 500000.0), EllipsoidNameError);
  try {
    TEllipse e("Hayford");
    // This line is reached only if the constructor returned without throwing.
    FAIL() << "no error";
  } catch (const EllipsoidNameError& e) {
    EXPECT_EQ(e.name(), "Hayford");
    EXPECT_NE(std::string(e.what()).find("Hayford"), std::string::npos);
  }
}

TEST(Ellipse, LatitudeFunctions) {
  const TEllipse e(1984);
  const double B = 36.5 * kDeg;
  const double s = std::sin(B), c = std::cos(B);
  // Reference formulas: W = √(1 − e²sin²B), V = √(1 + e′²cos²B), N = a/W, M = a(1 − e²)/W³ and η²
  // = e′²cos²B.
  EXPECT_DOUBLE_EQ(e.W(B), std::sqrt(1 - e.e2() * s * s));
  EXPECT_DOUBLE_EQ(e.V(B), std::sqrt(1 + e.e2_() * c * c));
  EXPECT_DOUBLE_EQ(e.N(B), e.a() / e.W(B));
  EXPECT_DOUBLE_EQ(e.M(B), e.a() * (1 - e.e2()) / std::pow(e.W(B), 3));
  EXPECT_DOUBLE_EQ(e.yinta2(B), e.e2_() * c * c);
  // At the equator W is exactly 1, so N must equal a with no rounding.
  EXPECT_EQ(e.N(0.0), e.a());
}

TEST(Ellipse, MeridianArcOnCgcs2000) {
  const TEllipse e(2000);
  // Reference arcs at 30° and at the pole (the quarter meridian) to half a millimetre. The arc
  // must be odd in B.
  EXPECT_NEAR(e.meridianArc(30 * kDeg), 3320113.398, 0.0005);
  EXPECT_NEAR(e.meridianArc(90 * kDeg), 10001965.729, 0.0005);
  EXPECT_EQ(e.meridianArc(0.0), 0.0);
  EXPECT_NEAR(e.meridianArc(-30 * kDeg), -e.meridianArc(30 * kDeg), 1e-9);
}

TEST(Ellipse, FootLatitudeInvertsTheMeridianArc) {
  const TEllipse e(1954);
  // Nine latitudes from 0° to 60°. Requiring 1e-11 rad, well under a tenth of a millimetre, makes
  // the foot latitude the inverse of the meridian arc.
  for (double deg = 0.0; deg <= 60.0; deg += 7.5) {
    SCOPED_TRACE(deg);
    EXPECT_NEAR(e.footLatitude(e.meridianArc(deg * kDeg)), deg * kDeg, 1e-11);
  }
}

TEST(Ellipse, ProjectionExample) {
  const TEllipse e(2000);
  // The point lies 1° east of the 114° central meridian. x is the northing, and y is the easting
  // with the 500 km false easting added.
  const coor_2 xy = e.BL2xy({30 * kDeg, 115 * kDeg}, 114 * kDeg, 500000.0);
  EXPECT_NEAR(xy.x, 3320534.436, 0.0005);
  EXPECT_NEAR(xy.y, 596488.748, 0.0005);
  // BL2XY takes a 3-D point and ignores its height, so it must give exactly the 2-D result.
  const coor_2 XY = e.BL2XY({30 * kDeg, 115 * kDeg, 1234.5}, 114 * kDeg, 500000.0);
  EXPECT_EQ(XY.x, xy.x);
  EXPECT_EQ(XY.y, xy.y);
}

TEST(Ellipse, CentralMeridianProjectsToTheArc) {
  TEllipse e(1980);
  const double B = 41.25 * kDeg, L0 = 117 * kDeg;
  coor_2 xy = e.BL2xy({B, L0}, L0, 500000.0);
  // With zero longitude difference the series reduce to x = meridian arc and y = false easting,
  // exactly.
  EXPECT_EQ(xy.x, e.meridianArc(B));
  EXPECT_EQ(xy.y, 500000.0);
  // Type 1 scales the northing by 0.9996 and leaves the false easting as it is.
  e.planeprojectType = 1;
  xy = e.BL2xy({B, L0}, L0, 500000.0);
  EXPECT_DOUBLE_EQ(xy.x, 0.9996 * e.meridianArc(B));
  EXPECT_EQ(xy.y, 500000.0);
}

TEST(Ellipse, ProjectionSymmetry) {
  const TEllipse e(1984);
  // With central meridian 0 and no false easting, ±2° must give equal x and opposite y.
  const coor_2 east = e.BL2xy({35 * kDeg, 2 * kDeg}, 0.0, 0.0);
  const coor_2 west = e.BL2xy({35 * kDeg, -2 * kDeg}, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(east.x, west.x);
  EXPECT_DOUBLE_EQ(east.y, -west.y);
}

TEST(Ellipse, UtmScalesTheGaussKruegerValues) {
  TEllipse gk(1984), utm(1984);
  utm.planeprojectType = 1;
  // Half a degree off the meridian the sixth-order terms are far below a micrometre.
  const coor_2 BL{28 * kDeg, 111.5 * kDeg};
  // gk uses no false easting and utm uses 500 km, so b.y − 500000 can be compared directly with
  // 0.9996·a.y.
  const coor_2 a = gk.BL2xy(BL, 111 * kDeg, 0.0), b = utm.BL2xy(BL, 111 * kDeg, 500000.0);
  EXPECT_NEAR(b.x, 0.9996 * a.x, 1e-6);
  EXPECT_NEAR(b.y - 500000.0, 0.9996 * a.y, 1e-6);
  // The inverse must undo both the scale and the false easting.
  const coor_2 back = utm.xy2BL(b, 111 * kDeg, 500000.0);
  EXPECT_NEAR(back.x, BL.x, 1e-11);
  EXPECT_NEAR(back.y, BL.y, 1e-11);
}

TEST(Ellipse, GeocentricRoundTrip) {
  const TEllipse e(2000);
  // 8 × 7 × 3 = 168 points. They include the equator, longitudes near ±180° and heights below and
  // above the ellipsoid.
  for (double Bdeg : {-60.0, -18.0, 0.0, 0.5, 23.0, 36.0, 54.0, 71.0})
    for (double Ldeg : {-170.0, -120.0, -45.0, 0.0, 30.0, 115.0, 179.0})
      for (double H : {-50.0, 0.0, 8848.0}) {
        SCOPED_TRACE(std::to_string(Bdeg) + " " + std::to_string(Ldeg) + " " + std::to_string(H));
        const coor_3 blh{Bdeg * kDeg, Ldeg * kDeg, H};
        const coor_3 back = e.XYZ2BLH(e.BLH2XYZ(blh));
        // B and L are compared in radians, where 2e-15 rad is about 0.01 mm on the ground. H is
        // compared in metres.
        EXPECT_NEAR(back.x, blh.x, 2e-15);
        EXPECT_NEAR(back.y, blh.y, 1e-15);
        EXPECT_NEAR(back.z, blh.z, 1e-8);
      }
}

TEST(Ellipse, WesternLongitudesKeepTheirSign) {
  // A point with Y < 0 lies west of the zero meridian; its longitude is negative, not the
  // longitude of its mirror image.
  const TEllipse e(1984);
  const coor_3 blh = e.XYZ2BLH({1000000.0, -6000000.0, 1500000.0});
  EXPECT_LT(blh.y, 0.0);
  // The longitude must equal atan2(Y, X) computed directly.
  EXPECT_NEAR(blh.y, std::atan2(-6000000.0, 1000000.0), 1e-15);
  // Mirroring only Y must flip only L; B and H must match bit for bit.
  const coor_3 mirror = e.XYZ2BLH({1000000.0, 6000000.0, 1500000.0});
  EXPECT_EQ(mirror.y, -blh.y);
  EXPECT_EQ(mirror.x, blh.x);
  EXPECT_EQ(mirror.z, blh.z);
}

TEST(Ellipse, PolarAxis) {
  const TEllipse e(1984);
  // b = a(1 − f) is the semi-minor axis. A point on the Z axis must give B of exactly ±π/2, L of 0
  // and H equal to its distance beyond the pole.
  const double b = e.a() * (1 - e.f());
  coor_3 blh = e.XYZ2BLH({0.0, 0.0, b + 100.0});
  EXPECT_EQ(blh.x, kPi / 2);
  EXPECT_EQ(blh.y, 0.0);
  EXPECT_NEAR(blh.z, 100.0, 1e-8);
  blh = e.XYZ2BLH({0.0, 0.0, -b});
  EXPECT_EQ(blh.x, -kPi / 2);
  EXPECT_NEAR(blh.z, 0.0, 1e-8);
}

TEST(Ellipse, KnownGeocentricPoint) {
  // B 30°, L 114°, H 100 m on CGCS2000, worked by hand from the closed formulas.
  const TEllipse e(2000);
  const double B = 30 * kDeg, L = 114 * kDeg;
  // At 30° sin²B is exactly 0.25, so W = √(1 − e²/4).
  const double N = e.a() / std::sqrt(1 - e.e2() * 0.25);
  const coor_3 xyz = e.BLH2XYZ({B, L, 100.0});
  EXPECT_NEAR(xyz.x, (N + 100) * std::cos(B) * std::cos(L), 1e-6);
  EXPECT_NEAR(xyz.y, (N + 100) * std::cos(B) * std::sin(L), 1e-6);
  // sin 30° = 0.5 gives Z = (N(1 − e²) + H)/2.
  EXPECT_NEAR(xyz.z, (N * (1 - e.e2()) + 100) * 0.5, 1e-6);
  // XYZ2xy goes through the projection and drops H. On the central meridian x must equal the
  // meridian arc and y the false easting.
  const coor_2 xy = e.XYZ2xy(xyz, 114 * kDeg, 500000.0);
  EXPECT_NEAR(xy.x, e.meridianArc(B), 1e-6);
  EXPECT_NEAR(xy.y, 500000.0, 1e-6);
}

// Central differences of the conversions against the closed Jacobians.
TEST(Ellipse, JacobianOfTheProjection) {
  const TEllipse e(2000);
  // A step of 1e-6 rad is about 6 m on the ground.
  const double L0 = 114 * kDeg, h = 1e-6;
  for (const coor_2 BL : {coor_2{30 * kDeg, 115 * kDeg}, coor_2{45 * kDeg, 112.5 * kDeg}}) {
    // Rows are x and y, columns are B and L, in metres per radian.
    const twoarray J = e.ErrFactorBL2xy(BL, L0);
    ASSERT_EQ(J.rows(), 2u);
    ASSERT_EQ(J.cols(), 2u);
    const coor_2 pB = e.BL2xy({BL.x + h, BL.y}, L0, 0), mB = e.BL2xy({BL.x - h, BL.y}, L0, 0);
    const coor_2 pL = e.BL2xy({BL.x, BL.y + h}, L0, 0), mL = e.BL2xy({BL.x, BL.y - h}, L0, 0);
    // The closed Jacobian is a truncated series: below 1 m/rad (2e-7 of N) 1.5° off the meridian.
    const double tol = 1.0;
    EXPECT_NEAR(J[0][0], (pB.x - mB.x) / (2 * h), tol);
    EXPECT_NEAR(J[0][1], (pL.x - mL.x) / (2 * h), tol);
    EXPECT_NEAR(J[1][0], (pB.y - mB.y) / (2 * h), tol);
    EXPECT_NEAR(J[1][1], (pL.y - mL.y) / (2 * h), tol);
  }
  // On the central meridian the Jacobian is diagonal, with ∂x/∂B = M and ∂y/∂L = N·cos B.
  const twoarray J0 = e.ErrFactorBL2xy({30 * kDeg, L0}, L0);
  EXPECT_DOUBLE_EQ(J0[0][0], e.M(30 * kDeg));
  EXPECT_EQ(J0[0][1], 0.0);
  EXPECT_EQ(J0[1][0], 0.0);
  EXPECT_DOUBLE_EQ(J0[1][1], e.N(30 * kDeg) * std::cos(30 * kDeg));
}

TEST(Ellipse, JacobianOfTheGeocentricConversion) {
  const TEllipse e(1984);
  const coor_3 X = e.BLH2XYZ({32 * kDeg, -75 * kDeg, 250.0});
  // Rows are B, L and H, columns are X, Y and Z.
  const twoarray J = e.ErrFactorXYZ2BLH(X);
  ASSERT_EQ(J.rows(), 3u);
  ASSERT_EQ(J.cols(), 3u);
  // A 1 m step in each geocentric axis. The angle rows are compared in rad/m and the height row in
  // m/m.
  const double h = 1.0;
  for (int col = 0; col < 3; ++col) {
    coor_3 p = X, m = X;
    (col == 0 ? p.x : col == 1 ? p.y : p.z) += h;
    (col == 0 ? m.x : col == 1 ? m.y : m.z) -= h;
    const coor_3 bp = e.XYZ2BLH(p), bm = e.XYZ2BLH(m);
    SCOPED_TRACE(col);
    EXPECT_NEAR(J[0][col], (bp.x - bm.x) / (2 * h), 2e-11);
    EXPECT_NEAR(J[1][col], (bp.y - bm.y) / (2 * h), 2e-11);
    EXPECT_NEAR(J[2][col], (bp.z - bm.z) / (2 * h), 1e-4);
  }
}

TEST(Ellipse, ChangeARaisesNByTheHeight) {
  for (double b0 : {0.0, 30.3, 45.0})  // d.mmss
  {
    SCOPED_TRACE(b0);
    TEllipse e(1954);
    const double f = e.f(), e2 = e.e2(), e2_ = e.e2_();
    // b0 is read as d.mmss, so 30.3 means 30°30′. dmsToRad turns it into the radians that N needs.
    const double B = dmsToRad(b0);
    const double before = e.N(B);
    // changeA(h, b0) must raise N at b0 by exactly h while f, e² and e′² stay the same. That gives
    // a′ = a + h·W(b0).
    e.changeA(350.0, b0);
    EXPECT_NEAR(e.N(B), before + 350.0, 1e-8);
    EXPECT_EQ(e.f(), f);
    EXPECT_EQ(e.e2(), e2);
    EXPECT_EQ(e.e2_(), e2_);
  }
  TEllipse plain(1954);
  // At b0 = 0, W = 1, so a rises by exactly 100 m: 6378245 → 6378345.
  plain.changeA(100.0, 0.0);
  EXPECT_EQ(plain.a(), 6378345.0);
  // The three-argument constructor must match building the ellipsoid and then calling changeA.
  const TEllipse raised(1954, 350.0, 30.3);
  TEllipse manual(1954);
  manual.changeA(350.0, 30.3);
  EXPECT_EQ(raised.a(), manual.a());
}

TEST(Ellipse, DirectionAmend) {
  const TEllipse e(2000);
  const double Y0 = 500000.0;
  // A northward line east of the meridian bends away from it: the reduction is negative for
  // x2 > x1 on y > 0 and changes sign with the direction of travel.
  const coor_2 p1{3320000.0, Y0 + 60000.0}, p2{3330000.0, Y0 + 60000.0};
  const double d12 = e.directionAmend(p1, p2, Y0), d21 = e.directionAmend(p2, p1, Y0);
  const double R2 = e.M(30 * kDeg) * e.N(30 * kDeg);
  // Expected value: −kRho·Δx·3y/(6MN), with Δx = 10000, y = 60000 and M·N taken at 30°.
  EXPECT_NEAR(d12, -kRho * 10000.0 * 3 * 60000.0 / (6 * R2), 0.01);
  EXPECT_NEAR(d21, -d12, 0.01);
  // On the meridian, a line along it needs no reduction.
  EXPECT_NEAR(e.directionAmend({3320000.0, Y0}, {3330000.0, Y0}, Y0), 0.0, 1e-12);
}

TEST(EngEllipse, Constructors) {
  // A TengEllipse built by name stores the central meridian, the projection height and Y0. Its a
  // must be raised by exactly the 200 m height.
  const TengEllipse byName("CGCS2000", 114 * kDeg, 200.0, 500000.0);
  EXPECT_EQ(byName.a(), 6378137.0 + 200.0);
  EXPECT_EQ(byName.f(), 1.0 / 298.257222101);
  EXPECT_EQ(byName.l0, 114 * kDeg);
  EXPECT_EQ(byName.prjHeight, 200.0);
  EXPECT_EQ(byName.Y0, 500000.0);
  // The two-argument BL2xy uses the stored l0 and Y0 and must match the base-class call bit for
  // bit.
  const coor_2 xy = byName.BL2xy(30 * kDeg, 115 * kDeg);
  const coor_2 viaBase =
      static_cast<const TEllipse&>(byName).BL2xy({30 * kDeg, 115 * kDeg}, 114 * kDeg, 500000.0);
  EXPECT_EQ(xy.x, viaBase.x);
  EXPECT_EQ(xy.y, viaBase.y);
  const coor_2 back = byName.xy2BL(xy.x, xy.y);
  EXPECT_NEAR(back.x, 30 * kDeg, 1e-11);
  EXPECT_NEAR(back.y, 115 * kDeg, 1e-11);

  // Building by code with height and d.mmss latitude must raise a as TEllipse does.
  const TengEllipse byCode(1980, 500.0, 35.0);
  const TEllipse ref(1980, 500.0, 35.0);
  EXPECT_EQ(byCode.a(), ref.a());
}

TEST(EngEllipse, PutCoordSysParam) {
  // An empty name selects the 1984 ellipsoid, as the name test shows.
  TengEllipse e("", 0.0, 0.0, 0.0);
  TcoordSysDef def;
  def.coordsysID = 3;
  def.ellipseType = "BJ54";
  def.EllipsoidRadius = 6378245.0;
  def.elpdFlatRate = 1 / 298.3;
  def.longitute = 117 * kDeg;
  def.prjHeight = 80.0;
  def.YOffsetkm = 500.0;
  def.Xoffsetkm = 10.0;
  // putCoordSysParam takes the central meridian and projection height, and turns YOffsetkm into
  // metres (500 → 500000) for Y0.
  e.putCoordSysParam(def);
  EXPECT_EQ(e.l0, 117 * kDeg);
  EXPECT_EQ(e.prjHeight, 80.0);
  EXPECT_EQ(e.Y0, 500000.0);
  EXPECT_EQ(e.a(), 6378137.0);  // the ellipsoid itself is left alone
  EXPECT_EQ(e.f(), 1.0 / 298.257223563);
}

}  // namespace
}  // namespace orvik
