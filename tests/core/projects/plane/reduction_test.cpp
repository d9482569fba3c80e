// Reductions of plane observations checked against GeographicLib, which shares nothing with our
// geodesy: geodesic sides and their azimuths on the ellipsoid, both ends projected by the exact
// transverse Mercator.
#include "projects/plane/reduction.h"

#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>

#include <cmath>

#include "base/angles.h"
#include "projects/plane/plane_project.h"

namespace orvik {
namespace {

constexpr double kDeg = kPi / 180.0;
// kInvF is the inverse flattening.
constexpr double kA = 6378137.0, kInvF = 298.257222101;  // CGCS2000
constexpr double kL0 = 111.0;                            // central meridian, degrees
// The false easting added to each projected y.
constexpr double kY0 = 500000.0;

struct Side {
  double lat, dl;     // start, degrees; longitude off the central meridian
  double azimuth, s;  // degrees, m
};

// 3 latitudes × 4 meridian offsets × 5 azimuths × 2 lengths = 120 sides, up to 2.95° off the
// central meridian.
std::vector<Side> sides() {
  std::vector<Side> v;
  for (double lat : {22.0, 38.0, 50.0})
    for (double dl : {0.0, -1.2, 2.0, 2.95})
      for (double az : {0.0, 37.0, 90.0, 143.0, 231.0})
        for (double s : {1000.0, 10000.0}) v.push_back({lat, dl, az, s});
  return v;
}

struct Projected {
  coor_2 p1, p2;       // x north, y east with the Y constant
  double azimuth;      // grid azimuth of the geodesic's first tangent, radians
  double midLatitude;  // radians
};

Projected project(const Side& c) {
  // Scale factor 1.0 on the central meridian; Forward returns easting before northing, hence y
  // before x.
  const GeographicLib::Geodesic geod(kA, 1 / kInvF);
  const GeographicLib::TransverseMercatorExact tm(kA, 1 / kInvF, 1.0);
  double lat2 = 0, lon2 = 0;
  geod.Direct(c.lat, kL0 + c.dl, c.azimuth, c.s, lat2, lon2);
  double x1 = 0, y1 = 0, g1 = 0, k1 = 0, x2 = 0, y2 = 0, g2 = 0, k2 = 0;
  tm.Forward(kL0, c.lat, kL0 + c.dl, y1, x1, g1, k1);
  tm.Forward(kL0, lat2, lon2, y2, x2, g2, k2);
  // Grid azimuth is the geodetic azimuth minus the meridian convergence g1 at the start, and the
  // mid latitude is the plain mean of both ends.
  return {{x1, y1 + kY0}, {x2, y2 + kY0}, (c.azimuth - g1) * kDeg, (c.lat + lat2) / 2 * kDeg};
}

// Mean radius of curvature √(MN) at latitude B.
double meanRadius(double B) {
  // e² = f(2 − f) with f = 1/kInvF, and √(MN) = a√(1 − e²)/W².
  const double e2 = (2 - 1 / kInvF) / kInvF, w2 = 1 - e2 * std::sin(B) * std::sin(B);
  return kA * std::sqrt(1 - e2) / w2;
}

PlaneOptions cgcs2000(double R = 6371000) {
  PlaneOptions o;
  o.ellipseA = "6378137";
  o.ellipseE = "298.257222101";
  o.ConstY = "500";
  o.projectHeight = "0";
  o.radiusOfEarth = R;
  return o;
}

// Coordinates are stored as text with four decimals, so the code under test must parse them.
void setPoint(Table& t, const std::string& name, coor_2 c, double H = 0) {
  const std::size_t r = t.append();
  t.setValue(r, "name", Value{name});
  t.setText(r, "X", fmtFixed(c.x, 4));
  t.setText(r, "Y", fmtFixed(c.y, 4));
  t.setText(r, "H", fmtFixed(H, 4));
}

TEST(Reduction, GeodesicSideToGaussPlaneWithinATenthOfAMillimetre) {
  for (const Side& c : sides()) {
    const Projected p = project(c);
    const double chord = pointDistance(p.p1, p.p2);
    const double R = meanRadius(p.midLatitude);
    // gaussScale takes both ends' offsets from the meridian; the scaled geodesic length must match
    // the projected chord within 0.1 mm.
    const double reduced = c.s * gaussScale(p.p1.y - kY0, p.p2.y - kY0, R);
    EXPECT_NEAR(reduced, chord, 1e-4) << c.lat << " " << c.dl << " " << c.azimuth << " " << c.s;
  }
}

TEST(Reduction, ArcToChordWithinAHundredthOfASecond) {
  for (const Side& c : sides()) {
    const Projected p = project(c);
    const double chordAzimuth = inverseProblem(p.p1, p.p2).second;
    // The expected correction is the chord azimuth minus the geodesic's grid azimuth, brought into
    // ±π by remainder, in seconds.
    const double expected = std::remainder(chordAzimuth - p.azimuth, 2 * kPi) * kRho;
    TPDM dm;
    setPoint(dm.ADO_approxiatecoor, "P1", p.p1);
    setPoint(dm.ADO_approxiatecoor, "P2", p.p2);
    const std::size_t r = dm.ADO_L.append();
    // The station is given in lower case, so the lookup in the coordinate table must ignore case.
    dm.ADO_L.setValue(r, "stn", Value{std::string("p1")});
    dm.ADO_L.setValue(r, "aim", Value{std::string("P2")});
    // A direction in degrees-minutes-seconds form, 10°20′30″.
    dm.ADO_L.setText(r, "direction", "10.2030");
    const MsgLines out = reduceDirections(dm, cgcs2000(), false);
    ASSERT_EQ(out.size(), 1u) << out[0].text;
    const double v = *dm.ADO_L.asFloat(r, "v");
    EXPECT_NEAR(v, expected, 0.01) << c.lat << " " << c.dl << " " << c.azimuth << " " << c.s;
    // The reduced L must equal the original direction plus v, within 0.0051″.
    EXPECT_NEAR(dmsToRad(*dm.ADO_L.asFloat(r, "L")), dmsToRad(10.2030) + v / kRho, 0.0051 / kRho);
  }
}

TEST(Reduction, SphereModeAndItsEdgeCases) {
  // North-south on the central meridian: nothing to reduce.
  EXPECT_EQ(arcToChordOnSphere({3000000, 500000}, {3010000, 500000}, 500000, 6371000), 0.0);
  // Off the meridian the sphere agrees with the ellipsoid to a few thousandths of a second on 10 km.
  const Projected p = project({38.0, 2.0, 37.0, 10000.0});
  TEllipse e(kA, 1 / kInvF);
  // The sphere's arc-to-chord is compared with the ellipsoid's directionAmend within 0.05″.
  EXPECT_NEAR(arcToChordOnSphere(p.p1, p.p2, kY0, meanRadius(38 * kDeg)) * kRho,
              e.directionAmend(p.p1, p.p2, kY0), 0.05);
  // Both ends on the meridian give a scale of exactly 1.
  EXPECT_EQ(gaussScale(0, 0, 6371000), 1.0);
  // A 1 km side 100 m above a projection surface at 0 m.
  EXPECT_NEAR((1000 - heightReduced(1000, 100, 0, 6371000)) * 1000, 15.7, 0.05);
}

TEST(Reduction, DistanceTableForwardBackwardCheckAndWriteBack) {
  PlaneProject p;
  // K1→K2 is measured 1000.0020 forward and 1000.0000 back; the "K2,B,K1" line and the "; note"
  // line must survive the write-back.
  p.in2 = {"1.5,3,2",
           "K1,3000000.000,560000.000",
           "K2,3001000.000,560000.000",
           "K1",
           "K2,L,0",
           "K2,S,1000.0020",
           "K2,B,K1",
           "k2",
           "K1,L,0",
           "K1,S,1000.0000",
           "; note"};
  Table& xy = p.dm.ADO_approxiatecoor;
  // The approximate table names K1 in lower case.
  setPoint(xy, "k1", {3000000, 560000}, 100);
  setPoint(xy, "K2", {3001000, 560000}, 100);
  MsgLines out = loadDistancePairs(p.dm, p.in2, p.options);
  Table& d = p.dm.ADO_distance;
  ASSERT_EQ(d.rowCount(), 1u);
  EXPECT_EQ(*d.asFloat(0, "forward"), 1000.002);
  EXPECT_EQ(*d.asFloat(0, "backward"), 1000.0);

  // Raw check only: 2 mm difference on one side.
  out = reduceDistances(p.dm, p.options, {false, false, false, false});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "根据往返距离较差计算的平均测距中误差为 1.41mm.");
  EXPECT_EQ(*d.asFloat(0, "ds"), 2.0);
  EXPECT_EQ(*d.asFloat(0, "forward_"), 1000.002);

