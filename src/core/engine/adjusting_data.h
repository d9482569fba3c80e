// One linear least-squares problem: indirect observation equations B·x = L + v with weights P,
// optional linear conditions A·x = Wa, the a-posteriori standard deviation of unit weight with
// its 95 % χ² interval, cofactor matrices of the results, a status code and report lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/point_types.h"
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
  TadjustingData();
  TadjustingData(const twoarray& bb, const twoarray& ll);
  virtual ~TadjustingData() = default;

  twoarray Bt;  // design matrix, n × u
  twoarray Lt;  // reduced observations (observed − computed), n × 1
  twoarray Pt;  // weights, n × n
  twoarray At;  // conditions, c × u (may be empty)
  twoarray Wa;  // right-hand side of the conditions, c × 1
  twoarray Dt;  // covariance matrix of the observations, n × n
  twoarray Nt;  // Qxx after a solution, u × u
  twoarray Vt;  // residuals, n × 1
  twoarray Xt;  // corrections to the approximate unknowns, u × 1
  int surveySum = 0;
  int unknwnsum = 0;
  int conditionSum = 0;
  int freedoms = 0;
  int adjustStatus = kNotAdjusted;
  double priorUnitWeight = 0.0;
  double postUnitWeight = 0.0;
  double MoL = 0.0;
  double MoR = 0.0;
  bool relativeD = false;  // Dt is a full covariance matrix rather than its diagonal
  // The conditions alone may fix the datum (a plane network with one known point and a fixed
  // azimuth), leaving the normal matrix singular; the solution then keeps it regular and checks
  // that it meets the conditions.
  bool conditionsFixDatum = false;
  TStringList runInfo;
  int runInfoIndexStart = -1;
  int runInfoIndexEnd = -1;
  int runInfoIndexLast = -1;
  std::string ErrUnit;

  // The problem as sparse observation rows, weights and conditions. Networks fill it and call
  // solveModel; nothing of size n × n or u × u is formed.
  LinearModel model;
  // Result of the last solveModel: corrections, residuals, failure with its unknown or row.
  LeastSquaresResult solution;
  // The solver of the last solveModel, for the cofactors of that solution: sparse for every real
  // run, the dense reference when useDenseSolver is set (tests).
  std::shared_ptr<LeastSquaresSolver> solver;
  bool useDenseSolver = false;
  // Solves `model`; sets the counts, postUnitWeight, adjustStatus (1 or −1), MoL and MoR.
  void solveModel();

  // Equal weights: surveySum := rows of Bt, Pt := identity.
  void equalWeight();
  // Pt := sigma²·Dt⁻¹ (full) or sigma²/Dt[i][i] on the diagonal.
  void buildWeight(double sigma);
  // Solves the problem; sets Nt, Xt, Vt, postUnitWeight, adjustStatus, MoL, MoR.
  void adjustData();
  // Computes MoL, MoR and returns them as (x = MoL, y = MoR).
  coor_2 postChiTest();

  twoarray Qtxx() const;
  twoarray Qtlla() const;
  twoarray Qtvv() const;
  twoarray Qtrr() const;
  twoarray Qtff(const twoarray& ff) const;

  // Appends the statistics block of the report.
  virtual void outinfo();
  // Appends the status text when nothing was adjusted.
  void addStatusLine();

 protected:
  void appendInfo(std::string line) { runInfo.push_back(std::move(line)); }
};

// The status text for a status below 1 ("" for an adjusted state).
std::string statusText(int status);

}  // namespace orvik
