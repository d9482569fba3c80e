// "批量报表": the road tables chosen by their check boxes, each as its grid shows it and titled
// with the box's caption, in one word-processor document (.docx) or one workbook (.xlsx).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "projects/road/road_dm.h"
#include "shell/msg_lines.h"
#include "shell/table_exchange.h"

namespace orvik {

enum class RoadReportTable : int { intersectionPoints = 0, highway, elements, grades, stakes, count };
inline constexpr int kRoadReportTableCount = static_cast<int>(RoadReportTable::count);
// The check boxes' captions: "交点法定义表", "公路交点法定义表", "积木法定义表", "纵坡表", "逐桩表".
const char* roadReportCaption(RoadReportTable t);
const Table& roadReportSource(const TroadDM& dm, RoadReportTable t);

using RoadReportChoice = std::array<bool, kRoadReportTableCount>;

// A table in a document: one table titled `caption` when its columns fit a landscape page at 9 pt;
// otherwise its columns in order over several tables that each fit, every one repeating the first
// two columns, the later ones titled caption + "（续）".
std::vector<Ttable_info> roadReportPages(const Table& t, const std::string& caption);

// Writes the chosen tables to path, a .docx or .xlsx by its extension, via a temporary file. An
// empty table is titled and marked "（无数据）" in a document and keeps its header row in a
// workbook. False with the reason when nothing is chosen, the extension is neither, or the file
// cannot be written.
// The grade table is shown as "坡度显示" (slopeType) says.
bool writeRoadReport(const TroadDM& dm, const RoadReportChoice& tables, const std::string& path,
                     int slopeType = 0, std::string* error = nullptr);

class RoadProject;
// `orvik-cli run FILE.rd report -o OUT`: the tables named in `tables` ("jd", "highway", "elements",
// "grades", "stakes", comma-separated; empty: all five), the grade shown as the project's
// "坡度显示" says. ok tells whether the file was written.
MsgLines roadReportCommand(RoadProject& p, const std::string& path, const std::string& tables, bool* ok);

}  // namespace orvik