  out = reduceDistances(p.dm, p.options, {});
  // Default flags reduce from height 100 m to the surface at 0 and apply the Gauss scale at 60000
  // m east of the meridian, where 560000 − 500000 = 60000.
  const double k = gaussScale(60000, 60000, 6371000);
  EXPECT_NEAR(*d.asFloat(0, "forward_"), 1000.002 / (1 + 100 / 6371000.0) * k, 5e-5);
  EXPECT_NEAR(*d.asFloat(0, "backward_"), 1000.0 / (1 + 100 / 6371000.0) * k, 5e-5);

  const TStringList before = p.in2;
  out = writeBackDistances(p.dm, p.in2);
  EXPECT_EQ(out[0].text, "已修改2个观测距离。");
  ASSERT_EQ(p.in2.size(), before.size());
  EXPECT_EQ(p.in2[5], "K2,S," + fmtFixed(*d.asFloat(0, "forward_"), 4));
  EXPECT_EQ(p.in2[9], "K1,S," + fmtFixed(*d.asFloat(0, "backward_"), 4));
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 10u}) EXPECT_EQ(p.in2[i], before[i]);
}

TEST(Reduction, DirectionsLoadedReducedAndWrittenBack) {
  PlaneProject p;
  p.options = cgcs2000();
  // K1 lies 260 km east of the meridian, so its directions get visible corrections.
  p.in2 = {"1.5,3,2", "K1,3000000.000,760000.000", "K1", "K2,L,0.000000", "N,L,45.302010,1.2", "K2",
           "K1,L,0"};
  setPoint(p.dm.ADO_approxiatecoor, "K1", {3000000, 760000});
  bool ok = false;
  MsgLines out = runPlaneCommand(p, "reduce-directions", nullptr, &ok);
  // K2 and N have no coordinates: their rows are named and left unreduced.
  EXPECT_FALSE(ok);
  ASSERT_EQ(p.dm.ADO_L.rowCount(), 3u);
  EXPECT_EQ(out[0].text, "第1行 K1→K2: 点名不在近似坐标表中，未改化。");

  setPoint(p.dm.ADO_approxiatecoor, "K2", {3008000, 766000});
  setPoint(p.dm.ADO_approxiatecoor, "N", {2995000, 770000});
  out = runPlaneCommand(p, "reduce-directions", nullptr, &ok);
  EXPECT_TRUE(ok) << out[0].text;
  TEllipse e(kA, 1 / kInvF);
  const double v = e.directionAmend({3000000, 760000}, {2995000, 770000}, kY0);
  // v is stored rounded to three decimals of a second.
  EXPECT_EQ(*p.dm.ADO_L.asFloat(1, "v"), std::stod(fmtFixed(v, 3)));
  // The write-back gives the direction plus v in degrees-minutes-seconds with six decimals, and
  // keeps the error field 1.2.
  EXPECT_EQ(p.in2[4], "N,L," + fmtFixed(radToDms(dmsToRad(45.302010) + v / kRho), 6) + ",1.2");
  EXPECT_EQ(p.in2[0], "1.5,3,2");
  EXPECT_EQ(p.in2[1], "K1,3000000.000,760000.000");

  // Rounding to 0.01″ carries: 10°20′59.9999″ is written 10.210000, never 10.206000.
  p.dm.ADO_L.setText(1, "direction", "10.20599999");
  p.dm.ADO_approxiatecoor.setText(2, "X", "3000000");  // N due east of K1: nothing on the sphere
  reduceDirections(p.dm, p.options, true);
  EXPECT_EQ(*p.dm.ADO_L.asFloat(1, "v"), 0.0);
  writeBackDirections(p.dm, p.in2);
  EXPECT_EQ(p.in2[4], "N,L,10.210000,1.2");
}

