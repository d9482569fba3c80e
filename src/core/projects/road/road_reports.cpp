/*
 * Writes the chosen road tables as a report. A .docx gets each table as one or more tables, sized
 * by an estimate of its column widths; a .xlsx gets one sheet per table. roadReportCommand turns a
 * list of short names into the choice and hands it to writeRoadReport, which uses the grade table
 * as the slope setting shows it.
 */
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

// A landscape A4 page's text width in twips, and the width a column needs at 9 pt: a digit up to
// 120 twips (a Chinese character two cells), bold captions a fifth wider, 260 of cell margins.
constexpr long kLandscapeTwips = 14570;
long columnTwips(const Table& t, const Ttable_info& info, std::size_t c) {
  const int field = t.fieldIndex(info.fieldnames[c]);
  // The caption's cells grow by a fifth, rounded up, so 5 cells count as 6. Each shown row's
  // exported text can widen the column further, and a field the table lacks is sized by its
  // caption alone. 10 cells give 10 × 120 + 260 = 1460 twips.
  int cells = (textCells(info.columntitles[c]) * 6 + 4) / 5;
  if (field >= 0)
    for (std::size_t r : t.viewRows()) cells = std::max(cells, textCells(exportCell(t, r, field).text));
  return long(cells) * 120 + 260;
}

}  // namespace

std::vector<Ttable_info> roadReportPages(const Table& t, const std::string& caption) {
  Ttable_info all = tableInfo(t);
  all.caption = caption;
  const std::size_t n = all.fieldnames.size();
  std::vector<long> twips;
  long total = 0;
  for (std::size_t c = 0; c < n; ++c) total += twips.emplace_back(columnTwips(t, all, c));
  // Two or fewer columns cannot be split, since the first two repeat on every part.
  if (total <= kLandscapeTwips || n <= 2) return {all};
  // Too wide to read on one page: the columns in order on as many tables as it takes, each
  // repeating the first two (the order and the name) so every row can be found again.
  const std::size_t keys = 2;
  const long keyTwips = twips[0] + twips[1];
  std::vector<Ttable_info> parts;
  for (std::size_t c = keys; c < n;) {
    Ttable_info part;
    part.caption = parts.empty() ? caption : caption + "（续）";
    for (std::size_t k = 0; k < keys; ++k) {
      part.columntitles.push_back(all.columntitles[k]);
      part.fieldnames.push_back(all.fieldnames[k]);
      part.columnwidth.push_back(all.columnwidth[k]);
    }
    long used = keyTwips;
    // The do-while puts at least one column on each part even when it alone overflows the page, so
    // the loop always advances. Example: keys of 2000 and columns of 6000, 5000 and 4000 give
    // parts of 2000 + 6000 + 5000 = 13000 and 2000 + 4000.
    do {
      part.columntitles.push_back(all.columntitles[c]);
      part.fieldnames.push_back(all.fieldnames[c]);
      part.columnwidth.push_back(all.columnwidth[c]);
      used += twips[c++];
    } while (c < n && used + twips[c] <= kLandscapeTwips);
    parts.push_back(std::move(part));
  }
  return parts;
}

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
    // Stakes and any other value fall to the stake table.
    default:
      return dm.ADO_Roadtl;
  }
}

bool writeRoadReport(const TroadDM& dm, const RoadReportChoice& tables, const std::string& path,
                     int slopeType, std::string* error) {
  // A copy of the grade table in the form the slope setting shows, used for both formats in place
  // of ADO_i.
  const Table grades = shownGradeTable(dm.ADO_i, slopeType);
  auto source = [&](RoadReportTable k) -> const Table& {
    return k == RoadReportTable::grades ? grades : roadReportSource(dm, k);
  };
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::vector<RoadReportTable> chosen;
  // Tables come out in enum order, not in the order they were named.
  for (int k = 0; k < kRoadReportTableCount; ++k)
    if (tables[std::size_t(k)]) chosen.push_back(static_cast<RoadReportTable>(k));
  if (chosen.empty()) return fail("没有选择要输出的表格");
  // The extension is compared without regard to case. An empty table gets its caption and the
  // no-data line instead of a table.
  if (endsWithNoCase(path, ".docx")) {
    DocxContent doc;
    for (RoadReportTable k : chosen) {
      const Table& t = source(k);
      if (t.empty()) {
        doc.paragraph(roadReportCaption(k), true, true);
        doc.paragraph(kNoRows, false, true);
        continue;
      }
      for (const Ttable_info& part : roadReportPages(t, roadReportCaption(k))) doc.table(t, part);
    }
    return writeDocx(path, doc, error);
  }
  if (!endsWithNoCase(path, ".xlsx")) return fail(path + ": 报表应输出为 .docx 或 .xlsx 文件");
  return writeXlsxAtomic(
      path,
      [&](lxw_workbook* wb, std::string& why) {
        // Every chosen table gets a sheet, empty ones too; the first sheet that fails stops the
        // workbook.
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
  // A blank list selects all five. Empty items, as in "jd,,grades", are skipped, and a repeated
  // name changes nothing. An unknown name stops before anything is written, with ok still false.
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
