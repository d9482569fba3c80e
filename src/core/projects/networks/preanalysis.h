// Pre-analysis of a planned network: design coordinates (or heights) and the planned
// observations with their precisions, no measured values. The observed values are computed from
// the design, so that adjusting the text gives the precision, ellipses and reliability the
// network will have — the design check before going to the field.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/text_helpers.h"
#include "engine/net_adjust.h"

namespace orvik {

// Design points, one a line: "name,x,y" (plane, x north, y east, m), "name,H" (levelling, m) or
// "name,X,Y,Z" (GPS, geocentric, m). A first line whose numbers do not read is a header and is
// skipped.
struct DesignPoints {
  std::map<std::string, std::vector<double>> values;
  std::vector<InputProblem> problems;  // lines that could not be read
};
DesignPoints readDesignPoints(const TStringList& lines, int valuesPerPoint);

struct PlannedNetwork {
  TStringList text;                    // the observation text with the computed values
  std::vector<InputProblem> problems;  // lines naming a point without design values
};

// A planned plane text (precision line, known points, station blocks of L/S/A lines with any
// value, or none, in the value field): every L, S and A value replaced by the azimuth (a direction
// set's orientation is an unknown of its own), the horizontal distance and the azimuth the design
// coordinates give; precisions and every other line stay. Known points count as design points.
PlannedNetwork plannedPlaneText(const TStringList& planned, const DesignPoints& design);

// A planned levelling text (precision line, known heights "name,H", lines "from,to,dh,length[,
// stations]" with any dh): each dh replaced by H(to) − H(from) of the design heights.
PlannedNetwork plannedLevelText(const TStringList& planned, const DesignPoints& design);

// A planned GPS text (the six header lines, known points "name,X,Y,Z", vectors "from,to,ΔX,ΔY,ΔZ
// [,covariances][,session]" with any ΔX, ΔY, ΔZ): each vector's components replaced by the
// differences of the design coordinates; covariances, sessions and every other line stay.
PlannedNetwork plannedGps3DText(const TStringList& planned, const DesignPoints& design);

}  // namespace orvik
