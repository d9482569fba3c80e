// The comparison with an earlier survey as the command line runs it.
#include <algorithm>

#include "projects/plane/network_comparison.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

// The local lambda take appends a step's messages to out and returns whether none of them is red.
// Each step's failure then ends the command with its messages kept and ok still false.
MsgLines runComparisonCommand(PlaneProject& p, const ComparisonRequest& request, Prompter* prompter,
                              bool& ok) {
  MsgLines out;
  ok = false;
  auto take = [&out](const MsgLines& more) {
    out.insert(out.end(), more.begin(), more.end());
    return !hasRedLine(more);
  };
  TPDM& dm = p.dm;
  // Without adjusted points the window adjustment runs first. An adjustment that reports success
  // but leaves ADO_point empty is refused as well.
  if (dm.ADO_point.empty()) {
    std::string info;
    if (!adjustNetPath(dm, p.in2, p.options, prompter, out, info) || dm.ADO_point.empty()) {
      addMsg(out, "没有平差坐标，无法与原测坐标比较", MsgColor::Red);
      return out;
    }
  }
  copyAdjustedCoordinates(dm);
  if (!loadEarlierCoordinates(dm.ADO_free, request.earlierFile, out)) return out;
  Table& t = dm.ADO_free;
  if (!chooseStablePointsForCommand(t, request.earlierFile, request.stable, request.similarity, out))
    return out;
  // There are three comparison modes: a similarity fit on the stable points, a comparison on the
  // named stable points, or direct differences.
  if (request.similarity) {
    const MsgLines fit = compareBySimilarity(t);
    if (fit.empty()) {
      addMsg(out, "相似变换至少需要2个有原测和本次坐标的拟稳点", MsgColor::Red);
      return out;
    }
    if (!take(fit)) return out;
  } else if (!request.stable.empty()) {
    if (!take(compareOnStablePoints(dm))) return out;
  } else {
    compareDirect(t);
  }
  if (request.split && !take(splitAlongLine(t))) return out;
  // The report of moved points is appended, but a red line in it does not clear ok.
  take(movedPointsReport(t, request.limitMm));
  ok = true;
  return out;
}

}  // namespace orvik
