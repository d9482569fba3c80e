// Reference ellipsoids and the conversions every project needs: geocentric Cartesian (X, Y, Z) to
// and from geodetic (B, L, H), the transverse Mercator projection in its Gauss-Krüger and UTM
// forms, the Jacobians that carry covariances through them, and the arc-to-chord reduction.
//
// Angles are radians except where a function says d.mmss; plane x is northing, y easting (the
// false easting goes on y only). Geodetic coordinates travel in coor_3 as (B, L, H) and in
// coor_2 as (B, L).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/matrix.h"
#include "base/point_types.h"

namespace orvik {

// A non-empty ellipsoid name that names none of the built-in ellipsoids.
class EllipsoidNameError : public std::invalid_argument {
 public:
  explicit EllipsoidNameError(const std::string& name);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class TEllipse {
 public:
  // Semi-major axis aa (m) and the flattening af itself (not its inverse).
  TEllipse(double aa, double af);
  // Built-in ellipsoid by code: 1954/0 Krassovsky, 1980/1 IAG 1975, 1984/2 WGS 84,
  // 1990/3 ITRF, 2000/4 CGCS2000; any other code gives WGS 84.
  explicit TEllipse(int Year);
  // The built-in ellipsoid, raised to the projection height H0 (m) at latitude B0 (d.mmss).
  TEllipse(int Year, double H0, double B0);
  // Built-in ellipsoid from a name, first hit wins: "84", "54", "krassovsky" (any case), "80",
  // "90", "2000"; the empty name gives WGS 84. Any other name throws EllipsoidNameError.
  explicit TEllipse(std::string_view nameStr);

  // The code of the ellipsoid a name selects, or -1 when the name selects none.
  static int codeFromName(std::string_view nameStr);

  double a() const { return _a; }
  double f() const { return _f; }
  double e2() const { return _e2; }
  double e2_() const { return _e2_; }

  double W(double B) const;
  double V(double B) const;
  double N(double B) const;
  double M(double B) const;
  double yinta2(double B) const;

  // Length of the meridian arc from the equator to latitude B, metres.
  double meridianArc(double B) const;
  // The latitude whose meridian arc is x (closed series, no iteration).
  double footLatitude(double x) const;

  coor_3 XYZ2BLH(const coor_3& XYZ) const;
  coor_3 BLH2XYZ(const coor_3& BLH) const;
  coor_2 BL2xy(const coor_2& BL, double Lo, double YOffSet) const;
  coor_2 BL2XY(const coor_3& BLH, double Lo, double YOffSet) const;
  coor_2 xy2BL(const coor_2& xy, double Lo, double YOffSet) const;
  coor_2 XYZ2xy(const coor_3& XYZ, double Lo, double YOffSet) const;

  // ∂(x, y)/∂(B, L), metres per radian; rows x, y, columns B, L.
  twoarray ErrFactorBL2xy(const coor_2& cBL, double Lo) const;
  // ∂(B, L, H)/∂(X, Y, Z).
  twoarray ErrFactorXYZ2BLH(const coor_3& cXYZ) const;

  // Arc-to-chord reduction of the direction c1 → c2 on the plane, arc seconds; both y values carry
  // the false easting Y0.
  double directionAmend(const coor_2& c1, const coor_2& c2, double Y0) const;

  // Raises the ellipsoid to the projection height h0 (m) at latitude b0 (d.mmss): N(b0) grows by
  // exactly h0; f, e², e′² stay.
  void changeA(double h0, double b0);

  // 0 Gauss-Krüger (scale 1 on the central meridian), 1 UTM (scale 0.9996).
  unsigned char planeprojectType = 0;

 private:
  void setAxes(double aa, double af);
  void setYear(int Year);
  // The coefficient A of the meridian arc series.
  long double arcFactorA() const;

  double _a = 0.0;
  double _f = 0.0;
  double _e2 = 0.0;
  double _e2_ = 0.0;
};

// How a plane coordinate system is described to TengEllipse::putCoordSysParam.
struct TcoordSysDef {
  int coordsysID = 0;
  std::string ellipseType;
  double EllipsoidRadius = 0.0;  // m
  double elpdFlatRate = 0.0;
  double longitute = 0.0;  // central meridian, radians
  double prjHeight = 0.0;  // m
  double YOffsetkm = 0.0;  // false easting, km
  double Xoffsetkm = 0.0;  // false northing, km
};

// An ellipsoid that remembers one engineering plane coordinate system.
class TengEllipse : public TEllipse {
 public:
  // TEllipse(Year), then changeA(H0, B0) with B0 in d.mmss.
  TengEllipse(int Year, double H0, double B0);
  // TEllipse(namestr) raised by H0 (changeA(H0, 0)); central meridian cL (radians), false
  // easting Yoff (m). Throws EllipsoidNameError like TEllipse(nameStr).
  TengEllipse(std::string_view namestr, double cL, double H0, double Yoff);

  // Takes the central meridian, projection height and false easting; leaves a unchanged.
  void putCoordSysParam(const TcoordSysDef& coordDef);

  using TEllipse::BL2xy;
  using TEllipse::xy2BL;
  coor_2 BL2xy(double B, double L) const { return TEllipse::BL2xy({B, L}, l0, Y0); }
  coor_2 xy2BL(double x, double y) const { return TEllipse::xy2BL({x, y}, l0, Y0); }

  double l0 = 0.0;         // central meridian, radians
  double prjHeight = 0.0;  // m
  double Y0 = 0.0;         // false easting, m
};

}  // namespace orvik
