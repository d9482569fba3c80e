// orvik-cli run: opening by extension, options by stored value names, the routed commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "shell/docx_writer.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kNet = std::string(ORVIK_TEST_DATA) + "/levelling/two_routes_two_loops.in1";

fs::path tempPath(const std::string& name) {
  return fs::temp_directory_path() / ("orvik_run_cli_" + std::to_string(getpid()) + "_" + name);
}

TEST(RunCli, ClosureOfTheTextNetwork) {
  CliResult r = runCli("run " + kNet + " closure --set nearestPnt=1 --set netGrade=2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("A →B,点数=3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" S=3.000km  fh=-3.00mm  <   限差:6.93mm  合限\n"), std::string::npos);
  EXPECT_NE(r.out.find("由2个环高差与2个附合高差共4个闭合差计算的高差全中误差(mm)=1.5275 <6.00\n"),
            std::string::npos);
}

TEST(RunCli, TableAndEngineAdjustmentsAgree) {
  CliResult t = runCli("run " + kNet + " adjust");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("水准点数(已知/未知):3/6  观测数:10\n"), std::string::npos) << t.out;
  // Four independent closures: the adjustment's unit-weight error equals the closures' μ.
  EXPECT_NE(t.out.find("验后单位权中误差:Mo=1.5275mm/km\n"), std::string::npos);
  CliResult e = runCli("run " + kNet + " engine-adjust");
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.out.rfind("坐标:\nP:100.9995\n", 0), 0u) << e.out;
  EXPECT_NE(e.out.find("改正数:\n-0.0015\n"), std::string::npos);
}

TEST(RunCli, SavedProjectReopensWithItsTree) {
  const fs::path htr = tempPath("net.htr");
  CliResult a = runCli("run " + kNet + " closure --save " + htr.string());
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("水准项目已保存到:" + htr.string()), std::string::npos);
  CliResult b = runCli("run " + htr.string() + " pairs --set adjustDataType=2");
  ASSERT_EQ(b.status, 0) << b.err;
  // The network has single runs only: nothing to compare, and no verdict either.
  EXPECT_NE(b.out.find("没有往返测段,无往返高差可检查!"), std::string::npos) << b.out;
  CliResult c = runCli("run " + htr.string() + " adjust --set methodOfWeight=0");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("定权方式：1/n"), std::string::npos);
  EXPECT_NE(c.out.find("mm/站"), std::string::npos);
  fs::remove(htr);
}

TEST(RunCli, ReportToDocx) {
  const fs::path docx = tempPath("report.docx");
  CliResult r = runCli("run " + kNet + " report --save " + docx.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(docx));
  // A report of its own: title, project, options, the tables with their verdicts, the statistics.
  const auto paragraphs = docxParagraphTexts(docx.string());
  ASSERT_FALSE(paragraphs.empty());
  EXPECT_EQ(paragraphs.front(), "水准网平差报告");
  for (const char* p : {"项目: two_routes_two_loops.in1", "平差选项", "高程", "闭合差", "闭合环", "合限",
                        "平差统计", "水准平差完成!", "质量控制"})
    EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), std::string(p)), paragraphs.end()) << p;
  // Written again, it replaces the file: never two projects in one document.
  ASSERT_EQ(runCli("run " + kNet + " report --save " + docx.string()).status, 0);
  EXPECT_EQ(docxParagraphTexts(docx.string()).size(), paragraphs.size());
  fs::remove(docx);
}

TEST(RunCli, BadInputFails) {
  const fs::path bad = tempPath("bad.htr");
  { std::ofstream(bad, std::ios::binary) << "not a project"; }
  struct Case {
    std::string args;
    std::string text;  // on standard output or error
  };
  const Case cases[] = {
      {"run " + bad.string() + " adjust", "打开水准平差项目出现异常！"},
      {"run " + kNet + " adjust --set noSuchOption=1", "未知选项: noSuchOption"},
      {"run " + kNet + " adjust --set methodOfWeight=7", "选项 methodOfWeight 的值无效"},
      {"run " + kNet + " adjust --set methodOfWeight", "NAME=VALUE"},
      {"run some.abc adjust", "暂不支持"},
      {"run some.tp analyse", "打开项目文件失败！"},
      {"run some.tp adjust", "隧道断面项目只有 analyse 和 drawing 命令"},
  };
  for (const Case& c : cases) {
    CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << c.args << "\n" << r.out << r.err;
  }
  fs::remove(bad);
}

TEST(RunCli, FailedAdjustmentExitsWithTwo) {
  const fs::path in1 = tempPath("open.IN1");
  { std::ofstream(in1, std::ios::binary) << "A,100\nA,P,1,1\nX,Y,1,1\n"; }
  CliResult r = runCli("run " + in1.string() + " adjust");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("近似高程尚未计算完:\nX,Y\n"), std::string::npos) << r.out;
  fs::remove(in1);
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST(RunCli, RobustEngineAdjustment) {
  CliResult r = runCli("run " + kNet + " engine-adjust --set Cp3H=1 --set cp3ClosureMaxvalue=3");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out.rfind("坐标:\n", 0), 0u);
  EXPECT_NE(r.out.find("改正数:\n"), std::string::npos);
}

// --json: the tables a command filled, rows of field → value with numbers as numbers, and the
// message lines, for both project types.
TEST(RunCli, JsonCarriesTablesAndMessages) {
  struct Case {
    std::string args;
    std::string table;   // a table the command fills
    std::string number;  // a numeric field of its rows
    std::string message;
  };
  const std::string plane = std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2";
  const Case cases[] = {
      {kNet + " adjust", "ADO_H", "H", "水准平差完成!"},
      {kNet + " pairs --set adjustDataType=2", "ADO_WF", "dh", "往返"},
      {plane + " adjust", "ADO_point", "X", "平差完成!"},
      {plane + " approx", "ADO_approxiatecoor", "X", "近似坐标计算完成！"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli("run " + c.args + " --json");
    ASSERT_EQ(r.status, 0) << c.args << r.err << r.out;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_TRUE(doc["ok"].get<bool>()) << c.args;
    ASSERT_TRUE(doc["tables"].contains(c.table)) << c.args << doc["tables"].dump();
    const auto& rows = doc["tables"][c.table];
    ASSERT_FALSE(rows.empty()) << c.args;
    bool numeric = false;
    for (const auto& row : rows) numeric = numeric || row[c.number].is_number();
    EXPECT_TRUE(numeric) << c.args << rows.dump();
    bool said = false;
    for (const auto& m : doc["messages"])
      said = said || m["text"].get<std::string>().find(c.message) != std::string::npos;
    EXPECT_TRUE(said) << c.args << doc["messages"].dump();
  }
  // The closures come as their tree of lines.
  const auto closure = nlohmann::json::parse(runCli("run " + kNet + " closure --json").out);
  ASSERT_TRUE(closure.contains("tree"));
  EXPECT_EQ(closure["tree"][0]["text"], "A →B,点数=3");
  // A file that does not open still gives a document: not ok, with the reason.
  const fs::path bad = tempPath("bad-json.htr");
  { std::ofstream(bad, std::ios::binary) << "not a project"; }
  const CliResult failed = runCli("run " + bad.string() + " adjust --json");
  EXPECT_EQ(failed.status, 2);
  const auto doc = nlohmann::json::parse(failed.out);
  EXPECT_FALSE(doc["ok"].get<bool>());
  EXPECT_NE(doc["messages"].dump().find("打开水准平差项目出现异常！"), std::string::npos) << failed.out;
  fs::remove(bad);
}

}  // namespace
}  // namespace orvik::test
