/*
 * Checks the reading of level instrument records. cleanLevelRecords drops marker and aborted
 * lines, readLevelLines groups records into lines of stations and reports faults by file line, and
 * levelLinesToText converts lines into observation text that THDM imports as it is.
 */
#include "projects/levelling/level_records.h"

#include <gtest/gtest.h>

#include "projects/levelling/hdm.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

TStringList fixture() { return readTextFile(std::string(ORVIK_TEST_DATA) + "/levelling/dini_m5.dat").lines; }

TEST(LevelRecords, CleanUpDropsMarkersAndAbortedLines) {
  TStringList c = cleanLevelRecords(fixture());
  ASSERT_EQ(c.size(), 18u);  // 22 records less the aborted line (2), "#####" and "Measurement repeated"
  EXPECT_NE(c[1].find("BFFB  1"), std::string::npos);
  for (const std::string& l : c) {
    EXPECT_EQ(l.find("#####"), std::string::npos);
    EXPECT_EQ(l.find("repeated"), std::string::npos);
  }
}

TEST(LevelRecords, DoubleAndSingleReadingLines) {
  MsgLines m;
  std::vector<TlevelLine> lines = readLevelLines(cleanLevelRecords(fixture()), &m);
  EXPECT_TRUE(m.empty());
  ASSERT_EQ(lines.size(), 2u);
  const TlevelLine& a = lines[0];
  EXPECT_EQ(a.svyMethod, "BFFB");
  EXPECT_EQ(a.lineName, "1");
  EXPECT_EQ(a.startName, "BM1");
  EXPECT_EQ(a.endName, "BM2");
  ASSERT_EQ(a.stndata.size(), 2u);
  // back 1.5000/1.5002, fore 1.2000/1.2004
  EXPECT_NEAR(a.stndata[0].diffH, 0.2999, 1e-12);
  EXPECT_EQ(a.stndata[0].levelingType, TlevelingType::BFFB);
  EXPECT_EQ(a.stndata[1].backName, "1");
  EXPECT_EQ(lines[1].svyMethod, "BF");
  EXPECT_NEAR(lines[1].stndata[0].diffH, 0.5, 1e-12);

  // With true, each segment between named points becomes one row. With false, a whole line becomes
  // one row: 0.2999 − 0.49995 = −0.20005 over 0.049 + 0.061 = 0.11 with 2 segments.
  EXPECT_EQ(levelLinesToText(lines, true), (TStringList{"BM1,1,0.29990,0.04900,1", "1,BM2,-0.49995,0.06100,1",
                                                        "BM2,BM3,0.50000,0.08000,1"}));
  EXPECT_EQ(levelLinesToText(lines, false),
            (TStringList{"BM1,BM2,-0.20005,0.11000,2", "BM2,BM3,0.50000,0.08000,1"}));
  // The converted lines follow the observation layout and import as such.
  THDM d;
  EXPECT_TRUE(d.readDataFromIn1ToDataset(levelLinesToText(lines, true), false).empty());
  EXPECT_EQ(d.ADO_D.rowCount(), 3u);
}

TEST(LevelRecords, FaultsStopTheLineWithAMessage) {
  // A reading comes before any start point, and a line uses the method XY; each fault stops its
  // line, so nothing is returned.
  const TStringList recs = {
      "For M5|Adr     1|TO  Start-Line         BF  1|  |  |  |",
      "For M5|Adr     2|KD1                08:00:00   1|Rb        1.00000 m   |HD         10.000 m   |  |",
      "For M5|Adr     3|TO  End-Line           1|  |  |  |",
      "For M5|Adr     4|TO  Start-Line         XY  2|  |  |  |",
      "For M5|Adr     5|TO  End-Line           2|  |  |  |",
  };
  MsgLines m;
  std::vector<TlevelLine> lines = readLevelLines(recs, &m, "f.dat");
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "f.dat: 第2行 未知后视点");
  EXPECT_EQ(m[1].text, "f.dat: 第4行 未知的测量方法: XY");
}

}  // namespace
}  // namespace orvik
