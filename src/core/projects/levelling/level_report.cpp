/*
 * Builds the report document. It writes the options used as text, then the height table, then
 * closures recomputed on a copy of the data module, then the forward/back pairs with each verdict
 * spelled out, then the adjustment messages and the quality section. Option indices are turned
 * into names through fixed arrays, with "?" for any index outside them.
 */
#include "projects/levelling/level_report.h"

#include <filesystem>

#include "projects/levelling/closure.h"

namespace orvik {

namespace {

const char* const kWeights[] = {"p=1/n(n为测站数,仅供几何水准选用)", "p=1/S(S为距离)", "p=1/SS(S为距离)"};
const char* const kDataTypes[] = {"单程高差", "往返高差加权平均值", "往返高差均值"};
const char* const kNetTypes[] = {"几何水准网", "三角高程网"};
const char* const kRobustSchemeNames[] = {"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"};

template <std::size_t N>
const char* pick(const char* const (&names)[N], int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? names[i] : "?";
}

// Joins point names with "-"; for example, A, B, C gives "A-B-C" and an empty list gives "".
std::string joined(const TStringList& points) {
  std::string out;
  for (const std::string& p : points) out += (out.empty() ? "" : "-") + p;
  return out;
}

// The closures as a table: one row per route or loop with its verdict.
Table closureTable(const ClosureResult& r, bool byStations) {
  Table t("closures", "闭合差");
  t.addField("kind", FieldType::String, "类型");
  t.addField("points", FieldType::String, "路线");
  // The length column follows the weighting: method 0 (p=1/n) shows station counts, and any other
  // method shows length in kilometres.
  t.addField(byStations ? makeField("n", FieldType::Integer, "测站数")
                        : makeField("S", FieldType::Float, "长度(km)", "0.000"));
  t.addField("fh", FieldType::Float, "闭合差(mm)", "0.00");
  t.addField("tolerance", FieldType::Float, "限差(mm)", "0.00");
  t.addField("verdict", FieldType::String, "结论");
  for (const ClosureItem& it : r.items) {
    const std::size_t row = t.append();
    t.setValue(row, "kind", std::string(it.loop ? "闭合环" : "附合路线"));
    t.setValue(row, "points", joined(it.points));
    if (byStations)
      t.setValue(row, "n", static_cast<long long>(it.n));
    else
      t.setValue(row, "S", it.S);
    t.setValue(row, "fh", it.fh);
    t.setValue(row, "tolerance", it.tolerance);
    t.setValue(row, "verdict", std::string(it.ok ? "合限" : "超限"));
  }
  return t;
}

}  // namespace

DocxContent levelReport(const LevelProject& p, const MsgLines& adjustment, const std::string& projectName,
                        const std::string& when) {
  const LevelOptions& o = p.options;
  DocxContent d;
  d.paragraph("水准网平差报告", true, true);
  d.paragraph("项目: " + (projectName.empty() ? std::string("未保存的新项目") : projectName));
  if (!when.empty()) d.paragraph("时间: " + when);
  d.paragraph("");

  d.paragraph("平差选项", true);
  d.paragraph(std::string("定权方式: ") + pick(kWeights, o.methodOfWeight));
  d.paragraph(std::string("平差数据: ") + pick(kDataTypes, o.adjustDataType));
  d.paragraph(std::string("控制网类型: ") + pick(kNetTypes, o.netType));
  d.paragraph(std::string("等级: ") + gradeName(o.netGrade) +
              "  每千米水准测量的偶然中误差M(mm): " + fmtFixed(o.GradePrecision, 2));
  d.paragraph(std::string("稳健估计: ") + (o.Cp3H
                                               ? std::string(pick(kRobustSchemeNames, o.cp3ClosureMaxvalue)) +
                                                     "  粗差剔除阀值 " + fmtFixed(o.cp3HErr, 2)
                                               : std::string("否")));
  if (o.instType) d.paragraph("评定精度时使用 " + fmtFixed(o.drawDatatype, 3) + "mm作为单位权中误差.");
  d.paragraph("");

  d.table(p.dm.ADO_H);

  // Closures and pairs as the commands compute them, on a copy of the tables.
  THDM scratch = p.dm;
  LevelTree tree;
  const ClosureResult closures = chkLoopClosure(scratch, o, tree);
  // With no routes or loops, only the caption appears, under a heading of its own.
  if (closures.items.empty()) {
    d.paragraph("闭合差", true, true);
    d.paragraph(closures.caption);
    d.paragraph("");
  } else {
    // The summary first: it stays with the table on its page.
    d.paragraph(closures.caption + closures.muText + " " + closures.label);
    d.table(closureTable(closures, o.methodOfWeight == 0));
  }

  Table pairs = scratch.ADO_WF;
  if (pairs.empty()) {
    d.paragraph("往返高差", true, true);
    d.paragraph("没有往返测段,无往返高差可检查!");
  } else {
    // The grid marks only failures; the report states every verdict.
    for (std::size_t r = 0; r < pairs.rowCount(); ++r)
      if (pairs.asFloat(r, "diff"))
        pairs.setValue(r, "cx", std::string(pairs.asString(r, "cx").empty() ? "合限" : "超限"));
    d.paragraph("往返测高差每千米偶然中误差:" + fmtFixed(scratch.modh, 2) + "mm");
    d.table(pairs);
  }

  d.paragraph("平差统计", true);
  for (const MsgLine& m : adjustment) d.paragraph(m.text);
  // Quality is taken from the project's own module, not from the scratch copy.
  addQualitySection(d, levelQuality(p.dm));
  return d;
}

// For example, "/data/net.htr" gives "/data/net-报告.docx".
std::string levelReportFileName(const std::string& projectFile) {
  std::filesystem::path f(projectFile);
  return (f.parent_path() / (f.stem().string() + "-报告.docx")).string();
}

}  // namespace orvik
