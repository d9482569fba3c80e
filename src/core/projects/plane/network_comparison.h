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

#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kFreeNetworkFailed = "自由网变换错误!";
inline constexpr const char* kSplitDone = "已将坐标差异投影到纵横向。";
inline constexpr const char* kDefaultImportFormat = "name,xd,yd";

// The three choices of "显示点".
enum class FreeRowFilter : int { All = 0, Odd = 1, Even = 2 };
// Whether a row named `name` is shown: odd/even look at the name's last character only.
bool freeRowShown(const std::string& name, FreeRowFilter filter);

// "&Y拷贝坐标": every ADO_point row gives xf, yf of the ADO_free row with the same name (a new row
// when there is none). Returns the number of rows filled.
int copyAdjustedCoordinates(TPDM& dm);

// "&P比较" without "先自由变换": x, y := xf, yf and dx, dy := (f − d)·1000 on every row with xd.
void compareDirect(Table& free);

// "&P比较" with "先自由变换": the datum fit (shift, rotation, scale) on the rows marked pf (all
// rows when none is). Fills dx, dy, x, y and the working coordinates dm.freeCoor; the report lines
// of the parameters, or "自由网变换错误!" with the reason.
MsgLines compareOnStablePoints(TPDM& dm);

// "比较": the similarity fitted from (xf, yf) onto (xd, yd) of the rows marked pf; every row with
// xf gets x, y and, with xd, dx, dy. Fewer than two usable marked rows: nothing, no lines.
MsgLines compareBySimilarity(Table& free);

// "较差分解到纵横向": T and N of every row with dx, dy along the line of the rows' (xf, yf) in table
// order. Returns "已将坐标差异投影到纵横向。", or a red line when fewer than two rows have xf, yf.
MsgLines splitAlongLine(Table& free);

// "采用变换结果": the working coordinates of the last stable-point comparison become the network's
// coordinates, their cofactors become TᵀQT (T the datum fit's I − H; kept as they are when one
// stable point only shifts), ADO_point is refilled and the sides recomputed (with their message).
MsgLines adoptTransformedResult(TPDM& dm, const PlaneOptions& o);

// "清理点": from the last row back, deletes rows lacking both (onlyInvalid) or either of the
// earlier and the new coordinates. Returns the number of rows deleted.
int cleanComparisonRows(Table& free, bool onlyInvalid);

// Sets pf on the rows named (every other row cleared). An unknown name, or a named row without
// earlier coordinates, gives a red line naming it and changes nothing.
MsgLines markStablePoints(Table& free, const std::vector<std::string>& names);
// "全选": every row with earlier coordinates becomes quasi-stable (on) or not (off).
void markAllStable(Table& free, bool on);

// Reads the earlier survey's coordinates "name,x,y" (commas, blanks or tabs; UTF-8 or GBK; an
// optional caption line first; '#' starts a comment) into xd, yd of the rows with those names (new
// rows when missing). False, the table unchanged, with "FILE:LINE: reason" on a bad line.
bool loadEarlierCoordinates(Table& free, const std::string& path, MsgLines& out);

// The rows whose difference √(dx² + dy²) exceeds limitMm, in table order.
std::vector<std::string> movedPoints(const Table& free, double limitMm);
// The lines listing those points, for the message pane and the command line.
MsgLines movedPointsReport(const Table& free, double limitMm);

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
