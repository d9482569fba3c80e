/*
 * Tests how observation text becomes the raw observation table ADO_Raw and how it is written back,
 * and tests the text tools that rewrite observation lines in place. It also covers distance and
 * height imports and the lookup, ordering and renaming of points. Most tests fill a TPDM through
 * textToTable or by appending rows, then check cells, rewritten lines and the MsgLines each call
 * returns. The point tools share a fixture of five points whose X and Y grow with the row number.
 */
#include "projects/plane/obs_text.h"

#include <gtest/gtest.h>

#include "projects/plane/plane_options.h"

namespace orvik {
namespace {

// Keeps only the message texts, dropping colour and alarm.
std::vector<std::string> texts(const MsgLines& m) {
  std::vector<std::string> out;
  for (const MsgLine& l : m) out.push_back(l.text);
  return out;
}

TEST(PlaneObservationTable, TextToTableAndBackWritesLSAInThatOrder) {
  TPDM dm;
  // The input has lower-case names, a comment line, a blank line and lower-case field codes, all
  // of which the conversion must accept.
  const TStringList in{"1.8,5,5",      "// 控制点", "a,100,200", "B,150,250",  "",  "a",
                       "B,A,45.1,2.5", "b,s,70.71", "B,L,0",     "c,L,30,1.5", "B", "A,L,0"};
  bool ok = false;
  // Good input gives no messages and sets ok.
  EXPECT_TRUE(texts(textToTable(dm, in, &ok)).empty());
  ASSERT_TRUE(ok);
  const Table& t = dm.ADO_Raw;
  ASSERT_EQ(t.rowCount(), 6u) << t.toJson();  // precision, A, B, then A→B, A→C, B→A
  // Row 0 holds the precision line: Ml 1.8 and Ma 5.
  EXPECT_EQ(t.asFloat(0, "Ml"), 1.8);
  EXPECT_EQ(t.asFloat(0, "Ma"), 5.0);
  EXPECT_EQ(t.asString(1, "stn"), "A");

  TStringList text = in;
  // The messages start with a heading and then echo every old line, so there are in.size() + 1 of
  // them.
  MsgLines m = tableToText(dm, text);
  EXPECT_EQ(m.front().text, "以下是修改前的观测数据：");
  EXPECT_EQ(m.size(), in.size() + 1);
  // The comment and blank lines are gone and names are upper case; B's three observations are
  // reordered to L, S, A: "B,L,0", "B,S,70.71", "B,A,45.1,2.5".
  EXPECT_EQ(text, (TStringList{"1.8,5,5", "A,100,200", "B,150,250", "A", "B,L,0", "B,S,70.71", "B,A,45.1,2.5",
                               "C,L,30,1.5", "B", "A,L,0"}));
}

TEST(PlaneObservationTable, RoundTripKeepsEveryObservationAndItsError) {
  TPDM dm;
  const TStringList in{"1.8,5,5", "A,100,200",  "B,150,250", "A", "B,A,45.1,2.5", "B,S,70.71",
                       "B,L,0",   "C,L,30,1.5", "C,S,100,3", "B", "A,L,0",        "A,S,70.72"};
  textToTable(dm, in);
  ASSERT_EQ(dm.ADO_Raw.rowCount(), 6u);
  // The sixth row's num reads 6.
  EXPECT_EQ(dm.ADO_Raw.asFloat(5, "num"), 6.0);
  TStringList text;
  tableToText(dm, text);
  EXPECT_EQ(text, (TStringList{"1.8,5,5", "A,100,200", "B,150,250", "A", "B,L,0", "B,S,70.71", "B,A,45.1,2.5",
                               "C,L,30,1.5", "C,S,100,3", "B", "A,L,0", "A,S,70.72"}));
}

TEST(PlaneObservationTable, TextStartingWithAStationGetsPrecisionAndOrigin) {
  TPDM dm;
  // The text starts with a station line, so a default precision row of 1,1,1 comes first, and the
  // station row gets zero distance and direction.
  textToTable(dm, {"p1", "p2,L,0", "p2,S,100"});
  const Table& t = dm.ADO_Raw;
  ASSERT_EQ(t.rowCount(), 3u);
  EXPECT_EQ(t.asFloat(0, "Ml"), 1.0);
  EXPECT_EQ(t.asFloat(0, "Md"), 1.0);
  EXPECT_EQ(t.asFloat(0, "Ma"), 1.0);
  EXPECT_EQ(t.asString(1, "stn"), "P1");
  EXPECT_EQ(t.asFloat(1, "dist"), 0.0);
  EXPECT_EQ(t.asFloat(1, "direction"), 0.0);
  // The filter lists start with "全部", followed by the station or target names.
  EXPECT_EQ(stationFilterItems(t), (TStringList{"全部", "P1"}));
  EXPECT_EQ(targetFilterItems(t), (TStringList{"全部", "P2"}));
  EXPECT_EQ(rawPickList(t), (TStringList{"P1", "P2"}));
}

TEST(PlaneObservationTable, BadNumberLeavesTableEmptyAndNamesTheLine) {
  TPDM dm;
  bool ok = true;
  // "1x" is not a number, so the table stays empty rather than half filled, and the fourth line is
  // named in one red message.
  MsgLines m = textToTable(dm, {"1.8,5,5", "A,1,2", "A", "B,L,1x"}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(dm.ADO_Raw.empty());
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].color, MsgColor::Red);
  EXPECT_NE(m[0].text.find("第4行"), std::string::npos) << m[0].text;
}

TEST(PlaneObservationTable, TableWithoutPrecisionSaysSo) {
  TPDM dm;
  Table& t = dm.ADO_Raw;
  std::size_t r = t.append();
  t.setValue(r, "stn", std::string("A"));
  t.setValue(r, "aim", std::string("B"));
  t.setValue(r, "dist", 12.5);
  TStringList text{"old"};
  // With no precision row, the message says so, and the text is rebuilt from the rows alone,
  // replacing "old".
  MsgLines m = tableToText(dm, text);
  EXPECT_EQ(m[0].text, "表中没有测量误差数据！");
  EXPECT_EQ(text, (TStringList{"A", "B,S,12.5"}));
}

TEST(PlaneObservationTable, FiltersByStationAndTarget) {
  TPDM dm;
  textToTable(dm, exampleNetwork());
  Table& t = dm.ADO_Raw;
  filterRawByStation(t, "B");
  EXPECT_EQ(t.viewRows().size(), 5u);  // the known point and four targets
  // The target filter replaces the station filter rather than narrowing it, since its five rows
  // come from five stations.
  filterRawByTarget(t, "H");
  EXPECT_EQ(t.viewRows().size(), 5u);  // from A, B, E, G and K
  // Choosing "全部" removes the filter.
  filterRawByTarget(t, "全部");
  EXPECT_FALSE(t.filtered());
}

TEST(PlaneTextTools, DataLineCheckRejoinsFieldsAndFindsRepeatedStations) {
  TStringList text{"1.8 , 5,5", "// a , b", "A,0,0", "A", " B , L , 0 ", "B", "A,L,0", "A", "C,L,0"};
  MsgLines m = dataLineCheck(text);
  EXPECT_EQ(text[0], "1.8,5,5");
  EXPECT_EQ(text[1], "// a , b");
  EXPECT_EQ(text[4], "B,L,0");
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[0].text, "观测值文件中发现重复设站，请手动合并测站数据.");
  EXPECT_TRUE(m[0].alarm);
  EXPECT_EQ(m[1].text, "A:4行 8行 ");
}

