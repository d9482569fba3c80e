/*
 * Writes the GPS report. The section list fixes the order and default ticks. writeGpsReport maps
 * each ticked caption to its table, reduced to its weakest row for the "最弱" sections and rounded
 * as displayed. With a ".xlsx" path the tables become sheets and the adjustment information goes
 * to a document beside it. Any other path puts everything into one document.
 */
#include "projects/gps/gps_report.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/text_helpers.h"
#include "projects/gps/gps_quality.h"
#include "shell/docx_writer.h"
#include "shell/format_mask.h"
#include "shell/xlsx_export.h"

namespace orvik {

std::vector<GpsReportSection> gpsReportSections() {
  // The order here is the report order, and the flag is the default tick. Every caption except
  // "网平差信息" must be a key of writeGpsReport's sources, or sources.at throws.
  return {{"重复向量检核表", true},     {"向量闭合差检核表", true},
          {"网平差信息", true},         {"已知参数表", true},
          {"三维基线向量表", true},     {"二维基线向量表", false},
          {"地心坐标表", true},         {"地心最弱点", false},
          {"大地坐标表", false},        {"高斯平面坐标表", true},
          {"高斯最弱点", false},        {"高斯平面距离方位表", true},
          {"高斯最弱边", false},        {"独立坐标表", false},
          {"独立最弱点", false},        {"独立系平面距离方位表", false},
          {"独立最弱边", false},        {"复测坐标比较表", false},
          {"复测距离方位比较表", false}};
}

namespace {

constexpr const char* kAdjustmentInfoSection = "网平差信息";

// The row of t with the largest `field` (the first after sorting it descending), on a copy so that
// the table keeps its order.
Table weakestRow(const Table& t, const char* field) {
  // On the copy all rows compete once the filter is cleared. Sorted descending, keepRows({0})
  // keeps the largest; a table of zero or one row comes back as it is.
  Table copy = t;
  copy.clearFilter();
  copy.sort({{field, true}});
  if (copy.rowCount() > 1) copy.keepRows({0});
  return copy;
}

}  // namespace

Table roundedAsShown(const Table& t) {
  Table copy = t;
  std::string list;
  for (int f = 0; f < copy.fieldCount(); ++f) {
    const FieldDef& d = copy.fieldAt(f);
    if (d.type != FieldType::Float || d.displayFormat.empty()) continue;
    // For example, a Float field X whose display format allows at most 3 decimals adds "X:3;";
    // other fields are not rounded.
    list += d.name + ":" + std::to_string(FormatMask(d.displayFormat).maxDecimals()) + ";";
  }
  copy.setRoundingList(list);
  copy.applyRounding();
  return copy;
}

bool isExcelReport(const std::string& path) {
  // The last five characters are compared case-insensitively, so "r.XLSX" and "r.xlsx" both count.
  return path.size() >= 5 && upperCase(path.substr(path.size() - 5)) == ".XLSX";
}

MsgLines writeGpsReport(GpsProject& p, const std::string& path, const std::vector<std::string>& ticked,
                        bool* ok) {
  TGPSDM& dm = p.dm;
  MsgLines out;
  auto isOn = [&](const GpsReportSection& s) {
    // An empty ticked list uses the default ticks; otherwise only exact captions are written.
    return ticked.empty() ? s.on : std::find(ticked.begin(), ticked.end(), s.caption) != ticked.end();
  };
  // The table of each section, and the field whose largest value makes a "最弱" row.
  struct Source {
    const Table* table;
    const char* weakestBy;
  };
  const std::map<std::string, Source> sources = {{"重复向量检核表", {&dm.ADO_rptLine, nullptr}},
                                                 {"向量闭合差检核表", {&dm.ADO_closure, nullptr}},
                                                 {"已知参数表", {&dm.ADO_knwnpnt, nullptr}},
                                                 {"三维基线向量表", {&dm.ADO_vct, nullptr}},
                                                 {"二维基线向量表", {&dm.ado_vct2d, nullptr}},
                                                 {"地心坐标表", {&dm.ADO_XYZ, nullptr}},
                                                 {"地心最弱点", {&dm.ADO_XYZ, "mp"}},
                                                 {"大地坐标表", {&dm.ADO_BLH, nullptr}},
                                                 {"高斯平面坐标表", {&dm.ado_gxy, nullptr}},
                                                 {"高斯最弱点", {&dm.ado_gxy, "Mp"}},
                                                 {"高斯平面距离方位表", {&dm.ADO_gDA, nullptr}},
                                                 {"高斯最弱边", {&dm.ADO_gDA, "ppm"}},
                                                 {"独立坐标表", {&dm.ADO_cxy, nullptr}},
                                                 {"独立最弱点", {&dm.ADO_cxy, "Mp"}},
                                                 {"独立系平面距离方位表", {&dm.ADO_cDA, nullptr}},
                                                 {"独立最弱边", {&dm.ADO_cDA, "ppm"}},
                                                 {"复测坐标比较表", {&dm.ADO_compare, nullptr}},
                                                 {"复测距离方位比较表", {&dm.ADO_compDA, nullptr}}};
  // The ticked sections in order: a table titled with its box's caption, or the adjustment
  // information (no table).
  struct Section {
    const char* caption;
    std::optional<Table> table;
  };
  std::vector<Section> sections;
  for (const GpsReportSection& s : gpsReportSections()) {
    if (!isOn(s)) continue;
    if (std::string(s.caption) == kAdjustmentInfoSection) {
      sections.push_back({s.caption, std::nullopt});
      continue;
    }
    const Source& src = sources.at(s.caption);
    // A table the project never filled (no loops checked, no plane adjustment) is left out.
    if (src.table->empty()) continue;
    // The weakest row is chosen from the unrounded values, and the rounding comes after.
    Table t = roundedAsShown(src.weakestBy ? weakestRow(*src.table, src.weakestBy) : *src.table);
    t.setTitle(s.caption);
    sections.push_back({s.caption, std::move(t)});
  }
  auto infoLines = [&] {
    // The network name comes first, then the lines of dm.adjustingInfo.
    std::vector<std::string> lines{"控制网名:" + p.options.networkName};
    lines.insert(lines.end(), dm.adjustingInfo.begin(), dm.adjustingInfo.end());
    return lines;
  };
  // Reports the outcome and returns the flag, so the callers can store it.
  auto said = [&](bool written, const std::string& file, const std::string& error) {
    if (written)
      addMsg(out, "报告已输出到 " + file);
    else
      addMsg(out, "报告未能输出：" + error, MsgColor::Red);
    return written;
  };
  std::string error;
  bool written = true;
  if (isExcelReport(path)) {
    // The tables go to the spreadsheet; the adjustment information always to the word processor,
    // a document of the same name beside it.
    bool info = false;
    written = writeXlsxAtomic(
        path,
        [&](lxw_workbook* wb, std::string& why) {
          // A spreadsheet without any table fails with its reason. The information section only
          // sets info, and the first sheet that cannot be added stops the workbook.
          if (std::none_of(sections.begin(), sections.end(), [](const Section& s) { return s.table; })) {
            why = "没有可输出的表格";
            return false;
          }
          for (const Section& s : sections) {
            if (!s.table) {
              info = true;
            } else if (!addTableSheet(wb, *s.table, s.caption, why)) {
              return false;
            }
          }
          return true;
        },
        &error);
    written = said(written, path, error);
    // The document is written only after the workbook was. Its name is the path with ".xlsx"
    // replaced, e.g. "r/net.XLSX" gives "r/net.docx". The result then reports the document.
    if (written && info) {
      DocxContent doc;
      doc.paragraph(kAdjustmentInfoSection, true, true);
      doc.reportLines(infoLines());
      // The quality figures follow the adjustment way of the options: 1 selects the plane
      // solution.
      addQualitySection(doc, gpsNetworkQuality(dm, p.options.netmethod == 1));
      const std::string docx = path.substr(0, path.size() - 5) + ".docx";
      written = said(writeDocx(docx, doc, &error), docx, error);
    }
  } else {
    DocxContent doc;
    // In the document the information section sits at its place among the tables.
    for (const Section& s : sections) {
      if (!s.table) {
        doc.paragraph(s.caption, true, true);
        doc.reportLines(infoLines());
        addQualitySection(doc, gpsNetworkQuality(dm, p.options.netmethod == 1));
        continue;
      }
      Ttable_info info = tableInfo(*s.table);
      info.caption = s.caption;
      doc.table(*s.table, info);
    }
    written = said(writeDocx(path, doc, &error), path, error);
  }
  if (ok) *ok = written;
  return out;
}

}  // namespace orvik
