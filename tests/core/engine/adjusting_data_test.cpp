/*
 * Exercises TadjustingData end to end: rows and conditions go into `model`, solveModel runs the
 * sparse or dense solver, and the test then checks adjustStatus, the solution, the counts of
 * observations, conditions and freedoms, and the posterior unit-weight error. adjustmentStatistics
 * turns that state into report lines: the status text when the status is not an ordinary result,
 * otherwise the freedom count, [pvv], prior/posterior σ0 and the 95% chi-square interval. Status 1
 * marks success and −1 a failed solve.
 */
#include "engine/adjusting_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

// The weight `p` defaults to 1, so readings are equally weighted unless a test says otherwise.
void addReading(TadjustingData& a, std::vector<int> idx, std::vector<double> coef, double l, double p = 1.0) {
  a.model.addRow(idx, coef, l, p);
}

// Three direct observations of one quantity: the mean, residuals ±1, σ̂0 = 1 with 2 freedoms.
TadjustingData threeReadings() {
  TadjustingData a;
  a.model.reset(1);
  for (double l : {1.0, 2.0, 3.0}) addReading(a, {0}, {1.0}, l);
  a.priorUnitWeight = 1.0;
  a.ErrUnit = "m";
  return a;
}

TEST(AdjustingData, SolvesIndirectObservations) {
  for (bool dense : {false, true}) {
    TadjustingData a = threeReadings();
    a.useDenseSolver = dense;
    a.solveModel();
    ASSERT_EQ(a.adjustStatus, 1);
    EXPECT_DOUBLE_EQ(a.solution.x[0], 2.0);
    // Each residual is the adjusted value minus the reading: 2−1, 2−2, 2−3.
    EXPECT_EQ(a.solution.residuals, (std::vector<double>{1, 0, -1}));
    EXPECT_EQ(a.surveySum, 3);
    EXPECT_EQ(a.freedoms, 2);
    // [pvv] = 1+0+1 = 2 over 2 freedoms gives σ̂0 = √(2/2) = 1.
    EXPECT_DOUBLE_EQ(a.postUnitWeight, 1.0);
    // For a direct mean the cofactor is 1 over the sum of weights, here 1/3.
    EXPECT_NEAR(a.solver->cofactor(0, 0), 1.0 / 3, 1e-15);
    // Redundancy numbers add up to the degrees of freedom.
    double r = 0.0;
    for (double v : a.solver->redundancyNumbers()) r += v;
    EXPECT_NEAR(r, 2.0, 1e-12);

    EXPECT_EQ(adjustmentStatistics(a),
              (TStringList{"观测值总数:3 - 未知数总数:1 + 条件总数:0 = 自由度:2", "平差后[pvv]=2.0000",
                           "验前/验后单位权中误差：1.0000 / 1.0000(m)",
                           "验后单位权中误差落在置信水平为95%的置信区间(0.521,6.262)内。"}));
  }
}

TEST(AdjustingData, WeightsAndConditions) {
  TadjustingData a = threeReadings();
  // Weight 4 on the first reading pulls the mean toward 1.
  a.model.setWeight(0, 4.0);
  a.solveModel();
  // Weighted mean (4·1 + 2 + 3) / 6.
  EXPECT_DOUBLE_EQ(a.solution.x[0], 1.5);

  // x1 and x2 observed as 1 and 3 under the condition x1 − x2 = 0.
  TadjustingData c;
  c.model.reset(2);
  addReading(c, {0}, {1.0}, 1.0);
  addReading(c, {1}, {1.0}, 3.0);
  c.model.addCondition(std::vector<int>{0, 1}, std::vector<double>{1.0, -1.0}, 0.0);
  c.priorUnitWeight = 1.0;
  c.solveModel();
  ASSERT_EQ(c.adjustStatus, 1);
  EXPECT_EQ(c.conditionSum, 1);
  // Freedoms = 2 readings − 2 unknowns + 1 condition. Both values are forced to their mean 2, so
  // the residuals ±1 give [pvv] = 2 and σ̂0 = √(2/1).
  EXPECT_EQ(c.freedoms, 1);
  EXPECT_NEAR(c.solution.x[0], 2.0, 1e-15);
  EXPECT_NEAR(c.solution.x[1], 2.0, 1e-15);
  EXPECT_NEAR(c.postUnitWeight, std::sqrt(2.0), 1e-15);
}

