// One intersection point (JD) with its curve group: entry spiral AB, circular arc BC, exit spiral
// CD, with unequal and incomplete spirals; and the classic tangent-length formulas.
#pragma once

#include <string>

#include "alignment/curve_elements.h"

namespace orvik {

class TJDCurve {
 public:
  // From the incoming and outgoing tangent azimuths A0, A1 (their difference within ±π).
  TJDCurve(coor_2 JDCoor_, double r, double l1, double l2, double A0, double A1, double jdCHN,
           std::string jdname_);
  // From a signed turning angle a (+ right), the radii rA at A and rD at D (0 = infinite) and the
  // incoming azimuth.
  TJDCurve(coor_2 JDCoor_, double a, double r, double l1, double l2, double rA, double rD, double azim0,
           double chainage, std::string name);
  // Places values computed elsewhere: B, C, their bearings, the squared spiral parameters A1, A2
  // (m²), the outgoing azimuth, the signed angle, tangent lengths and arc length.
  TJDCurve(coor_2 JDCoor_, coor_2 CoorB, coor_2 coorC, double r, double l1, double l2, double A1, double A2,
           double azimuth, double angle, double JDC, double T1_, double T2_, double BearB, double bearC,
           double arc, std::string name);

  double turningAngle = 0.0;  // α, radians, absolute
  double Radius = 0.0;
  double SPL1 = 0.0;
  double SPL2 = 0.0;
  double radiusA = 0.0;  // 0 = infinite
  double radiusD = 0.0;
  coor_2 JDCoor;
  std::string JDName;
  double JDChainage = 0.0;
  double azimA = 0.0;
  TValueSign KLR = 0;
  double T1 = 0.0;
  double T2 = 0.0;
  double bear1 = 0.0;
  double bear = 0.0;
  double bear2 = 0.0;
  double curveLength = 0.0;
  double ARCLength = 0.0;
  bool haveError = false;
  tPointBear pntD;
  TCurve curveAB;
  TCurve curveBC;
  TCurve curveCD;

  // Point at chainage s (distance from A when byLength), offset e on the outer side; before A and
  // past D on the tangents.
  tPointBear coordinate(double s, double e = 0.0, bool byLength = false) const;
  // Chainage, offset and side of a point: the element with the smallest |offset|.
  coor_3 reverse(coor_2 coor, double maxds) const;

 private:
  void buildElements();
};

// The classic tangent record: inputs alpha (sign ignored), R, l1, l2; outputs T1, L, T2, p1, q1,
// p2, q2.
struct TJDTangent {
  double alpha = 0.0;
  double R = 0.0;
  double l1 = 0.0;
  double l2 = 0.0;
  double T1 = 0.0;
  double L = 0.0;
  double T2 = 0.0;
  double p1 = 0.0;
  double q1 = 0.0;
  double p2 = 0.0;
  double q2 = 0.0;
};

// Fills the outputs; false (outputs unchanged) when R = 0.
bool jdTangents(TJDTangent& t);

}  // namespace orvik
