// The road centre line as drawing commands for the text-graphics window ("屏幕图示", "线路中心线").
#pragma once

#include "base/point_types.h"
#include "projects/road/road_dm.h"

namespace orvik {

// One command per element of the element table: "0RB" straights, "0RA" arcs, "0RS" spirals, a
// negative radius for a left-hand element; colour is the centre line's colour number.
TStringList centreLineMapLines(const TroadDM& dm, long long colour);

}  // namespace orvik
