// orvik-cli run on GPS projects: baseline import from reports and vector text into a .GA project,
// the import controls by name, and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "projects/gps/gps_project.h"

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

// Two triangles and a pair measured twice: the closures and the repeated baseline over its limit.
TEST(GpsRunCli, LoopsAndRepeatsAreCheckedAndSaved) {
  const std::string vct = kData + "loops.vct";
  const fs::path ga = gpsTemp("loops.GA");
  CliResult r = runCli("run " + vct + " loops --save " + ga.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // A-B-C: the S3 vector of A-B with the S2 vector of B-C closes by 60 mm along X and 3 mm along Y.
  EXPECT_NE(r.out.find("1 A-B-C wx=60.0 wy=3.0 wz=0.0 ws=60.1 s=3000.019 ppm=20.0 xX\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 B-C-D "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ws  0≤w≤σ:1(50.0%)  σ<w≤2σ:0(0.0%)  2σ<w≤3σ:0(0.0%)  >3σ:1(50.0%)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("闭合环超限1条"), std::string::npos) << r.out;

  // Reopened without a new search, only asynchronous loops: the rows take the asynchronous limits.
  r = runCli("run " + ga.string() + " loops --set reseaerchLoops=0 --set chksynchro=0 --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  auto doc = nlohmann::json::parse(r.out);
  const auto& loops = doc["tables"]["ADO_closure"];
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0]["p3"], "C");
  EXPECT_NEAR(loops[0]["dx"].get<double>(), 26.5, 0.05);
  EXPECT_NEAR(loops[0]["ds"].get<double>(), 45.9, 0.05);
  EXPECT_EQ(loops[0]["tor"], "xX");

  r = runCli("run " + vct + " repeats --set showOverLimit=1 --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  doc = nlohmann::json::parse(r.out);
  const auto& pairs = doc["tables"]["ADO_rptLine"];
  ASSERT_EQ(pairs.size(), 2u);  // A-B and B-C; the others were measured once
  EXPECT_EQ(pairs[0]["tor"], "超限");
  EXPECT_NEAR(pairs[0]["ws"].get<double>(), 56.0, 1e-6);
  bool summary = false, alarm = false;
  for (const auto& m : doc["messages"]) {
    summary = summary || m["text"] == "共有2条,其中 1条,占50.0%,0条,占0.0%,超限1条,占50.0%";
    alarm = alarm || m["text"] == "重复边有超限！";
  }
  EXPECT_TRUE(summary && alarm) << r.out;

  r = runCli("run " + vct + " loops --set loopSort=Wq");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("loopSort"), std::string::npos) << r.err;
  fs::remove(ga);
}

// "转换" on common points made with 3 ppm, 1″, −2″, 0.5″ and 10, −20, 5 m.
TEST(GpsRunCli, TransformFitsAndApplies) {
  const std::string points = kData + "common-points.txt";
  CliResult r = runCli("run " + kData + "loops.vct transform --points " + points);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("布尔莎模型7参数转换结果：\n尺度：3.000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("P1 X=-1999948.2459 Y=4500016.7711 Z=3800013.9759 dx=0.0 dy=0.0 dz=0.0"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("P5 X="), std::string::npos) << r.out;

  r = runCli("run " + kData + "loops.vct transform --points " + points +
             " --model M --given 3,1,-2,0.5,10,-20,5");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--given 需要10个参数，而不是7个"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("转换失败！"), std::string::npos) << r.err;
  r = runCli("run " + kData + "loops.vct transform --points " + kData + "loops.vct");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("loops.vct:第1行:需要 点名,X1,Y1,Z1[,X2,Y2,Z2]，已跳过"), std::string::npos) << r.err;
}

// The adjustment of the window on the ring-road example held at its three known points (read from
// the same text by --fixed), both ways, then its report.
TEST(GpsRunCli, AdjustBothWaysAndReport) {
  CliResult r = runCli("run " + kVectors + " adjust3d --fixed " + kVectors + " --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  auto doc = nlohmann::json::parse(r.out);
  std::string text;
  for (const auto& m : doc["messages"]) text += m["text"].get<std::string>() + "\n";
  EXPECT_NE(text.find("参数表添加3个固定点"), std::string::npos) << text;
  EXPECT_NE(text.find("GPS三维向量网平差完成！"), std::string::npos) << text;
  EXPECT_NE(text.find("三维平差完成后，转换到高斯平面坐标系。"), std::string::npos) << text;
  const auto& xyz = doc["tables"]["ADO_XYZ"];
  ASSERT_GT(xyz.size(), 3u);
  EXPECT_EQ(xyz[0]["pntName"], "GN01");
  EXPECT_GT(xyz[3]["mp"].get<double>(), 0.0);
  EXPECT_EQ(doc["tables"]["ado_gxy"].size(), xyz.size());

  r = runCli("run " + kVectors + " adjust2d --fixed " + kVectors);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("二维平面平差完成！"), std::string::npos) << r.out;

  const fs::path docx = gpsTemp("report.docx");
  r = runCli("run " + kVectors + " report --fixed " + kVectors + " -o " + docx.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(slurp(docx).size(), 0u);
  fs::remove(docx);
}

// A project whose 3-D adjustment gave four Gauss points, against an earlier survey in which P3 lay
// 30 mm further north: found directly, on stable points and by the similarity, and saved.
TEST(GpsRunCli, ComparisonWithAnEarlierSurvey) {
  const fs::path ga = gpsTemp("compare.GA"), earlier = gpsTemp("earlier.csv"), saved = gpsTemp("compared.GA");
  {
    GpsProject p;
    p.newProject();
    const double xy[4][2] = {{3000100, 500100}, {3001100, 500200}, {3001000, 501300}, {3000050, 501200}};
    for (int i = 0; i < 4; ++i) {
      const std::size_t r = p.dm.ado_gxy.append();
      p.dm.ado_gxy.setValue(r, "pntName", Value{"P" + std::to_string(i + 1)});
      p.dm.ado_gxy.setValue(r, "x", Value{xy[i][0]});
      p.dm.ado_gxy.setValue(r, "y", Value{xy[i][1]});
    }
    MsgLines out;
    ASSERT_TRUE(p.saveContent(ga.string(), out));
  }
  std::ofstream(earlier) << "点名,X,Y\nP1,3000100.002,500100\nP2,3001100,500199.998\nP3,3000999.970,501300\n"
                            "P4,3000050,501200.001\n";
  CliResult r = runCli("run " + ga.string() + " compare --earlier " + earlier.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("坐标分量较差超过15.0mm的点(1个): P3"), std::string::npos) << r.out;

  r = runCli("run " + ga.string() + " compare --earlier " + earlier.string() +
             " --stable P1,P2,P4 --split --save " + saved.string() + " --json");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto doc = nlohmann::json::parse(r.out);
  const std::string messages = doc["messages"].dump();
  EXPECT_NE(messages.find("复测网比较的变换参数："), std::string::npos) << messages;
  const auto& rows = doc["tables"]["ADO_compare"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2]["cx"], "×");
  EXPECT_EQ(rows[0]["cx"], "");
  EXPECT_TRUE(rows[0]["T"].is_number());
  EXPECT_TRUE(fs::exists(saved));

  r = runCli("run " + ga.string() + " compare --earlier " + earlier.string() + " --similarity");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("变换参数：\n平移参数:"), std::string::npos) << r.out;

  r = runCli("run " + ga.string() + " compare --earlier " + earlier.string() + " --stable P9");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("拟稳点P9不在比较表中"), std::string::npos) << r.err;
  for (const fs::path& f : {ga, earlier, saved}) fs::remove(f);
}

