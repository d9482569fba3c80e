/*
 * Tests saving and opening GPS project files. sample() builds a project with known coordinates,
 * two vectors and one row in each of the XYZ, closure and compare tables. saveContent writes it as
 * a container of 13 blocks, one per table from adosToSave and in that order, and openPrjFile reads
 * it back. Damaged or missing files must fail with kGpsOpenFailed, add a line naming the file, and
 * leave the tables as they were. Further cases cover saving twice to one name, opening a vector
 * text file as a new project, and carrying the plane-system parameters into a new project through
 * the options.
 */
#include "projects/gps/gps_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell/project_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory named after the test. It is emptied before the test
// and removed after it, so files from an earlier run cannot affect the directory listing checked
// below.
class GpsProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvik_ga_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static GpsProject sample() {
    GpsProject p;
    // One line has three coordinates and the other two, with a non-ASCII point name, so both forms
    // pass through saving and reopening.
    p.dm.loadTextKnownCoordinates(
        {"GN01,-1331580.4775,5327801.2956,3233901.1936", "点甲,3500000.1,500000.2"});
    // The first vector has an extra field after its session; the second ends at the session and
    // uses a non-ASCII end point, which is checked after reopening.
    appendVectorLines(
        p.dm.ADO_vct,
        {"GN01,CP11,-3337.5176,-1941.1358,1800.1188,0.022923,0.024915,0.032297,0.010754,-0.009523,"
         "-0.014183,S01,3",
         "CP11,点乙,73.9616,2386.2922,-3871.4063,0.016897,0.029973,0.027607,0.010127,-0.007559,"
         "-0.014383,S02"},
        "", false);
    std::size_t r = p.dm.ADO_XYZ.append();
    p.dm.ADO_XYZ.setValue(r, "pntName", std::string("GN01"));
    p.dm.ADO_XYZ.setValue(r, "X", -1331580.4775);
    // Only a few cells are set in the result tables, enough for their blocks to differ from those
    // of empty tables.
    r = p.dm.ADO_closure.append();
    p.dm.ADO_closure.setValue(r, "p1", std::string("GN01"));
    p.dm.ADO_closure.setValue(r, "tor", std::string("x"));
    r = p.dm.ADO_compare.append();
    p.dm.ADO_compare.setValue(r, "pf", true);
    return p;
  }
  // Reads the whole file as raw bytes so that a valid file can be cut in half below.
  static std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(GpsProjectFile, SavedAndReopenedGivesTheSameTablesInBlockOrder) {
  GpsProject p = sample();
  MsgLines m;
  // Saving under net.dat writes net.GA and takes the network name net from the file stem.
  ASSERT_TRUE(p.saveContent(path("net.dat"), m));
  EXPECT_EQ(m.back().text, "GPS项目已保存到:" + path("net.GA"));
  EXPECT_EQ(p.options.networkName, "net");
  const ContainerBlocks c = readContainerBlocks(path("net.GA"));
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.blocks.size(), 13u);
  const std::vector<Table*> tables = p.dm.adosToSave();
  // Block i must be exactly the JSON of the i-th table from adosToSave, so the block order follows
  // that list.
  for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(c.blocks[i], tables[i]->toJson()) << i;

  GpsProject q;
  MsgLines m2;
  // A fresh project must reproduce the JSON of every table; the non-ASCII end point and the
  // known-point row count are also checked directly.
  ASSERT_TRUE(q.openPrjFile(path("net.GA"), m2)) << m2.back().text;
  EXPECT_EQ(m2.back().text, "GPS项目已成功打开:" + path("net.GA"));
  const std::vector<Table*> reopened = q.dm.adosToSave();
  for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(reopened[i]->toJson(), tables[i]->toJson()) << i;
  EXPECT_EQ(q.dm.ADO_vct.asString(1, "that"), "点乙");
  EXPECT_EQ(q.dm.ADO_knwnpnt.rowCount(), 8u);
}

