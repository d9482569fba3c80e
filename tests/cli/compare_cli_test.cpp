// orvik-cli run FILE compare: the example network against an earlier survey in which two points
// had other positions, by the stable-point datum and by the similarity; bad earlier files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";

// The process id in the name keeps parallel test processes from sharing a file.
fs::path compareTemp(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_compare_" + std::to_string(getpid()) + "_" + name);
}

// The earlier survey: this survey's coordinates in another datum (shift, 8″, 5 ppm), with points
// E and H at other places (so they moved by 9 and 12 mm since).
std::string earlierSurvey(std::vector<std::string>* names) {
  const CliResult r = runCli("run " + kExample + " adjust --json");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto points = nlohmann::json::parse(r.out)["tables"]["ADO_point"];
  std::string text = "点名,X,Y\n";
  // 8 arcseconds in radians, 8/206264.8 ≈ 3.88e-5, and a scale of 1 + 5 ppm.
  const double a = 8.0 / 206264.8, k = 1 + 5e-6;
  for (const auto& p : points) {
    const std::string name = p["name"];
    // Rotates and scales about (32000, 21000), then shifts X by +0.0123 and Y by −0.0083 on the
    // way back.
    double x = p["X"].get<double>() - 32000, y = p["Y"].get<double>() - 21000;
    double xe = k * (std::cos(a) * x - std::sin(a) * y) + 32000.0123;
    double ye = k * (std::sin(a) * x + std::cos(a) * y) + 20999.9917;
    // Moves E by 9 mm in X and H by 12 mm in Y, both beyond the 3.0 mm limit the report uses.
    if (name == "E") xe -= 0.009;
    if (name == "H") ye += 0.012;
    text += name + "," + std::to_string(xe) + "," + std::to_string(ye) + "\n";
    names->push_back(name);
  }
  return text;
}

TEST(CompareCli, ReportsTheTwoMovedPointsAndOnlyThem) {
  std::vector<std::string> names;
  const fs::path old = compareTemp("old.csv");
  std::ofstream(old) << earlierSurvey(&names);
  ASSERT_EQ(names.size(), 15u);
  std::string stable;
  // The stable list is the 13 remaining names, comma-joined with no leading comma.
  for (const std::string& n : names)
    if (n != "E" && n != "H") stable += (stable.empty() ? "" : ",") + n;

  struct Case {
    std::string options, heading;
  };
  // The stable-point datum and the similarity transform must both absorb the datum change and
  // single out exactly H and E.
  for (const Case& c : {Case{"--stable " + stable, "复测网比较的变换参数："},
                        Case{"--similarity --stable " + stable, "变换参数："}}) {
    const CliResult r = runCli("run " + kExample + " compare --earlier " + old.string() + " " + c.options);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find(c.heading + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("点位较差超过3.0mm的点(2个): H,E\n"), std::string::npos) << r.out;
  }
  // Direct: the datum difference alone moves every point beyond the limit.
  const CliResult direct = runCli("run " + kExample + " compare --earlier " + old.string() + " --json");
  ASSERT_EQ(direct.status, 0) << direct.err;
  const auto rows = nlohmann::json::parse(direct.out)["tables"]["ADO_free"];
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0]["x"], rows[0]["xf"]);
  fs::remove(old);
}

TEST(CompareCli, BadInputNamesFileLineAndPoint) {
  const fs::path old = compareTemp("bad.csv");
  std::ofstream(old) << "A,32280.014,21141.726\nB,33985.162\n";
  struct Case {
    std::string args, expected;
  };
  const fs::path good = compareTemp("good.csv");
  std::ofstream(good) << "A,32280.014,21141.726\nB,33985.162,21649.359\nC,32171.583,27448.021\n";
  const fs::path one = compareTemp("one.csv");
  // ZZ is not in the network, which leaves only A in common, while the similarity needs at least
  // two.
  std::ofstream(one) << "A,32280.014,21141.726\nZZ,1,2\n";
  for (const Case& c :
       {Case{"--earlier " + old.string(), old.string() + ":2: 需要 点名,X,Y 三项，只有2项"},
        Case{"--earlier " + compareTemp("missing.csv").string(), compareTemp("missing.csv").string()},
        Case{"--earlier " + good.string() + " --stable A,B,Q9", "拟稳点Q9不在比较表中"},
        Case{"--earlier " + one.string() + " --similarity",
             one.string() + ": 与本次平差坐标的公共点只有1个，变换至少需要2个"},
        Case{"", "compare 需要 --earlier 原测坐标文件"}}) {
    const CliResult r = runCli("run " + kExample + " compare " + c.args);
    // Only a non-zero status is required. The message is searched for in both streams together.
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << c.args << "\n" << r.out << r.err;
  }
  fs::remove(old);
  fs::remove(good);
  fs::remove(one);
}

}  // namespace
}  // namespace orvik::test
