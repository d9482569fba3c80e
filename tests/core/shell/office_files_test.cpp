#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell/docx_writer.h"
#include "shell/xlsx_export.h"
#include "temp_dir.h"

namespace orvik {
namespace {

using testing::TempDir;

Table sides() {
  Table t("ADO_distazim", "边长方位/成果表");
  t.addField(makeField("this", FieldType::String, "起点").withWidth(16));
  t.addField(makeField("that", FieldType::String, "终点").withWidth(16));
  t.addField(makeField("distance", FieldType::Float, "距离(m)", "######.####"));
  t.addField(makeField("azimuth", FieldType::Float, "方位(d.ms)", "####.-##-##.##"));
  t.addField(makeField("memo", FieldType::String, "隐藏列").withHidden());
  t.addField(makeField("Relative_accuracy", FieldType::Float, "相对精度(1/K)", "### ####.#"));
  for (auto [a, b, d, az] :
       {std::tuple{"KZ1", "KZ2", 1234.56789, 30.153045}, {"KZ2", "点<3>&", 88.5, 181.0}}) {
    const std::size_t r = t.append();
    t.setValue(r, "this", std::string(a));
    t.setValue(r, "that", std::string(b));
    t.setValue(r, "distance", d);
    t.setValue(r, "azimuth", az);
    t.setValue(r, "memo", std::string("SECRET"));
    t.setValue(r, "Relative_accuracy", 123456.0);
  }
  return t;
}

// The entry's text, empty when it cannot be read.
std::string zipEntry(const std::string& path, const char* name) {
  return readZipEntry(path, name).value_or("");
}

TEST(Xlsx, SheetCaptionsAndDisplayTexts) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(exportTableToXlsx(sides(), dir.file("t.xlsx"), &error)) << error;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.xlsx"});
  const std::string workbook = zipEntry(dir.file("t.xlsx"), "xl/workbook.xml");
  EXPECT_NE(workbook.find("name=\"边长方位成果表\""), std::string::npos);
  const std::string strings = zipEntry(dir.file("t.xlsx"), "xl/sharedStrings.xml");
  for (const char* s :
       {"起点", "终点", "距离(m)", "方位(d.ms)", "KZ1", "点&lt;3&gt;&amp;", "30.-15-30.45", "12 3456<"})
    EXPECT_NE(strings.find(s), std::string::npos) << s;
  EXPECT_EQ(strings.find("隐藏列"), std::string::npos);
  EXPECT_EQ(strings.find("SECRET"), std::string::npos);
  const std::string sheet = zipEntry(dir.file("t.xlsx"), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<v>1234.5679</v>"), std::string::npos);  // the displayed number, not more
  const std::string styles = zipEntry(dir.file("t.xlsx"), "xl/styles.xml");
  EXPECT_NE(styles.find("thin"), std::string::npos);
}

TEST(Xlsx, SheetNames) {
  EXPECT_EQ(sheetNameOf("a[b]:c*d?e/f\\g"), "abcdefg");
  EXPECT_EQ(sheetNameOf(""), "Sheet1");
  EXPECT_EQ(sheetNameOf("'x'"), "x");
  EXPECT_EQ(sheetNameOf(std::string(40, 'z')), std::string(31, 'z'));
  EXPECT_EQ(sheetNameOf("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"),
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一");
}

TEST(Xlsx, FailureLeavesNothing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(exportTableToXlsx(sides(), dir.file("no/folder/t.xlsx"), &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::create_directory(dir.file("t.xlsx"));
  EXPECT_FALSE(exportTableToXlsx(sides(), dir.file("t.xlsx"), &error));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.xlsx"});
}

TEST(Docx, TitleTableAndReportLines) {
  TempDir dir;
  DocxContent c;
  c.table(sides());
  c.reportLines({"闭合差:", "  f = 1.2 mm\t合格", ""});
  ASSERT_TRUE(writeDocx(dir.file("r.docx"), c));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"r.docx"});
  const std::vector<std::string> paras = docxParagraphTexts(dir.file("r.docx"));
  const std::vector<std::string> expected = {"边长方位/成果表",
                                             "起点",
                                             "终点",
                                             "距离(m)",
                                             "方位(d.ms)",
                                             "相对精度(1/K)",
                                             "KZ1",
                                             "KZ2",
                                             "1234.5679",
                                             "30.-15-30.45",
                                             "12 3456",
                                             "KZ2",
                                             "点<3>&",
                                             "88.5",
                                             "181",
                                             "12 3456",
                                             "",
                                             "闭合差:",
                                             "  f = 1.2 mm\t合格",
                                             ""};
  EXPECT_EQ(paras, expected);
  const std::string doc = zipEntry(dir.file("r.docx"), "word/document.xml");
  EXPECT_EQ(doc.find("SECRET"), std::string::npos);
  EXPECT_NE(
      doc.find(
          "<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">边长方位"),
      std::string::npos);
  for (const char* border : {"top", "left", "bottom", "right", "insideH", "insideV"})
    EXPECT_NE(doc.find(std::string("<w:") + border + " w:val=\"single\""), std::string::npos) << border;
  // Widths follow the grid: 16, 16, 12, 12, 12 characters of 9638 twips.
  EXPECT_NE(doc.find("<w:gridCol w:w=\"2267\"/><w:gridCol w:w=\"2267\"/><w:gridCol w:w=\"1700\"/>"),
            std::string::npos);
}

TEST(Docx, AppendingAddsAPageBreak) {
  TempDir dir;
  DocxContent first;
  first.paragraph("第一部分", true, true);
  ASSERT_TRUE(writeDocx(dir.file("a.docx"), first));
  DocxContent second;
  second.reportLines({"第二部分"});
  ASSERT_TRUE(appendDocx(dir.file("a.docx"), second));
  EXPECT_EQ(docxParagraphTexts(dir.file("a.docx")), (std::vector<std::string>{"第一部分", "", "第二部分"}));
  const std::string doc = zipEntry(dir.file("a.docx"), "word/document.xml");
  EXPECT_NE(doc.find("<w:br w:type=\"page\"/>"), std::string::npos);
  EXPECT_LT(doc.find("第二部分"), doc.find("<w:sectPr"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.docx"});

  dir.write("plain.docx", "not a zip at all");
  std::string error;
  EXPECT_FALSE(appendDocx(dir.file("plain.docx"), second, true, &error));
  EXPECT_NE(error.find("plain.docx"), std::string::npos);
  EXPECT_EQ(dir.read("plain.docx"), "not a zip at all");
  EXPECT_FALSE(appendDocx(dir.file("missing.docx"), second));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.docx", "plain.docx"}));
}

TEST(Docx, OutputOfThisRunAndOfAChosenFile) {
  TempDir dir;
  DocxOutput out(dir.file("run.docx"));
  ASSERT_TRUE(out.sendTable(sides()));
  ASSERT_TRUE(out.sendReport({"报告一行"}));
  const auto paras = docxParagraphTexts(dir.file("run.docx"));
  ASSERT_FALSE(paras.empty());
  EXPECT_EQ(paras.front(), "边长方位/成果表");
  EXPECT_EQ(paras.back(), "报告一行");

  DocxContent mine;
  mine.paragraph("已有文档");
  ASSERT_TRUE(writeDocx(dir.file("mine.docx"), mine));
  out.setExistingFile(dir.file("mine.docx"));
  ASSERT_TRUE(out.sendReport({"追加"}));
  EXPECT_EQ(docxParagraphTexts(dir.file("mine.docx")), (std::vector<std::string>{"已有文档", "", "追加"}));
}

// The files must open without repair in an office suite; checked when LibreOffice is installed.
TEST(OfficeFiles, OpenInLibreOffice) {
  const char* office = nullptr;
  for (const char* candidate : {"/usr/bin/libreoffice", "/usr/bin/soffice", "/usr/local/bin/libreoffice"})
    if (std::filesystem::exists(candidate)) office = candidate;
  if (!office) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  ASSERT_TRUE(exportTableToXlsx(sides(), dir.file("t.xlsx")));
  DocxOutput out(dir.file("t.docx"));
  ASSERT_TRUE(out.sendTable(sides()));
  ASSERT_TRUE(out.sendReport({"闭合差: 1.2 mm", "合格"}));
  for (const char* name : {"t.xlsx", "t.docx"}) {
    const std::string cmd = std::string(office) + " -env:UserInstallation=file://" + dir.str() +
                            "/profile --headless --convert-to pdf --outdir " + dir.file("pdf") + " " +
                            dir.file(name) + " > " + dir.file("log.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << dir.read("log.txt");
    const std::string pdf = dir.file("pdf/" + std::filesystem::path(name).stem().string() + ".pdf");
    ASSERT_TRUE(std::filesystem::exists(pdf)) << name << ": " << dir.read("log.txt");
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    std::filesystem::remove(pdf);
  }
}

}  // namespace
}  // namespace orvik