TEST(Reduction, GyroAzimuths) {
  TPDM dm;
  Table& t = dm.ADO_tolodata;
  auto row = [&t](const char* pnt, const char* Y, const char* tagt, const char* T, const char* r,
                  const char* A) {
    const std::size_t i = t.append();
    t.setValue(i, "pnt", Value{std::string(pnt)});
    t.setText(i, "Y", Y);
    t.setValue(i, "tagt", Value{std::string(tagt)});
    t.setText(i, "T", T);
    t.setText(i, "r", r);
    t.setText(i, "A", A);
  };
  row("G1", "20000", "G2", "45.0000", "30.0000", "45.1000");
  EXPECT_TRUE(gyroAzimuths(dm).empty());  // one row: nothing changes
  EXPECT_EQ(*t.asFloat(0, "A"), 45.1);
  row("G3", "25000", "G4", "90.0000", "", "");
  row("G5", "", "G6", "90.0000", "", "");
  const MsgLines out = gyroAzimuths(dm);
  // r = tan 30° · 32.3 · (20000 − 25000)/1000 = −93.24″; A = 90° + 10′ − 93.24″.
  EXPECT_EQ(t.asText(1, t.fieldIndex("r")), "-93.24");
  // 90°10′00″ − 1′33.24″ = 90°08′26.76″, written 90.082676.
  EXPECT_EQ(*t.asFloat(1, "A"), 90.082676);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "G3→G4 坐标方位角 90.082676");
  // The row missing its Y is named by its one-based number, 3.
  EXPECT_EQ(out[1].text, "陀螺方位第3行缺少测站Y坐标或陀螺方位，未计算。");
}

