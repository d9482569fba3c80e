/*
 * Covers the repeat-survey tables. ADO_hr holds two epochs, H0 and H1, per point, and compH turns
 * them into differences in mm, optionally less the mean shift of the points marked pf. comPdh
 * checks the two height differences of each ADO_dhr row against a tolerance. copyHtoComp and
 * tidyComparePoints fill and trim ADO_hr, and readDataFromIn1File imports from a file.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "projects/levelling/hdm.h"

namespace orvik {
namespace {

void addHr(THDM& d, const std::string& name, double h0, double h1, bool pf) {
  std::size_t r = d.ADO_hr.append();
  d.ADO_hr.setValue(r, "pntname", Value{name});
  d.ADO_hr.setValue(r, "H0", Value{h0});
  d.ADO_hr.setValue(r, "H1", Value{h1});
  d.ADO_hr.setValue(r, "pf", Value{pf});
}

// The differences are 3, 5 and 10 mm; C: 30 + (10 − 4)/1000 = 30.006 when A and B are marked.
TEST(RepeatSurvey, CompHRemovesTheMeanShift) {
  for (bool marked : {false, true}) {
    THDM d;
    addHr(d, "A", 10.0, 10.003, marked);
    addHr(d, "B", 20.0, 20.005, marked);
    addHr(d, "C", 30.0, 30.010, false);
    d.compH(true);
    // none marked: mean of all (6 mm); A and B marked: their mean (4 mm)
    const double shift = marked ? 4 : 6;
    EXPECT_NEAR(*d.ADO_hr.asFloat(0, "dh"), 3 - shift, 1e-9);
    EXPECT_NEAR(*d.ADO_hr.asFloat(2, "dh"), 10 - shift, 1e-9);
    EXPECT_NEAR(*d.ADO_hr.asFloat(2, "hr"), 30.0 + (10 - shift) / 1000, 1e-12);
  }
  THDM d;
  addHr(d, "A", 10.0, 10.003, false);
  // Without the shift, dh is the plain difference and hr equals H1.
  d.compH(false);
  EXPECT_NEAR(*d.ADO_hr.asFloat(0, "dh"), 3, 1e-9);
  EXPECT_DOUBLE_EQ(*d.ADO_hr.asFloat(0, "hr"), 10.003);
  EXPECT_EQ(d.ADO_hr.displayText(0, d.ADO_hr.fieldIndex("pf")), "");
}

TEST(RepeatSurvey, ComPdhToleranceByWeighting) {
  THDM d;
  d.preMh1km = 2;
  std::size_t r = d.ADO_dhr.append();
  d.ADO_dhr.setValue(r, "dh0", Value{1.0});
  d.ADO_dhr.setValue(r, "dh1", Value{1.009});
  d.ADO_dhr.setValue(r, "s", Value{4.0});
  d.ADO_dhr.setValue(r, "n", Value{9LL});
  d.Qtype = 2;
  // 1.009 − 1.0 gives 9 mm, which exceeds the 8 mm tolerance.
  d.comPdh(2, false);  // 2·√4·2 = 8 mm
  EXPECT_NEAR(*d.ADO_dhr.asFloat(0, "dh"), 9, 1e-9);
  EXPECT_NEAR(*d.ADO_dhr.asFloat(0, "tor"), 8, 1e-12);
  EXPECT_EQ(d.ADO_dhr.asString(0, "cx"), "超限");
  d.Qtype = 1;
  // With true, a row within tolerance gets an empty cx; with false, it gets its pass label.
  d.comPdh(2, true);  // 2·√9·2 = 12 mm
  EXPECT_NEAR(*d.ADO_dhr.asFloat(0, "tor"), 12, 1e-12);
  EXPECT_EQ(d.ADO_dhr.asString(0, "cx"), "");
  d.comPdh(2, false);
  EXPECT_EQ(d.ADO_dhr.asString(0, "cx"), "合限");
}

TEST(RepeatSurvey, CopyHtoComp) {
  for (bool existing : {true, false}) {
    THDM d;
    d.readDataFromIn1ToDataset({"A,100", "B,200"}, false);
    addHr(d, "B", 199.9, 0, false);
    // With true, only the existing B row gets its H1; with false, A is appended after it as well.
    d.copyHtoComp(existing);
    ASSERT_EQ(d.ADO_hr.rowCount(), existing ? 1u : 2u);
    EXPECT_DOUBLE_EQ(*d.ADO_hr.asFloat(0, "H1"), 200);
    if (!existing) {
      EXPECT_EQ(d.ADO_hr.asString(1, "pntname"), "A");
      EXPECT_DOUBLE_EQ(*d.ADO_hr.asFloat(1, "H1"), 100);
    }
  }
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(RepeatSurvey, TidyKeepsPointsWithBothEpochs) {
  THDM d;
  for (auto [name, h0, h1] :
       {std::tuple{"A", 1.0, 1.001}, std::tuple{"B", 2.0, 0.0}, std::tuple{"C", 3.0, 3.002}}) {
    std::size_t r = d.ADO_hr.append();
    d.ADO_hr.setValue(r, "pntname", Value{std::string(name)});
    d.ADO_hr.setValue(r, "H0", Value{h0});
    // B gets no H1, so tidyComparePoints drops it and renumbers C as 2.
    if (h1 != 0) d.ADO_hr.setValue(r, "H1", Value{h1});
  }
  d.tidyComparePoints();
  ASSERT_EQ(d.ADO_hr.rowCount(), 2u);
  EXPECT_EQ(d.ADO_hr.asString(1, "pntname"), "C");
  EXPECT_DOUBLE_EQ(*d.ADO_hr.asFloat(1, "num"), 2);
}

TEST(RepeatSurvey, ImportFromFileNamesUnreadableFiles) {
  THDM d;
  MsgLines m =
      d.readDataFromIn1File(std::string(ORVIK_TEST_DATA) + "/levelling/two_routes_two_loops.in1", false);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(d.ADO_D.rowCount(), 10u);
  EXPECT_DOUBLE_EQ(d.preMh1km, 1);
  // An unreadable file is reported by name, and the 10 rows of the earlier import stay.
  m = d.readDataFromIn1File(std::string(ORVIK_TEST_DATA) + "/levelling/binary.in1", false);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].text.find("binary.in1"), std::string::npos);
  EXPECT_EQ(d.ADO_D.rowCount(), 10u);
}

}  // namespace
}  // namespace orvik
