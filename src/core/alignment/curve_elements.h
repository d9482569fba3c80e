// Alignment elements: straights, circular arcs and clothoid transition spirals. The point at a
// distance along an element (with a lateral offset), the inverse (distance and offset of a point),
// and polylines for drawing. x is north, y east, azimuths in radians clockwise from north.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"

namespace orvik {

enum class Tcurvetype { beeline, arc, spiral };

// Turning direction: +1 the azimuth grows along the element (curves right), −1 left, 0 straight.
using TValueSign = int;

// The element record the road project computes with.
struct TCurveUnit {
  Tcurvetype curvetype = Tcurvetype::beeline;
  double r1 = 0.0;  // radius at the start (arc: its radius); 0 = infinite
  double r2 = 0.0;  // radius at the end (spiral only); 0 = infinite
  double s0 = 0.0;  // length along the element, m
  tPointBear startpnt;
  double startchainage = 0.0;
  TValueSign kLR = 0;
};

using curves_ = std::vector<TCurveUnit>;
using coor2s = std::vector<coor_2>;

// Local clothoid coordinates: x along the origin tangent, y towards the centre of curvature,
// tau the tangent angle.
struct ClothoidPoint {
  double x = 0.0;
  double y = 0.0;
  double tau = 0.0;
};

tPointBear linePnt(tPointBear start, double s);
tPointBear arcPnt(tPointBear start, TValueSign kLR, double s, double R);
// Distance l from the clothoid origin on the clothoid A² = Ls·Rs; beyond Ls the point runs on
// the arc of radius Rs, before the origin on the straight.
ClothoidPoint clothoidXY(double l, double Ls, double Rs);
// Point at distance s on a spiral of length L from radius r1 to r2 (0 = infinite). With k = ±3
// the clothoid origin (x, y) and the azimuth of its tangent instead.
tPointBear spiralPnt(tPointBear start, int k, double s, double L, double r2, double r1);
// Radius of curvature at s on that spiral; 0 means straight.
double spiralRadius(double s, double L, double r2, double r1);

// Centre-line point at distance s from the element start moved by e towards the right-hand normal
// turned clockwise by offsetAngle; the bearing is the centre-line tangent.
tPointBear unitCoordinate(const TCurveUnit& u, double s, double e, double offsetAngle);
// x = distance from the element start, y = offset, z = side (+1 right, −1 left, 0 on the line).
// On arcs and spirals the offset is positive on the convex side.
coor_3 unitReverse(const TCurveUnit& u, coor_2 p, double maxds);
// Point on the element's own kind of curve (no offset).
tPointBear unitPoint(const TCurveUnit& u, double s);

// Polylines for drawing: the start, the points at h, 2h, … n·h (n = trunc(L/h)), and the end.
// h = 0 means one chord. Steps so small that they would give more than kMaxPolylineSteps points
// are widened to L/kMaxPolylineSteps.
inline constexpr int kMaxPolylineSteps = 100000;
coor2s arcPoints(tPointBear start, TValueSign kLR, double R, double L, double h);
coor2s spiralPoints(tPointBear start, TValueSign kLR, double r1, double r2, double L, double h);
// The spiral as one cubic Bézier: start, the two inner control points, end (element order).
std::array<coor_2, 4> spiralCtrlPnts(const TCurveUnit& u);
// 2 for a text naming a transition curve ("缓"), 1 for an arc ("圆"), else 0.
int curveTypeOf(std::string_view text);

// The element as an object. The offset rule differs from the record form: a positive offset lies
// on the left of a straight and of a right-hand curve and on the right of a left-hand curve
// (always the outer side of a curve).
class TCurve {
 public:
  // Straight.
  TCurve(tPointBear startpnt_, double length_, double startChainage_, std::string name);
  // Arc.
  TCurve(double r_, tPointBear startpnt_, double length_, TValueSign klr_, double startChainage_,
         std::string name);
  // Spiral from r1_ to r2_. Equal radii make no spiral: the element becomes an arc (or a straight
  // when both are infinite).
  TCurve(double r1_, double r2_, double length_, tPointBear startpnt_, TValueSign klr_, double startChainage_,
         std::string name);
  TCurve() = default;

  double R1 = 0.0;
  double r2 = 0.0;
  double startChainage = 0.0;
  double unitLength = 0.0;
  double spiralConstant = 0.0;  // A², m²; informative only
  TValueSign KLR = 0;
  tPointBear startPnt;
  Tcurvetype curveType = Tcurvetype::beeline;
  std::string curvename;

  // s is a chainage unless byLength (then the distance from the start).
  tPointBear coordinate(double s, double e = 0.0, bool byLength = false, double offsetAngle = 0.0) const;
  // x = chainage, y = offset, z = side, as unitReverse.
  coor_3 reverse(coor_2 coor, double maxds) const;
  TCurveUnit unit() const;
  tPointBear endPnt() const { return coordinate(unitLength, 0.0, true); }
};

}  // namespace orvik
