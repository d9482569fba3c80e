// End-to-end runs of `orvik-cli adjust plane`.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

CliRun runCli(const std::string& args) {
  const std::string errFile =
      (std::filesystem::temp_directory_path() / ("orvik_plane_cli_" + std::to_string(::getpid()) + ".err"))
          .string();
  const std::string cmd = std::string(ORVIK_CLI) + " " + args + " 2>" + errFile;
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(errFile);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  std::filesystem::remove(errFile);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

bool contains(const std::vector<std::string>& ls, const std::string& l) {
  return std::find(ls.begin(), ls.end(), l) != ls.end();
}

const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";
const std::string kData = std::string(ORVIK_TEST_DATA) + "/plane/";

TEST(PlaneCli, ReportThenOneLinePerPoint) {
  const CliRun r = runCli("adjust plane " + kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 9u + 15u);
  EXPECT_EQ(ls[0], "控制点总数:15 = 未知点数:12 + 已知点数:3");
  EXPECT_EQ(ls[5], "观测值总数:63 - 未知数总数:35 + 条件总数:0 = 自由度:28");
  EXPECT_EQ(ls[9], "D,30498.3492,22195.7985");
  EXPECT_EQ(ls[20], "P,30511.4976,27087.3658");
  EXPECT_EQ(ls[21], "A,32280.0140,21141.7260");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(PlaneCli, JsonCarriesPrecisionOfNewPoints) {
  const CliRun r = runCli("adjust plane --json " + kExample);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], 1);
  EXPECT_EQ(j["freedoms"], 28);
  EXPECT_NEAR(j["sigma0"].get<double>(), 1.1872, 5e-5);
  EXPECT_LT(j["interval"]["lower"].get<double>(), j["interval"]["upper"].get<double>());
  ASSERT_EQ(j["points"].size(), 15u);
  int known = 0;
  for (const auto& p : j["points"]) {
    if (p["known"].get<bool>()) {
      ++known;
      EXPECT_FALSE(p.contains("E"));
      continue;
    }
    const double mx = p["mx"], my = p["my"], mp = p["mp"], E = p["E"], F = p["F"], T = p["T"];
    EXPECT_NEAR(mp, std::hypot(mx, my), 1e-12);
    EXPECT_NEAR(E * E + F * F, mp * mp, 1e-9);  // the axes share the point's variance
    EXPECT_GE(E, F);
    EXPECT_GT(T, 0.0);
    EXPECT_LE(T, M_PI);
  }
  EXPECT_EQ(known, 3);
}

// The quality figures in --json: redundancy numbers adding up to the degrees of freedom, and a
// distance of a reference network held back by 5 σ (25 mm) as the one observation data snooping
// flags, named by its two points. Without it nothing is flagged.
TEST(PlaneCli, JsonFlagsAHeldBackBlunder) {
  const std::string reference = std::string(ORVIK_REFERENCE_DIR) + "/gama-local.IN2";
  std::ifstream in(reference);
  ASSERT_TRUE(in) << reference;
  std::stringstream text;
  text << in.rdbuf();
  std::string blundered = text.str();
  const std::string line = "\n407,S,388.562,5\n";
  const std::size_t at = blundered.find(line);
  ASSERT_NE(at, std::string::npos);
  blundered.replace(at, line.size(), "\n407,S,388.587,5\n");
  const auto file =
      std::filesystem::temp_directory_path() / ("orvik_blunder_" + std::to_string(::getpid()) + ".in2");
  std::ofstream(file) << blundered;
  for (const bool withBlunder : {false, true}) {
    const CliRun r = runCli("adjust plane --json " + (withBlunder ? file.string() : reference));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    double sum = 0.0;
    for (const auto& o : j.at("observations")) sum += o.at("redundancy").get<double>();
    EXPECT_NEAR(sum, j.at("freedoms").get<double>(), 1e-6);
    if (!withBlunder) {
      EXPECT_TRUE(j.at("flagged").empty()) << j.at("flagged");
      continue;
    }
    ASSERT_EQ(j.at("flagged").size(), 1u);
    const auto& o = j.at("observations").at(j.at("flagged")[0].get<std::size_t>());
    EXPECT_EQ(o.at("observation").get<std::string>(), "407→2的距离:388.5870");
    EXPECT_GT(std::fabs(o.at("w").get<double>()), j.at("quality").at("critical_w").get<double>());
    EXPECT_GT(o.at("mdb").get<double>(), 0.0);
  }
  std::filesystem::remove(file);
}

TEST(PlaneCli, OptionsReachTheReport) {
  struct Case {
    std::string args;
    std::string line;
  };
  const std::vector<Case> cases{
      {"--dist-weight linear", "距离定权方式:A+BS,往返观测距离先平差"},
      {"--no-dist-average", "距离定权方式:√[A×A+BS×BS])"},
      {"--prior dist", "先验权中误差按距离标称误差(1km)确定。"},
      {"--prior 2.5", "先验权中误差按指定值确定。"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli("adjust plane " + c.args + " " + kExample);
    EXPECT_EQ(r.exitCode, 0) << c.args << r.err;
    EXPECT_TRUE(contains(lines(r.out), c.line)) << c.args << "\n" << r.out;
  }
  const CliRun h = runCli("adjust plane --helmert " + kExample);
  EXPECT_NE(h.out.find("边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为0.10%,"),
            std::string::npos);
}

TEST(PlaneCli, QuestionsAreAnsweredNoUnlessYesIsGiven) {
  // Stopped before it settled: the results are printed, but the run is no success.
  const CliRun no = runCli("adjust plane --max-iter 1 --iter-limit 0.0000001 " + kExample);
  EXPECT_EQ(no.exitCode, 2);
  EXPECT_NE(no.err.find("example-network.in2: 坐标迭代未收敛，平差结果仅供参考！"), std::string::npos)
      << no.err;
  EXPECT_NE(no.err.find("坐标迭代次数已超过1次，坐标差达到："), std::string::npos) << no.err;
  EXPECT_NE(no.err.find("-> 否"), std::string::npos);
  const CliRun yes = runCli("adjust plane --yes --max-iter 1 --iter-limit 0.0000001 " + kExample);
  EXPECT_EQ(yes.exitCode, 0);
  EXPECT_NE(yes.err.find("-> 是"), std::string::npos) << yes.err;
}

TEST(PlaneCli, BadInputNamesTheFileAndFails) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases{
      {kData + "unknown-type.in2", "unknown-type.in2: 6行,观测值类型未知:C,X,45"},
      {kData + "zero-distance.in2", "zero-distance.in2:8: 距离必须大于0:C,S,0"},
      {kData + "no-path.in2", "no-path.in2: 有不能计算出近似坐标的点: D"},
      {kData + "missing.in2", "missing.in2"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli("adjust plane " + c.file);
    EXPECT_EQ(r.exitCode, 2) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
  }
  const CliRun j = runCli("adjust plane --json " + kData + "no-path.in2");
  EXPECT_EQ(j.exitCode, 2);
  EXPECT_EQ(nlohmann::json::parse(j.out)["status"], -3);
  EXPECT_EQ(runCli("adjust plane --prior abc " + kExample).exitCode, 2);
  EXPECT_EQ(runCli("adjust plane --prior -1 " + kExample).exitCode, 2);
}

}  // namespace
