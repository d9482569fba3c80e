/*
 * Tests saving a plane project into a .pxy container and opening it again, the handling of damaged
 * files, and opening a bare observation file as text. It also tests the angle precision grades and
 * storing the plane options in a settings store and reading them back. The fixture gives each test
 * its own temporary directory named after the test, and sample() builds a project from the example
 * network with extra rows in the point, DA and free tables.
 */
#include "projects/plane/plane_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "projects/plane/obs_text.h"
#include "shell/project_file.h"
#include "shell/settings_store.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class PlaneProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvik_pxy_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removing the directory first clears what an earlier failed run left there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static PlaneProject sample() {
    PlaneProject p;
    p.in2 = exampleNetwork();
    textToTable(p.dm, p.in2);
    for (const char* n : {"A", "点甲"}) {
      std::size_t r = p.dm.ADO_point.append();
      p.dm.ADO_point.setValue(r, "name", std::string(n));
      // Each row gets its own X, and the name "点甲" checks that non-ASCII names survive the file.
      p.dm.ADO_point.setValue(r, "X", 32280.0141 + static_cast<double>(r));
      p.dm.ADO_point.setValue(r, "Mx", 1.25);
    }
    std::size_t r = p.dm.ADO_DA.append();
    p.dm.ADO_DA.setValue(r, "station", std::string("A"));
    p.dm.ADO_DA.setValue(r, "Mk", 120000LL);
    r = p.dm.ADO_free.append();
    p.dm.ADO_free.setValue(r, "pf", true);
    return p;
  }
  fs::path dir_;
};

TEST_F(PlaneProjectFile, SavedAndReopenedShowsTheSameTablesAndText) {
  PlaneProject p = sample();
  // With sameFileName, saving to net.dat writes net.pxy, and the network name is taken from the
  // stem.
  p.options.sameFileName = true;
  MsgLines m;
  ASSERT_TRUE(p.saveContent(path("net.dat"), m));
  EXPECT_EQ(m.back().text, "平面边角网项目已保存到:" + path("net.pxy"));
  EXPECT_EQ(p.options.networkName, "net");
  ContainerBlocks c = readContainerBlocks(path("net.pxy"));
  ASSERT_TRUE(c.ok);
  // Eight blocks: block 0 is the point table's JSON, block 3 the DA table's, and block 7 the
  // observation text joined by newlines.
  ASSERT_EQ(c.blocks.size(), 8u);
  EXPECT_EQ(c.blocks[0], p.dm.ADO_point.toJson());
  EXPECT_EQ(c.blocks[3], p.dm.ADO_DA.toJson());
  EXPECT_EQ(c.blocks[7], joinTexts(exampleNetwork(), "\n"));

  PlaneProject q;
  MsgLines m2;
  ASSERT_TRUE(q.openPrjFile(path("net.pxy"), m2)) << m2.back().text;
  EXPECT_EQ(m2.back().text, "平面边角网项目已成功打开:" + path("net.pxy"));
  EXPECT_EQ(q.in2, p.in2);
  // adosToSave lists the tables in the same order for both projects, so they are compared pair by
  // pair.
  std::vector<Table*> a = p.dm.adosToSave(), b = q.dm.adosToSave();
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->toJson(), b[i]->toJson()) << a[i]->name();
  // The field's display format comes from the table definition, not from the file.
  EXPECT_EQ(q.dm.ADO_point.field("X").displayFormat, "### ### ##0.##0#");  // the definition stays
}

