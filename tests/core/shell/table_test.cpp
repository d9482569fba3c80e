/*
 * Tests the Table class. It covers field lookup regardless of case, typed text input and formatted
 * display, and required fields. It also covers row editing and the current record, filtered
 * navigation, stable multi-key sorts, half-to-even rounding lists, JSON round trips and loading
 * into changed field sets, and file save and load. Most tests start from pointTable, a five-field
 * table with display and edit formats and a rounding list.
 */
#include "shell/table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "temp_dir.h"

namespace orvik {
namespace {

// Adjusted coordinates, as the plane-network window keeps them.
Table pointTable() {
  Table t("ADO_point", "平差坐标");
  t.addField(makeField("name", FieldType::String, "点名").withWidth(12).withRequired().withKey());
  t.addField(makeField("X", FieldType::Float, "X(m)", "### ### ##0.##0#").withEdit("#########.####"));
  t.addField(makeField("Y", FieldType::Float, "Y(m)", "### ### ##0.##0#").withEdit("#########.####"));
  t.addField("Mk", FieldType::Integer, "相对精度(1/K)");
  t.addField("pf", FieldType::Boolean, "拟稳点", "√;");
  // Field names here are lower-case; the stored list takes each field's own spelling, and -2
  // rounds Mk to hundreds.
  t.setRoundingList("x:4;y:4;mk:-2");
  return t;
}

void addPoint(Table& t, const std::string& name, double x, double y) {
  const std::size_t r = t.append();
  t.setValue(r, "name", name);
  t.setValue(r, "X", x);
  t.setValue(r, "Y", y);
}

TEST(Table, FieldsByNameIgnoringCase) {
  Table t = pointTable();
  EXPECT_EQ(t.fieldIndex("x"), 1);
  EXPECT_EQ(t.fieldIndex("MK"), 3);
  EXPECT_EQ(t.fieldIndex("Z"), -1);
  EXPECT_EQ(t.field("name").title(), "点名");
  // Adding a field whose name differs only in case, or is blank, throws; so does reading an
  // unknown field.
  EXPECT_THROW(t.addField("NAME", FieldType::String), TableError);
  EXPECT_THROW(t.addField(" ", FieldType::String), TableError);
  EXPECT_THROW(t.value(0, "nosuch"), TableError);
}

TEST(Table, TextByFieldType) {
  Table t = pointTable();
  const std::size_t r = t.append();
  struct Case {
    const char* field;
    const char* text;
    bool ok;
    std::string shown;
  };
  // The cases run in order on one row, so a rejected text leaves the previous value shown, for
  // example "1.5" for Mk keeps "12", and empty text clears the value to "".
  const Case cases[] = {
      {"Mk", "12", true, "12"},
      {"Mk", "1.5", false, "12"},
      {"Mk", "abc", false, "12"},
      {"Mk", "", true, ""},
      {"X", "1 234.5", true, "1 234.500"},
      {"X", "3512345.67891", true, "3 512 345.6789"},
      {"X", "x1", false, "3 512 345.6789"},
      {"pf", "√", true, "√"},
      {"pf", "false", true, ""},
      {"pf", "maybe", false, ""},
      {"name", " A 1", true, " A 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.setText(r, c.field, c.text), c.ok) << c.field << " " << c.text;
    EXPECT_EQ(t.displayText(r, t.fieldIndex(c.field)), c.shown) << c.field << " " << c.text;
  }
  // editText uses the edit format without grouping, while asText keeps the full stored value.
  EXPECT_EQ(t.editText(r, 1), "3512345.6789");
  EXPECT_EQ(t.asText(r, 1), "3512345.67891");
  EXPECT_THROW(t.setValue(r, "Mk", std::string("many")), TableError);
  // Text given for an integer field is trimmed and parsed, and text that is not a number throws.
  t.setValue(r, "Mk", std::string(" 7 "));
  EXPECT_EQ(std::get<long long>(t.value(r, "Mk")), 7);
}

TEST(Table, RequiredFields) {
  Table t = pointTable();
  const std::size_t r = t.append();
  EXPECT_EQ(t.missingRequired(r), std::vector<std::string>{"name"});
  t.setText(r, "name", "A");
  EXPECT_TRUE(t.missingRequired(r).empty());
}

TEST(Table, AppendInsertDeleteAndCurrentRecord) {
  Table t = pointTable();
  EXPECT_FALSE(t.current());
  addPoint(t, "A", 1, 1);
  addPoint(t, "C", 3, 3);
  t.setCurrent(1);
  // insert places the new row at the current position, pushing C to index 2.
  const std::size_t b = t.insert();
  t.setValue(b, "name", std::string("B"));
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(t.asString(2, "name"), "C");
  // Deleting the current row moves current to the row that took its place, or to the previous one
  // when the last row goes.
  t.deleteCurrent();
  EXPECT_EQ(t.rowCount(), 2u);
  EXPECT_EQ(t.asString(*t.current(), "name"), "C");
  t.deleteCurrent();
  EXPECT_EQ(t.asString(*t.current(), "name"), "A");
  t.deleteCurrent();
  EXPECT_FALSE(t.current());
  EXPECT_TRUE(t.empty());
}

// Many rows go in one pass; the current row stays, or the next one left takes its place.
TEST(Table, DeleteRowsAndKeepRowsInOneGo) {
  Table t = pointTable();
  for (const char* n : {"A", "B", "C", "D", "E"}) addPoint(t, n, 1, 1);
  t.setCurrent(3);                                                        // D
  // The predicate sees the indices from before the call; current D is deleted, so E, the next one
  // left, becomes current.
  EXPECT_EQ(t.deleteRows([](std::size_t r) { return r % 2 == 1; }), 2u);  // B and D
  ASSERT_EQ(t.rowCount(), 3u);
  EXPECT_EQ(t.asString(0, "name") + t.asString(1, "name") + t.asString(2, "name"), "ACE");
  EXPECT_EQ(t.asString(*t.current(), "name"), "E");
  t.setCurrent(1);
  EXPECT_EQ(t.deleteRows([](std::size_t r) { return r == 2; }), 1u);
  EXPECT_EQ(t.asString(*t.current(), "name"), "C");
  EXPECT_EQ(t.deleteRows([](std::size_t r) { return r == 1; }), 1u);  // the current one, the last
  EXPECT_EQ(t.asString(*t.current(), "name"), "A");
  addPoint(t, "F", 2, 2);
  addPoint(t, "G", 3, 3);
  // keepRows keeps rows in the order listed, and afterwards current is 0 (G), not the A it was on.
  t.keepRows({2, 0});
  ASSERT_EQ(t.rowCount(), 2u);
  EXPECT_EQ(t.asString(0, "name") + t.asString(1, "name"), "GA");
  EXPECT_EQ(*t.current(), 0u);
  EXPECT_EQ(t.deleteRows([](std::size_t) { return true; }), 2u);
  EXPECT_FALSE(t.current());
  EXPECT_TRUE(t.empty());
}

TEST(Table, LocateByOneOrTwoFieldsIgnoringCase) {
  Table t("ADO_distazim");
  t.addField("this", FieldType::String)
      .addField("that", FieldType::String)
      .addField("distance", FieldType::Float);
  for (auto [a, b, d] : {std::tuple{"KZ1", "kz2", 100.0}, {"kz2", "KZ3", 200.0}, {"测站", "KZ1", 300.0}}) {
    const std::size_t r = t.append();
    t.setValue(r, "this", std::string(a));
    t.setValue(r, "that", std::string(b));
    t.setValue(r, "distance", d);
  }
  EXPECT_TRUE(t.locate("this", std::string("Kz2")));
  EXPECT_EQ(*t.current(), 1u);
  // Two field/value pairs must both match, regardless of case in names and values.
  EXPECT_TRUE(t.locate("THIS", std::string("kz1"), "that", std::string("KZ2")));
  EXPECT_EQ(*t.current(), 0u);
  EXPECT_FALSE(t.locate("this", std::string("kz1"), "that", std::string("KZ3")));
  EXPECT_EQ(*t.current(), 0u);  // unchanged when not found
  EXPECT_EQ(t.find("this", std::string("测站")), 2u);
  // A float field can be searched with text or with a number.
  EXPECT_EQ(t.find("distance", std::string("200")), 1u);
  EXPECT_EQ(t.find("distance", 300.0), 2u);
  EXPECT_FALSE(t.find("distance", 250.0));
}

TEST(Table, FilterLimitsNavigation) {
  Table t = pointTable();
  for (int i = 0; i < 6; ++i) addPoint(t, "P" + std::to_string(i), i, i);
  t.setFilter(
      [](const Table& tb, std::size_t r) { return *tb.asFloat(r, "X") >= 2 && *tb.asFloat(r, "X") < 5; });
  EXPECT_EQ(t.viewRows(), (std::vector<std::size_t>{2, 3, 4}));
  std::vector<std::string> seen;
  // first and next step only through the filtered rows, and eof turns true after the last one.
  for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) seen.push_back(t.asString(*t.current(), "name"));
  EXPECT_EQ(seen, (std::vector<std::string>{"P2", "P3", "P4"}));
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.last());
  EXPECT_TRUE(t.prior());
  EXPECT_EQ(*t.current(), 3u);
  // find also ignores rows the filter hides, until clearFilter.
  EXPECT_FALSE(t.find("name", std::string("P0")));
  t.clearFilter();
  EXPECT_EQ(t.find("name", std::string("P0")), 0u);
}

TEST(Table, SortsStablyByKeys) {
  Table t = pointTable();
  addPoint(t, "b", 2, 1);
  addPoint(t, "A", 1, 2);
  addPoint(t, "c", 1, 1);
  t.append();       // empty name sorts first
  t.setCurrent(0);  // "b"
  t.sort({{"name"}});
  EXPECT_EQ(t.asString(0, "name"), "");
  EXPECT_EQ(t.asString(1, "name"), "A");
  EXPECT_EQ(t.asString(2, "name"), "b");
  // The current record follows its row: "b" moves from index 0 to 2.
  EXPECT_EQ(*t.current(), 2u);
  // X descending, then Y ascending: b has the largest X, and c and A tie on X, so c (Y 1) comes
  // before A (Y 2).
  t.sort({{"X", true}, {"Y"}});
  EXPECT_EQ(t.asString(0, "name"), "b");
  EXPECT_EQ(t.asString(1, "name"), "c");
  EXPECT_EQ(t.asString(2, "name"), "A");
}

TEST(Table, RoundingListRoundsHalfToEven) {
  Table t = pointTable();
  EXPECT_EQ(t.roundingList(), "X:4;Y:4;Mk:-2");
  struct Case {
    double x;
    long long mk;
    double xRounded;
    long long mkRounded;
  };
  const Case cases[] = {
      {1.23456, 1250, 1.2346, 1200},
      {2.00005, 1350, 2.0, 1400},  // 2.00005 is stored just below the half
      {-3.14159265, 149, -3.1416, 100},
  };
  for (const Case& c : cases) {
    const std::size_t r = t.append();
    t.setValue(r, "X", c.x);
    t.setValue(r, "Mk", c.mk);
  }
  t.applyRounding();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_DOUBLE_EQ(*t.asFloat(i, "X"), cases[i].xRounded);
    EXPECT_EQ(std::get<long long>(t.value(i, "Mk")), cases[i].mkRounded);
  }
  EXPECT_EQ(roundHalfEven(0.125, 2), 0.12);
  EXPECT_EQ(roundHalfEven(2.5, 0), 2.0);
  // Unknown fields, non-numeric digits and empty entries are dropped from the list.
  t.setRoundingList("nosuch:3;x:abc;Y:2;;");
  EXPECT_EQ(t.roundingList(), "Y:2");
}

