// The editing aids of the plane window's observation page and point pages: conversion between
// the observation text and the observation table, the text rewriting tools, and the point and
// approximate-coordinate tools. Each returns the lines it has for the message pane.
#pragma once

#include <optional>
#include <string>

#include "projects/plane/pdm.h"
#include "shell/msg_lines.h"

namespace orvik {

// "=>": ADO_Raw from the text. On an error the table is left empty and the text unchanged;
// ok (when given) tells whether it worked.
MsgLines textToTable(TPDM& dm, const TStringList& text, bool* ok = nullptr);
// "<=": the text from ADO_Raw (precision line, known points, station blocks with L, S, A lines).
// The old text is shown in the message lines.
MsgLines tableToText(TPDM& dm, TStringList& text);

// Filter lists of ADO_Raw: "全部" first, then the distinct non-blank names in table order.
TStringList stationFilterItems(const Table& raw);
TStringList targetFilterItems(const Table& raw);
// Pick list of the grid's first two columns: the sorted union of stations and targets.
TStringList rawPickList(const Table& raw);
// Filters ADO_Raw by station ("测站") or target ("方向点"); "全部" or empty clears the filter.
void filterRawByStation(Table& raw, const std::string& name);
void filterRawByTarget(Table& raw, const std::string& name);

// The check before an adjustment: repeated station blocks and lines the adjustment cannot read
// go to out after the alarm "观测值文件中发现重复设站，请手动合并测站数据.". True when the text is sound.
bool checkStations(const TStringList& text, MsgLines& out);
// "数据行检查": every data line re-joined from its trimmed fields, then the duplicate-station check.
MsgLines dataLineCheck(TStringList& text);

// "自动输入": after Enter on line caretLine (0-based, the new line), the line before it gives the
// new line "target,S,". Returns the new caret column, or nothing when the line stays as it is.
std::optional<int> autoDistanceLine(TStringList& text, int caretLine);

// "单导线转换": a single-traverse list into station blocks.
MsgLines singleTraverse(TStringList& text);
// "一点一方向": fixes the first target of the first station at the origin with azimuth 0.
void onePointOneDirection(TStringList& text);
// "导入距离": "station,target,distance" lines from the clipboard into ADO_Raw.
MsgLines importDistances(TPDM& dm, const std::string& clipboard);

// Point tools of "点位&P".
// "查询点": the first row of ADO_point whose name contains text (ignoring case); it becomes current.
std::optional<std::size_t> findPoint(Table& points, const std::string& text);
// "按下列点序" (with onlyListed: "仅下列点").
void orderPoints(Table& points, const TStringList& names, bool onlyListed);
// "替换": lines "新点名，旧点名" (a Chinese or ASCII comma, or blanks).
MsgLines renamePoints(Table& points, const TStringList& pairs);

// Approximate-coordinate tools of "近似坐标".
// "导入高程": "name,H" lines from the clipboard; rows are matched by name or appended.
MsgLines importHeights(TPDM& dm, const std::string& clipboard);
// "载入平差坐标": the table's rows become name, X, Y of ADO_point.
void loadAdjustedCoords(TPDM& dm);
// "载入高程": lines "序,点名,高程" (or blank separated) set H of the named rows.
MsgLines loadHeights(TPDM& dm, const TStringList& lines, const std::string& source = "");

}  // namespace orvik