TEST(AdjustingData, NoRedundancyKeepsPriorAndZeroInterval) {
  TadjustingData a;
  a.model.reset(2);
  addReading(a, {0}, {1.0}, 1.0);
  addReading(a, {1}, {1.0}, 3.0);
  a.priorUnitWeight = 0.7;
  a.solveModel();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_EQ(a.freedoms, 0);
  // With zero freedoms there is no estimate, so the posterior value stays equal to the prior 0.7
  // and the interval is reported as (0,0), "outside".
  EXPECT_DOUBLE_EQ(a.postUnitWeight, 0.7);
  EXPECT_EQ(adjustmentStatistics(a).back(), "验后单位权中误差落在置信水平为95%的置信区间(0.000,0.000)外。");
}

TEST(AdjustingData, TenFreedomsInterval) {
  TadjustingData a;
  a.freedoms = 10;
  a.priorUnitWeight = 1.0;
  // The bounds are the prior σ0 times √(f/χ²): x uses the upper χ² value 20.483 and y the lower
  // 3.247, giving (0.699, 1.755). The value 1.2 falls inside.
  const coor_2 b = a.postChiTest();
  EXPECT_DOUBLE_EQ(b.x, std::sqrt(10 / 20.483));
  EXPECT_DOUBLE_EQ(b.y, std::sqrt(10 / 3.247));
  a.adjustStatus = 1;
  a.postUnitWeight = 1.2;
  EXPECT_EQ(adjustmentStatistics(a).back(), "验后单位权中误差落在置信水平为95%的置信区间(0.699,1.755)内。");
}

TEST(AdjustingData, FailuresGiveStatusMinusOne) {
  // The first case always observes both unknowns with equal coefficients, so only their sum is
  // fixed (a datum defect). The second has no rows, and the third has one row for two unknowns,
  // which leaves −1 freedoms.
  TadjustingData singular, empty, tooFew;
  singular.model.reset(2);
  for (double k : {1.0, 2.0, 3.0}) addReading(singular, {0, 1}, {k, k}, k);
  tooFew.model.reset(2);
  addReading(tooFew, {0, 1}, {1.0, 1.0}, 1.0);
  // The pairs hold pointers so that solving changes the named objects that are checked after the
  // loop.
  for (auto [name, data] : {std::pair{"singular", &singular}, {"empty", &empty}, {"too few", &tooFew}}) {
    data->priorUnitWeight = 1.0;
    data->solveModel();
    EXPECT_EQ(data->adjustStatus, -1) << name;
    EXPECT_FALSE(data->solution.ok()) << name;
    EXPECT_EQ(adjustmentStatistics(*data).front(), "平差计算错误") << name;
  }
  EXPECT_EQ(singular.solution.failure, SolveFailure::datumDefect);
  const TStringList tooFewReport = adjustmentStatistics(tooFew);
  EXPECT_EQ(tooFewReport[1], "观测值总数:1 - 未知数总数:2 + 条件总数:0 = 自由度:-1");
  EXPECT_EQ(tooFewReport[2], "自由度小于零：观测值与条件不足以确定全部未知数，无法评定精度。");
  // The interval bounds stay at 0 when the freedoms are negative.
  EXPECT_EQ(tooFew.MoL, 0.0);
  EXPECT_EQ(tooFew.MoR, 0.0);
}

TEST(AdjustingData, StatusLines) {
  for (auto [status, text] :
       {std::pair{0, "未平差"}, {-1, "平差计算错误"}, {-2, "平差时中断"}, {-3, "数据不足无法计算"}}) {
    TadjustingData a;
    a.adjustStatus = status;
    EXPECT_EQ(statusText(status), text);
    EXPECT_EQ(adjustmentStatistics(a, "原因").front(), text);
    // For these statuses the report is the status text followed by the reason passed in.
    EXPECT_EQ(adjustmentStatistics(a, "原因")[1], "原因");
  }
  TadjustingData done;
  // A status outside the named ones has no status text, and the report starts with the ordinary
  // counts line.
  done.adjustStatus = 3;
  EXPECT_EQ(statusText(3), "");
  EXPECT_EQ(adjustmentStatistics(done, "原因").front().rfind("观测值总数:", 0), 0u);
}

}  // namespace
}  // namespace orvik
