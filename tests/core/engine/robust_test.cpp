// Robust estimation on levelling networks: the schemes' factor rules, the report and the bound.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>

#include "engine/level_net_adjust.h"
#include "engine/plane_net_adjust.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

// Two benchmarks and a chain of loops; segment `blunder` (index) carries `size` m extra.
TStringList levelNet(int blunder = -1, double size = 0.0) {
  // True heights of P0 to P6; P0 and P6 are given at their true values as benchmarks.
  const double h[] = {100.000, 101.234, 102.871, 101.905, 100.512, 99.876, 103.002};
  TStringList t{"P0,100.000", "P6,103.002"};
  // Thirteen segments. Index 6 is P4 to P5, the segment the tests spoil and then look for in the
  // report.
  const std::pair<int, int> seg[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}, {3, 4}, {4, 5},
                                     {5, 0}, {4, 1}, {2, 6}, {6, 3}, {5, 3}, {2, 4}};
  int k = 0;
  for (auto [a, b] : seg) {
    // A fixed noise of at most 0.6 mm per segment, the same on every run, so results repeat.
    const double noise = 0.0006 * std::sin(2.3 * k + 1.0);
    const double dh = h[b] - h[a] + noise + (k == blunder ? size : 0.0);
    // std::to_string writes six decimals, a micrometre, so both the noise and a 30 mm blunder
    // survive in the text.
    t.push_back("P" + std::to_string(a) + ",P" + std::to_string(b) + "," + std::to_string(dh) + ",1.0");
    ++k;
  }
  return t;
}

// Returns the network after adjustRobust(k) with the chosen scheme, using the same data settings
// as the clean adjustment it is compared with.
TlevelNetAdjust robust(const TStringList& text, std::uint8_t scheme, double k) {
  TlevelNetAdjust net(text);
  net.useDataType = 0;
  net.priorUnitWeight = 0.001;
  net.blunderType = scheme;
  net.adjustRobust(k);
  return net;
}

TEST(RobustFactors, SchemeRules) {
  struct Case {
    const char* name;
    int scheme;
    RobustResidual r;
    double variance;
    bool changed;
  };
  // The value exp(1 − 4) is what the Danish case with a at twice c expects the variance 2 to be
  // divided by.
  const double e = std::exp(1.0 - 4.0);
  const Case cases[] = {
      {"equivalent: w = k inflates by w²", 0, {0, 1.9, 0, 0, 1.9, 1}, 2 * 3.61, true},
      {"equivalent: w below k", 0, {0, 1.89, 0, 0, 1.9, 1}, 2, false},
      {"danish: a = c stays", 1, {3, 0, 3, 1, 1.5, 1}, 2, false},
      {"danish: a = 2c", 1, {6, 0, 3, 1, 1.5, 1}, 2 / e, true},
      {"danish: vanishing factor becomes 0.1", 1, {100, 0, 3, 1, 1.5, 1}, 20, true},
      {"huber: a = 2c", 2, {6, 0, 3, 1, 1.5, 1}, 4, true},
      {"igg: a = 1.5 s0 is the middle branch with factor 1", 3, {1.5, 0, 9, 1, 1.5, 1}, 2, false},
      {"igg: a = 2 s0", 3, {2, 0, 9, 1, 1.5, 1}, 2 / 0.75, true},
      {"igg: a beyond 3 s0", 3, {3.5, 0, 9, 1, 1.5, 1}, 2e6, true},
      {"l1: from the first variance, a in units of σ0", 4, {0.5, 0, 3, 1, 1.5, 2}, 0.25 * 5, false},
      {"l1: zero residual", 4, {0, 0, 3, 1, 1.5, 2}, 5e-8, false},
      {"l1: above c", 4, {4, 0, 3, 1, 1.5, 2}, 10, true},
  };
  for (const Case& c : cases) {
    // Every case starts from variance 2.0 except the l1 cases, which, as their names say, work
    // from the first variance 5.0.
    const RobustUpdate u = robustUpdate(c.scheme, c.r, 2.0, 5.0);
    EXPECT_NEAR(u.variance, c.variance, 1e-12 * c.variance) << c.name;
    EXPECT_EQ(u.changed, c.changed) << c.name;
  }
}

TEST(LevelRobust, NoBlunderNothingChanges) {
  const TlevelNetAdjust net = robust(levelNet(), 0, 2.5);
  const TStringList netReport = networkReport(net);
  ASSERT_EQ(net.adjustStatus, 1);
  // With nothing flagged, the first iteration already ends the run.
  EXPECT_EQ(net.robustIterations, 1);
  const auto it = std::find(netReport.begin(), netReport.end(),
                            "按等价方差-协方差法稳健估计(粗差剔除阀值：2.50),没有发现粗差！");
  EXPECT_NE(it, netReport.end());
}

