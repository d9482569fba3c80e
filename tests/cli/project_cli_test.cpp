// orvik-cli project info / export, run as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "shell/docx_writer.h"
#include "shell/project_file.h"

namespace orvik {
namespace {

// Output of one CLI run, with stderr merged into out by "2>&1", so messages and results are
// searched in one string.
struct CliRun {
  int status = -1;
  std::string out;
};

// status is -1 when popen fails or the child does not exit normally.
CliRun runCli(const std::string& args) {
  CliRun r;
  const std::string cmd = std::string(ORVIK_CLI) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Builds a fresh project file for each test in its own temporary directory, removed afterwards.
class ProjectCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number gives each run its own directory name.
    dir_ = std::filesystem::temp_directory_path() / ("orvik_project_cli_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    // The points table has a required name, a float X with a display mask, a hidden memo, and a
    // rounding list. The export test checks that CSV ignores both the mask and the rounding list.
    Table points("ADO_point", "平差坐标");
    points.addField(makeField("name", FieldType::String, "点名").withRequired());
    points.addField(makeField("X", FieldType::Float, "X(m)", "### ### ##0.##0#"));
    points.addField(makeField("memo", FieldType::String, "备注").withHidden());
    points.setRoundingList("x:3");
    // The second name contains a comma, which the CSV export must quote.
    for (auto [n, x] : {std::pair{"KZ1", 3512345.67891}, {"测站,2", 12.5}}) {
      const std::size_t r = points.append();
      points.setValue(r, "name", std::string(n));
      points.setValue(r, "X", x);
      points.setValue(r, "memo", std::string("hidden"));
    }
    // A table with two fields and no rows, saved as block 1.
    Table empty("ADO_DA");
    empty.addField("station", FieldType::String).addField("Mk", FieldType::Integer);
    // Blocks are saved in order: 0 is the points table, 1 the empty table, and 2 the text
    // "A,B,1.0\n" (8 bytes, one line). The tests below use these indices.
    ASSERT_TRUE(ProjectWriter().table(points).table(empty).text("A,B,1.0\n").save(file("net.pxy")));
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const {
    // Reading in binary keeps CRLF line ends as written, for the exact CSV comparison.
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(ProjectCli, InfoListsBlocks) {
  const CliRun r = runCli("project info " + file("net.pxy"));
  EXPECT_EQ(r.status, 0) << r.out;
  // The hidden memo field is still listed by info, together with its caption.
  EXPECT_NE(r.out.find("net.pxy: 3 blocks"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("table ADO_point, 2 rows"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fields: name (string, 点名), X (float, X(m)), memo (string, 备注)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("table ADO_DA, 0 rows"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("block 2: 8 bytes, text, 1 lines"), std::string::npos) << r.out;

  const CliRun j = runCli("project info --json " + file("net.pxy"));
  EXPECT_EQ(j.status, 0);
  EXPECT_NE(j.out.find("\"kind\": \"table\""), std::string::npos) << j.out;
}

TEST_F(ProjectCli, ExportsATableBlock) {
  CliRun r = runCli("project export " + file("net.pxy") + " --block 0 --format csv -o " + file("p.csv"));
  ASSERT_EQ(r.status, 0) << r.out;
  // Plain numbers at full precision: no digit groups, no rounding list.
  EXPECT_EQ(read("p.csv"), "点名,X(m)\r\nKZ1,3512345.67891\r\n\"测站,2\",12.5\r\n");

  // With no --format, an .xlsx path is accepted. The file is only checked to be over 1000 bytes.
  r = runCli("project export " + file("net.pxy") + " --block 0 -o " + file("p.xlsx"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_GT(std::filesystem::file_size(file("p.xlsx")), 1000u);

  // Block 1 is written first and block 0 appended to the same docx. The empty table, which has no
  // title, therefore appears first under its name ADO_DA.
  r = runCli("project export " + file("net.pxy") + " --block 1 --format docx -o " + file("p.docx"));
  ASSERT_EQ(r.status, 0) << r.out;
  r = runCli("project export " + file("net.pxy") + " --block 0 --format docx --append -o " + file("p.docx"));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto paras = docxParagraphTexts(file("p.docx"));
  ASSERT_GE(paras.size(), 3u);
  EXPECT_EQ(paras.front(), "ADO_DA");
  EXPECT_NE(std::find(paras.begin(), paras.end(), "平差坐标"), paras.end());
  // The stored value as the column's mask shows it (no rounding list), its groups never broken.
  EXPECT_NE(std::find(paras.begin(), paras.end(), "3\u00a0512\u00a0345.6789"), paras.end());
}

TEST_F(ProjectCli, BadInputFailsWithAMessage) {
  { std::ofstream(file("plain.txt")) << "just some text\n"; }
  struct Case {
    std::string args;
    std::string message;
  };
  // Each failure must exit 2 with its message in the merged output. The cases are a non-project
  // file, a missing file, block 5 of 3, text block 2 exported as a table, an unknown extension
  // without --format, and pdf.
  const Case cases[] = {
      {"project info " + file("plain.txt"), "plain.txt: 不是项目文件"},
      {"project info " + file("missing.pxy"), "missing.pxy: 文件不存在"},
      {"project export " + file("net.pxy") + " --block 5 --format csv -o " + file("x.csv"),
       "没有第 5 个数据块"},
      {"project export " + file("net.pxy") + " --block 2 --format csv -o " + file("x.csv"),
       "第 2 个数据块不是表格"},
      {"project export " + file("net.pxy") + " --block 0 -o " + file("x.out"), "--format"},
      {"project export " + file("net.pxy") + " --block 0 --format pdf -o " + file("x.pdf"), "pdf"},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // Only the two input files may remain, so no refused export left an output file behind.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"net.pxy", "plain.txt"}));
}

}  // namespace
}  // namespace orvik