TEST(Table, JsonRoundTripKeepsEverything) {
  Table t = pointTable();
  addPoint(t, "测站一", 3512345.123456789, 512345.1);
  addPoint(t, "kz-2", -0.5, 1e-9);
  t.setValue(1, "Mk", 12000LL);
  t.setValue(1, "pf", true);
  // A NaN must survive the JSON round trip, and Mk left unset must come back null.
  t.setValue(0, "Y", std::nan(""));
  const std::string json = t.toJson();

  Table back = pointTable();
  const TableLoadReport rep = back.loadJson(json);
  EXPECT_TRUE(rep.droppedFields.empty());
  EXPECT_TRUE(rep.missingFields.empty());
  EXPECT_EQ(back.toJson(), json);
  EXPECT_EQ(back.asString(0, "name"), "测站一");
  EXPECT_EQ(*back.asFloat(0, "X"), 3512345.123456789);
  EXPECT_TRUE(std::isnan(*back.asFloat(0, "Y")));
  EXPECT_TRUE(isNull(back.value(0, "Mk")));
  EXPECT_EQ(back.field("name").caption, "点名");

  // A table with no fields takes the stored name, title and all five fields.
  Table adopted;  // no definition: takes the stored one
  adopted.loadJson(json);
  EXPECT_EQ(adopted.name(), "ADO_point");
  EXPECT_EQ(adopted.title(), "平差坐标");
  EXPECT_EQ(adopted.fieldCount(), 5);
  EXPECT_EQ(adopted.toJson(), json);
}