TEST(Reduction, BuiltInEllipsoidChoices) {
  EXPECT_EQ(ellipsoidChoices().size(), 6u);
  // The axes come back as formatted text; a custom ellipsoid has no built-in axes.
  const auto cgcs = builtInEllipsoidAxes("国家2000椭球");
  ASSERT_TRUE(cgcs);
  EXPECT_EQ(cgcs->first, "6378137.00000000");
  EXPECT_EQ(cgcs->second, "298.2572221010");
  EXPECT_EQ(builtInEllipsoidAxes("北京1954椭球")->second, "298.3000000000");
  EXPECT_FALSE(builtInEllipsoidAxes("自定义椭球"));
}

TEST(Reduction, UnreadableCoordinateSystemIsNamed) {
  TPDM dm;
  PlaneOptions o;
  // An unreadable projection height is reported with the text as given.
  o.projectHeight = "abc";
  MsgLines out = reduceDistances(dm, o, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "投影面高程(m)无法识别: abc");
  // A height far below the projection surface would divide by zero.
  setPoint(dm.ADO_approxiatecoor, "A", {3000000, 500000}, -6371000);
  setPoint(dm.ADO_approxiatecoor, "B", {3001000, 500000}, -6371000);
  const std::size_t r = dm.ADO_distance.append();
  dm.ADO_distance.setValue(r, "this", Value{std::string("A")});
  dm.ADO_distance.setValue(r, "that", Value{std::string("B")});
  dm.ADO_distance.setText(r, "forward", "1000");
  out = reduceDistances(dm, cgcs2000(), {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "第1行 A-B: 高程或坐标不合理，未改化。");
  EXPECT_FALSE(dm.ADO_distance.asFloat(r, "forward_"));
  // Coordinates thousands of kilometres off the meridian.
  const std::size_t l = dm.ADO_L.append();
  dm.ADO_L.setValue(l, "stn", Value{std::string("A")});
  dm.ADO_L.setValue(l, "aim", Value{std::string("C")});
  dm.ADO_L.setText(l, "direction", "10");
  // A y of 9e9 m is refused as unreasonable, and L is left null.
  setPoint(dm.ADO_approxiatecoor, "C", {3001000, 9e9});
  out = reduceDirections(dm, cgcs2000(), false);
  EXPECT_EQ(out[0].text, "第1行 A→C: 坐标不合理，未改化。");
  EXPECT_FALSE(dm.ADO_L.asFloat(l, "L"));
  o = cgcs2000();
  // An inverse flattening of "0" gives one red message.
  o.ellipseE = "0";
  out = reduceDirections(dm, o, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].color, MsgColor::Red);
}

}  // namespace
}  // namespace orvik
