// The comparison table of a re-survey against an earlier survey of the same points, as the plane
// and the GPS windows share it: the rows' fields (looked up without regard to case) are name, pf
// (quasi-stable), xd/yd (earlier, m), xf/yf (this survey, m), x/y (after the transformation, m),
// dx/dy (mm), T/N (along and across the line of points, mm).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/point_types.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

inline constexpr const char* kFreeNetworkFailed = "自由网变换错误!";
inline constexpr const char* kSplitDone = "已将坐标差异投影到纵横向。";
inline constexpr const char* kDefaultImportFormat = "name,xd,yd";

// The row's point of two coordinate fields, nothing when either is empty or not a number.
std::optional<coor_2> tablePoint(const Table& t, std::size_t r, const char* xField, const char* yField);
// Whether the row's field holds any text once trimmed.
bool hasFieldText(const Table& t, std::size_t r, const char* field);
// Whether the row is marked quasi-stable (pf).
bool isStableRow(const Table& t, std::size_t r);

// The rotation line of a similarity report: d.mmss from one minute on, seconds below.
std::string similarityRotationLine(double alpha);

// Every row of source (its point name and x, y fields given) gives xf, yf of the comparison row
// with the same name (a new row when there is none). Returns the number of rows filled.
int copyCoordinatesByName(const Table& source, const char* nameField, const char* xField, const char* yField,
                          Table& compare);

// Without a transformation: x, y := xf, yf and dx, dy := (f − d)·1000 on every row with xd.
void compareDirect(Table& free);

// "比较": the similarity fitted from (xf, yf) onto (xd, yd) of the rows marked pf; every row with
// xf gets x, y and, with xd, dx, dy. Fewer than two usable marked rows: nothing, no lines.
MsgLines compareBySimilarity(Table& free);

// "较差分解到纵横向": T and N of every row with dx, dy along the line of the rows' (xf, yf) in table
// order. Returns "已将坐标差异投影到纵横向。", or a red line when fewer than two rows have xf, yf.
MsgLines splitAlongLine(Table& free);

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

// Whether any of the lines is red (a failure).
bool hasRedLine(const MsgLines& lines);

// The command line's quasi-stable points after the earlier survey is read: the points named in
// stable, or with similarity and none named every point with both surveys. False, with the reason
// in red, when the table has fewer common points than the comparison needs (two for a fit) or a
// named point cannot be stable.
bool chooseStablePointsForCommand(Table& free, const std::string& earlierFile,
                                  const std::vector<std::string>& stable, bool similarity, MsgLines& out);

// The direction of travel at the middle of three points: the tangent of the circle through them,
// or the chord's direction (before → after) when they lie on a line. Radians, from x towards y.
double travelDirectionAt(coor_2 before, coor_2 at, coor_2 after);

}  // namespace orvik