TEST(Table, LoadingMapsChangedFieldsByName) {
  Table old("ADO_H");
  old.addField("pntname", FieldType::String)
      .addField("H", FieldType::String)
      .addField("memo", FieldType::String);
  for (auto [n, h] : {std::pair{"BM1", "12.5"}, {"BM2", "high"}}) {
    const std::size_t r = old.append();
    old.setValue(r, "pntname", std::string(n));
    old.setValue(r, "H", std::string(h));
    old.setValue(r, "memo", std::string("x"));
  }
  Table now("ADO_H");
  now.addField("PNTNAME", FieldType::String).addField("h", FieldType::Float).addField("mh", FieldType::Float);
  // Fields are matched regardless of case; memo is dropped, mh is missing, and "high" cannot
  // become a float, so it loads as null and is counted.
  const TableLoadReport rep = now.loadJson(old.toJson());
  EXPECT_EQ(rep.droppedFields, std::vector<std::string>{"memo"});
  EXPECT_EQ(rep.missingFields, std::vector<std::string>{"mh"});
  EXPECT_EQ(rep.unconvertedValues, 1);
  EXPECT_EQ(rep.messages().size(), 3u);
  EXPECT_EQ(now.rowCount(), 2u);
  EXPECT_EQ(*now.asFloat(0, "h"), 12.5);
  EXPECT_TRUE(isNull(now.value(1, "h")));
}

