// orvik-cli run on GPS projects: baseline import from reports and vector text into a .GA project,
// the import controls by name, and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(ORVIK_TEST_DATA) + "/gps/";
const std::string kVectors = std::string(ORVIK_EXAMPLES_DIR) + "/gps/ring-road-3d.vct";

fs::path gpsTemp(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_gps_run_" + std::to_string(getpid()) + "_" + name);
}

TEST(GpsRunCli, ImportedReportsAreSavedAndReopened) {
  const fs::path cosa = gpsTemp("clean-cosa.txt");
  std::ofstream(cosa)
      << "Session one\n"
         "0 GP01 GP02 1234.5678 -2345.6789 345.6789 0.0144 0.0196 0.0361 0.00588 -0.009576 0.007448\n"
         "0 GP02 GP03 10 20 30 0.01 0.01 0.01 0 0 0\n";
  const fs::path ga = gpsTemp("net.GA");
  CliResult r = runCli("run " + kVectors + " import --from cosa " + cosa.string() + " --save " + ga.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find(cosa.string() + ":共提取到2条基线。\n导入到表2条基线。\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("GPS项目已保存到:" + ga.string()), std::string::npos);

  // Reopened, the project takes a Pinnacle report with the session given and vectors in m².
  r = runCli("run " + ga.string() + " import --from pinnacle " + kData +
             "pinnacle-report.txt --session S9 --set covarianceUnit=m*m --json");
  EXPECT_EQ(r.status, 2) << r.err;  // one damaged record: said, and the rest imported
  EXPECT_NE(r.err.find("pinnacle-report.txt:第37行:基线记录无法读取，已跳过：DY不是数值"), std::string::npos)
      << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  const auto& vectors = doc["tables"]["ADO_vct"];
  ASSERT_EQ(vectors.size(), 17u);  // 12 of the text, 2 of the CosaGPS file, 3 of the report
  EXPECT_EQ(vectors[13]["this"], "GP02");
  EXPECT_EQ(vectors[13]["sessn"], "s1");
  EXPECT_EQ(vectors[14]["this"], "GP01");
  EXPECT_EQ(vectors[14]["sessn"], "S9");
  EXPECT_EQ(vectors[14]["num"], 15);
  EXPECT_DOUBLE_EQ(vectors[14]["DY"].get<double>(), -2345.6789);
  EXPECT_DOUBLE_EQ(vectors[14]["Dxx"].get<double>(), 1.44e-6);
  fs::remove(ga);
  fs::remove(cosa);
}

TEST(GpsRunCli, AntennaHeightsAndLibrary) {
  const fs::path ga = gpsTemp("antenna.GA");
  CliResult r =
      runCli("run " + kVectors + " import --from lgo " + kData + "lgo-report.txt --set lgoSessionsByFile=1 " +
             "--session S1 --antenna " + kData + "antenna-heights.txt --instruments " + kData +
             "instruments.txt --save " + ga.string());
  EXPECT_EQ(r.status, 2) << r.err;  // the damaged LGO record
  EXPECT_NE(
      r.out.find(
          "计入天线高度，已修改提取的向量！\n好像有些天线高度没有查到：\n时段，起点，终点\nS1,GP01,GP03\n"),
      std::string::npos)
      << r.out;
  r = runCli("run " + ga.string() + " import --from library " + kData + "baseline-library.txt --json");
  const auto doc = nlohmann::json::parse(r.out);
  bool said = false;
  for (const auto& m : doc["messages"])
    said = said || m["text"] == "从基线库" + kData + "baseline-library.txt中取出1条基线更新。";
  EXPECT_TRUE(said) << r.out;
  // GP01-GP02 of S1 now holds the library's values, not the reduced antenna-to-mark vector.
  EXPECT_DOUBLE_EQ(doc["tables"]["ADO_vct"][12]["DX"].get<double>(), 1234.5678);
  fs::remove(ga);
}

TEST(GpsRunCli, BadRequestsFailWithAReason) {
  CliResult r = runCli("run " + kVectors + " import --from xyz " + kData + "lgo-report.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("未知的基线格式: xyz"), std::string::npos) << r.err;
  r = runCli("run " + kVectors + " import --from tgo /no/such/report.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/no/such/report.txt 文件不存在"), std::string::npos) << r.err;
  r = runCli("run " + kVectors + " import --from tgo " + kData + "tgo-report.txt --set covarianceUnit=mm");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("covarianceUnit"), std::string::npos) << r.err;
  const fs::path bad = gpsTemp("bad.GA");
  std::ofstream(bad) << "no project";
  r = runCli("run " + bad.string() + " import --from tgo " + kData + "tgo-report.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("打开GPS项目文件出现异常！"), std::string::npos) << r.err;
  fs::remove(bad);
}

}  // namespace
}  // namespace orvik::test
