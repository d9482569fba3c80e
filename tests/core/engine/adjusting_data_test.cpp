#include "engine/adjusting_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {
namespace {

// Three direct observations of one quantity: the mean, residuals ±1, σ̂0 = 1 with 2 freedoms.
TadjustingData threeReadings() {
  TadjustingData a(twoarray{{1}, {1}, {1}}, twoarray{{1}, {2}, {3}});
  a.priorUnitWeight = 1.0;
  a.ErrUnit = "m";
  return a;
}

TEST(AdjustingData, SolvesIndirectObservations) {
  TadjustingData a = threeReadings();
  EXPECT_EQ(a.surveySum, 3);
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_DOUBLE_EQ(a.Xt[0][0], 2.0);
  EXPECT_EQ(a.Vt, (twoarray{{1}, {0}, {-1}}));
  EXPECT_EQ(a.freedoms, 2);
  EXPECT_DOUBLE_EQ(a.postUnitWeight, 1.0);
  EXPECT_DOUBLE_EQ(a.Nt[0][0], 1.0 / 3);
  // Redundancy numbers add up to the degrees of freedom.
  EXPECT_NEAR(matTrace(a.Qtrr()), 2.0, 1e-12);
  EXPECT_NEAR(a.Qtlla()[0][1], 1.0 / 3, 1e-15);
  EXPECT_NEAR(a.Qtff(twoarray{{2}})[0][0], 4.0 / 3, 1e-15);

  a.outinfo();
  EXPECT_EQ(a.runInfo, (TStringList{"观测值总数:3 - 未知数总数:1 + 条件总数:0 = 自由度:2",
                                    "平差后[pvv]=2.0000", "验前/验后单位权中误差：1.0000 / 1.0000(m)",
                                    "验后单位权中误差落在置信水平为95%的置信区间(0.521,6.262)内。"}));
}

TEST(AdjustingData, WeightsFromCovariances) {
  TadjustingData a = threeReadings();
  a.Dt = twoarray{{1, 0, 0}, {0, 4, 0}, {0, 0, 4}};
  a.buildWeight(2.0);
  EXPECT_EQ(a.Pt, (twoarray{{4, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  a.adjustData();
  // Weighted mean (4·1 + 2 + 3) / 6.
  EXPECT_DOUBLE_EQ(a.Xt[0][0], 1.5);

  a.relativeD = true;
  a.Dt = twoarray{{2, 1, 0}, {1, 2, 0}, {0, 0, 1}};
  a.buildWeight(1.0);
  const twoarray back = matMultiply(a.Pt, a.Dt);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], i == j ? 1.0 : 0.0, 1e-15);
}

TEST(AdjustingData, ConditionsBindTheUnknowns) {
  // x1 and x2 observed as 1 and 3 under the condition x1 − x2 = 0.
  TadjustingData a(twoarray{{1, 0}, {0, 1}}, twoarray{{1}, {3}});
  a.At = twoarray{{1, -1}};
  a.Wa = twoarray{{0}};
  a.priorUnitWeight = 1.0;
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_EQ(a.conditionSum, 1);
  EXPECT_EQ(a.freedoms, 1);
  EXPECT_NEAR(a.Xt[0][0], 2.0, 1e-15);
  EXPECT_NEAR(a.Xt[1][0], 2.0, 1e-15);
  EXPECT_EQ(a.Xt.rows(), 2u);  // the Lagrange multiplier is dropped
  EXPECT_NEAR(a.postUnitWeight, std::sqrt(2.0), 1e-15);
}

TEST(AdjustingData, NoRedundancyKeepsPriorAndZeroInterval) {
  TadjustingData a(twoarray{{1, 0}, {0, 1}}, twoarray{{1}, {3}});
  a.priorUnitWeight = 0.7;
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_EQ(a.freedoms, 0);
  EXPECT_DOUBLE_EQ(a.postUnitWeight, 0.7);
  a.outinfo();
  EXPECT_EQ(a.runInfo.back(), "验后单位权中误差落在置信水平为95%的置信区间(0.000,0.000)外。");
}

TEST(AdjustingData, TenFreedomsInterval) {
  TadjustingData a;
  a.freedoms = 10;
  a.priorUnitWeight = 1.0;
  const coor_2 b = a.postChiTest();
  EXPECT_DOUBLE_EQ(b.x, std::sqrt(10 / 20.483));
  EXPECT_DOUBLE_EQ(b.y, std::sqrt(10 / 3.247));
  a.adjustStatus = 1;
  a.postUnitWeight = 1.2;
  a.outinfo();
  EXPECT_EQ(a.runInfo.back(), "验后单位权中误差落在置信水平为95%的置信区间(0.699,1.755)内。");
}

TEST(AdjustingData, FailuresGiveStatusMinusOne) {
  struct Case {
    const char* name;
    TadjustingData data;
  };
  TadjustingData singular(twoarray{{1, 1}, {2, 2}, {3, 3}}, twoarray{{1}, {2}, {3}});
  TadjustingData empty;
  TadjustingData tooFew(twoarray{{1, 1}}, twoarray{{1}});
  for (Case c :
       {Case{"singular", singular}, Case{"empty", empty}, Case{"more unknowns than observations", tooFew}}) {
    c.data.priorUnitWeight = 1.0;
    c.data.adjustData();
    EXPECT_EQ(c.data.adjustStatus, -1) << c.name;
    EXPECT_TRUE(c.data.Qtxx().empty()) << c.name;
    EXPECT_TRUE(c.data.Qtvv().empty()) << c.name;
    c.data.outinfo();
    EXPECT_EQ(c.data.runInfo.front(), "平差计算错误") << c.name;
  }
  tooFew.priorUnitWeight = 1.0;
  tooFew.adjustData();
  tooFew.outinfo();
  EXPECT_EQ(tooFew.runInfo[1], "观测值总数:1 - 未知数总数:2 + 条件总数:0 = 自由度:-1");
  EXPECT_EQ(tooFew.runInfo[2], "自由度小于零：观测值与条件不足以确定全部未知数，无法评定精度。");
  EXPECT_EQ(tooFew.MoL, 0.0);
  EXPECT_EQ(tooFew.MoR, 0.0);
}

TEST(AdjustingData, StatusLines) {
  for (auto [status, text] :
       {std::pair{0, "未平差"}, {-1, "平差计算错误"}, {-2, "平差时中断"}, {-3, "数据不足无法计算"}}) {
    TadjustingData a;
    a.adjustStatus = status;
    a.addStatusLine();
    EXPECT_EQ(a.runInfo, TStringList{text});
  }
  TadjustingData done;
  done.adjustStatus = 3;
  done.addStatusLine();
  EXPECT_TRUE(done.runInfo.empty());
}

}  // namespace
}  // namespace orvik
