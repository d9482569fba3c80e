#include "projects/levelling/fieldbook_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/docx_writer.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// The entry's text, empty when it cannot be read.
std::string zipEntry(const std::string& path, const char* name) {
  return readZipEntry(path, name).value_or("");
}

TEST(FieldBook, HeaderStationsAndRunningTotals) {
  const TStringList recs = readTextFile(std::string(ORVIK_TEST_DATA) + "/levelling/dini_m5.dat").lines;
  std::vector<TlevelLine> lines = readLevelLines(cleanLevelRecords(recs));
  ASSERT_EQ(lines.size(), 2u);
  lines.push_back(lines[0]);  // a third line of two stations: a second break
  LevelOptions o;
  o.prjname = "河谷水准";
  o.surveyCompany = "一测队";
  o.stnCountperpage = 1;
  const fs::path dir = fs::temp_directory_path() / "orvik_fieldbook_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "book.xlsx").string();
  std::string error;
  ASSERT_TRUE(exportFieldBook(lines, o, {{"2026-12-01", "08:10", "08:15"}}, file, &error)) << error;
  const std::string strings = zipEntry(file, "xl/sharedStrings.xml");
  for (const char* s : {"项目名称:", "河谷水准", "测量单位:", "一测队", "测量人员:", "仪器:", "测段：",
                        "BM1-BM2", "2026-12-01", "累计距离", "累计高差", "后视读数2"})
    EXPECT_NE(strings.find(s), std::string::npos) << s;
  const std::string sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<v>0.2999</v>"), std::string::npos);
  // one station per page: a break before the second station of line 1 (line 2 has one station)
  EXPECT_NE(sheet.find("<rowBreaks count=\"2\""), std::string::npos)
      << sheet.substr(sheet.find("rowBreaks"), 80);
  EXPECT_FALSE(exportFieldBook(lines, o, {}, (dir / "no" / "dir" / "x.xlsx").string(), &error));
  EXPECT_FALSE(error.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvik
