// The quality section of a network report: blunders held back in a reference network are named by
// their points, one by the single test, two by the iterations, which then stop.
#include "projects/networks/quality_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace orvik {
namespace {

TStringList referenceLines(const std::string& name) {
  std::ifstream in(std::filesystem::path(ORVIK_REFERENCE_DIR) / name);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// gama-local with distances changed by 5 σ (σ = 5 mm).
TplaneNetAdjust blundered(const std::vector<std::pair<std::string, std::string>>& changes) {
  TStringList lines = referenceLines("gama-local.IN2");
  EXPECT_FALSE(lines.empty());
  for (const auto& [from, to] : changes) {
    const auto at = std::find(lines.begin(), lines.end(), from);
    EXPECT_NE(at, lines.end()) << from;
    if (at != lines.end()) *at = to;
  }
  TplaneNetAdjust net(lines);
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);
  return net;
}

bool hasLine(const TStringList& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(QualityReport, OneBlunderIsNamedByItsPoints) {
  const TplaneNetAdjust net = blundered({{"407,S,388.562,5", "407,S,388.587,5"}});
  const NetworkQuality q = networkQuality(net);
  const TStringList lines = qualityReportLines(q);
  EXPECT_TRUE(hasLine(lines,
                      "粗差探测: 观测值 407→2的距离:388.5870 的标准化残差w=-5.12，超过临界值3.29，"
                      "可能含有粗差，请检查407至2的这一观测。"))
      << joinTexts(lines, "\n");
  EXPECT_TRUE(hasLine(lines, "多余观测分量之和:37.000(自由度37)"));
  // One table line per observation after the header, then the pairs' table.
  auto startingWith = [&lines](const std::string& head) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  const auto header = startingWith("观测值,"), pairs = startingWith("点对的相对精度");
  ASSERT_NE(header, lines.end());
  ASSERT_NE(pairs, lines.end());
  EXPECT_EQ(std::size_t(pairs - header - 1), q.figures.rows.size());
  EXPECT_EQ(std::size_t(lines.end() - pairs - 2), q.pairs.size());
  // Without the blunder the verdict says so.
  const TStringList clean = qualityReportLines(networkQuality(blundered({})));
  EXPECT_TRUE(hasLine(clean, "粗差探测: 所有观测值的标准化残差均未超过临界值3.29，未发现粗差。"));
}

// The relative ellipses of the observed pairs are those of the plane window's tables, scaled by
// σ̂0; a pair asked for by name is added, an unknown name reported.
TEST(QualityReport, ObservedPairsHaveTheRelativeEllipsesOfThePrecisionTables) {
  const TplaneNetAdjust net = blundered({});
  const NetworkQuality q = networkQuality(net, {}, {{"403", "418"}, {"403", "nowhere"}});
  ASSERT_GT(q.pairs.size(), 20u);
  const CofactorLookup Q = [&net](long i, long j) { return net.coordinateCofactor(int(i), int(j)); };
  for (const PairPrecision& p : q.pairs) {
    const ErrorEllipse e =
        relativeEllipse(net.pointIndex(p.from), net.pointIndex(p.to), Q, net.sumunknownpoint);
    EXPECT_NEAR(p.precision.ellipse.E, e.E * net.postUnitWeight, 1e-9) << p.from << "-" << p.to;
    EXPECT_NEAR(p.precision.ellipse.F, e.F * net.postUnitWeight, 1e-9);
    EXPECT_NEAR(std::sin(p.precision.ellipse.T - e.T), 0.0, 1e-9);
  }
  EXPECT_EQ(q.pairs.back().from, "403");
  EXPECT_EQ(q.pairs.back().to, "418");
  EXPECT_FALSE(q.pairs.back().observed);
  EXPECT_EQ(q.unknownPairPoints, std::vector<std::string>{"nowhere"});
}

TEST(QualityReport, IterationsFindTwoBlundersAndStop) {
  const TplaneNetAdjust net =
      blundered({{"407,S,388.562,5", "407,S,388.587,5"}, {"422,S,452.249,5", "422,S,452.219,5"}});
  QualityOptions o;
  o.iterative = true;
  const NetworkQuality q = networkQuality(net, o);
  ASSERT_EQ(q.snooping.steps.size(), 2u);
  std::vector<std::string> found;
  for (const SnoopingStep& s : q.snooping.steps) found.push_back(q.observations[std::size_t(s.row)]);
  EXPECT_EQ(found[0], "422→2的距离:452.2190");
  EXPECT_EQ(found[1], "407→2的距离:388.5870");
  const TStringList lines = qualityReportLines(q);
  EXPECT_TRUE(hasLine(lines, "逐次剔除检验:"));
  EXPECT_EQ(lines[std::size_t(std::find(lines.begin(), lines.end(), "逐次剔除检验:") - lines.begin()) + 3],
            "剔除后单位权中误差" + fmtFixed(q.snooping.sigma0, 4) + "，其余观测值未发现粗差。");
}

}  // namespace
}  // namespace orvik
