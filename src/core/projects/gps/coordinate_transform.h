// The GPS window's coordinate transformation ("坐标转换"): a seven- or four-parameter fit on the
// common points of ADO_coordTranverse, or parameters typed in, applied to every row.
#pragma once

#include <array>
#include <string>

#include "base/matrix.h"
#include "base/point_types.h"
#include "projects/gps/gdm.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kTransformFailed = "转换失败！";

// The parameter boxes of the page, in order: dk, εX, εY, εZ, △X, △Y, △Z, Xr, Yr, Zr.
inline constexpr std::array<const char*, 10> kTransformFieldNames = {"dk", "εX", "εY", "εZ", "△X",
                                                                     "△Y", "△Z", "Xr", "Yr", "Zr"};
using TransformFields = std::array<std::string, 10>;

struct TransformChoice {
  char model = 'B';        // "转换模型": 'B' "布尔莎(&Bursa)", 'M' "莫洛金斯基(&MOAOAeHCKii)"
  int paramsum = 7;        // "转换参数": 7 "&7参数", 4 "&4参数"
  bool useGiven = false;   // "使用下列参数转换坐标"
  TransformFields fields;  // the parameter boxes (read when useGiven)
};

struct TransformOutcome {
  bool ok = false;
  MsgLines lines;          // the report, or why it failed
  TransformFields fields;  // the boxes after a fit (9 decimals; empty where the model has none)
};

// "转换": fits (or reads) the parameters and writes X, Y, Z and dx, dy, dz (mm) of every row.
// On failure the table is not changed and the lines end with "转换失败！".
TransformOutcome transformCoordinates(TGPSDM& dm, const TransformChoice& choice);

// Applies params to every row of ADO_coordTranverse (Tranve3Dcoord); four parameters work about
// the first row's source and target points. Rows without source coordinates are skipped and named.
void applyTransform(TGPSDM& dm, const twoarray& params, int paramsum, char model, MsgLines& out);

// Common-point text, one point a line: name,X1,Y1,Z1[,X2,Y2,Z2] (blanks or commas); a line with
// the target coordinates is a common point ("采样点"). Bad lines are reported with source and line
// number and skipped. Returns the rows appended.
int loadCommonPoints(Table& t, const TStringList& lines, const std::string& source, MsgLines& out);

}  // namespace orvik
