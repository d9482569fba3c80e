// Reductions of a plane network's observations before the adjustment: distances to the projection
// surface and the Gauss plane with the forward/backward check, directions by the arc-to-chord
// correction, gyro azimuths to grid azimuths, and the reduced values written back into the
// observation text. Coordinates and heights come from ADO_approxiatecoor (names ignoring case).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/point_types.h"
#include "geodesy/ellipse.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// Window controls of the page "距离改化".
struct DistanceReductionOptions {
  bool heights = true;         // "高程投影"
  bool forwardIsMean = false;  // "往测距离是往返距离均值"
  bool gauss = true;           // "高斯投影"
  bool checkReduced = true;    // "距离投影归算": the forward/backward check on the reduced values
};

// A horizontal distance at height H reduced to the projection surface at H0 (mean radius R).
double heightReduced(double s, double H, double H0, double R);
// The Gauss plane scale of a side whose ends lie y1, y2 (m, without the Y constant) off the
// central meridian.
double gaussScale(double y1, double y2, double R);
// Arc-to-chord reduction (radians) of the direction p1 → p2 on a sphere of radius R; y values
// carry the Y constant Y0.
double arcToChordOnSphere(coor_2 p1, coor_2 p2, double Y0, double R);

// The items of "基础椭球": the five built-in ellipsoids, then "自定义椭球".
const std::vector<std::string>& ellipsoidChoices();
// The a (m, 8 decimals) and 1/f (10 decimals) a choice of "基础椭球" writes into "长半轴(m)" and
// "扁率(分母)"; none for "自定义椭球" or any other text.
std::optional<std::pair<std::string, std::string>> builtInEllipsoidAxes(const std::string& choice);

// "距离投影归算": ADO_distance emptied and filled with the forward and backward distances of the
// observation text.
MsgLines loadDistancePairs(TPDM& dm, const TStringList& text, const PlaneOptions& o);
// The forward/backward check: ds of every row with both values (reduced ones when asked);
// returns m = √(Σds²/2n) in mm, 0 without such rows.
double forwardBackwardCheck(Table& distances, bool reduced);
// "投影改化": forward_ and backward_ of ADO_distance, then the check.
MsgLines reduceDistances(TPDM& dm, const PlaneOptions& o, const DistanceReductionOptions& r);

// "载入方向观测值": one ADO_L row per complete row of ADO_Raw, appended.
void loadDirectionReadings(TPDM& dm);
// "改化": v and L of ADO_L, on the sphere of the mean radius when sphere is set, else on the
// ellipsoid of the coordinate system raised to the projection height.
MsgLines reduceDirections(TPDM& dm, const PlaneOptions& o, bool sphere);

// "计算" of "陀螺方位": grid azimuths of ADO_tolodata's rows after the first.
MsgLines gyroAzimuths(TPDM& dm);

// "修改观测距离" and "修改方向观测值": the reduced distances (forward_ at `this` for `that`,
// backward_ at `that` for `this`) or reduced readings (L of ADO_L) replace the values of the
// matching observation lines; every other line stays as it is.
MsgLines writeBackDistances(const TPDM& dm, TStringList& text);
MsgLines writeBackDirections(const TPDM& dm, TStringList& text);

}  // namespace orvik
