// The GPS project as text ("导出项目" / "导入项目": the parameter sheet, one row per line, then the
// 3-D vectors) and the saving of extracted baseline reports as vector files ("按单个文件保存").
#pragma once

#include <string>

#include "base/text_helpers.h"
#include "projects/gps/baseline_import.h"
#include "projects/gps/gdm.h"
#include "shell/msg_lines.h"

namespace orvik {

inline constexpr const char* kExportProjectTitle = "导出项目数据，请保存";
inline constexpr const char* kSaveVectorFileTitle = "保存基线文件";

// "导出项目": the sheet's rows as the table-to-text conversion writes them (fields joined by sep),
// then every 3-D vector as a vector line joined by sep.
std::string exportProjectText(const TGPSDM& dm, const std::string& sep);

// "导入项目": the lines of such a text. A line whose first field is one of the sheet's row kinds
// ("1网精度" … "6二维平面固定坐标") is a sheet row; the others are vector lines. The sheet (when the
// text has sheet rows) and the 3-D vectors are replaced; nothing changes when the text holds
// neither. Lines that do not read are named with file and line.
MsgLines importProjectText(TGPSDM& dm, const TStringList& lines, const std::string& file, bool* ok = nullptr);

// The extraction driver that also saves: with eachFile every report is extracted and saved on its
// own, otherwise all together under the first report's name; the vector lines go to
// folder/REPORT.vct ("已保存提取的基线文件：" + path). CosaGPS vectors are not saved. A folder that is
// not a directory saves nothing and says so.
struct SavedExtraction {
  ExtractionResult result;
  std::vector<std::string> savedFiles;
  MsgLines messages;  // the saving lines
};
SavedExtraction extractAndSaveReports(ReportFormat f, const TStringList& files,
                                      const BaselineImportSettings& s, const SessionAsker& askSession,
                                      bool eachFile, const std::string& folder);

// Whether text names an existing folder (the saving folder is asked for otherwise).
bool isVectorSaveFolder(const std::string& folder);

}  // namespace orvik
