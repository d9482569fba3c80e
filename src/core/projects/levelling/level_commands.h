// The levelling window's commands without the window: the engine adjustment of the observation
// text, and the routed commands of the main window run on a project.
#pragma once

#include <string>

#include "base/progress.h"
#include "projects/levelling/closure.h"
#include "projects/levelling/level_project.h"
#include "shell/msg_lines.h"

namespace orvik {

class TlevelNetAdjust;

// Why the engine's adjustment failed in its solution, in the window's words: the point the
// segments leave without a height, the line that cannot be used, an overflow. "" when the
// solution did not fail (the report then says what went wrong).
std::string levelSolveFailureText(const TlevelNetAdjust& net);

// "平差" of the observation page: the network engine on the lines of in1 with the window's options
// (robust estimation with "方案" when Cp3H is set). The report: "坐标:", "name:height" per point,
// "改正数:", one residual per segment, then the engine's own report. ok tells whether it succeeded.
MsgLines engineAdjust(const TStringList& in1, const LevelOptions& o, bool* ok = nullptr,
                      Progress* progress = nullptr);

// The routed commands: "adjust" (处理: pairs when the adjustment uses paired data, then the
// table-based adjustment), "closure" (闭合差), "pairs" (重复检查), "report" (the message lines of
// an adjustment as a report) and "engine-adjust". ok is false for a failed computation; an unknown
// command gives a red line and ok false.
// Long commands report to progress and stop when it is cancelled.
MsgLines runLevelCommand(LevelProject& p, const std::string& command, bool* ok = nullptr,
                         Progress* progress = nullptr);

}  // namespace orvik
