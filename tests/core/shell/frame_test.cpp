// The main window's core rules: project type by file name, close decisions, the recent list, the
// network result file and the version page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/net_result_file.h"
#include "shell/project_types.h"
#include "shell/recent_files.h"
#include "shell/text_file.h"
#include "shell/version_page.h"

namespace orvik {
namespace {

TEST(ProjectTypes, OpeningByExtension) {
  struct Case {
    const char* file;
    ProjectType type;
  };
  // Extensions match in any case, and a name with no extension maps to Text, except "xy", which
  // maps to Plane like ".xy".
  const Case cases[] = {
      {"net.pxy", ProjectType::Plane},
      {"/a/b/NET.XY", ProjectType::Plane},
      {"obs.in2", ProjectType::Plane},
      {"c.ga", ProjectType::Gps},
      {"v.VCT", ProjectType::Gps},
      {"x.htr", ProjectType::Levelling},
      {"x.In1", ProjectType::Levelling},
      {"route.rd", ProjectType::Road},
      {"sec.tp", ProjectType::TunnelSection},
      {"map.tm", ProjectType::TextGraphics},
      {"notes.txt", ProjectType::Text},
      {"README", ProjectType::Text},
      {"xy", ProjectType::Plane},
      {"", ProjectType::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(projectTypeForFile(c.file), c.type) << c.file;
  // projectTypeInfo takes the enum or an index; 7 is the last valid index and 8 throws
  // out_of_range.
  EXPECT_STREQ(projectTypeInfo(ProjectType::Levelling).windowClass, "THtform");
  EXPECT_STREQ(projectTypeInfo(7).openDialogTitle, "打开图形文件项目");
  EXPECT_THROW(projectTypeInfo(8), std::out_of_range);
}

TEST(ProjectTypes, CloseRules) {
  // A true second argument asks to save, and without a path the question becomes Save As. A false
  // second argument closes the project, even with no path.
  EXPECT_EQ(closeActionFor(true, false, "/p/a.htr"), CloseAction::Close);
  // An opened project whose content changed is not closed without asking.
  EXPECT_EQ(closeActionFor(true, true, "/p/a.htr"), CloseAction::AskSave);
  EXPECT_EQ(closeActionFor(false, true, "/p/a.htr"), CloseAction::AskSave);
  EXPECT_EQ(closeActionFor(false, true, ""), CloseAction::AskSaveAs);
  EXPECT_EQ(closeActionFor(true, false, ""), CloseAction::Close);  // a new, empty project
}

TEST(RecentFiles, OrderPruneAndFile) {
  const auto dir = std::filesystem::temp_directory_path() / "orvik_recent_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / kHistoryFileName).string();
  RecentFiles r;
  // A missing history file loads as an empty list.
  r.load(path + ".missing", 15);
  EXPECT_TRUE(r.files().empty());
  r.mngHistoryFiles("/a.htr", true);
  r.mngHistoryFiles("/b.pxy", true);
  // Adding a file already in the list moves it to the front rather than adding a second entry.
  r.mngHistoryFiles("/a.htr", true);
  EXPECT_EQ(r.files(), (std::vector<std::string>{"/a.htr", "/b.pxy"}));
  // false removes the file from the list.
  r.mngHistoryFiles("/b.pxy", false);
  EXPECT_EQ(r.files(), (std::vector<std::string>{"/a.htr"}));
  r.mngHistoryFiles("/水准/c.htr", true);
  r.mngHistoryFiles("/d.ga", true);
  // The list is now "/d.ga", "/水准/c.htr", "/a.htr", newest first. The save limit of 2 writes only
  // the first two, and the non-ASCII path reads back unchanged.
  ASSERT_TRUE(r.save(path, 2));
  RecentFiles back;
  back.load(path, 15);
  EXPECT_EQ(back.files(), (std::vector<std::string>{"/d.ga", "/水准/c.htr"}));
  back.mngHistoryFiles("/a.htr", true);
  // The predicate returns false for a missing file. Those files are removed from the list and
  // returned, and the remaining order is kept.
  const auto gone = back.pruneMissing([](const std::string& f) { return f != "/d.ga"; });
  EXPECT_EQ(gone, (std::vector<std::string>{"/d.ga"}));
  EXPECT_EQ(back.files(), (std::vector<std::string>{"/a.htr", "/水准/c.htr"}));
  std::filesystem::remove_all(dir);
}

TEST(NetResultFile, RoundTripWithGbkNames) {
  const std::string path = (std::filesystem::temp_directory_path() / "orvik_net_result.bin").string();
  const std::vector<std::string> names{"A", "控制点12", "一个非常非常非常长的点名超过二十四字节"};
  const std::vector<double> x{1.5, 2.5, 3.5}, y{-1.0, -2.0, -3.0};
  // The matrix is 6×6 for three points, two coordinates each, with 1 to 6 on its diagonal and one
  // symmetric pair of 0.25.
  std::vector<std::vector<double>> q(6, std::vector<double>(6, 0.0));
  for (std::size_t i = 0; i < 6; ++i) q[i][i] = 1.0 + i;
  q[0][1] = q[1][0] = 0.25;
  ASSERT_TRUE(saveNetData(path, names, x, y, q, 4e-6));
  // The file has a 4-byte count, 25 bytes per name, two doubles per point, 36 doubles of the
  // matrix and 4 more bytes: 4 + 75 + 48 + 288 + 4 = 419.
  EXPECT_EQ(std::filesystem::file_size(path), 4 + 3 * 25 + 3 * 16 + 36 * 8 + 4);
  std::string error;
  const auto r = readNetData(path, &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->names[0], "A");
  EXPECT_EQ(r->names[1], "控制点12");
  // 24 GBK bytes hold the first twelve characters; no character is cut in half.
  EXPECT_EQ(r->names[2], "一个非常非常非常长的点名");
  EXPECT_EQ(r->y[2], -3.0);
  // The stored matrix is scaled by the factor 4e-6, so q[5][5] = 6 reads back as 2.4e-5.
  EXPECT_DOUBLE_EQ(r->covariance[0][1], 0.25 * 4e-6);
  EXPECT_DOUBLE_EQ(r->covariance[5][5], 6 * 4e-6);

  // Damaged files are refused, not read as garbage.
  std::string bytes = *[&] {
    std::ifstream in(path, std::ios::binary);
    return std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  // There are three damaged copies: one byte short, a huge count in the first four bytes, and the
  // last four bytes replaced. Each must fail with an error text.
  for (const std::string& broken :
       {bytes.substr(0, bytes.size() - 1), std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(4),
        bytes.substr(0, bytes.size() - 4) + std::string("\1\0\0\0", 4)}) {
    std::ofstream(path, std::ios::binary) << broken;
    EXPECT_FALSE(readNetData(path, &error));
    EXPECT_FALSE(error.empty());
  }
  // Name, x and y lists of different lengths are refused with an error.
  EXPECT_FALSE(saveNetData(path, {"A"}, {1.0}, {}, {}, 1.0, &error));
  std::filesystem::remove(path);
}

TEST(VersionPage, MarkersAndThreshold) {
  // The page is GBK bytes, as a downloaded page would be. The parse reads the version after
  // "Orvik_Ver" and the texts inside the FH, BA and CLICK comment markers.
  const std::string page = encodeGbk(
      "<html>Orvik_Ver3.71 <!--FH新版本:--><!--BAhttp://example.invalid/get--><!--CLICK点击下载-->");
  const auto n = parseVersionPage(page);
  ASSERT_TRUE(n);
  EXPECT_DOUBLE_EQ(n->version, 3.71);
  EXPECT_EQ(n->label, "新版本:3.71");
  EXPECT_EQ(n->address, "http://example.invalid/get");
  EXPECT_EQ(n->hint, "点击下载");
  // The tag is the version times 10000, so 3.71 gives 37100.
  EXPECT_EQ(n->tag, 37100);
  // 3.66 is refused below the threshold; "3.x6" and "3." are refused as malformed.
  EXPECT_FALSE(parseVersionPage("Orvik_Ver3.66 <!--FHx-->"));
  EXPECT_FALSE(parseVersionPage("Orvik_Ver3.x6"));
  EXPECT_FALSE(parseVersionPage("no marker"));
  EXPECT_FALSE(parseVersionPage("Orvik_Ver3."));
  const auto longLabel = parseVersionPage("Orvik_Ver4.000<!--FH" + std::string(100, 'a') + "-->");
  ASSERT_TRUE(longLabel);
  // The label text is cut to 80 characters before the version is appended.
  EXPECT_EQ(longLabel->label, std::string(80, 'a') + "4.000");
}

}  // namespace
}  // namespace orvik
