/*
 * Tests moving table data to and from text. tableInfo describes the visible columns, and
 * tableToText and tableToLines export the rows a filter lets through. splitImportLine splits
 * clipboard-style lines, and textToTable merges parsed lines into a table by the first named
 * column. copyRows moves rows between tables by field name, regardless of case.
 */
#include "shell/table_exchange.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// Points with a hidden memo column: name, X, Y visible.
Table points() {
  Table t("ADO_approxiatecoor", "近似坐标");
  // The hidden memo column lets the tests check that export and info leave it out.
  t.addField(makeField("name", FieldType::String, "点名").withWidth(10));
  t.addField(makeField("memo", FieldType::String, "备注").withHidden());
  t.addField(makeField("X", FieldType::Float, "X", "0.000"));
  t.addField(makeField("Y", FieldType::Float, "Y", "0.000"));
  for (auto [n, x, y] : {std::tuple{"A", 1.0, 2.0}, {"B", 3.5, 4.25}}) {
    const std::size_t r = t.append();
    t.setValue(r, "name", std::string(n));
    t.setValue(r, "memo", std::string("hidden"));
    t.setValue(r, "X", x);
    t.setValue(r, "Y", y);
  }
  return t;
}

TEST(TableExchange, InfoLeavesHiddenColumnsOut) {
  const Ttable_info info = tableInfo(points());
  EXPECT_EQ(info.caption, "近似坐标");
  EXPECT_EQ(info.fieldnames, (std::vector<std::string>{"name", "X", "Y"}));
  EXPECT_EQ(info.columntitles, (std::vector<std::string>{"点名", "X", "Y"}));
  // The table width is the sum of the visible column widths: 80 + 96 + 96 = 272.
  EXPECT_EQ(info.columnwidth, (std::vector<int>{80, 96, 96}));
  EXPECT_EQ(info.tablewidth, 272);
}

TEST(TableExchange, TableToText) {
  const Table t = points();
  const Ttable_info info = tableInfo(t);
  EXPECT_EQ(tableToText(t, info, "\t"), "A\t1.000\t2.000\nB\t3.500\t4.250\n");
  // An empty separator falls back to a comma, and the line end defaults to "\n".
  EXPECT_EQ(tableToText(t, info, "", "\r\n"), "A,1.000,2.000\r\nB,3.500,4.250\r\n");
  Table f = t;
  // With a filter set, only row B is exported.
  f.setFilter([](const Table& tb, std::size_t r) { return tb.asString(r, "name") == "B"; });
  EXPECT_EQ(tableToLines(f, info.fieldnames, " "), std::vector<std::string>{"B 3.500 4.250"});
}

TEST(TableExchange, SplitsLinesLikeTheClipboardImport) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"A,1.0,2.0", {"A", "1.0", "2.0"}},   {"A\t1.0\t2.0\r", {"A", "1.0", "2.0"}},
      {"A   1.0 2.0", {"A", "1.0", "2.0"}}, {"A, 1.0 ,", {"A", "1.0", ""}},
      {"点1\t\t5", {"点1", "", "5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitImportLine(c.line), c.fields) << c.line;
}

TEST(TableExchange, ImportOverwritesKeysOnlyWhenAsked) {
  const std::vector<std::string> cols = {"name", "X", "Y"};
  struct Case {
    bool overwrite;
    const char* text;
    std::size_t rows;
    double xOfA;
    int appended, updated;
  };
  const Case cases[] = {
      {true, "a,10.0,20.0\n", 2, 10.0, 0, 1},  // key compares without case
      {false, "A,10.0,20.0\n", 3, 1.0, 1, 0},
      {true, "C,5,6\n", 3, 1.0, 1, 0},
      {true, "A\t7\t8\r\n\r\nC\t9\t9\r\n", 3, 7.0, 1, 1},  // as copied from a spreadsheet
      {true, "A 11 12", 2, 11.0, 0, 1},
  };
  for (const Case& c : cases) {
    Table t = points();
    const TextImportResult r = textToTable(t, cols, c.text, c.overwrite);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(t.rowCount(), c.rows) << c.text;
    EXPECT_EQ(*t.asFloat(*t.find("name", std::string("A")), "X"), c.xOfA) << c.text;
    EXPECT_EQ(r.appended, c.appended) << c.text;
    EXPECT_EQ(r.updated, c.updated) << c.text;
  }
}

TEST(TableExchange, ImportSkipsBadValuesAndColumnsBeforeTheKey) {
  Table t = points();
  // The first column has no field: the key is "name" at position 1; column 0 is never read.
  const TextImportResult r = textToTable(t, {"", "name", "X", "Y"}, "99,B,abc,8.5\n1,D,1,2,3,4\n", true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skippedValues, 1);
  const std::size_t b = *t.find("name", std::string("B"));
  EXPECT_EQ(*t.asFloat(b, "X"), 3.5);  // kept
  EXPECT_EQ(*t.asFloat(b, "Y"), 8.5);
  EXPECT_EQ(t.rowCount(), 3u);

  const std::string before = t.toJson();
  // An unknown field, or no named column to serve as key, fails the whole import and leaves the
  // table unchanged.
  EXPECT_FALSE(textToTable(t, {"name", "Z"}, "A,1", true).ok);
  EXPECT_FALSE(textToTable(t, {"", ""}, "A,1", true).ok);
  EXPECT_EQ(t.toJson(), before);
}

TEST(TableExchange, CopyRowsBetweenTables) {
  const Table src = points();
  Table dst("ADO_point");
  // Destination names differ in case from the source; "T" has no source column.
  dst.addField("NAME", FieldType::String).addField("x", FieldType::Float).addField("T", FieldType::Float);
  dst.append();
  // The destination's existing row is replaced: both source rows are copied and the count stays at
  // 2.
  EXPECT_EQ(copyRows(src, dst), 2u);
  EXPECT_EQ(dst.rowCount(), 2u);
  EXPECT_EQ(dst.asString(1, "name"), "B");
  EXPECT_EQ(*dst.asFloat(1, "x"), 3.5);
  EXPECT_TRUE(isNull(dst.value(1, "T")));
  // With an explicit list, only X matches; "memo" is missing from dst and "nosuch" from both, so
  // name comes out empty.
  EXPECT_EQ(copyRows(src, dst, {"X", "memo", "nosuch"}), 2u);
  EXPECT_EQ(dst.asString(0, "name"), "");
  EXPECT_EQ(*dst.asFloat(0, "x"), 1.0);
}

}  // namespace
}  // namespace orvik
