#include "projects/road/road_reports.h"

#include <algorithm>
#include <iterator>

#include "base/text_helpers.h"
#include "projects/road/road_hints.h"
#include "projects/road/road_project.h"
#include "shell/docx_writer.h"
#include "shell/xlsx_export.h"

namespace orvik {

namespace {

constexpr const char* kCaptions[kRoadReportTableCount] = {"交点法定义表", "公路交点法定义表", "积木法定义表",
                                                          "纵坡表", "逐桩表"};
constexpr const char* kNoRows = "（无数据）";

bool endsWithNoCase(const std::string& s, const std::string& ext) {
  return s.size() >= ext.size() && upperCase(s.substr(s.size() - ext.size())) == upperCase(ext);
}

}  // namespace

const char* roadReportCaption(RoadReportTable t) { return kCaptions[static_cast<int>(t)]; }

const Table& roadReportSource(const TroadDM& dm, RoadReportTable t) {
  switch (t) {
    case RoadReportTable::intersectionPoints:
      return dm.ado_RoadJD;
    case RoadReportTable::highway:
      return dm.ADO_hwjd;
    case RoadReportTable::elements:
      return dm.ado_elm;
    case RoadReportTable::grades:
      return dm.ADO_i;
    default:
      return dm.ADO_Roadtl;
  }
}

bool writeRoadReport(const TroadDM& dm, const RoadReportChoice& tables, const std::string& path,
                     int slopeType, std::string* error) {
  const Table grades = shownGradeTable(dm.ADO_i, slopeType);
  auto source = [&](RoadReportTable k) -> const Table& {
    return k == RoadReportTable::grades ? grades : roadReportSource(dm, k);
  };
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::vector<RoadReportTable> chosen;
  for (int k = 0; k < kRoadReportTableCount; ++k)
    if (tables[std::size_t(k)]) chosen.push_back(static_cast<RoadReportTable>(k));
  if (chosen.empty()) return fail("没有选择要输出的表格");
  if (endsWithNoCase(path, ".docx")) {
    DocxContent doc;
    for (RoadReportTable k : chosen) {
      const Table& t = source(k);
      if (t.empty()) {
        doc.paragraph(roadReportCaption(k), true, true);
        doc.paragraph(kNoRows, false, true);
        continue;
      }
      Ttable_info info = tableInfo(t);
      info.caption = roadReportCaption(k);
      doc.table(t, info);
    }
    return writeDocx(path, doc, error);
  }
  if (!endsWithNoCase(path, ".xlsx")) return fail(path + ": 报表应输出为 .docx 或 .xlsx 文件");
  return writeXlsxAtomic(
      path,
      [&](lxw_workbook* wb, std::string& why) {
        for (RoadReportTable k : chosen)
          if (!addTableSheet(wb, source(k), roadReportCaption(k), why)) return false;
        return true;
      },
      error);
}

MsgLines roadReportCommand(RoadProject& p, const std::string& path, const std::string& tables, bool* ok) {
  static const char* const kNames[kRoadReportTableCount] = {"jd", "highway", "elements", "grades", "stakes"};
  MsgLines out;
  *ok = false;
  RoadReportChoice choice{};
  if (trim(tables).empty()) choice.fill(true);
  for (const std::string& name : splitTrimmed(tables, ",")) {
    if (name.empty()) continue;
    const auto* k = std::find(std::begin(kNames), std::end(kNames), name);
    if (k == std::end(kNames)) {
      addMsg(out, "没有这个表格: " + name + " (jd, highway, elements, grades, stakes)", MsgColor::Red);
      return out;
    }
    choice[std::size_t(k - std::begin(kNames))] = true;
  }
  std::string error;
  if (!writeRoadReport(p.dm, choice, path, p.options.slopeType, &error)) {
    addMsg(out, error, MsgColor::Red);
    return out;
  }
  addMsg(out, "报表已输出到 " + path);
  *ok = true;
  return out;
}

}  // namespace orvik
