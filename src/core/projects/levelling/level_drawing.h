// The levelling network as a drawing: a schematic layout of the points (levelling has no plane
// coordinates), the segments between them, benchmarks marked, heights and the closures of the
// route/loop tree written beside them, in the drawing-command language.
#pragma once

#include "base/text_helpers.h"
#include "projects/levelling/hdm.h"
#include "projects/levelling/level_project.h"

namespace orvik {

// Schematic positions (x north, y east, metres of drawing) for the points of the segments: a
// deterministic spring layout, segments about 100 units long.
struct LevelLayoutPoint {
  std::string name;
  double x = 0.0, y = 0.0;
  bool known = false;
};
std::vector<LevelLayoutPoint> levelNetworkLayout(const THDM& dm);

// Drawing commands: named points, segments ("BN"), point symbols ("PN", T for benchmarks), names,
// heights, and the closure of every route and loop of the tree at its centre.
TStringList levelNetworkDrawing(const THDM& dm, const LevelTree& tree);

}  // namespace orvik
