#include "engine/level_net_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/text_helpers.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

TlevelNetAdjust prepared(const TStringList& lines, int useDataType, int weightType, bool overwrite = true) {
  TlevelNetAdjust net(lines);
  net.useDataType = static_cast<std::uint8_t>(useDataType);
  net.weightType = static_cast<std::uint8_t>(weightType);
  net.overwriteRaw = overwrite;
  net.priorUnitWeight = 0.001;
  net.prepareAdjust();
  return net;
}

TEST(LevelPairing, WeightedMeanOfForwardAndBackwardRuns) {
  const TStringList lines{"A,100", "A,B,1.000,2", "B,A,-1.004,2"};
  TlevelNetAdjust net = prepared(lines, 1, 1);
  ASSERT_EQ(net.hdata.size(), 1u);
  EXPECT_DOUBLE_EQ(net.hdata[0].s, 1.0);
  EXPECT_DOUBLE_EQ(net.hdata[0].dh, 1.002);

  TlevelNetAdjust raw = prepared(lines, 0, 1);
  raw.adjust();
  EXPECT_EQ(raw.surveySum, 2);
  EXPECT_EQ(raw.freedoms, 1);
  EXPECT_NEAR(raw.height(0), 101.002, 1e-12);
}

TEST(LevelPairing, StationCountWeights) {
  TlevelNetAdjust same = prepared({"A,100", "A,B,1.000,1,10", "B,A,-1.004,1,10"}, 1, 0);
  EXPECT_EQ(same.hdata[0].n, 5.0);
  EXPECT_DOUBLE_EQ(same.hdata[0].dh, 1.002);

  TlevelNetAdjust differ = prepared({"A,100", "A,B,1.000,1,10", "B,A,-1.004,1,11"}, 1, 0);
  EXPECT_EQ(differ.hdata[0].n, 5.0);
  EXPECT_DOUBLE_EQ(differ.hdata[0].dh, (1.000 / 10 + 1.004 / 11) * (110.0 / 21));

  // Two one-station runs: 0.5 stations rounds to 0, which would leave no weight; it is kept.
  TlevelNetAdjust one = prepared({"A,100", "A,B,1.000,1,1", "B,A,-1.004,1,1"}, 1, 0);
  EXPECT_EQ(one.hdata[0].n, 0.5);
  one.adjust();
  EXPECT_EQ(one.adjustStatus, 1);

  TlevelNetAdjust plain = prepared({"A,100", "A,B,1.000,1,10", "B,A,-1.004,1,13"}, 2, 0);
  EXPECT_EQ(plain.hdata[0].n, 12.0);  // 11.5 to even
  EXPECT_DOUBLE_EQ(plain.hdata[0].dh, 1.002);
}

TEST(LevelPairing, LengthSquaredWeightsCombineToTheMeanVariance) {
  TlevelNetAdjust net = prepared({"A,100", "A,B,1.000,2", "B,A,-1.004,2"}, 1, 2);
  // Equal runs: the mean has half the variance of one run, σ²·S²/2, so S becomes S/√2.
  EXPECT_DOUBLE_EQ(net.hdata[0].s, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(net.hdata[0].dh, 1.002);
  EXPECT_DOUBLE_EQ(net.variances[0], 1e-6 * 2.0);
}

TEST(LevelPairing, RepeatedRuns) {
  TlevelNetAdjust kept = prepared({"A,100", "A,B,1.000", "A,B,1.010"}, 1, 1, false);
  EXPECT_DOUBLE_EQ(kept.hdata[0].dh, 1.000);
  TlevelNetAdjust replaced = prepared({"A,100", "A,B,1.000,3", "A,B,1.010"}, 1, 1, true);
  EXPECT_DOUBLE_EQ(replaced.hdata[0].dh, 1.010);
  EXPECT_DOUBLE_EQ(replaced.hdata[0].s, 1.0);  // the absent length falls back to 1 km
  // A repeated forward run after the backward one is combined with that backward run again.
  TlevelNetAdjust again = prepared({"A,100", "A,B,1.000,1", "B,A,-1.004,1", "A,B,1.002,1"}, 1, 1, true);
  ASSERT_EQ(again.hdata.size(), 1u);
  EXPECT_DOUBLE_EQ(again.hdata[0].dh, 1.003);
  EXPECT_DOUBLE_EQ(again.hdata[0].s, 0.5);
}

TEST(LevelApproximateHeights, UnconnectedPointsAreListed) {
  TlevelNetAdjust net = prepared({"K,50", "A,B,1.0", "B,C,2.0", "K,D,0.5"}, 0, 1);
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -3);
  EXPECT_EQ(net.problem.kind, NetworkProblemKind::pointsWithoutValues);
  EXPECT_EQ(problemLines(net), (TStringList{"有3个点没有高程:", "A", "B", "C"}));
  const TStringList report = networkReport(net);
  EXPECT_EQ(report.front(), "有3个点没有高程:");
  EXPECT_NE(std::find(report.begin(), report.end(), "数据不足无法计算"), report.end());

  // A known point that no segment uses leaves every point without height.
  TlevelNetAdjust none = prepared({"Z,50", "A,B,1.0"}, 0, 1);
  EXPECT_EQ(none.adjustStatus, -3);
  EXPECT_EQ(problemLines(none).front(), "有2个点没有高程:");
}

