/*
 * Checks the office exports. A table goes to an xlsx workbook, and tables and report lines go to a
 * docx document; both are checked by reading the written zip entries and searching their XML.
 * sides() supplies a hidden column and XML-special characters, and wideTable() is wide enough to
 * force a landscape section. After a successful export only the target file may be left in the
 * directory, and a failed one leaves nothing new and an existing file untouched. An optional last
 * test converts both kinds of file to PDF with an installed office suite.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell/docx_writer.h"
#include "shell/xlsx_export.h"
#include "temp_dir.h"

namespace orvik {
namespace {

using testing::TempDir;

// The memo column is hidden, so neither its caption nor "SECRET" may appear in any output. "点<3>&"
// checks XML escaping, and the azimuth mask checks d.ms text.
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

// The value and type of a cell of a sheet ("s": shared text; "": a number).
struct SheetCell {
  std::string type;
  std::string value;
};
// The search includes the closing quote of the reference, so "C2" never matches "C20". A cell that
// is not found reports the type "missing".
SheetCell sheetCell(const std::string& sheet, const std::string& ref) {
  const auto at = sheet.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return {"missing", ""};
  const auto end = sheet.find("</c>", at);
  const std::string c = sheet.substr(at, end - at);
  SheetCell out;
  if (const auto t = c.find(" t=\""); t != std::string::npos)
    out.type = c.substr(t + 4, c.find('"', t + 4) - t - 4);
  if (const auto v = c.find("<v>"); v != std::string::npos)
    out.value = c.substr(v + 3, c.find("</v>") - v - 3);
  return out;
}

TEST(Xlsx, SheetCaptionsAndDisplayTexts) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(exportTableToXlsx(sides(), dir.file("t.xlsx"), &error)) << error;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.xlsx"});
  const std::string workbook = zipEntry(dir.file("t.xlsx"), "xl/workbook.xml");
  // The caption's "/" is dropped from the sheet name.
  EXPECT_NE(workbook.find("name=\"边长方位成果表\""), std::string::npos);
  const std::string strings = zipEntry(dir.file("t.xlsx"), "xl/sharedStrings.xml");
  for (const char* s : {"起点", "终点", "距离(m)", "方位(d.ms)", "KZ1", "点&lt;3&gt;&amp;", "30.-15-30.45"})
    EXPECT_NE(strings.find(s), std::string::npos) << s;
  EXPECT_EQ(strings.find("隐藏列"), std::string::npos);
  EXPECT_EQ(strings.find("SECRET"), std::string::npos);
  const std::string sheet = zipEntry(dir.file("t.xlsx"), "xl/worksheets/sheet1.xml");
  // Numbers are numeric cells holding the stored value, digit groups or not; the column's decimals
  // are a number format. Names and angles in d.ms stay text.
  struct Expected {
    const char* ref;
    const char* type;
    double value;
  };
  // The hidden memo column takes no sheet column, so A to E are this, that, distance, azimuth and
  // relative accuracy. E2 is therefore 123456.0.
  for (const Expected& e : {Expected{"C2", "", 1234.56789},
                            {"C3", "", 88.5},
                            {"E2", "", 123456.0},
                            {"A2", "s", 0},
                            {"D2", "s", 0}}) {
    const SheetCell c = sheetCell(sheet, e.ref);
    EXPECT_EQ(c.type, e.type) << e.ref;
    if (c.type.empty()) {
      EXPECT_DOUBLE_EQ(std::stod(c.value), e.value) << e.ref;
    }
  }
  const std::string styles = zipEntry(dir.file("t.xlsx"), "xl/styles.xml");
  EXPECT_NE(styles.find("thin"), std::string::npos);
  // These number formats come from the masks: "######.####" gives 0.0000 and "### ####.#" gives
  // 0.0.
  EXPECT_NE(styles.find("formatCode=\"0.0000\""), std::string::npos) << styles;
  EXPECT_NE(styles.find("formatCode=\"0.0\""), std::string::npos) << styles;
}

TEST(Xlsx, SheetNames) {
  // Forbidden characters are removed, an empty name becomes Sheet1, surrounding quotes are
  // stripped, and names are cut to 31. The 32-character Chinese name keeps 31 characters, so the
  // limit counts characters, not bytes.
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
  // A directory standing where the file should go makes the export fail and is left in place.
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
  // The expected paragraphs are the title, then the five visible captions, then each row's cells
  // formatted by their masks. For example, 1234.56789 becomes "1234.5679", and 123456.0 with "###
  // ####.#" becomes "12 3456" with no decimal. An empty paragraph follows the table, ahead of the
  // report lines.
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
                                             "12\u00a03456",
                                             "KZ2",
                                             "点<3>&",
                                             "88.5",
                                             "181",
                                             "12\u00a03456",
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
  // Columns sized to their contents (the caption "相对精度(1/K)" is the widest of its column);
  // numbers never wrap, their digit groups joined by no-break spaces.
  EXPECT_NE(doc.find("<w:gridCol w:w=\"960\"/><w:gridCol w:w=\"1100\"/><w:gridCol w:w=\"1520\"/>"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<w:noWrap/>"), std::string::npos);
  // This table fits a portrait page, so no landscape section is written.
  EXPECT_EQ(doc.find("w:orient=\"landscape\""), std::string::npos);
}

// Twelve coordinate columns: wider than a portrait page.
Table wideTable() {
  Table wide("wide", "宽表");
  for (int i = 0; i < 12; ++i)
    wide.addField(makeField("f" + std::to_string(i), FieldType::Float, "坐标分量", "0.0000"));
  const std::size_t r = wide.append();
  // Each of the twelve cells holds 3512345.6789 shown with four decimals.
  for (int i = 0; i < 12; ++i) wide.setValue(r, i, 3512345.6789);
  return wide;
}

// A table wider than the portrait page gets a landscape section of its own.
TEST(Docx, WideTableIsLandscape) {
  const Table wide = wideTable();
  TempDir dir;
  DocxContent before;
  before.paragraph("前言");
  ASSERT_TRUE(writeDocx(dir.file("w.docx"), before));
  DocxContent c;
  c.table(wide);
  ASSERT_TRUE(appendDocx(dir.file("w.docx"), c));
  const std::string doc = zipEntry(dir.file("w.docx"), "word/document.xml");
  // Appending the wide table to a portrait document adds a landscape section and no page break.
  const auto landscape = doc.find("w:orient=\"landscape\"");
  ASSERT_NE(landscape, std::string::npos);
  // The preface keeps its portrait section, ended before the table; the table's section ends after it.
  EXPECT_LT(doc.find("前言"), doc.find("<w:sectPr"));
  EXPECT_LT(doc.find("<w:sectPr"), doc.find("<w:tbl>"));
  EXPECT_LT(doc.find("</w:tbl>"), landscape);
  EXPECT_EQ(doc.find("<w:br w:type=\"page\"/>"), std::string::npos);
  // A new document starting with the wide table has no empty portrait page before it.
  ASSERT_TRUE(writeDocx(dir.file("only.docx"), c));
  const std::string only = zipEntry(dir.file("only.docx"), "word/document.xml");
  EXPECT_LT(only.find("<w:tbl>"), only.find("<w:sectPr"));
}

// Two wide tables in a row: two landscape sections, no empty portrait one between them.
TEST(Docx, WideTablesInARowHaveNoEmptyPageBetween) {
  const Table wide = wideTable();
  DocxContent c;
  c.table(wide);
  c.table(wide);
  // bodyXml gives the body without writing a file.
  const std::string& body = c.bodyXml();
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = body.find(what); at != std::string::npos; at = body.find(what, at + 1)) ++n;
    return n;
  };
  // The portrait end before the first table, then one landscape section per table.
  EXPECT_EQ(count("<w:sectPr>"), 3u);
  EXPECT_EQ(count("w:orient=\"landscape\""), 2u);
  // After the first table no portrait page size appears, width 11906, so there is no portrait
  // section between the two tables.
  EXPECT_EQ(body.find("<w:pgSz w:w=\"11906\"", body.find("</w:tbl>")), std::string::npos);
}

TEST(Docx, AppendingAddsAPageBreak) {
  TempDir dir;
  DocxContent first;
  first.paragraph("第一部分", true, true);
  ASSERT_TRUE(writeDocx(dir.file("a.docx"), first));
  DocxContent second;
  second.reportLines({"第二部分"});
  ASSERT_TRUE(appendDocx(dir.file("a.docx"), second));
  // The appended part follows an empty paragraph and a page break, and comes before the document's
  // final section properties.
  EXPECT_EQ(docxParagraphTexts(dir.file("a.docx")), (std::vector<std::string>{"第一部分", "", "第二部分"}));
  const std::string doc = zipEntry(dir.file("a.docx"), "word/document.xml");
  EXPECT_NE(doc.find("<w:br w:type=\"page\"/>"), std::string::npos);
  EXPECT_LT(doc.find("第二部分"), doc.find("<w:sectPr"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.docx"});

  dir.write("plain.docx", "not a zip at all");
  std::string error;
  // A file that is not a zip makes the append fail with its name in the error, and the file keeps
  // its bytes. A missing file also fails and is not created.
  EXPECT_FALSE(appendDocx(dir.file("plain.docx"), second, true, &error));
  EXPECT_NE(error.find("plain.docx"), std::string::npos);
  EXPECT_EQ(dir.read("plain.docx"), "not a zip at all");
  EXPECT_FALSE(appendDocx(dir.file("missing.docx"), second));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.docx", "plain.docx"}));
}

TEST(Docx, OutputOfThisRunAndOfAChosenFile) {
  TempDir dir;
  // Each send appends to the run's document. Once setExistingFile is called, later sends go to
  // that file instead and are appended after its content with the same empty separator.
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
  // The loop does not stop at the first match, so the last candidate found is the one used.
  for (const char* candidate : {"/usr/bin/libreoffice", "/usr/bin/soffice", "/usr/local/bin/libreoffice"})
    if (std::filesystem::exists(candidate)) office = candidate;
  if (!office) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  ASSERT_TRUE(exportTableToXlsx(sides(), dir.file("t.xlsx")));
  DocxOutput out(dir.file("t.docx"));
  ASSERT_TRUE(out.sendTable(sides()));
  ASSERT_TRUE(out.sendReport({"闭合差: 1.2 mm", "合格"}));
  ASSERT_TRUE(out.sendTable(wideTable()));  // a landscape section after the portrait ones
  ASSERT_TRUE(out.sendReport({"后记"}));
  for (const char* name : {"t.xlsx", "t.docx"}) {
    // A profile inside the temporary directory keeps the conversion away from the user's own one.
    // The output goes to log.txt, which is shown on failure.
    const std::string cmd = std::string(office) + " -env:UserInstallation=file://" + dir.str() +
                            "/profile --headless --convert-to pdf --outdir " + dir.file("pdf") + " " +
                            dir.file(name) + " > " + dir.file("log.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << dir.read("log.txt");
    const std::string pdf = dir.file("pdf/" + std::filesystem::path(name).stem().string() + ".pdf");
    ASSERT_TRUE(std::filesystem::exists(pdf)) << name << ": " << dir.read("log.txt");
    // More than 1000 bytes is taken as a PDF with content; it is removed before the next file is
    // converted into the same folder.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    std::filesystem::remove(pdf);
  }
}

}  // namespace
}  // namespace orvik
