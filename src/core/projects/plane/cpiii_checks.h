// The railway track-control checks of an adjusted CPIII network ("CPIII网"): the tolerances of
// the corrections of directions and distances, of point and relative precision, and the
// comparison of the local coordinates two neighbouring free stations give to their common points.
//
// Rows of ADO_Cp3: num (running number), pntname, dx, dy, dp (mm, station B − station A after
// fitting B onto A), cx (within the limit).
#pragma once

#include <string>
#include <vector>

#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kNoToleranceExceeded = "没有发现超限值！";

// "最小约束平差" with fewer than three known points, otherwise "约束平差". The known points are
// those of the network scan; a project opened without one counts the rows of ADO_point without
// a point error.
enum class CpiiiMode { Constrained, MinimumConstraint };
CpiiiMode cpiiiMode(const TPDM& dm);

// A CPI or CPII point: its name, upper-cased, begins with the prefix (upper-cased).
bool isKnownControlPoint(const std::string& name, const std::string& prefix);

// The length error of a side between two network points (their numbers in the network's point
// order), mm and unrounded: Mo·√(fᵀQf) from the cofactors of its ends, the known ends fixed.
// 0 without a successful adjustment.
double sideLengthError(const PlaneNetState& n, int from, int to);

// Every pair of points joined by an observed direction or distance, once each (in the order of
// the stations and their records), with its length error.
struct SidePrecision {
  std::string station, target;
  double ms = 0;  // mm
};
std::vector<SidePrecision> observedSidePrecisions(const PlaneNetState& n);

// "检查": the lines of every correction, point error and relative error above its limit, or
// "没有发现超限值！". The sides are the rows of ADO_DA; while that table is empty, the pairs of
// the network's observations (a line says so when there is no adjustment to take them from).
// Without any result table the check refuses (a red line).
MsgLines checkCpiiiTolerances(const TPDM& dm, const PlaneOptions& o);

// "重置测站": the stations of the observation table (its station filter without "全部").
TStringList cpiiiStations(const Table& raw);

// The station list while it is empty and the mouse moves over it: every point of the network,
// scanned from the observation text when no scan has run yet (the text stays as it is).
TStringList scannedPointNames(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out);

// The station boxes of "比较相邻测站": a double-clicked station goes into the second box when
// the first was filled last, otherwise into the first.
struct StationPair {
  std::string first, second;
  bool secondFilledLast = false;
  void pick(const std::string& station);
};

// "比较相邻测站" for stations a and b: the common targets of their rows in ADO_Raw (local
// coordinates S·cos L, S·sin L), b's fitted onto a's by rotation and shift; ADO_Cp3 receives one
// row per common point. Returns the number of points whose dp exceeds limitMm; nothing happens
// (0, table unchanged) with fewer than three common targets.
int compareStationTargets(TPDM& dm, const std::string& a, const std::string& b, double limitMm);

// The messages of a comparison: "测站 A 与 B 比较，有N个超限点。" when N is above 0. With
// allNeighbours every consecutive pair of `stations` is compared (ADO_Cp3 keeps the last pair),
// otherwise the pair a, b.
MsgLines compareNeighbourStations(TPDM& dm, const TStringList& stations, bool allNeighbours,
                                  const std::string& a, const std::string& b, double limitMm);

// ADO_Cp3 as aligned text lines for the command line, its caption line first.
MsgLines cpiiiTableLines(const Table& cp3);

class PlaneProject;
class Prompter;

// The command line's "cpiii": the window adjustment when the project has none, "检查", then the
// station comparison of the pair named (or of every neighbouring pair) on the observation table
// made from the text, with ADO_Cp3 printed.
struct CpiiiRequest {
  std::string stationA, stationB;
  bool allNeighbours = false;
  double limitMm = -1;  // below 0: the stored "限差(mm):"
};
MsgLines runCpiiiCommand(PlaneProject& p, const CpiiiRequest& request, Prompter* prompter, bool& ok);

}  // namespace orvik