TEST(LevelInput, BadLinesAreReportedWithTheirLineNumbers) {
  struct Case {
    TStringList lines;
    int weightType;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {{"A,100", "A,B,1.0x,1"}, 1, 2, "测段A-B的高差“1.0x”不是数值"},
      {{"A,abc", "A,B,1.0,1"}, 1, 1, "已知点A的高程“abc”不是数值"},
      {{"A,100", "A,a,1.0"}, 1, 2, "测段A-a的起点与终点相同"},
      {{"A,100", "A,B,1.0,0"}, 1, 2, "测段A-B的距离为0km，无法定权"},
      {{"A,100", "A,B,1.0,0"}, 2, 2, "测段A-B的距离为0km，无法定权"},
      {{"A,100", "A,B,1.0,-2"}, 0, 2, "测段A-B的距离为-2km，无法定权"},
      {{"A,100", "", "A,B,1.0,1,0"}, 0, 3, "测段A-B的测站数为0，无法定权"},
      {{"A,100", "A,B,1.0,1,2.5"}, 0, 2, "测段A-B的测站数“2.5”不是整数"},
      {{"A,100", ",B,1.0,1"}, 1, 2, "测段-B缺少点名"},
  };
  for (const Case& c : cases) {
    TlevelNetAdjust net = prepared(c.lines, 0, c.weightType);
    net.adjust();
    EXPECT_EQ(net.adjustStatus, -3) << c.message;
    ASSERT_EQ(net.inputProblems.size(), 1u) << c.message;
    EXPECT_EQ(net.inputProblems[0].line, c.line) << c.message;
    EXPECT_EQ(net.inputProblems[0].message, c.message);
    EXPECT_EQ(problemLines(net),
              (TStringList{"观测数据有1处错误:", "第" + std::to_string(c.line) + "行:" + c.message}));
  }
  // A zero length does no harm when weights come from station counts.
  TlevelNetAdjust stations = prepared({"A,100", "A,B,1.0,0,4", "B,C,1.0,0,4", "C,A,-2.001,0,4"}, 0, 0);
  stations.adjust();
  EXPECT_EQ(stations.adjustStatus, 1);

  TlevelNetAdjust empty = prepared({"", "  ", "1.5"}, 1, 1);
  EXPECT_EQ(empty.adjustStatus, -3);
  EXPECT_EQ(problemLines(empty).back(), "没有可平差的高差测段");
}

// A small network checked by hand: A known at 100, loop A→B→C→A with a misclosure of 3 mm over 3 km.
TEST(LevelAdjust, LoopDistributesTheMisclosureByLength) {
  TlevelNetAdjust net = prepared({"A,100", "A,B,1.001,1", "B,C,2.001,1", "C,A,-2.999,1"}, 0, 1);
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_EQ(net.netPnts, (TStringList{"B", "C", "A"}));
  EXPECT_NEAR(net.height(0), 101.000, 1e-12);
  EXPECT_NEAR(net.height(1), 103.000, 1e-12);
  ASSERT_EQ(net.residuals().size(), 3u);
  for (double v : net.residuals()) EXPECT_NEAR(v, -0.001, 1e-12);
  EXPECT_EQ(net.freedoms, 1);
  EXPECT_NEAR(net.postUnitWeight, std::sqrt(3e-6), 1e-15);
  EXPECT_EQ(describeObservation(net, 1), "B-C,dh=2.00100");
  // Qxx of B: 2/3 (km; paths of 1 and 2 km to A in parallel).
  EXPECT_NEAR(net.heightCofactor(0), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(net.heightError(0), std::sqrt(3e-6) * std::sqrt(2.0 / 3.0), 1e-15);

  const TStringList expected{"控制点总数:3= 未知点数:2 + 已知点数:1",
                             "高差测段总数：3",
                             "平差定权方式:1/S(测段距离)",
                             "参与平差的观测数据采用:原始高差数据",
                             "验前单位权中误差采用方式:指定值",
                             "观测值总数:3 - 未知数总数:2 + 条件总数:0 = 自由度:1",
                             "平差后[pvv]=0.0000",
                             "验前/验后单位权中误差：0.0010 / 0.0017(m)",
                             "验后单位权中误差落在置信水平为95%的置信区间(0.000,0.032)内。"};
  EXPECT_EQ(networkReport(net), expected);
}

// A failed solution says why: nothing to adjust, or the segment whose numbers overflow.
TEST(LevelAdjust, FailuresComeBackTyped) {
  TlevelNetAdjust allKnown = prepared({"A,100", "B,101", "A,B,1.0"}, 0, 1);
  allKnown.adjust();
  EXPECT_EQ(allKnown.adjustStatus, -1);
  EXPECT_EQ(allKnown.solution.failure, SolveFailure::noUnknowns);
  EXPECT_TRUE(allKnown.residuals().empty());

  // Height differences beyond any height are refused while reading, each naming its line, so
  // the overflow they once caused in the solution cannot arise.
  TlevelNetAdjust huge = prepared({"A,100", "A,B,1e308", "B,C,1e308"}, 0, 1);
  huge.adjust();
  EXPECT_EQ(huge.adjustStatus, -3);
  ASSERT_EQ(huge.inputProblems.size(), 2u);
  EXPECT_EQ(huge.inputProblems[1].line, 3);
  EXPECT_EQ(huge.inputProblems[1].message, "测段B-C的高差为1e+308m，超出±20000m");
  EXPECT_EQ(huge.heightError(0), 0.0);
}

TEST(LevelAdjust, ErrorPerKilometreFromRunDiscrepancies) {
  // Discrepancies 4 mm over 1 km and 2 mm over 4 km: √((16/1 + 4/4) / 4 / 2) mm.
  TlevelNetAdjust net = prepared({"A,100", "A,B,1.000,1", "B,A,-0.996,1", "B,C,1.0,4", "C,B,-0.998,4"}, 1, 1);
  EXPECT_NEAR(net.errPerkm(), std::sqrt(17.0 / 8) / 1000, 1e-15);
  EXPECT_EQ(prepared({"A,100", "A,B,1.0"}, 1, 1).errPerkm(), 0.0);
}

// Independent results: gama-local on the levelling networks beside the repository.
struct Reference {
  std::map<std::string, std::string> keys;
  std::map<std::string, std::pair<double, double>> heights;  // name → (H, sH mm)
};

Reference readReference(const std::filesystem::path& csv) {
  Reference r;
  std::ifstream in(csv);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.rfind('#', 0) == 0) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) r.keys[line.substr(1, eq - 1)] = line.substr(eq + 1);
      continue;
    }
    if (header) {
      header = false;
      continue;
    }
    const TStringList f = splitBy(line, ",");
    if (f.size() >= 3) r.heights[upperCase(f[0])] = {textToFloat(f[1]), textToFloat(f[2])};
  }
  return r;
}