TEST(Table, RejectsDataThatIsNoTable) {
  const char* bad[] = {
      "",
      "{}",
      "[1,2]",
      "plain text",
      R"({"format":"orvik-table","version":1,"fields":[{"name":"a","type":"string"}],"rows":[[1,2]]})",
      R"({"format":"orvik-table","version":1,"fields":[{"name":"a","type":"blob"}],"rows":[]})",
      R"({"format":"orvik-table","version":9,"fields":[],"rows":[]})",
      R"({"format":5,"version":1,"fields":[],"rows":[]})",
      R"({"format":"orvik-table","version":1,"fields":[{"name":"name","type":"string","width":"wide"}],"rows":[]})",
      R"({"format":"orvik-table","version":1,"fields":[{"name":"name","type":"string"}],"rows":[[{}]]})"};
  for (const char* b : bad) {
    Table t = pointTable();
    addPoint(t, "KEEP", 1, 2);
    // Every bad input throws and leaves the KEEP row in place.
    EXPECT_THROW(t.loadJson(b, "x.pxy"), TableError) << b;
    EXPECT_EQ(t.rowCount(), 1u) << "a failed load leaves the table as it was";
  }
}

TEST(Table, FileSaveAndLoad) {
  testing::TempDir dir;
  Table t = pointTable();
  addPoint(t, "A", 1, 2);
  t.saveToFile(dir.file("a.tab"));
  Table back = pointTable();
  back.loadFromFile(dir.file("a.tab"));
  EXPECT_EQ(back.toJson(), t.toJson());
  EXPECT_THROW(back.loadFromFile(dir.file("missing.tab")), TableError);
  t.setValue(0, "name", std::string("\xFF\xFE"));
  // A name that is not UTF-8 cannot be saved; the save throws and no other file is left in dir.
  EXPECT_THROW(t.saveToFile(dir.file("a.tab")), TableError);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.tab"});
}

TEST(Table, StoredRoundingAndWidthAreChecked) {
  Table t;
  t.addField("H", FieldType::Float, "高程");
  t.setValue(t.append(), "H", Value{1.5});
  const std::string good = t.toJson();
  for (const std::string bad :
       {R"("roundTo":-400)", R"("roundTo":1e10)", R"("roundTo":2.5)", R"("width":-3)"}) {
    std::string json = good;
    const std::string key = bad.substr(0, bad.find(':'));
    const auto at = json.find(key);
    if (at == std::string::npos) {
      json.insert(json.find(R"("type":"float")"), bad + ",");
    } else {
      json.replace(at, json.find_first_of(",}", at) - at, bad);
    }
    Table u;
    u.addField("H", FieldType::Float, "高程");
    EXPECT_THROW(u.loadJson(json, "p.htr"), TableError) << json;
  }
  // Far beyond what a double holds, rounding leaves the number as it is instead of making NaN.
  EXPECT_EQ(roundHalfEven(123.456, -400), 123.456);
  EXPECT_EQ(roundHalfEven(123.456, 400), 123.456);
}

}  // namespace
}  // namespace orvik
