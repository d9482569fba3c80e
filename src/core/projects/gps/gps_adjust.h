// The GPS window's own network adjustment, straight from its tables: geocentric vectors with the
// sheet's geocentric fixed points ("&3维基线平差"), or the vectors reduced to the projection plane
// with the plane fixed points ("平面&2维基线平差"); free or constrained, with scale and rotation
// unknowns when chosen. Solved on the sparse least-squares core.
#pragma once

#include <string>

#include "projects/gps/gps_project.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kNetworkIncomplete = "抱歉，网形不完整！还有这些点不能计算出坐标";
inline constexpr const char* kNotEnoughRedundancy = "多余观测数不够，无法平差！";
// Coordinates are rounded to this many decimals of a metre, residuals to two fewer of a millimetre.
inline constexpr int kGpsCoordinateDecimals = 5;
inline constexpr int kGpsResidualDecimals = kGpsCoordinateDecimals - 2;

// What the check before an adjustment found (checkNetwork3D).
struct GpsNetworkCheck {
  TStringList unreached;      // unknown points no vector chain reaches from a fixed point
  bool noFixedPoint = false;  // the network hangs on its first point (the mark "!")
  TStringList inputErrors;    // rows that cannot be used, each naming its row and reason
};

// Fixed points into ADO_XYZ, the point list, vector orientation and sessions, the vector array and
// approximate positions (the geocentric part of dm.net).
GpsNetworkCheck checkNetwork3D(TGPSDM& dm, const std::string& startText = "");

// The geocentric adjustment (gps3dAdjust). sigma0 in cm. Shown lines go to `shown`; report lines
// to dm.adjustingInfo. False when the run failed (no solution, or redundancy below 1).
bool adjustNetwork3D(TGPSDM& dm, bool estimate, double sigma0, MsgLines& shown);
// The plane adjustment (gps2dAdjust) on the positions of checkNetwork3D.
bool adjustNetwork2D(TGPSDM& dm, bool heightModel, bool estimate, double sigma0, MsgLines& shown);
// ado_vct2d from the geocentric vectors reduced to the plane and turned by da (radians).
void reduceVectorsToPlane(TGPSDM& dm, double da);

// The σ0 statistics lines (postMCHK): a-priori / a-posteriori σ0 and chord precision appended to
// adjustingInfo; the χ² line shown only.
void addSigmaCheckLines(TGPSDM& dm, double lowBound, double highBound, double sigmaPosterior,
                        double sigmaPrior, MsgLines& shown);

// "处理" (adjustNet): the whole run of the chosen way with its result tables. `quiet` keeps the
// shown lines out of the result (the comparison of constrained and free residuals).
MsgLines adjustGpsNetwork(GpsProject& p, bool* ok = nullptr, bool quiet = false);
// The same run without the fixed points of the chosen way's sheet rows (a free network); the rows
// are put back afterwards, at the end of the sheet.
MsgLines adjustGpsNetworkFree(GpsProject& p, bool* ok = nullptr, bool quiet = false);

}  // namespace orvik