// The example survey (examples/gps): opened from its vector text with the known points and the
// plane system, checked and adjusted both ways; every check and both χ² tests pass, and the
// comparison with the earlier survey finds the two points that moved. "update" with
// the same vectors replaces each of them and runs the whole chain again.
TEST(GpsRunCli, ExampleSurveyPassesEveryCheckBothWays) {
  const std::string dir = std::string(ORVIK_EXAMPLES_DIR) + "/gps/";
  const fs::path ga = gpsTemp("survey.GA");
  CliResult r = runCli("run " + dir + "survey.vct adjust3d --fixed " + dir +
                       "known-points.txt --set lastCenterLongitude=114 --set lastGridHeight0=0 "
                       "--set lastGridY0=500000 --save " +
                       ga.string());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("导入106条基线"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("控制点数：40个,已知/未知:3/37"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("检验通过！"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("没有发现粗差！"), std::string::npos) << r.out;

  r = runCli("run " + ga.string() + " loops");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("\n56 "), std::string::npos) << r.out;  // every independent loop a triangle
  EXPECT_NE(r.out.find("Ws  0≤w≤σ:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("闭合环超限"), std::string::npos) << r.out;
  r = runCli("run " + ga.string() + " repeats");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("共有11条,其中 11条,占100.0%,0条,占0.0%,全部合限"), std::string::npos) << r.out;

  // The re-survey: the two points that moved, and only they, over the 15 mm limit.
  r = runCli("run " + ga.string() + " compare --earlier " + dir + "earlier-survey.csv");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("坐标分量较差超过15.0mm的点(2个): GP12,GP27\n"), std::string::npos) << r.out;

  r = runCli("run " + ga.string() + " adjust2d");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("平面控制点数：40个,已知/未知:2/38"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("检验通过！"), std::string::npos) << r.out;

  r = runCli("run " + ga.string() + " update --from vct " + dir + "survey.vct");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("导入0条基线，覆盖106条。"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("全部合限"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("检验通过！"), std::string::npos) << r.out;
  fs::remove(ga);
}

}  // namespace
}  // namespace orvik::test
