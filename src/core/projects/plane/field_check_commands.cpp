// The closure and reduction commands of the plane window as the command line runs them.
#include <algorithm>

#include "projects/plane/closure.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/reduction.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

bool runFieldCheckCommand(PlaneProject& p, const std::string& command, MsgLines& out, bool& ok) {
  auto take = [&out](const MsgLines& more) {
    out.insert(out.end(), more.begin(), more.end());
    return std::none_of(more.begin(), more.end(), [](const MsgLine& l) { return l.color == MsgColor::Red; });
  };
  // Points left without approximate coordinates would be reduced with zeros.
  auto coordinatesReady = [&] {
    ok = !p.dm.ADO_approxiatecoor.empty() || take(calcApproxCoordsCommand(p.dm, p.in2, p.options));
    return ok;
  };
  if (command == "closure") {
    ok = take(closureCommand(p.dm, p.in2, p.options));
  } else if (command == "reduce-distances") {
    // "距离投影归算", "投影改化", "修改观测距离"; an observation file brings no coordinates, so
    // they are computed first.
    if (!coordinatesReady()) return true;
    ok = take(loadDistancePairs(p.dm, p.in2, p.options));
    ok = take(reduceDistances(p.dm, p.options, {})) && ok;
    if (ok) take(writeBackDistances(p.dm, p.in2));
  } else if (command == "reduce-directions") {
    // "载入方向观测值" from the observation text, "改化", "修改方向观测值"; the sphere while
    // "重新计算近似坐标" is checked.
    if (!coordinatesReady()) return true;
    p.dm.ADO_L.clear();
    TStringList text = p.in2;
    textToTable(p.dm, text);
    loadDirectionReadings(p.dm);
    ok = take(reduceDirections(p.dm, p.options, p.options.cadRecalProxiateCoord));
    if (ok) take(writeBackDirections(p.dm, p.in2));
  } else if (command == "gyro") {
    ok = take(gyroAzimuths(p.dm));
  } else {
    return false;
  }
  return true;
}

}  // namespace orvik