TEST(PlaneTextTools, AutomaticDistanceLine) {
  TStringList text{"A", "B,L,0", ""};
  EXPECT_EQ(autoDistanceLine(text, 2), 4);
  EXPECT_EQ(text[2], "B,S,");
  TStringList afterDistance{"A", "B,S,10", ""};
  // A blank line after a distance, or after a station line, is left as it is, and the call returns
  // false.
  EXPECT_FALSE(autoDistanceLine(afterDistance, 2));
  TStringList carried{"A", "B,L,0", "C,L,1"};  // Enter in the middle of a line: nothing is replaced
  EXPECT_FALSE(autoDistanceLine(carried, 2));
  EXPECT_EQ(carried[2], "C,L,1");
  TStringList station{"A", ""};
  EXPECT_FALSE(autoDistanceLine(station, 1));
}

TEST(PlaneTextTools, SingleTraverse) {
  struct Case {
    TStringList in;
    TStringList out;
  };
  const std::vector<Case> cases{
      {{"A,100", "B,0,90"}, {}},
      {{"A,100.5,0,3", "B;200;-91.3000;2;2.0", "C,150,180.1530", "D"},
       {"B", "A,L,0,1.41", "A,S,100.5000,3.00", "C,L,268.300000,1.41", "C,S,200.0000,2.00", "C", "B,L,0",
        "D,L,180.153000", "D,S,150.0000"}},
      {{"A,0", "B,50,0", "C"}, {"B", "A,L,0", "C,L,0.000000", "C,S,50.0000"}},
  };
  for (const Case& c : cases) {
    TStringList text = c.in;
    MsgLines m = singleTraverse(text);
    EXPECT_EQ(text, c.out) << joinTexts(c.in, "|");
    EXPECT_EQ(m[0].text, "单导线数据转换完成，这是输入的单导线数据:");
    EXPECT_TRUE(m[0].alarm);
  }
  // A field that is not a number leaves the line unchanged and gives a red first message.
  TStringList bad{"A,100", "B,x,90", "C"};
  MsgLines m = singleTraverse(bad);
  EXPECT_EQ(bad[1], "B,x,90");
  EXPECT_EQ(m[0].color, MsgColor::Red);
}

TEST(PlaneTextTools, OnePointOneDirection) {
  struct Case {
    TStringList in;
    TStringList out;
  };
  const std::vector<Case> cases{
      {{"A", "", "B,L,0", "C,L,45"}, {"1,1,1", "B,0,0", "A", "B,L,0", "B,A,0", "C,L,45"}},
      {{"2,2,2", "A", "B,L,0", "B,S,10"}, {"2,2,2", "B,0,0", "A", "B,L,0", "B,A,0", "B,S,10"}},
      {{"2,2,2", "K,1,1", "A", "B,L,0"}, {"2,2,2", "K,1,1", "A", "B,L,0"}},
      {{"2,2,2", "K,1,1"}, {"2,2,2", "K,1,1"}},
      {{"A"}, {"A"}},
  };
  for (const Case& c : cases) {
    TStringList text = c.in;
    onePointOneDirection(text);
    EXPECT_EQ(text, c.out) << joinTexts(c.in, "|");
  }
}

TEST(PlaneTextTools, DistancesFromTheClipboard) {
  TPDM dm;
  textToTable(dm, {"1,1,1", "A,0,0", "A", "B,L,0"});
  // Tabs, spaces, commas and CRLF are all accepted, and the blank line is skipped; "A,D" has no
  // distance and gives the red message.
  MsgLines m = importDistances(dm, "A\tB\t100.25\r\nA C 55\n\nA,D\n");
  const Table& t = dm.ADO_Raw;
  ASSERT_EQ(t.rowCount(), 4u);
  // A→B already had a row, which receives the distance; A→C gets a new row; the two imported
  // distances are reported.
  EXPECT_EQ(t.asFloat(2, "dist"), 100.25);
  EXPECT_EQ(t.asString(3, "aim"), "C");
  EXPECT_EQ(t.asFloat(3, "dist"), 55.0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].color, MsgColor::Red);
  EXPECT_EQ(m[1].text, "导入距离2条");
}

class PlanePointTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"K1", "K2", "P1", "P2", "P3"}) {
      std::size_t r = dm.ADO_point.append();
      dm.ADO_point.setValue(r, "name", std::string(n));
      // Row r gets X = 10·r and Y = 20·r.
      dm.ADO_point.setValue(r, "X", static_cast<double>(r) * 10);
      dm.ADO_point.setValue(r, "Y", static_cast<double>(r) * 20);
    }
  }
  TStringList names() const {
    TStringList out;
    for (std::size_t r = 0; r < dm.ADO_point.rowCount(); ++r) out.push_back(dm.ADO_point.asString(r, "name"));
    return out;
  }
  TPDM dm;
};

TEST_F(PlanePointTools, FindOrderAndRename) {
  // The lookup ignores case, returns the row and makes it current; an unknown name gives an empty
  // result.
  EXPECT_EQ(findPoint(dm.ADO_point, "p2"), 3u);
  EXPECT_EQ(dm.ADO_point.current(), 3u);
  EXPECT_FALSE(findPoint(dm.ADO_point, "Q"));

  // Named points move to the front in the order given, blank and unknown names are ignored, and
  // the rest keep their order; P3 keeps its Y of 80.
  orderPoints(dm.ADO_point, {"p3", "", "K1", "nope"}, false);
  EXPECT_EQ(names(), (TStringList{"P3", "K1", "K2", "P1", "P2"}));
  EXPECT_EQ(dm.ADO_point.asFloat(0, "Y"), 80.0);
  // With true, the points not named are dropped.
  orderPoints(dm.ADO_point, {"P1", "K2"}, true);
  EXPECT_EQ(names(), (TStringList{"P1", "K2"}));

  // Each line is "new old", with a full-width comma or a space accepted as separator.
  MsgLines m = renamePoints(dm.ADO_point, {"N1，P1", "N2 K2"});
  EXPECT_EQ(names(), (TStringList{"N1", "N2"}));
  EXPECT_EQ(texts(m), (TStringList{"点名替换完成!"}));
  m = renamePoints(dm.ADO_point, {"a,Q1", "b,Q2", "c,Q3", "d,Q4", "e,Q5", "f,Q6"});
  // The old names that were not found are listed five to a line.
  EXPECT_EQ(texts(m), (TStringList{"有6个点名没有被替换：", "Q1 Q2 Q3 Q4 Q5", "Q6"}));
}

TEST_F(PlanePointTools, ApproximateCoordinatesAndHeights) {
  // The point table is copied into the approximate coordinates; H stays null since no point has
  // one.
  loadAdjustedCoords(dm);
  const Table& a = dm.ADO_approxiatecoor;
  ASSERT_EQ(a.rowCount(), 5u);
  EXPECT_EQ(a.asFloat(4, "X"), 40.0);
  EXPECT_TRUE(isNull(a.value(4, "H")));

  // Lines are number, name, height, with spaces or commas; the unknown name ZZ and the line
  // without a height pass silently, and only the non-numeric height is reported, with file name
  // and line.
  MsgLines m = loadHeights(dm, {"1 K1  12.5", "2,P1,13.25", "3,ZZ,1", "4,P2,high", "5,P3"}, "h.txt");
  EXPECT_EQ(a.asFloat(0, "H"), 12.5);
  EXPECT_EQ(a.asFloat(2, "H"), 13.25);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "h.txt: 第4行: 高程不是数值: 4,P2,high");

  // A known name gets its height, and an unknown one is appended as a new row.
  importHeights(dm, "P3\t7.5\nNEW,8\n");
  EXPECT_EQ(a.asFloat(4, "H"), 7.5);
  ASSERT_EQ(a.rowCount(), 6u);
  EXPECT_EQ(a.asString(5, "name"), "NEW");
}

}  // namespace
}  // namespace orvik
