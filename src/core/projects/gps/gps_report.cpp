#include "projects/gps/gps_report.h"

#include <algorithm>

#include "shell/docx_writer.h"

namespace orvik {

std::vector<GpsReportSection> gpsReportSections() {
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

// The row of t with the largest `field` (the first after sorting it descending), on a copy so that
// the table keeps its order.
Table weakestRow(const Table& t, const char* field) {
  Table copy = t;
  copy.clearFilter();
  copy.sort({{field, true}});
  if (copy.rowCount() > 1) copy.keepRows({0});
  return copy;
}

}  // namespace

MsgLines writeGpsReport(GpsProject& p, const std::string& path, const std::vector<std::string>& ticked,
                        bool* ok) {
  TGPSDM& dm = p.dm;
  MsgLines out;
  auto isOn = [&](const GpsReportSection& s) {
    return ticked.empty() ? s.on : std::find(ticked.begin(), ticked.end(), s.caption) != ticked.end();
  };
  DocxContent doc;
  auto tableSection = [&](const char* caption, const Table& t) {
    Table titled = t;
    titled.setTitle(caption);
    Ttable_info info = tableInfo(titled);
    info.caption = caption;
    doc.table(titled, info);
  };
  for (const GpsReportSection& s : gpsReportSections()) {
    if (!isOn(s)) continue;
    const std::string c = s.caption;
    if (c == "网平差信息") {
      doc.paragraph(c, true, true);
      std::vector<std::string> lines{"控制网名:" + p.options.networkName};
      lines.insert(lines.end(), dm.adjustingInfo.begin(), dm.adjustingInfo.end());
      doc.reportLines(lines);
    } else if (c == "重复向量检核表") {
      tableSection(s.caption, dm.ADO_rptLine);
    } else if (c == "向量闭合差检核表") {
      tableSection(s.caption, dm.ADO_closure);
    } else if (c == "已知参数表") {
      tableSection(s.caption, dm.ADO_knwnpnt);
    } else if (c == "三维基线向量表") {
      tableSection(s.caption, dm.ADO_vct);
    } else if (c == "二维基线向量表") {
      tableSection(s.caption, dm.ado_vct2d);
    } else if (c == "地心坐标表") {
      tableSection(s.caption, dm.ADO_XYZ);
    } else if (c == "地心最弱点") {
      tableSection(s.caption, weakestRow(dm.ADO_XYZ, "mp"));
    } else if (c == "大地坐标表") {
      tableSection(s.caption, dm.ADO_BLH);
    } else if (c == "高斯平面坐标表") {
      tableSection(s.caption, dm.ado_gxy);
    } else if (c == "高斯最弱点") {
      tableSection(s.caption, weakestRow(dm.ado_gxy, "Mp"));
    } else if (c == "高斯平面距离方位表") {
      tableSection(s.caption, dm.ADO_gDA);
    } else if (c == "高斯最弱边") {
      tableSection(s.caption, weakestRow(dm.ADO_gDA, "ppm"));
    } else if (c == "独立坐标表") {
      tableSection(s.caption, dm.ADO_cxy);
    } else if (c == "独立最弱点") {
      tableSection(s.caption, weakestRow(dm.ADO_cxy, "Mp"));
    } else if (c == "独立系平面距离方位表") {
      tableSection(s.caption, dm.ADO_cDA);
    } else if (c == "独立最弱边") {
      tableSection(s.caption, weakestRow(dm.ADO_cDA, "ppm"));
    } else if (c == "复测坐标比较表") {
      tableSection(s.caption, dm.ADO_compare);
    } else if (c == "复测距离方位比较表") {
      tableSection(s.caption, dm.ADO_compDA);
    }
  }
  std::string error;
  const bool written = writeDocx(path, doc, &error);
  if (written)
    addMsg(out, "报告已输出到 " + path);
  else
    addMsg(out, "报告未能输出：" + error, MsgColor::Red);
  if (ok) *ok = written;
  return out;
}

}  // namespace orvik
