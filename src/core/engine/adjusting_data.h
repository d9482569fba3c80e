// One least-squares adjustment as the networks share it: the problem (`model`, sparse rows of
// B·x = l + v with weights and conditions), its solution and solver (for cofactors), the
// a-posteriori standard deviation of unit weight with its 95 % χ² interval and a status code. The
// reports are written from these by the projects layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/point_types.h"
#include "base/progress.h"
#include "engine/least_squares.h"

namespace orvik {

// Status codes shared by every adjustment.
enum AdjustStatusCode : int {
  kNotAdjusted = 0,
  kAdjusted = 1,
  kComputationFailed = -1,
  kInterrupted = -2,
  kNotEnoughData = -3,
};

class TadjustingData {
 public:
  TadjustingData() = default;
  virtual ~TadjustingData() = default;

  int surveySum = 0;
  int unknwnsum = 0;
  int conditionSum = 0;
  int freedoms = 0;
  int adjustStatus = kNotAdjusted;
  double priorUnitWeight = 0.0;
  double postUnitWeight = 0.0;
  double MoL = 0.0;
  double MoR = 0.0;
  std::string ErrUnit;  // unit of the standard deviations: "m", "mm" or "\""

  // The problem as sparse observation rows, weights and conditions. Networks fill it and call
  // solveModel; nothing of size n × n or u × u is formed.
  LinearModel model;
  // Result of the last solveModel: corrections, residuals, failure with its unknown or row.
  LeastSquaresResult solution;
  // The solver of the last solveModel, for the cofactors of that solution: sparse for every real
  // run, the dense reference when useDenseSolver is set (tests).
  std::shared_ptr<LeastSquaresSolver> solver;
  bool useDenseSolver = false;
  // Told before every solution; cancelling ends the adjustment with kInterrupted and no solution.
  Progress* progress = nullptr;
  // Tells `progress` of a stage; false (and the status kInterrupted) when the user cancelled.
  bool continueWith(const std::string& stage, int done = 0, int total = 0);
  // Solves `model`; sets the counts, postUnitWeight, adjustStatus (1 or −1), MoL and MoR.
  void solveModel();
  // The same for a solution of `model` that `solver` has already made.
  void takeSolution(std::shared_ptr<LeastSquaresSolver> solvedBy, LeastSquaresResult result);

  // Computes MoL, MoR and returns them as (x = MoL, y = MoR).
  coor_2 postChiTest();
  // The a-posteriori σ̂0 lies in its 95 % interval.
  bool unitWeightTestPassed() const;
};

}  // namespace orvik
