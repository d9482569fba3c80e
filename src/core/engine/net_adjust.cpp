#include "engine/net_adjust.h"

#include <algorithm>

#include "engine/text_helpers.h"

namespace orvik {

void TNetAdjust::addSurveyData(const TStringList& data) {
  surveydata.insert(surveydata.end(), data.begin(), data.end());
}

int TNetAdjust::pointIndex(std::string_view name) const {
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    if (sameText(netPnts[i], name)) return static_cast<int>(i);
  return -1;
}

int TNetAdjust::orderPoints(const TStringList& known) {
  auto less = [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; };
  TStringList copy = known;
  std::stable_sort(netPnts.begin(), netPnts.end(), less);
  std::stable_sort(copy.begin(), copy.end(), less);
  // A known point that no observation uses is ignored.
  std::erase_if(copy, [this](const std::string& k) { return pointIndex(k) < 0; });
  std::erase_if(netPnts, [&copy](const std::string& p) {
    return std::any_of(copy.begin(), copy.end(), [&p](const std::string& k) { return sameText(k, p); });
  });
  const int unknown = static_cast<int>(netPnts.size());
  netPnts.insert(netPnts.end(), copy.begin(), copy.end());
  pntSum = static_cast<int>(netPnts.size());
  return unknown;
}

void TNetAdjust::prepareAdjust() {
  buildPnt();
  readNetData();
  if (adjustStatus < 0) {
    prepared = false;
    return;
  }
  if (calApproxiteCoor() < 1) {
    adjustStatus = kNotAdjusted;
    needBuildDt = true;
    buildBDL();
    needBuildDt = false;
    prepared = true;
  } else {
    adjustStatus = kNotEnoughData;
    prepared = false;
  }
}

void TNetAdjust::beginProblemBlock(const std::string& head) {
  runInfoIndexLast = static_cast<int>(runInfo.size()) - 1;
  runInfo.push_back(head);
  runInfoIndexStart = static_cast<int>(runInfo.size()) - 1;
  runInfoIndexEnd = runInfoIndexStart;
}

void TNetAdjust::addProblemLine(const std::string& line) {
  runInfo.push_back(line);
  runInfoIndexEnd = static_cast<int>(runInfo.size()) - 1;
}

void TNetAdjust::outinfo() {
  // Robust estimation adds its lines here once it has run (Dtb not empty).
  TadjustingData::outinfo();
}

}  // namespace orvik
