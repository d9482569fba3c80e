// The GPS window's re-survey comparison ("&F复测比较"): the adjusted plane coordinates of this
// survey (ADO_compare: XF, YF) against an earlier survey of the same points (XD, YD), point by point
// against a limit in mm, between consecutive rows and between chosen pairs (ADO_compDA: distance
// and azimuth differences, relative precision 1/K), optionally after a datum fit on quasi-stable
// points or a four-parameter similarity; the differences split along and across the line.
#pragma once

#include <string>
#include <vector>

#include "base/matrix.h"
#include "projects/gps/gdm.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kOverLimit = "超限";
inline constexpr const char* kWithinLimit = "合限";
inline constexpr const char* kOverLimitMark = "×";

// The verdict text of a check: with the verdict words "超限"/"合限", without them "×"/empty.
std::string verdictText(bool passed, bool words);

// The page's settings as the comparison commands take them.
struct CompareSettings {
  double coordinateLimitMm = 15;  // the box next to "显示坐标分量“超限”(mm)"
  bool coordinateWords = false;   // "显示坐标分量“超限”(mm)"
  bool transformFirst = false;    // "先变换"
  bool splitAlongAcross = false;  // "较差分解到纵横向"
  int chordMethod = 0;            // "弦长比较方式": 0 "弦长较差", 1 "坐标增量弦长较差"
  double relativeLimitK = 80000;  // "弦长精度较差限差(1/)"
  bool pairWords = false;         // "显示“合限”"
  bool capAtMillion = true;       // "精度超过1/100万按1/100万显示"
};

// "&Y拷贝坐标": XF, YF of the row of each point of ado_gxy (3-D adjustment) or ADO_cxy (2-D), a new
// row for a point not yet in the table. Returns the number of points copied.
int copyCoors2Compare(TGPSDM& dm, bool threeD);

// The parameters of the datum fit "先变换" and the lines the window shows.
struct StableFitResult {
  bool ok = false;
  onearray parameters;  // Δx, Δy, ε, k, 0 (a shift only with one stable point)
  int stablePoints = 0;
  MsgLines lines;
};

// "&P比较" point by point: without transform X, Y := XF, YF and dx, dy := (F − D)·1000 on every
// row with both surveys; with it (compCoor2) the datum fit with scale on the quasi-stable rows
// (every compared row when none is marked) and dx, dy the differences that remain, X, Y := XD, YD
// plus them. A row fails when |dx| or |dy| exceeds limitMm. Rows lacking either survey are left
// out of the fit and get no values.
StableFitResult compCoor(Table& compare, bool transform, double limitMm, bool words);

// "比较" (freeNet): the similarity with free scale fitted on the quasi-stable rows, applied to every
// row. Fewer than two usable stable rows: no fit and a line saying so. A fit that fails: X, Y :=
// XF, YF and the differences from them, with the failure in red.
MsgLines freeNet(Table& compare);

// Consecutive rows (compDA1): Sd, ddx, ddy, relpre and cx of every row but the last against the
// row after it. A row lacking coordinates of either point is left empty.
void compDA1(Table& compare, int method, bool capAtMillion, double limitK, bool words);

// Chosen pairs (compDA): every row of ADO_compDA from the earlier (XD, YD) and present (X, Y)
// coordinates of its two points in ADO_compare, then the calculated fields. A pair naming a point
// that has no row, or no coordinates, is emptied and gets a red line naming it.
MsgLines compDA(TGPSDM& dm, int method, bool capAtMillion, double limitK, bool words);

// "导入点对": one pair per non-empty line ("起点 终点" or "起点,终点"); returns the pairs appended.
int loadPntPair(Table& pairs, const std::string& text);
// "导入点对" as the page runs it: the pairs, then compDA(0, true, 80000, false) whatever the
// page's settings.
MsgLines importPairsAndCompare(TGPSDM& dm, const std::string& text);
// "连续点对": pairs (row 1, row 2), (row 2, row 3), … of ADO_compare appended to ADO_compDA.
int connectivepnts(TGPSDM& dm);

// "较差分解到纵横向" (prj2zh): T and N of every row along the line of the rows' XF, YF.
MsgLines prj2zh(Table& compare);

// "清理点": rows lacking both XD and YD, or both XF and YF, deleted. Returns the rows deleted.
int cleanComparePoints(Table& compare);

// "左侧表格按下列点序": the rows in the order of the listed names (the first field of each line; a
// name not yet in the table gets an empty row), then, unless onlyListed, the others in their old
// order. A name listed twice takes its first place.
void reorderByNames(Table& compare, const std::vector<std::string>& lines, bool onlyListed);

// "以10000为单位": every relpre of the pair table ×0.0001 (on) or ×10000 (off).
void scaleRelativePrecision(Table& pairs, bool tenThousands);

// "&P比较" as the page runs it: compCoor with its report (transform on), then compDA1; a row whose
// coordinates are over the limit keeps that verdict whatever its consecutive distance gives.
MsgLines compareCoordinates(TGPSDM& dm, const CompareSettings& s);

}  // namespace orvik

namespace orvik {

class GpsProject;

// The command line's "compare": the adjusted plane coordinates (ado_gxy for the 3-D adjustment,
// ADO_cxy for the 2-D one) against the earlier survey in earlierFile, directly, by the datum fit
// on the quasi-stable points named in stable, or (similarity) by the similarity fitted on them (on
// every common point when none are named); then the consecutive rows and the points whose
// difference exceeds limitMm.
struct GpsComparisonRequest {
  std::string earlierFile;
  std::vector<std::string> stable;
  bool similarity = false;
  bool split = false;
  double limitMm = 15.0;
};
MsgLines runGpsComparison(GpsProject& p, const GpsComparisonRequest& request, bool* ok = nullptr);

}  // namespace orvik
