/*
 * Turns the GPS window's loop-closure, repeated-baseline and coordinate-transform checks into
 * coloured message lines. Each runner calls its check routine, then walks the table that check
 * filled on p.dm and formats one line per row. Findings come first, in red. When ok is given, it
 * reports whether the run ended without findings or rejected input.
 */
#include "projects/gps/gps_checks.h"

#include "base/text_helpers.h"
#include "projects/gps/coordinate_transform.h"
#include "projects/gps/loop_closure.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// An empty or non-numeric cell prints as "-" instead of a number; e.g. 12.34 with one decimal
// prints as "12.3".
std::string number(const Table& t, std::size_t r, const char* f, int decimals) {
  const auto x = t.asFloat(r, f);
  return x ? fmtFixed(*x, decimals) : "-";
}

void addFindings(MsgLines& out, const TStringList& findings) {
  for (const std::string& f : findings) addMsg(out, f, MsgColor::Red);
}

}  // namespace

// The loop-closure settings come from the project options and loop controls. Notes print in blue
// after the findings. A cancelled check returns before any table row is printed, with ok false.
MsgLines runGpsLoops(GpsProject& p, bool* ok, Progress* progress) {
  MsgLines out;
  const LoopCheckSettings s = loopCheckSettings(p.options, p.loopControls);
  const LoopCheckResult r = checkLoopClosures(p.dm, s, progress);
  addFindings(out, r.findings);
  for (const std::string& n : r.notes) addMsg(out, n, MsgColor::Blue);
  if (r.cancelled) {
    addMsg(out, "已取消", MsgColor::Red);
    if (ok) *ok = false;
    return out;
  }
  const Table& t = p.dm.ADO_closure;
  for (std::size_t row = 0; row < t.rowCount(); ++row) {
    std::string points;
    // A loop's points sit in columns p1..p6. Empty slots are skipped, so a triangle A, B, C gives
    // "A-B-C".
    for (int i = 1; i <= 6; ++i) {
      const std::string name = t.asString(row, "p" + std::to_string(i));
      if (!name.empty()) points += (points.empty() ? "" : "-") + name;
    }
    std::string line = t.asString(row, "num") + " " + points + " wx=" + number(t, row, "wx", 1) +
                       " wy=" + number(t, row, "wy", 1);
    // The z misclosure exists only when the settings are three-dimensional.
    if (s.threeD) line += " wz=" + number(t, row, "wz", 1);
    line += " ws=" + number(t, row, "ws", 1) + " s=" + number(t, row, "s", 3) +
            " ppm=" + number(t, row, "ppm", 1);
    // The component and chord limits are printed only when the row has a dx value.
    if (t.asFloat(row, "dx"))
      line += " 分量限差=" + number(t, row, "dx", 1) + " 弦长限差=" + number(t, row, "ds", 1);
    const std::string tor = t.asString(row, "tor");
    if (!tor.empty()) line += " " + tor;
    // A row turns red when its verdict is neither empty nor "合限".
    addMsg(out, line, tor.empty() || tor == "合限" ? MsgColor::Normal : MsgColor::Red);
  }
  const Table& st = p.dm.ADO_closstatic;
  for (std::size_t row = 0; row < st.rowCount(); ++row) {
    std::string line = st.asString(row, "w");
    // Each statistics row counts misclosures falling in these four σ bands.
    for (const char* c : {"0≤w≤σ", "σ<w≤2σ", "2σ<w≤3σ", ">3σ"})
      line += std::string("  ") + c + ":" + st.asString(row, c);
    addMsg(out, line);
  }
  if (!r.message.empty()) addAlarm(out, r.message, MsgColor::Red);
  // ok depends only on the findings. Rows over their limit and the alarm message leave it true.
  if (ok) *ok = r.findings.empty();
  return out;
}

