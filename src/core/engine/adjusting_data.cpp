/*
 * Runs one least-squares solution of `model` and derives the statistics of the adjustment from it:
 * the counts, the redundancy, the a-posteriori unit weight, its χ² interval and the status.
 * solveModel picks a solver, solves and passes the result to takeSolution, which ends with
 * postChiTest.
 */
#include "engine/adjusting_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/text_helpers.h"

namespace orvik {

bool TadjustingData::continueWith(const std::string& stage, int done, int total) {
  // Without a progress object the run is never cancelled.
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
  // Redundancy counts every observation row plus every condition, minus the unknowns.
  freedoms = surveySum + conditionSum - unknwnsum;
  if (solution.ok()) {
    // With no redundancy σ̂0 cannot be estimated, so the prior unit weight is taken as the
    // a-posteriori one.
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
  // Zero or negative redundancy leaves both interval limits at 0.
  if (f <= 0) {
    MoL = 0.0;
    MoR = 0.0;
  } else {
    MoR = s0 * std::sqrt(f / chiSquareLow(f));
    MoL = s0 * std::sqrt(f / chiSquareHigh(f));
  }
  return {MoL, MoR};
}

bool TadjustingData::unitWeightTestPassed() const { return inRange(postUnitWeight, MoR, MoL); }

}  // namespace orvik
