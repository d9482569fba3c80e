// The closure and repeated-baseline checks as commands of the GPS project: the tables filled as
// the window fills them, and the lines its message pane shows.
#pragma once

#include "projects/gps/gps_project.h"
#include "shell/msg_lines.h"

namespace orvik {

class Progress;

// "检查" of the closure page: one line per loop, the statistics, "闭合环超限" + g + "条".
// ok is false when vectors or loops had to be left out.
MsgLines runGpsLoops(GpsProject& p, bool* ok = nullptr, Progress* progress = nullptr);
// "检查" of the repeated-baseline page: one line per pair, the summary, "重复边有超限！".
MsgLines runGpsRepeats(GpsProject& p, bool* ok = nullptr);

}  // namespace orvik
