// orvik-cli run on plane network projects: the window's adjustment, saving the project with its
// result tables and exporting them, the engine path and bad files.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";

fs::path planeTemp(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_plane_run_" + std::to_string(getpid()) + "_" + name);
}

TEST(PlaneRunCli, WindowAdjustmentSavesTablesThatExport) {
  const fs::path pxy = planeTemp("net.pxy");
  CliResult r = runCli("run " + kExample + " adjust --save " + pxy.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("平差完成!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("控制网平差综合信息：\n"), std::string::npos);
  EXPECT_NE(r.out.find("控制网总点数：15=  固定点数:3 +  未知点数:12\n"), std::string::npos);
  EXPECT_NE(r.out.find("平面边角网项目已保存到:" + pxy.string()), std::string::npos);

  const fs::path csv = planeTemp("points.csv");
  CliResult e = runCli("project export " + pxy.string() + " --block 0 --format csv -o " + csv.string());
  ASSERT_EQ(e.status, 0) << e.err;
  const std::string points = slurp(csv);
  EXPECT_NE(points.find("点名"), std::string::npos) << points;
  EXPECT_NE(points.find("\nA,"), std::string::npos) << points;

  // The saved project adjusts again without its text file.
  CliResult again = runCli("run " + pxy.string() + " sides");
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  EXPECT_NE(again.out.find("计算距离方位完成!"), std::string::npos);
  fs::remove(pxy);
  fs::remove(csv);
}

// "sides" on a text that was never scanned: one row per observed side, computed only where both
// ends have coordinates (here only the known side A-B), never from a new point's 0, 0.
TEST(PlaneRunCli, SidesOfAnUnscannedTextNeedCoordinates) {
  const CliResult r = runCli("run " + kExample + " sides --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto sides = nlohmann::json::parse(r.out)["tables"]["ADO_DA"];
  ASSERT_EQ(sides.size(), 30u);
  int computed = 0;
  for (const auto& side : sides) {
    if (side["distance"].is_null()) continue;
    ++computed;
    EXPECT_EQ(side["station"], "A");
    EXPECT_EQ(side["target"], "B");
    EXPECT_DOUBLE_EQ(side["distance"].get<double>(), 1779.1068);
  }
  EXPECT_EQ(computed, 1);
}

TEST(PlaneRunCli, RobustAdjustmentIsTheSameAdjustmentReweighted) {
  // The engine's robust estimate of this network (adjust plane --robust equivalent --robust-k 1.9)
  // re-weights the same 15 observations and ends with [pvv] = 12.9642.
  for (const std::string command : {"robust-adjust", "engine-adjust"}) {
    const CliResult r = runCli("run " + kExample + " " + command);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(
        r.out.find(
            "按等价方差-协方差法稳健估计(粗差剔除阀值：1.90),对15个可能存在粗差的观测值进行了方差修正:\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("验后单位权中误差:PVV=12.9642,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("平差完成!"), std::string::npos);
  }
}

TEST(PlaneRunCli, BadFilesAndStationsStopWithAMessage) {
  const fs::path bad = planeTemp("bad.pxy");
  { std::ofstream(bad, std::ios::binary) << "garbage"; }
  CliResult r = runCli("run " + bad.string() + " adjust");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("打开平面网平差项目文件出现异常！"), std::string::npos) << r.err;

  const fs::path twice = planeTemp("twice.in2");
  { std::ofstream(twice, std::ios::binary) << "1.8,5,5\nA,0,0\nB,100,0\nA\nB,L,0\nC,L,90\nA\nC,S,50\n"; }
  r = runCli("run " + twice.string() + " adjust");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("观测值文件中发现重复设站，请手动合并测站数据."), std::string::npos) << r.out;
  fs::remove(bad);
  fs::remove(twice);
}

// "drawing" and "report" write their file with -o; "report" on a plane project needs one and
// takes only .docx or .xlsx; no file is left by a refused one.
TEST(PlaneRunCli, DrawingAndReportWriteTheirFiles) {
  const fs::path pxy = planeTemp("drawn.pxy");
  ASSERT_EQ(runCli("run " + kExample + " adjust --save " + pxy.string()).status, 0);
  for (const char* name : {"plan.dxf", "report.docx", "report.xlsx"}) {
    const fs::path out = planeTemp(name);
    const std::string command = std::string(name).find("plan") == 0 ? " drawing -o " : " report -o ";
    const CliResult r = runCli("run " + pxy.string() + command + out.string());
    EXPECT_EQ(r.status, 0) << name << r.err << r.out;
    EXPECT_GT(fs::file_size(out), 1000u) << name;
    fs::remove(out);
  }
  const CliResult noFile = runCli("run " + pxy.string() + " report");
  EXPECT_NE(noFile.status, 0);
  EXPECT_NE(noFile.err.find("需要 -o"), std::string::npos) << noFile.err;
  const fs::path bad = planeTemp("report.pdf");
  const CliResult wrong = runCli("run " + pxy.string() + " report -o " + bad.string());
  EXPECT_NE(wrong.status, 0);
  EXPECT_FALSE(fs::exists(bad));
  fs::remove(pxy);
}

}  // namespace
}  // namespace orvik::test