MsgLines runGpsRepeats(GpsProject& p, bool* ok) {
  MsgLines out;
  const LoopCheckSettings s = loopCheckSettings(p.options, p.loopControls);
  const RepeatCheckResult r = checkRepeatedBaselines(p.dm, s);
  addFindings(out, r.findings);
  const Table& t = p.dm.ADO_rptLine;
  for (std::size_t row = 0; row < t.rowCount(); ++row) {
    std::string sessions;
    // The sessions that observed the baseline sit in s1..s6 and are joined by commas.
    for (int i = 1; i <= 6; ++i) {
      const std::string name = t.asString(row, "s" + std::to_string(i));
      if (!name.empty()) sessions += (sessions.empty() ? "" : ",") + name;
    }
    std::string line = t.asString(row, "num") + " " + t.asString(row, "p1") + "-" + t.asString(row, "p2") +
                       " 较差=" + number(t, row, "ws", 1) + " 限差=" + number(t, row, "ds", 1);
    line += " wx=" + number(t, row, "wx", 1) + " wy=" + number(t, row, "wy", 1) +
            (s.threeD ? " wz=" + number(t, row, "wz", 1) : "") + " 分量限差=" + number(t, row, "dx", 1);
    line += " 长度=" + number(t, row, "s", 3) + " " + sessions;
    const std::string tor = t.asString(row, "tor");
    if (!tor.empty()) line += " " + tor;
    // Only the verdicts "超限" and "×" colour the row red.
    addMsg(out, line, tor == "超限" || tor == "×" ? MsgColor::Red : MsgColor::Normal);
  }
  if (!r.summary.empty()) addMsg(out, r.summary, r.overLimit > 0 ? MsgColor::Red : MsgColor::Normal);
  if (!r.message.empty()) addAlarm(out, r.message, MsgColor::Red);
  if (ok) *ok = r.findings.empty();
  return out;
}

MsgLines runGpsTransform(GpsProject& p, const GpsTransformRequest& request, bool* ok) {
  MsgLines out;
  // ok is set to false first, so every early return reports failure.
  if (ok) *ok = false;
  if (request.pointsFile.empty()) {
    addMsg(out, "transform 需要 --points 公共点文件 (点名,X1,Y1,Z1[,X2,Y2,Z2])", MsgColor::Red);
    return out;
  }
  const std::string model = upperCase(trim(request.model));
  if (model != "B" && model != "M") {
    addMsg(out, "未知的转换模型: " + request.model + "（B 布尔莎, M 莫洛金斯基）", MsgColor::Red);
    return out;
  }
  Table& t = p.dm.ADO_coordTranverse;
  // The table is cleared before loading, so common points from an earlier run are not mixed in.
  t.clear();
  try {
    const int n = loadCommonPoints(t, readTextFile(request.pointsFile).lines, request.pointsFile, out);
    if (n == 0) {
      addMsg(out, request.pointsFile + ": 没有可用的点", MsgColor::Red);
      return out;
    }
  } catch (const std::exception& e) {
    addMsg(out, e.what(), MsgColor::Red);
    return out;
  }
  // Any line already in out came from loading the points, so some input lines were rejected. The
  // run goes on, but ok stays false.
  const bool badLines = !out.empty();
  TransformChoice choice;
  choice.model = model[0];
  choice.paramsum = request.paramsum;
  if (!trim(request.given).empty()) {
    choice.useGiven = true;
    const TStringList values = splitByChar(request.given, ",");
    // The given values fill choice.fields in order at these slots. With 4 parameters they go to
    // slots 0–3, with 7 under B to 0–6, and with 7 under M to 0–9, which needs ten values.
    const bool seven = request.paramsum == 7, mb = seven && model == "M";
    std::vector<std::size_t> slots = {0, 1, 2, 3};
    if (seven) slots.insert(slots.end(), {4, 5, 6});
    if (mb) slots.insert(slots.end(), {7, 8, 9});
    if (values.size() != slots.size()) {
      addMsg(out,
             "--given 需要" + std::to_string(slots.size()) + "个参数，而不是" +
                 std::to_string(values.size()) + "个",
             MsgColor::Red);
      addMsg(out, kTransformFailed, MsgColor::Red);
      return out;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) choice.fields[slots[i]] = trim(values[i]);
  }
  const TransformOutcome o = transformCoordinates(p.dm, choice);
  out.insert(out.end(), o.lines.begin(), o.lines.end());
  if (!o.ok) return out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    // Rows without a computed X are skipped.
    if (!t.asFloat(r, "X")) continue;
    std::string line = t.asString(r, "pname") + " X=" + number(t, r, "X", 4) + " Y=" + number(t, r, "Y", 4) +
                       " Z=" + number(t, r, "Z", 4);
    if (t.asFloat(r, "dx"))
      line +=
          " dx=" + number(t, r, "dx", 1) + " dy=" + number(t, r, "dy", 1) + " dz=" + number(t, r, "dz", 1);
    addMsg(out, line);
  }
  if (ok) *ok = !badLines;
  return out;
}

}  // namespace orvik
