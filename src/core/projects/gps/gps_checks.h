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

// "转换" of the coordinate-transformation page on common points read from a text file
// (name,X1,Y1,Z1[,X2,Y2,Z2]): a fit ("转换模型", "转换参数") or the parameters given
// ("使用下列参数转换坐标": dk,εX,εY,εZ[,△X,△Y,△Z][,Xr,Yr,Zr]); one line per transformed point.
struct GpsTransformRequest {
  std::string pointsFile;
  std::string model = "B";  // B (布尔莎) or M (莫洛金斯基)
  int paramsum = 7;
  std::string given;  // comma-separated parameters; empty: fit
};
MsgLines runGpsTransform(GpsProject& p, const GpsTransformRequest& request, bool* ok = nullptr);

}  // namespace orvik