TEST_F(PlaneProjectFile, DamagedFileReportsAndKeepsTheOpenProject) {
  PlaneProject p = sample();
  MsgLines m;
  ASSERT_TRUE(p.saveContent(path("good.pxy"), m));
  std::string bytes;
  {
    std::ifstream in(path("good.pxy"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Three damaged forms: half of the file, plain text, and an empty file.
  const std::vector<std::string> damaged{bytes.substr(0, bytes.size() / 2), "not a project", ""};
  for (const std::string& d : damaged) {
    std::ofstream(path("bad.pxy"), std::ios::binary) << d;
    // q already holds a project, and a failed open must leave its tables and text as they were.
    PlaneProject q = sample();
    const std::string before = q.dm.ADO_point.toJson();
    MsgLines out;
    EXPECT_FALSE(q.openPrjFile(path("bad.pxy"), out));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].text, "打开平面网平差项目文件出现异常！");
    EXPECT_EQ(out[0].color, MsgColor::Red);
    EXPECT_EQ(q.dm.ADO_point.toJson(), before);
    EXPECT_EQ(q.in2, exampleNetwork());
  }
  // A container with too few blocks
  ProjectWriter w;
  // A well-formed container with only two text blocks is still refused.
  w.text("a").text("b");
  ASSERT_TRUE(w.save(path("short.pxy")));
  PlaneProject q;
  MsgLines out;
  EXPECT_FALSE(q.openPrjFile(path("short.pxy"), out));
  EXPECT_EQ(out[0].text, "打开平面网平差项目文件出现异常！");
}

TEST_F(PlaneProjectFile, ObservationFileOpensAsText) {
  // CRLF line ends are removed when the observation file is read as text.
  std::ofstream(path("net.IN2"), std::ios::binary) << "1.8,5,5\r\nA,0,0\r\n";
  PlaneProject p;
  MsgLines m;
  ASSERT_TRUE(p.openPrjFile(path("net.IN2"), m));
  EXPECT_EQ(p.in2, (TStringList{"1.8,5,5", "A,0,0"}));
}

TEST(PlaneOptions, GradeSetsLimitsAndRewritesThePrecisionLine) {
  PlaneOptions o;
  TStringList text{"1.8,5,5", "A,0,0"};
  // Grade 0 replaces only the first field of the precision line and sets the distance limits;
  // grade 7 is out of range and is refused.
  ASSERT_TRUE(chooseAnglePrecisionGrade(o, 0, text));
  EXPECT_EQ(text[0], "0.71,5,5");
  EXPECT_EQ(o.DistPrecision, 250000);
  EXPECT_EQ(o.DistRelativePrecision, 100000);
  ASSERT_TRUE(chooseAnglePrecisionGrade(o, 5, text));
  EXPECT_EQ(text[0], "5.30,5,5");
  EXPECT_EQ(o.DistRelativePrecision, 10000);
  EXPECT_FALSE(chooseAnglePrecisionGrade(o, 7, text));
  EXPECT_EQ(anglePrecisionGrades()[4].text, std::string("5\"级"));
}

TEST(PlaneOptions, StoredAndReadBackFirstMissingValueEndsReading) {
  PlaneOptions o;
  o.matching = true;
  o.toleranceOfMatchForDistAndAngle = 0.25;
  o.coordSysname = "CGCS2000";
  o.preDistrAngle = true;
  MemorySettingsStore store;
  ASSERT_TRUE(savePlaneOptions(store, o));
  PlaneOptions back;
  // A complete read returns 0.
  EXPECT_EQ(loadPlaneOptions(store, back), 0);
  EXPECT_EQ(planeOptionValues(back), planeOptionValues(o));

  // Reading stops at the first missing key: fields read before it keep their stored values, and
  // the fields after it keep their defaults.
  store.keys()[kPlaneOptionsKey].erase("timesOfMatching");
  PlaneOptions partial;
  loadPlaneOptions(store, partial);
  EXPECT_TRUE(partial.matching);  // before the gap
  EXPECT_EQ(partial.methodOfErrorForDist, PlaneOptions{}.methodOfErrorForDist);
  EXPECT_FALSE(partial.preDistrAngle);  // after it: default
  std::string error;
  // "2" is refused for methodOfErrorForDist, and an error message is given.
  EXPECT_FALSE(setPlaneOption(partial, "methodOfErrorForDist", "2", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace orvik
