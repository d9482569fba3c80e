// Angles in the packed sexagesimal unit d.mmss (30.153045 is 30°15′30.45″), their conversions
// and reductions, and the plane geometry helpers (x north, y east, azimuths clockwise from north).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/point_types.h"

namespace orvik {

inline constexpr double kPi = 3.14159265358979323846;
// Seconds of arc per radian.
inline constexpr double kRho = 206264.80624709635515;

double dmsToDeg(double x);
double dmsToRad(double x);
double degToDms(double x);
double radToDms(double x);
// radToDms written with d decimals.
std::string fmtRadAsDms(int d, double x);
// Decimal degrees as "D-M-S.ss".
std::string degToDmsText(double x);
// "30°15'30.45\"" or "30.15.30.45" → d.mmss.
double parseAngleText(std::string_view text);
// Degrees into [0, 360); a negative multiple of 360 gives 360.
double normDeg(double x);
// Radians into (0, 2π]; 0 gives 2π.
double normRad(double x);
// Into (−180°, 180°] in the unit given.
double normHalfTurn(bool inDegrees, double x);
double radToSec(double x);
// Mean of two angles (unit 0 d.mmss, 1 degrees, otherwise radians), in radians.
double meanAngle(int unit, double a, double b);

// Distance and azimuth from p1 to p2.
std::pair<double, double> inverseProblem(coor_2 p1, coor_2 p2);
coor_2 polarPoint(coor_2 p, double d, double az);
double pointDistance(coor_2 p1, coor_2 p2);
// Distance standard deviation in mm for a distance S (m), b in mm/km and a in mm: a + b·S/1000
// when linear, otherwise √(a² + (b·S/1000)²).
double distanceError(bool linear, double S, double b, double a);

}  // namespace orvik
