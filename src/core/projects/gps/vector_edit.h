// The editing commands of the 3-D vector table: delete by point or by length, rename points and
// sessions, delete one vector, and the export of the vectors as text in three layouts.
#pragma once

#include <string>

#include "base/point_types.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

// "删除基线" by point: "含" (include) deletes the vectors touching the point, "不含" the others;
// with "类似" (partial) the name need only occur inside a start or end. Returns the count.
int deleteVectorsByPoint(Table& vectors, const std::string& name, bool include, bool partial);
// "共删除" + n + "条" + "含"/"不含" + name + "的基线。"
std::string deletedByPointText(int n, bool include, const std::string& name);

// "删除基线" by length: "长于" (longer) deletes L > len, "短于" L < len (m). Vectors without
// all three components are kept. Returns the count.
int deleteVectorsByLength(Table& vectors, double length, bool longer);
// "共删除基线长度" + "长于"/"短于" + len + "m的" + n + "条基线"
std::string deletedByLengthText(int n, bool longer, const std::string& lengthText);

// "修改为新点名": exact (case-sensitive) names replaced as typed; with "类似" every start or end
// containing the old name is upper-cased with the upper-cased old name replaced by the new one.
// Returns the number of names changed ("共修改点名" + n + "处。").
int replaceVctPntName(Table& vectors, const std::string& oldName, const std::string& newName, bool partial);
// "修改为新点名" with "点名对照文件": start and end names renamed by the file's lines "新点名，旧点名"
// (UTF-8 or GBK); the messages of the name-mapping routine, or the reason the file could not be read.
MsgLines renameVectorPointsByFile(Table& vectors, const std::string& path);
// "改为新时段名": the same on the sessions ("共修改时段名" + n + "处。").
int replaceSsnName(Table& vectors, const std::string& oldName, const std::string& newName, bool partial);
// "共修改点名" (points) or "共修改时段名" (sessions) + n + "处。"
std::string renamedText(int n, bool points);

// Deletes the vector with these ends and session (what deleting a 2-D vector does to its 3-D one
// while "删除记录时同时删除3维同名基线" is set); false when there is none.
bool deleteVCT(Table& vectors, const std::string& from, const std::string& to, const std::string& session);

// "导出基线数据": 0 "Orvik格式" (with sep, session last), 1 "科傻格式" (blank, no session), 2 "EYGPS格式"
// (blank; covariances Dxx, Dxy, Dxz, Dyy, Dyz, Dzz).
enum class VectorExportFormat { Orvik = 0, Cosa = 1, Eygps = 2 };
TStringList vctOut(const Table& vectors, VectorExportFormat f, const std::string& sep = ",");

}  // namespace orvik
