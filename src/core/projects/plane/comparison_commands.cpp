// The comparison with an earlier survey as the command line runs it.
#include <algorithm>

#include "projects/plane/network_comparison.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

namespace {

int commonPoints(const Table& t) {
  int common = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    if (t.asFloat(r, "xd") && t.asFloat(r, "yd") && t.asFloat(r, "xf") && t.asFloat(r, "yf")) ++common;
  return common;
}

bool anyRed(const MsgLines& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const MsgLine& l) { return l.color == MsgColor::Red; });
}

}  // namespace

MsgLines runComparisonCommand(PlaneProject& p, const ComparisonRequest& request, Prompter* prompter,
                              bool& ok) {
  MsgLines out;
  ok = false;
  auto take = [&out](const MsgLines& more) {
    out.insert(out.end(), more.begin(), more.end());
    return !anyRed(more);
  };
  TPDM& dm = p.dm;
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
  const int common = commonPoints(t);
  const bool fitted = request.similarity || !request.stable.empty();
  if (common < (fitted ? 2 : 1)) {
    addMsg(out,
           request.earlierFile + ": 与本次平差坐标的公共点只有" + std::to_string(common) + "个" +
               (fitted ? "，变换至少需要2个" : ""),
           MsgColor::Red);
    return out;
  }
  if (!request.stable.empty()) {
    if (!take(markStablePoints(t, request.stable))) return out;
  } else if (request.similarity) {
    std::vector<std::string> all;
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      if (t.asFloat(r, "xd") && t.asFloat(r, "xf")) all.push_back(t.asString(r, "name"));
    take(markStablePoints(t, all));
  }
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
  take(movedPointsReport(t, request.limitMm));
  ok = true;
  return out;
}

}  // namespace orvik
