/*
 * Tests the text exchange of a GPS project and the saving of baselines extracted from reports. A
 * project built in memory is exported with exportProjectText, split into lines and read back
 * through importProjectText into a fresh TGPSDM, once with a comma and once with a tab separator.
 * Every sheet cell and the first vector's fields must then match. Unreadable input must leave the
 * known-point sheet as it was and end on a red message. A bad parameter on one line is reported,
 * but the rest still imports. extractAndSaveReports is checked for one combined file, one file per
 * report, and an output directory that does not exist.
 */
#include "projects/gps/gps_project_exchange.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "projects/gps/gps_project.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
// The trailing slash lets report file names be appended directly.
const std::string kData = ORVIK_TEST_DATA "/gps/";

TEST(GpsProjectExchange, ExportedProjectReadsBack) {
  GpsProject p;
  // newProject fills the parameter sheet; row 0 is then edited and one fixed-point row is added,
  // so the row count is compared below rather than a fixed number.
  p.newProject();
  TGPSDM& dm = p.dm;
  dm.ADO_knwnpnt.setValue(0, "X", Value{10.0});
  const std::size_t fixed = dm.ADO_knwnpnt.append();
  dm.ADO_knwnpnt.setValue(fixed, "descr", Value{std::string(kSheetFixed2D)});
  dm.ADO_knwnpnt.setValue(fixed, "pName", Value{std::string("GP01")});
  dm.ADO_knwnpnt.setValue(fixed, "X", Value{3380000.1234});
  dm.ADO_knwnpnt.setValue(fixed, "Y", Value{512000.5678});
  // The first line carries negative off-diagonal terms and many decimals, so their text must
  // survive the round trip exactly; only row 0 is compared field by field.
  appendVectorLines(
      dm.ADO_vct,
      {"GP01,GP02,1234.5678,-2345.6789,345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,S1",
       "GP02,GP03,10,20,30,0.01,0.01,0.01,0,0,0,S2"},
      "", false);
  // Either separator must give the same project back; SCOPED_TRACE tags each failure with the
  // separator in use.
  for (const std::string sep : {",", "\t"}) {
    SCOPED_TRACE(sep == "," ? "comma" : "tab");
    const std::string text = exportProjectText(dm, sep);
    TGPSDM back;
    bool ok = false;
    const MsgLines lines = importProjectText(back, splitLines(text), "p.txt", &ok);
    // On failure the first message line is printed, since it names the first problem met.
    ASSERT_TRUE(ok) << (lines.empty() ? "" : lines.front().text);
    EXPECT_EQ(lines.back().text, "已导入项目：参数7行，基线2条。");
    ASSERT_EQ(back.ADO_knwnpnt.rowCount(), dm.ADO_knwnpnt.rowCount());
    // Cells are compared by their text form, so a value such as 3380000.1234 must keep every digit
    // through export and import.
    for (std::size_t r = 0; r < dm.ADO_knwnpnt.rowCount(); ++r)
      for (const char* f : {"descr", "pName", "X", "Y", "Z"})
        EXPECT_EQ(back.ADO_knwnpnt.asString(r, f), dm.ADO_knwnpnt.asString(r, f)) << r << f;
    ASSERT_EQ(back.ADO_vct.rowCount(), 2u);
    for (const char* f : {"this", "that", "DX", "DY", "DZ", "Dxx", "Dxy", "sessn"})
      EXPECT_EQ(back.ADO_vct.asString(0, f), dm.ADO_vct.asString(0, f)) << f;
  }
}

// The sheet's JSON is taken before the import so that any partial write shows up as a difference.
TEST(GpsProjectExchange, BadImportsAreNamedAndEmptyOnesChangeNothing) {
  TGPSDM dm;
  const std::string sheetBefore = dm.ADO_knwnpnt.toJson();
  bool ok = true;
  MsgLines lines = importProjectText(dm, {"just words", ""}, "p.txt", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dm.ADO_knwnpnt.toJson(), sheetBefore);
  EXPECT_EQ(lines.back().color, MsgColor::Red);

  lines = importProjectText(dm, {"1网精度,B级,x,1,", "A,B,1,2,3,0.01,0.01,0.01,0,0,0,S1"}, "p.txt", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(lines.front().text, "p.txt:第1行:参数X不是数值: x");
  EXPECT_EQ(dm.ADO_knwnpnt.rowCount(), 1u);
  EXPECT_EQ(dm.ADO_vct.rowCount(), 1u);
}

// The directory name carries the process id, and the second report is a copy of the first, so both
// yield the same vectors.
TEST(GpsProjectExchange, ExtractedReportsAreSavedTogetherOrEachOnItsOwn) {
  const fs::path dir = fs::temp_directory_path() / ("orvik_gps_save_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path second = dir / "second-lgo.txt";
  fs::copy_file(kData + "lgo-report.txt", second);
  const TStringList reports = {kData + "lgo-report.txt", second.string()};

  // With the per-report flag false, everything goes to one .vct named after the first report, and
  // that file has as many lines as the combined result.
  SavedExtraction together =
      extractAndSaveReports(ReportFormat::Leica, reports, {}, nullptr, false, dir.string());
  ASSERT_EQ(together.savedFiles, std::vector<std::string>{(dir / "lgo-report.vct").string()});
  EXPECT_EQ(together.messages.front().text, "已保存提取的基线文件：" + (dir / "lgo-report.vct").string());
  EXPECT_EQ(readTextFile(together.savedFiles[0]).lines.size(), together.result.lines.size());

  // With the flag true each report gets its own .vct; the two reports are identical, so each file
  // holds half of the combined lines, and the result in memory is the same either way.
  SavedExtraction each = extractAndSaveReports(ReportFormat::Leica, reports, {}, nullptr, true, dir.string());
  ASSERT_EQ(each.savedFiles.size(), 2u);
  EXPECT_EQ(each.savedFiles[1], (dir / "second-lgo.vct").string());
  EXPECT_EQ(readTextFile(each.savedFiles[1]).lines.size() * 2, together.result.lines.size());
  EXPECT_EQ(each.result.lines, together.result.lines);

  // A target directory that does not exist means nothing is saved and the first message is red,
  // but the extracted lines are still returned.
  const SavedExtraction nowhere =
      extractAndSaveReports(ReportFormat::Leica, reports, {}, nullptr, false, (dir / "none").string());
  EXPECT_TRUE(nowhere.savedFiles.empty());
  EXPECT_EQ(nowhere.messages.front().color, MsgColor::Red);
  EXPECT_FALSE(nowhere.result.lines.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvik
