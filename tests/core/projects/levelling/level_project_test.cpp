/*
 * Round-trips LevelProject through its .htr container. saveContent writes the model's tables, the
 * in1 text and the loop tree as blocks, and openPrjFile reads them back. Each test gets its own
 * temporary directory named after the test, emptied before and after. Broken or missing files have
 * to fail with a red message and leave the open project as it was, while .IN1 files open as plain
 * text without import.
 */
#include "projects/levelling/level_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "projects/levelling/level_commands.h"
#include "shell/project_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class LevelProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvik_lvproj_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Import, pair check and adjustment are run, and compare rows are added, so that every saved
  // table holds data.
  static LevelProject sample() {
    LevelProject p;
    p.in1 = {"1.5", "A,100", "A,B,1.234,1.2,12 // 第一段", "B,A,-1.236,1.2,12", "B,C,-0.5,0.8"};
    p.dm.readDataFromIn1ToDataset(p.in1, false);
    p.dm.chkPairs(p.options);
    adjustNet(p.dm, p.options);
    p.dm.ADO_hr.append();
    p.dm.ADO_hr.setValue(0, "pntname", Value{std::string("B")});
    p.dm.ADO_hr.setValue(0, "pf", Value{true});
    p.dm.ADO_dhr.append();
    p.dm.ADO_dhr.setValue(0, "this", Value{std::string("A")});
    p.tree = {{"A →C,点数=3", 0}, {"A", 1}, {"B", 1}, {"C", 1}, {" S=2.000km  fh=1.00mm ", 1}};
    return p;
  }
  fs::path dir_;
};

TEST_F(LevelProjectFile, SavedClosedAndReopenedIsTheSame) {
  LevelProject p = sample();
  MsgLines m;
  // Saving under net.txt writes net.htr, and the message names the written path.
  ASSERT_TRUE(p.saveContent(path("net.txt"), m));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "水准项目已保存到:" + path("net.htr"));
  ContainerBlocks c = readContainerBlocks(path("net.htr"));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.blocks.size(), 7u);
  EXPECT_EQ(c.blocks[0], p.dm.ADO_H.toJson());  // block order: ADO_H, ADO_D, ADO_WF, ADO_hr, ADO_dhr
  EXPECT_EQ(c.blocks[4], p.dm.ADO_dhr.toJson());

  LevelProject q;
  MsgLines m2;
  ASSERT_TRUE(q.openPrjFile(path("net.htr"), m2)) << (m2.empty() ? "" : m2.back().text);
  EXPECT_TRUE(m2.empty());
  // Besides the JSON, each cell's display text is compared, so formats and rounding survive the
  // round trip as well as the values.
  std::vector<Table*> a = p.dm.adosToSave(), b = q.dm.adosToSave();
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->toJson(), b[i]->toJson()) << a[i]->name();
    for (std::size_t r = 0; r < a[i]->rowCount(); ++r)
      for (int f = 0; f < a[i]->fieldCount(); ++f)
        EXPECT_EQ(a[i]->displayText(r, f), b[i]->displayText(r, f));
  }
  EXPECT_EQ(q.in1, p.in1);
  EXPECT_EQ(q.tree, p.tree);
  EXPECT_EQ(q.fileName, path("net.htr"));
}

TEST_F(LevelProjectFile, EmptyProjectRoundTrips) {
  LevelProject p;
  MsgLines m;
  ASSERT_TRUE(p.saveContent(path("empty.htr"), m));
  LevelProject q;
  // Opening replaces in1 as a whole, so the old line is gone after opening an empty project.
  q.in1 = {"old"};
  ASSERT_TRUE(q.openPrjFile(path("empty.htr"), m));
  EXPECT_TRUE(q.in1.empty());
  EXPECT_TRUE(q.tree.empty());
  EXPECT_EQ(q.dm.ADO_D.rowCount(), 0u);
}

