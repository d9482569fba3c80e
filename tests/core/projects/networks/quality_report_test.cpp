// The quality section of a network report: blunders held back in a reference network are named by
// their points, one by the single test, two by the iterations, which then stop.
#include "projects/networks/quality_report.h"

#include <gtest/gtest.h>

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
  // One table line per observation after the header.
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("观测值,", 0) == 0; });
  ASSERT_NE(header, lines.end());
  EXPECT_EQ(std::size_t(lines.end() - header - 1), q.figures.rows.size());
  // Without the blunder the verdict says so.
  const TStringList clean = qualityReportLines(networkQuality(blundered({})));
  EXPECT_TRUE(hasLine(clean, "粗差探测: 所有观测值的标准化残差均未超过临界值3.29，未发现粗差。"));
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