TEST(LevelRobust, ThirtyMillimetreBlunderIsDownWeighted) {
  TlevelNetAdjust clean(levelNet());
  clean.useDataType = 0;
  clean.priorUnitWeight = 0.001;
  clean.adjust();
  for (std::uint8_t scheme = 0; scheme < 5; ++scheme) {
    // The equivalent scheme gets threshold 2.0 and the others 1.5, with the 30 mm blunder on
    // segment 6.
    const TlevelNetAdjust net = robust(levelNet(6, 0.030), scheme, scheme == 0 ? 2.0 : 1.5);
    const TStringList netReport = networkReport(net);
    ASSERT_EQ(net.adjustStatus, 1) << int(scheme);
    // The spoiled segment's variance must grow more than tenfold, and every height must stay
    // within 3 mm of the clean result.
    EXPECT_GT(net.variances[6], net.firstVariances[6] * 10) << int(scheme);
    for (int i = 0; i < net.unknwnsum; ++i) EXPECT_NEAR(net.height(i), clean.height(i), 0.003) << int(scheme);
    EXPECT_NE(std::find_if(netReport.begin(), netReport.end(),
                           [](const std::string& l) { return l.find(" P4-P5,dh=") != std::string::npos; }),
              netReport.end())
        << int(scheme);
  }
}

TEST(LevelRobust, ReportLinesOfChangedObservations) {
  const TlevelNetAdjust net = robust(levelNet(6, 0.030), 0, 2.0);
  const TStringList netReport = networkReport(net);
  const auto head = std::find_if(netReport.begin(), netReport.end(), [](const std::string& l) {
    return l.rfind("按等价方差-协方差法稳健估计(粗差剔除阀值：2.00),对", 0) == 0;
  });
  ASSERT_NE(head, netReport.end());
  // The line after the heading lists the first changed observation, numbered 1, with its V and ri
  // fields.
  EXPECT_EQ(head[1].rfind("1 ", 0), 0u);
  EXPECT_NE(head[1].find(",V="), std::string::npos);
  EXPECT_NE(head[1].find(",ri="), std::string::npos);
}

TEST(LevelRobust, IterationsAreBounded) {
  TlevelNetAdjust net(levelNet(6, 0.030));
  net.useDataType = 0;
  net.priorUnitWeight = 0.001;
  net.blunderType = 0;
  net.maxBLDVdiff = -1.0;  // the solution never counts as settled
  net.adjustRobust(0.1);   // and nearly every standardized residual exceeds the threshold
  const TStringList netReport = networkReport(net);
  // The run stops at kMaxRobustIterations, sets the limit flag, and the report says so.
  EXPECT_EQ(net.robustIterations, kMaxRobustIterations);
  EXPECT_TRUE(net.robustIterationLimitHit);
  EXPECT_NE(
      std::find(netReport.begin(), netReport.end(), "稳健估计迭代50次后仍未收敛，已停止迭代，结果仅供参考。"),
      netReport.end());
}

TEST(LevelRobust, PreparationFailureWritesNoRobustLines) {
  // One benchmark K and a segment between two other points. Preparation fails with status -3, no
  // first variances are kept and no robust-estimation line is written.
  TlevelNetAdjust net(TStringList{"K,1", "A,B,1.0"});
  net.adjustRobust(2.0);
  const TStringList netReport = networkReport(net);
  EXPECT_EQ(net.adjustStatus, -3);
  EXPECT_TRUE(net.firstVariances.empty());
  for (const std::string& l : netReport) EXPECT_EQ(l.find("稳健估计"), std::string::npos);
}

// The example plane network with 20″ added to the direction A→E, which has ample redundancy.
TStringList planeExample(bool blunder) {
  // Only the exact line E,L,79.1050 is changed, to 79.1070, which adds the 20″ to that reading.
  std::ifstream in(std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2");
  TStringList lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(blunder && l == "E,L,79.1050" ? "E,L,79.1070" : l);
  return lines;
}

TEST(PlaneRobust, TwentySecondBlunderOnADirection) {
  TplaneNetAdjust clean(planeExample(false));
  clean.adjust();
  ASSERT_EQ(clean.adjustStatus, 1);
  TplaneNetAdjust plain(planeExample(true));
  plain.adjust();
  ASSERT_EQ(plain.adjustStatus, 1);
  auto maxShift = [&](const TplaneNetAdjust& net) {
    double m = 0.0;
    for (int i = 0; i < net.pntSum; ++i)
      m = std::max(
          {m, std::fabs(net.coor(i).x - clean.coor(i).x), std::fabs(net.coor(i).y - clean.coor(i).y)});
    return m;
  };
  // The blunder must move some coordinate by more than 5 mm, or the comparisons below would prove
  // nothing.
  ASSERT_GT(maxShift(plain), 0.005);
  for (std::uint8_t scheme = 0; scheme < 5; ++scheme) {
    TplaneNetAdjust net(planeExample(true));
    net.blunderType = scheme;
    // The thresholds are split as in the levelling test: 2.5 for the equivalent scheme and 1.5 for
    // the others.
    net.adjustRobust(scheme == 0 ? 2.5 : 1.5);
    const TStringList netReport = networkReport(net);
    ASSERT_EQ(net.adjustStatus, 1) << int(scheme);
    // The weighted schemes come back to within a quarter of the blunder's effect (what is left is
    // the lost observation); least absolute residuals is an estimator of its own and gets closer
    // without reaching the least-squares solution.
    EXPECT_LT(maxShift(net), maxShift(plain) * (scheme == 4 ? 0.7 : 0.25)) << int(scheme);
    // Each scheme's report must carry a line for the A→E direction value.
    EXPECT_NE(
        std::find_if(netReport.begin(), netReport.end(),
                     [](const std::string& l) { return l.find(" A→E的方向值:79.1") != std::string::npos; }),
        netReport.end())
        << int(scheme);
  }
}

}  // namespace
}  // namespace orvik