TEST_F(LevelProjectFile, CorruptFilesReportAndLeaveTheProjectAlone) {
  LevelProject good = sample();
  MsgLines m;
  ASSERT_TRUE(good.saveContent(path("good.htr"), m));
  ContainerBlocks c = readContainerBlocks(path("good.htr"));
  std::vector<std::string> badJson = c.blocks;
  // The broken variants are bad JSON in block 2, a malformed tree in block 6, only the first three
  // blocks, half the bytes, foreign bytes, an empty file, and none.htr, which is never written.
  badJson[2] = "{not json";
  std::vector<std::string> badTree = c.blocks;
  badTree[6] = "x\ty\n";
  std::vector<std::string> fewer(c.blocks.begin(), c.blocks.begin() + 3);
  std::string bytes = joinContainer(c.blocks);
  write("garbage.htr", "\x01\x02garbage bytes that are no project");
  write("cut.htr", bytes.substr(0, bytes.size() / 2));
  write("json.htr", joinContainer(badJson));
  write("tree.htr", joinContainer(badTree));
  write("fewer.htr", joinContainer(fewer));
  write("empty.htr", "");
  for (const char* name :
       {"garbage.htr", "cut.htr", "json.htr", "tree.htr", "fewer.htr", "empty.htr", "none.htr"}) {
    LevelProject p = sample();
    const std::string before = p.dm.ADO_D.toJson();
    MsgLines out;
    EXPECT_FALSE(p.openPrjFile(path(name), out)) << name;
    ASSERT_GE(out.size(), 2u) << name;
    EXPECT_EQ(out[0].text, "打开水准平差项目出现异常！");
    EXPECT_EQ(out[0].color, MsgColor::Red);
    // The second line names the file that failed.
    EXPECT_NE(out[1].text.find(name), std::string::npos) << out[1].text;
    EXPECT_EQ(p.dm.ADO_D.toJson(), before) << name;
    EXPECT_EQ(p.in1, sample().in1);
  }
}

TEST_F(LevelProjectFile, In1OpensAsText) {
  // Lines ending in CRLF come back without the \r; the .IN1 text only fills in1, and ADO_D stays
  // empty.
  write("obs.IN1", "A,100\r\nA,B,1.0,1\r\n");
  LevelProject p;
  MsgLines m;
  ASSERT_TRUE(p.openPrjFile(path("obs.IN1"), m));
  EXPECT_EQ(p.in1, (TStringList{"A,100", "A,B,1.0,1"}));
  EXPECT_EQ(p.dm.ADO_D.rowCount(), 0u);
}

TEST_F(LevelProjectFile, SaveFailureIsReported) {
  LevelProject p = sample();
  MsgLines m;
  // The target directory does not exist, so the write fails and the last message is red.
  EXPECT_FALSE(p.saveContent(path("no/such/dir/x.htr"), m));
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().color, MsgColor::Red);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(LevelProjectExample, ExampleProjectOpens) {
  LevelProject p;
  MsgLines m;
  ASSERT_TRUE(p.openPrjFile(std::string(ORVIK_EXAMPLES_DIR) + "/levelling/benchmarks-and-loops.htr", m));
  EXPECT_EQ(p.dm.ADO_D.rowCount(), 10u);
  EXPECT_EQ(p.dm.ADO_H.rowCount(), 9u);
  EXPECT_FALSE(p.tree.empty());
  EXPECT_EQ(p.tree[0].text, "A →B,点数=3");
  EXPECT_FALSE(p.in1.empty());
}

// The engine's failures reach the window as the reason in words, after its report.
TEST(LevelEngineAdjust, FailureReasonsAreWorded) {
  struct Case {
    TStringList text;
    std::string reason;
    double sigmaMm = 1.0;
  };
  // The first case has no unknown point; the second sets the a priori sigma to 0, so no weights
  // can be formed.
  const Case cases[] = {
      {{"A,100", "B,101", "A,B,1.0"}, "没有未知点,无需平差!"},
      {{"A,100", "A,B,1.0", "B,A,-1.0"}, "验前单位权中误差不大于零,无法定权!", 0.0},
  };
  for (const Case& c : cases) {
    bool ok = true;
    LevelOptions o;
    o.GradePrecision = c.sigmaMm;
    const MsgLines out = engineAdjust(c.text, o, &ok);
    EXPECT_FALSE(ok) << c.reason;
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(
        std::any_of(out.begin(), out.end(), [](const MsgLine& l) { return l.text == "平差计算错误"; }));
    // The worded reason is the last line, in red, after the engine's error report.
    EXPECT_EQ(out.back().text, c.reason);
    EXPECT_EQ(out.back().color, MsgColor::Red);
  }
  // Numbers beyond any height difference no longer reach the solution: the reading names them.
  bool ok = true;
  const MsgLines out = engineAdjust({"A,100", "A,B,1e308", "", "B,C,1e308"}, LevelOptions{}, &ok);
  EXPECT_FALSE(ok);
  for (const char* line :
       {"第2行: 测段A-B的高差为1e+308m，超出±20000m", "第4行: 测段B-C的高差为1e+308m，超出±20000m"})
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const MsgLine& l) {
      return l.text == line && l.color == MsgColor::Red;
    })) << line;
}

}  // namespace
}  // namespace orvik
