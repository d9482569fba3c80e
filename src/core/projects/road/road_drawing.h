// The road centre line as drawing commands for the text-graphics window ("屏幕图示", "线路中心线").
#pragma once

#include <string>

#include "base/point_types.h"
#include "projects/road/road_dm.h"

namespace orvik {

// One command per element of the element table: "0RB" straights, "0RA" arcs, "0RS" spirals, a
// negative radius for a left-hand element; colour is the centre line's colour number.
TStringList centreLineMapLines(const TroadDM& dm, long long colour);
// "交点连线": the polygon of the intersection points of the table the element table came from
// (none for elements entered directly).
TStringList tangentPolygonMapLines(const TroadDM& dm, long long colour);
// "曲控点": a point and its control-point name at the start of every element that has one.
TStringList controlPointMapLines(const TroadDM& dm, long long colour, double textHeight);

// "CAD绘图": the centre line, the tangent polygon and the control points, each on its own layer;
// false with the reason when a command could not be drawn or nothing is there to draw.
bool roadDxf(const TroadDM& dm, TStringList& dxf, std::string* why);

}  // namespace orvik
