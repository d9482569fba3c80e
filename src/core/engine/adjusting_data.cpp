#include "engine/adjusting_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/text_helpers.h"

namespace orvik {

bool TadjustingData::continueWith(const std::string& stage, int done, int total) {
  if (!progress || progress->step(stage, done, total)) return true;
  adjustStatus = kInterrupted;
  return false;
}

void TadjustingData::solveModel() {
  if (!continueWith("解算法方程")) return;
  std::shared_ptr<LeastSquaresSolver> s;
  if (useDenseSolver)
    s = std::make_shared<DenseLeastSquares>();
  else
    s = std::make_shared<SparseLeastSquares>();
  LeastSquaresResult r = s->solve(model);
  takeSolution(std::move(s), std::move(r));
}

void TadjustingData::takeSolution(std::shared_ptr<LeastSquaresSolver> solvedBy, LeastSquaresResult result) {
  adjustStatus = kNotAdjusted;
  solver = std::move(solvedBy);
  solution = std::move(result);
  unknwnsum = model.unknowns();
  conditionSum = model.conditions();
  surveySum = model.rows();
  freedoms = surveySum + conditionSum - unknwnsum;
  if (solution.ok()) {
    postUnitWeight = freedoms > 0 ? solution.sigma0 : priorUnitWeight;
    adjustStatus = kAdjusted;
  } else {
    postUnitWeight = 0.0;
    adjustStatus = kComputationFailed;
  }
  postChiTest();
}

coor_2 TadjustingData::postChiTest() {
  const int f = freedoms;
  const double s0 = priorUnitWeight;
  if (f <= 0) {
    MoL = 0.0;
    MoR = 0.0;
  } else {
    MoR = s0 * std::sqrt(f / chiSquareLow(f));
    MoL = s0 * std::sqrt(f / chiSquareHigh(f));
  }
  return {MoL, MoR};
}

std::string statusText(int status) {
  switch (status) {
    case kNotAdjusted:
      return "未平差";
    case kComputationFailed:
      return "平差计算错误";
    case kInterrupted:
      return "平差时中断";
    case kNotEnoughData:
      return "数据不足无法计算";
    default:
      return status < kNotAdjusted ? "平差计算错误" : "";
  }
}

void TadjustingData::addStatusLine() {
  if (adjustStatus >= 1) return;
  appendInfo(statusText(adjustStatus));
  if (std::string detail = failureDetail(); !detail.empty()) appendInfo(std::move(detail));
}

void TadjustingData::outinfo() {
  addStatusLine();
  appendInfo("观测值总数:" + std::to_string(surveySum) + " - 未知数总数:" + std::to_string(unknwnsum) +
             " + 条件总数:" + std::to_string(conditionSum) + " = 自由度:" + std::to_string(freedoms));
  if (freedoms < 0) appendInfo("自由度小于零：观测值与条件不足以确定全部未知数，无法评定精度。");
  appendInfo("平差后[pvv]=" + fmtFixed(postUnitWeight * postUnitWeight * freedoms, 4));
  appendInfo("验前/验后单位权中误差：" + fmtFixed(priorUnitWeight, 4) + " / " + fmtFixed(postUnitWeight, 4) +
             "(" + ErrUnit + ")");
  appendInfo("验后单位权中误差落在置信水平为95%的置信区间(" + fmtFixed(MoL, 3) + "," + fmtFixed(MoR, 3) +
             ")" + (inRange(postUnitWeight, MoR, MoL) ? "内。" : "外。"));
}

}  // namespace orvik
