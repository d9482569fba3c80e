/*
 * Turns levelling computations into message lines for the window. engineAdjust runs the network
 * engine on the observation text with settings copied from LevelOptions and prints heights,
 * residuals, input problems and the engine's report. runLevelCommand sends a command name to
 * pairing, closures, the table adjustment or the engine; before any command it copies the decimal
 * options into dm.hoptions and calls cutDecimals, so every command sees tables rounded to the
 * current options. levelSolveFailureText turns a failed engine solution into the window's red
 * line.
 */
#include "projects/levelling/level_commands.h"

#include "engine/level_net_adjust.h"
#include "projects/networks/network_reports.h"

namespace orvik {

// Returns "" unless the status is kComputationFailed; a datumDefect or badInput whose reported
// index is out of range also ends in "".
std::string levelSolveFailureText(const TlevelNetAdjust& net) {
  if (net.adjustStatus != kComputationFailed) return "";
  const LeastSquaresResult& r = net.solution;
  switch (r.failure) {
    case SolveFailure::noUnknowns:
      return "没有未知点,无需平差!";
    case SolveFailure::datumDefect:
      // r.unknown names a point only when it lies within the unknowns (0 to unknwnsum-1); any
      // other value gives no point name.
      if (r.unknown >= 0 && r.unknown < net.unknwnsum)
        return undeterminedHeightText(net.netPnts[static_cast<std::size_t>(r.unknown)]);
      break;
    case SolveFailure::badInput:
      // Every weight is σ0² over a variance that is itself σ0²·(n, S or S²).
      if (!(net.priorUnitWeight > 0)) return "验前单位权中误差不大于零,无法定权!";
      // r.row indexes hdata; seg.line is the input line the segment came from, so the message
      // names the line the user typed.
      if (r.row >= 0 && static_cast<std::size_t>(r.row) < net.hdata.size()) {
        const hdata_& seg = net.hdata[static_cast<std::size_t>(r.row)];
        return "第" + std::to_string(seg.line) + "行:测段" +
               net.netPnts[static_cast<std::size_t>(seg.this_)] + "-" +
               net.netPnts[static_cast<std::size_t>(seg.that)] + "的高差或权不是有限数值,平差失败!";
      }
      break;
    case SolveFailure::notFinite:
      return "平差结果溢出(不是有限数值),请检查高差与距离!";
    default:
      break;
  }
  return "";
}

MsgLines engineAdjust(const TStringList& in1, const LevelOptions& o, bool* ok, Progress* progress) {
  MsgLines out;
  TStringList lines;
  lines.reserve(in1.size());
  // Comments go, but every line keeps its place so that messages name the right line.
  for (const std::string& l : in1) lines.push_back(stripComment(l));
  TlevelNetAdjust net(lines);
  // Out-of-range options are clamped rather than rejected; for example, a methodOfWeight of 5
  // becomes weight type 2 and -1 becomes 0.
  net.weightType = static_cast<std::uint8_t>(std::clamp(o.methodOfWeight, 0, 2));
  net.useDataType = static_cast<std::uint8_t>(std::clamp(o.adjustDataType, 0, 2));
  // Both the prior unit weight and maxBLDVdiff are the option values divided by 1000; for example,
  // 2 becomes 0.002.
  net.priorUnitWeight = o.GradePrecision / 1000.0;
  net.overwriteRaw = o.overwriteData;
  net.blunderTimes = o.cp3HErr;
  net.blunderType = static_cast<std::uint8_t>(std::clamp(o.cp3ClosureMaxvalue, 0, 3));
  net.maxBLDVdiff = o.fhCLosure / 1000.0;
  net.progress = progress;
  if (o.Cp3H) {
    net.adjustRobust(o.cp3HErr);
  } else {
    net.adjust();
  }
  // Any positive status counts as success. Heights and residuals are printed only then; problems,
  // warnings and the report are always printed, and the report is red on failure.
  const bool good = net.adjustStatus > 0;
  if (good) {
    addMsg(out, "坐标:");
    for (int i = 0; i < net.pntSum; ++i)
      addMsg(out, net.netPnts[static_cast<std::size_t>(i)] + ":" + fmtFixed(net.height(i), 4));
    addMsg(out, "改正数:");
    for (double v : net.residuals()) addMsg(out, fmtFixed(v, 4));
  }
  for (const InputProblem& p : net.inputProblems)
    addMsg(out, (p.line > 0 ? "第" + std::to_string(p.line) + "行: " : std::string()) + p.message,
           MsgColor::Red);
  for (const InputProblem& p : net.inputWarnings)
    addMsg(out, (p.line > 0 ? "第" + std::to_string(p.line) + "行: " : std::string()) + "警告: " + p.message,
           MsgColor::Red);
  for (const std::string& l : networkReport(net)) addMsg(out, l, good ? MsgColor::Normal : MsgColor::Red);
  if (const std::string why = levelSolveFailureText(net); !why.empty()) addMsg(out, why, MsgColor::Red);
  if (net.adjustStatus == kInterrupted) addMsg(out, "平差已取消！", MsgColor::Red);
  if (ok) *ok = good;
  return out;
}

MsgLines runLevelCommand(LevelProject& p, const std::string& command, bool* ok, Progress* progress) {
  MsgLines out;
  bool good = true;
  const LevelOptions& o = p.options;
  p.dm.hoptions.hDec = static_cast<std::uint8_t>(o.Heightfrac);
  p.dm.hoptions.dhDec = static_cast<std::uint8_t>(o.diffHfrac);
  p.dm.hoptions.dhAdjDec = static_cast<std::uint8_t>(o.diffHadjustedfrac);
  p.dm.hoptions.distKmDec = static_cast<std::uint8_t>(o.distancefrac);
  p.dm.hoptions.Vdhdec = static_cast<std::uint8_t>(o.dhvfrac);
  p.dm.cutDecimals();
  // The pairing runs only when the adjustment uses paired data, so that ADO_WF is rebuilt from the
  // single runs before adjustNet reads it.
  auto tableAdjust = [&] {
    if (o.adjustDataType != 0) {
      PairResult pr = p.dm.chkPairs(o);
      out.insert(out.end(), pr.messages.begin(), pr.messages.end());
    }
    MsgLines a = adjustNet(p.dm, o, progress);
    out.insert(out.end(), a.begin(), a.end());
    // Success is read from the messages: the result is true only if some line is exactly
    // "水准平差完成!".
    good = false;
    for (const MsgLine& l : a) good = good || l.text == "水准平差完成!";
  };
  if (command == "adjust" || command == "report") {
    tableAdjust();
  } else if (command == "pairs") {
    PairResult pr = p.dm.chkPairs(o);
    out = pr.messages;
  } else if (command == "closure") {
    // The closure output is every message except the last, then one tree line per node indented
    // two spaces per level (level 2 gives four spaces), and finally the last message.
    ClosureResult r = chkLoopClosure(p.dm, o, p.tree);
    out.assign(r.messages.begin(), r.messages.end() - 1);
    for (std::size_t i = 0; i < p.tree.size(); ++i) {
      const LevelTreeNode& n = p.tree[i];
      addMsg(out, std::string(static_cast<std::size_t>(n.level) * 2, ' ') + n.text);
    }
    out.push_back(r.messages.back());
  } else if (command == "engine-adjust") {
    out = engineAdjust(p.in1, o, &good, progress);
  } else {
    addMsg(out, "未知命令: " + command, MsgColor::Red);
    good = false;
  }
  if (ok) *ok = good;
  return out;
}

}  // namespace orvik
