// The plane window's commands as the main window routes them and the command line runs them.
#include <algorithm>

#include "projects/plane/closure.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

MsgLines runPlaneCommand(PlaneProject& p, const std::string& command, Prompter* prompter, bool* ok,
                         Progress* progress) {
  MsgLines out;
  bool good = true;
  auto take = [&out](MsgLines more) { out.insert(out.end(), more.begin(), more.end()); };
  if (command == "adjust" || command == "robust-adjust" || command == "engine-adjust") {
    // "稳健估计平差" is the same adjustment with robust re-weighting ("engine-adjust": its old name).
    PlaneOptions options = p.options;
    if (command != "adjust") options.robust = true;
    std::string info;
    good = adjustNetPath(p.dm, p.in2, options, prompter, out, info, progress);
    if (good) {
      p.netInfo = info;
      for (const std::string& l : splitBy(info, "\n")) {
        // A line of the summary may carry a second line after a carriage return.
        for (const std::string& part : splitBy(l, "\r")) addMsg(out, part);
      }
      // Results of an iteration the questions stopped are shown, but they are no success.
      good = p.dm.net.notConverged.empty();
    }
  } else if (command == "approx") {
    take(calcApproxCoordsCommand(p.dm, p.in2, p.options));
    good =
        std::any_of(out.begin(), out.end(), [](const MsgLine& l) { return l.text == "近似坐标计算完成！"; });
  } else if (command == "sides") {
    take(scanIfNeeded(p.dm, p.in2, p.options));
    loadDirectionSides(p.dm);
    loadDistanceSides(p.dm);
    tidySides(p.dm);
    take(computeSides(p.dm, p.options));
  } else if (command == "to-table") {
    take(textToTable(p.dm, p.in2, &good));
  } else if (command == "to-text") {
    take(tableToText(p.dm, p.in2));
  } else if (command == "check") {
    take(dataLineCheck(p.in2));
    good = out.empty() || !out.front().alarm;
  } else if (runFieldCheckCommand(p, command, out, good)) {
  } else {
    addMsg(out, "平面边角网项目没有命令: " + command, MsgColor::Red);
    good = false;
  }
  if (ok) *ok = good;
  return out;
}

}  // namespace orvik