TStringList readLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  TStringList lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Each reference network on the sparse solver and on the dense reference: the two agree with each
// other to 1e-6 m and 1e-9 in σ̂0, and both with the independent results (to 1.5e-3 mm in height,
// well inside 0.1 mm).
TEST(LevelReference, AgreesWithAnIndependentAdjustment) {
  const std::filesystem::path dir = ORVIK_REFERENCE_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no reference networks at " << dir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".IN1") continue;
    const Reference ref = readReference(std::filesystem::path(entry.path()).replace_extension(".ref.csv"));
    const TStringList lines = readLines(entry.path());
    SCOPED_TRACE(entry.path().filename().string());

    auto adjusted = [&](bool dense) {
      TlevelNetAdjust net(lines);
      net.useDataType = 0;
      net.weightType = 1;
      net.priorUnitWeight = textToFloat(lines.at(0)) / 1000;
      net.useDenseSolver = dense;
      net.adjust();
      return net;
    };
    TlevelNetAdjust sparse = adjusted(false);
    TlevelNetAdjust dense = adjusted(true);
    ASSERT_EQ(sparse.adjustStatus, 1);
    ASSERT_EQ(dense.adjustStatus, 1);
    // σ̂0 in units of the a-priori σ0.
    EXPECT_NEAR(sparse.postUnitWeight / sparse.priorUnitWeight, dense.postUnitWeight / dense.priorUnitWeight,
                1e-9);
    ASSERT_EQ(static_cast<std::size_t>(sparse.unknwnsum), ref.heights.size());
    ASSERT_EQ(sparse.netPnts, dense.netPnts);
    const double sigma0 = textToFloat(ref.keys.at("sigma0_expected"));
    for (const TlevelNetAdjust* net : {&sparse, &dense}) {
      EXPECT_EQ(net->freedoms, std::stoi(ref.keys.at("dof_expected")));
      EXPECT_NEAR(net->postUnitWeight * 1000, sigma0, sigma0 * 1e-6);
      for (int i = 0; i < net->unknwnsum; ++i) {
        const std::string& name = net->netPnts[static_cast<std::size_t>(i)];
        const auto& [h, sh] = ref.heights.at(upperCase(name));
        EXPECT_NEAR(net->height(i), h, 1.5e-6) << name;
        EXPECT_NEAR(net->heightError(i) * 1000, sh, 6e-5 + sh * 1e-5) << name;
      }
    }
    for (int i = 0; i < sparse.unknwnsum; ++i) {
      EXPECT_NEAR(sparse.height(i), dense.height(i), 1e-6) << sparse.netPnts[static_cast<std::size_t>(i)];
      EXPECT_NEAR(sparse.heightError(i), dense.heightError(i), 1e-6)
          << sparse.netPnts[static_cast<std::size_t>(i)];
    }
    for (std::size_t k = 0; k < sparse.residuals().size(); ++k)
      EXPECT_NEAR(sparse.residuals()[k], dense.residuals()[k], 1e-6) << k;
    ++checked;
  }
  EXPECT_EQ(checked, 7);
}

}  // namespace
}  // namespace orvik