// Damaged files are cut in half, hold only two blocks, hold a block that is not a table, or are
// not a container at all.
TEST_F(GpsProjectFile, DamagedFilesChangeNothingAndSayWhy) {
  GpsProject p = sample();
  MsgLines m;
  ASSERT_TRUE(p.saveContent(path("good.GA"), m));
  const std::string good = bytesOf(path("good.GA"));
  // A container of only two blocks, a table block that is no table, half a file, no file.
  std::vector<std::string> twoBlocks{"{}", "{}"};
  // Thirteen blocks is the right count, but block 4 is not valid JSON, so only a check of the
  // block contents can reject this file.
  std::vector<std::string> brokenTable(13, p.dm.ADO_vct.toJson());
  brokenTable[4] = "{\"not\": a table";
  const std::vector<std::string> damaged{good.substr(0, good.size() / 2), joinContainer(twoBlocks),
                                         joinContainer(brokenTable), "plain text, no container"};
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const std::string file = path("bad" + std::to_string(i) + ".GA");
    // Written in binary so that the half file keeps its exact bytes.
    std::ofstream(file, std::ios::binary) << damaged[i];
    // The target project starts from sample() rather than empty, so a partial load would change
    // the JSON compared after the failed open.
    GpsProject q = sample();
    const std::string before = q.dm.ADO_vct.toJson() + q.dm.ADO_knwnpnt.toJson();
    MsgLines out;
    EXPECT_FALSE(q.openPrjFile(file, out)) << i;
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].text, kGpsOpenFailed);
    // The second message line must contain the path of the file that failed.
    EXPECT_NE(out[1].text.find(file), std::string::npos) << out[1].text;
    EXPECT_EQ(q.dm.ADO_vct.toJson() + q.dm.ADO_knwnpnt.toJson(), before);
  }
  MsgLines out;
  // A file that does not exist fails with the same first line.
  EXPECT_FALSE(GpsProject().openPrjFile(path("missing.GA"), out));
  EXPECT_EQ(out[0].text, kGpsOpenFailed);
}

TEST_F(GpsProjectFile, SavingAgainReplacesTheFileAndLeavesNoTemporaryFile) {
  GpsProject p = sample();
  MsgLines m;
  ASSERT_TRUE(p.saveContent(path("keep.GA"), m));
  p.dm.ADO_vct.clear();
  // saveContent writes keep.ga as keep.GA, just as it wrote net.dat as net.GA, so the listing may
  // hold only keep.GA and no temporary file.
  ASSERT_TRUE(p.saveContent(path("keep.ga"), m));
  ASSERT_TRUE(p.saveContent(path("keep.GA"), m));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.GA"}));
  GpsProject q;
  ASSERT_TRUE(q.openPrjFile(path("keep.GA"), m));
  // The last save came after the vectors were cleared, so the reopened vector table is empty.
  EXPECT_TRUE(q.dm.ADO_vct.empty());
}

TEST_F(GpsProjectFile, VectorTextOpensAsANewProject) {
  GpsProject p;
  MsgLines m;
  // Opening a .vct file builds a new project from its vectors instead of reading a container.
  ASSERT_TRUE(p.openPrjFile(ORVIK_EXAMPLES_DIR "/gps/ring-road-3d.vct", m));
  // The comment lines and the lines without covariances are not vectors of the table.
  EXPECT_EQ(p.dm.ADO_vct.rowCount(), 12u);
  EXPECT_EQ(p.dm.ADO_vct.asString(0, "this"), "GN01");
  // Compared exactly: the parsed text must give the same double as the literal.
  EXPECT_EQ(p.dm.ADO_vct.asFloat(0, "Dyz"), -0.014183);
  EXPECT_EQ(p.dm.ADO_vct.asString(11, "sessn"), "S05");
  EXPECT_EQ(p.dm.ADO_vct.asFloat(11, "num"), 12.0);
  EXPECT_EQ(p.dm.ADO_knwnpnt.rowCount(), 6u);
  EXPECT_EQ(m.back().text, "从" + std::string(ORVIK_EXAMPLES_DIR "/gps/ring-road-3d.vct") + "导入12条基线。");
}

TEST_F(GpsProjectFile, NewProjectKeepsTheLastPlaneSystem) {
  GpsProject p;
  // A default project already has the plane-system row, so the optional index is dereferenced
  // directly.
  const std::size_t r = *p.dm.sheetRow(kSheetPlaneSystem);
  p.dm.ADO_knwnpnt.setValue(r, "X", 114.3);
  p.dm.ADO_knwnpnt.setValue(r, "Y", 450.5);
  // rememberPlaneSystem copies the sheet's X and Y into the options, keeping 114.3 as the text
  // 114.3.
  p.rememberPlaneSystem();
  EXPECT_EQ(p.options.lastCenterLongitude, "114.3");
  GpsProject q;
  q.options = p.options;
  // newProject restores X and Y from the copied options and leaves Z without a value.
  q.newProject();
  EXPECT_EQ(q.dm.ADO_knwnpnt.asFloat(r, "X"), 114.3);
  EXPECT_EQ(q.dm.ADO_knwnpnt.asFloat(r, "Y"), 450.5);
  EXPECT_FALSE(q.dm.ADO_knwnpnt.asFloat(r, "Z"));
}

}  // namespace
}  // namespace orvik
