// The comparison of a re-survey's adjusted coordinates with an earlier survey of the same points
// ("自由网变换"): direct, through a datum fit on quasi-stable points or through a least-squares
// similarity transformation; the split of the differences along a line of points; adopting the
// transformed coordinates as the window's result.
//
// Rows of ADO_free: name, pf (quasi-stable), xd/yd (earlier, m), xf/yf (this survey, m), x/y
// (after the transformation, m), dx/dy, T (longitudinal), N (transverse), all differences in mm.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "projects/common/resurvey_comparison.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// The three choices of "显示点".
enum class FreeRowFilter : int { All = 0, Odd = 1, Even = 2 };
// Whether a row named `name` is shown: odd/even look at the name's last character only.
bool freeRowShown(const std::string& name, FreeRowFilter filter);

// "&Y拷贝坐标": every ADO_point row gives xf, yf of the ADO_free row with the same name (a new row
// when there is none). Returns the number of rows filled.
int copyAdjustedCoordinates(TPDM& dm);

// "&P比较" with "先自由变换": the datum fit (shift, rotation, scale) on the rows marked pf (all
// rows when none is). Fills dx, dy, x, y and the working coordinates dm.freeCoor; the report lines
// of the parameters, or "自由网变换错误!" with the reason.
MsgLines compareOnStablePoints(TPDM& dm);

// "采用变换结果": the working coordinates of the last stable-point comparison become the network's
// coordinates, their cofactors become TᵀQT (T the datum fit's I − H; kept as they are when one
// stable point only shifts), ADO_point is refilled and the sides recomputed (with their message).
MsgLines adoptTransformedResult(TPDM& dm, const PlaneOptions& o);

// One point of the chart of "图": its differences (mm) against its earlier y (east, m).
struct DifferencePoint {
  std::string name;
  double yd = 0;
  double dx = 0;
  double dy = 0;
};
// "图": the table rounded by its rounding list (as the grid shows it), then the series of the rows
// that have yd, dx and dy, ordered by yd (ties in table order).
std::vector<DifferencePoint> differenceChartSeries(Table& free);

}  // namespace orvik

namespace orvik {

class PlaneProject;
class Prompter;

// The command line's "compare": this survey's adjusted coordinates (the window adjustment runs
// first when the project has none) against the earlier survey in earlierFile, directly, on the
// quasi-stable points named in stable, or (similarity) by the similarity fitted on them (on every
// common point when none are named); then the points whose difference exceeds limitMm.
struct ComparisonRequest {
  std::string earlierFile;
  std::vector<std::string> stable;
  bool similarity = false;
  bool split = false;  // also "较差分解到纵横向" along the rows' order
  double limitMm = 3.0;
};
MsgLines runComparisonCommand(PlaneProject& p, const ComparisonRequest& request, Prompter* prompter,
                              bool& ok);

}  // namespace orvik
