/*
 * Exercises THDM from text import to adjusted results. Observation lines fill the segment table
 * ADO_D and the point table ADO_H, and collectPoints and readdata index them. chkPairs merges
 * forward and backward runs into ADO_WF, and hadjust writes heights, precisions and residuals back
 * into the tables. Each test builds its own THDM from literal lines, so no state passes between
 * tests; within a test, import has to come before pair checking or adjustment. Messages come back
 * as MsgLines, and hasLine matches them by fragment. Later tests cover cancellation through
 * CountingProgress, quality control and table formatting.
 */
#include "projects/levelling/hdm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../../counting_progress.h"
#include "engine/level_net_adjust.h"
#include "projects/levelling/level_commands.h"
#include "projects/levelling/level_records.h"

namespace orvik {
namespace {

// Matches by substring, so a test can look for one fragment of a formatted message; an empty
// MsgLines gives false.
bool hasLine(const MsgLines& m, const std::string& text) {
  for (const MsgLine& l : m)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

// A lone number is read as preMh1km, a name and height as a known point, and name, name, dh, s[,
// n] as a segment; points enter ADO_H in first-seen order, so A is known and B and C are not.
TEST(HdmImport, KnownPointsPriorErrorAndSegments) {
  THDM d;
  MsgLines m = d.readDataFromIn1ToDataset({"1.5", "A,100", "A,B,1.234,1.2,12", "B,C,-0.5,0.8"}, false);
  EXPECT_TRUE(m.empty());
  EXPECT_DOUBLE_EQ(d.preMh1km, 1.5);
  ASSERT_EQ(d.ADO_D.rowCount(), 2u);
  EXPECT_EQ(d.ADO_D.asString(0, "this"), "A");
  EXPECT_DOUBLE_EQ(*d.ADO_D.asFloat(0, "dh"), 1.234);
  EXPECT_DOUBLE_EQ(*d.ADO_D.asFloat(0, "n"), 12);
  // The second segment has no station count, so its n field stays empty and asFloat gives no
  // value.
  EXPECT_FALSE(d.ADO_D.asFloat(1, "n"));
  ASSERT_EQ(d.ADO_H.rowCount(), 3u);
  EXPECT_EQ(d.ADO_H.asString(0, "pntname"), "A");
  EXPECT_DOUBLE_EQ(*d.ADO_H.asFloat(0, "H"), 100);
  EXPECT_TRUE(d.isKnownRow(0));
  EXPECT_EQ(d.ADO_H.asString(1, "pntname"), "B");
  EXPECT_EQ(d.ADO_H.asString(2, "pntname"), "C");
  EXPECT_FALSE(d.isKnownRow(1));
}

// The first line shows that leading spaces are ignored, lower-case names come back upper-case and
// text after // is dropped; the comment-only line and the empty line are skipped without a
// message.
TEST(HdmImport, CommentsShortLinesCaseAndBadNumbers) {
  THDM d;
  MsgLines m = d.readDataFromIn1ToDataset(
      {"  a,b,1.234,0.5 // 第一测段,1,2", "A,B,1.234", "// only a comment", "", "B,C,x,1", "3", "Z,5"}, false,
      "net.in1");
  ASSERT_EQ(d.ADO_D.rowCount(), 1u);
  EXPECT_EQ(d.ADO_D.asString(0, "this"), "A");
  EXPECT_DOUBLE_EQ(*d.ADO_D.asFloat(0, "s"), 0.5);
  // Every line that is not imported is reported with file and line: the observation without its
  // length, the unreadable one, and the lines after the observations that are none.
  ASSERT_EQ(m.size(), 4u);
  // rfind(prefix, 0) == 0 tests that each message starts with the file name and the line number in
  // that order.
  const char* const lines[] = {"net.in1: 第2行", "net.in1: 第5行", "net.in1: 第6行", "net.in1: 第7行"};
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].color, MsgColor::Red);
    EXPECT_EQ(m[i].text.rfind(lines[i], 0), 0u) << m[i].text;
  }
  // The lone 3 after the observations does not become preMh1km, and Z,5 adds no known point.
  EXPECT_DOUBLE_EQ(d.preMh1km, 5);
  EXPECT_FALSE(d.ADO_H.find("pntname", Value{std::string("Z")}));
}

// Without overwrite the repeated A→B segment is appended as a third row; with overwrite it
// replaces row 0 in place and takes the new dh of 1.5.
TEST(HdmImport, OverwriteEditsTheSameSegment) {
  for (bool overwrite : {false, true}) {
    THDM d;
    d.readDataFromIn1ToDataset({"A,B,1.0,1", "B,C,2.0,1"}, false);
    d.readDataFromIn1ToDataset({"A,B,1.5,2,7"}, overwrite);
    ASSERT_EQ(d.ADO_D.rowCount(), overwrite ? 2u : 3u);
    EXPECT_DOUBLE_EQ(*d.ADO_D.asFloat(0, "dh"), overwrite ? 1.5 : 1.0);
  }
}

// Unknown points come first in pnt and known ones follow in the order they were declared; Z is
// counted among the 3 known points but is reported because no segment uses it.
TEST(HdmPoints, UnknownFirstKnownLastAndUnusedKnownReported) {
  THDM d;
  d.readDataFromIn1ToDataset({"K2,10", "K1,20", "Z,30", "K1,P1,1,1", "P1,P2,1,1", "P2,K2,1,1"}, false);
  MsgLines m = d.collectPoints();
  EXPECT_EQ(d.pnt, (TStringList{"P1", "P2", "K2", "K1", "Z"}));
  EXPECT_EQ(d.sumknwnpnt, 3);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "已知点Z不在测段中");
  // hdata holds indices into pnt, so K1→P1 becomes this_ 3 and that 0; the known K1 gets its
  // height of 20 and the unknown P1 starts at -10000.
  d.readdata(true);
  ASSERT_EQ(d.hdata.size(), 3u);
  EXPECT_EQ(d.hdata[0].this_, 3);
  EXPECT_EQ(d.hdata[0].that, 0);
  EXPECT_DOUBLE_EQ(d.H[3], 20);
  EXPECT_DOUBLE_EQ(d.H[0], -10000);
}

// A→B and B→A form a pair: dh is the mean of 1.2345 and 1.2339, which is 1.2342, and diff is their
// 0.6 mm misclosure, well under xa, so cx stays empty. B→C has no return run and keeps only fore.
TEST(HdmPairs, PlainMeanWithinTolerance) {
  THDM d;
  d.readDataFromIn1ToDataset({"A,B,1.2345,1.0,10", "B,A,-1.2339,1.0,10", "B,C,0.5,2.0,20"}, false);
  LevelOptions o;
  o.adjustDataType = 2;
  o.GradePrecision = 1;
  PairResult r = d.chkPairs(o);
  ASSERT_EQ(d.ADO_WF.rowCount(), 2u);
  EXPECT_NEAR(*d.ADO_WF.asFloat(0, "dh"), 1.2342, 1e-12);
  EXPECT_NEAR(*d.ADO_WF.asFloat(0, "diff"), 0.6, 1e-9);
  EXPECT_NEAR(*d.ADO_WF.asFloat(0, "xa"), 4.0, 1e-12);
  EXPECT_EQ(d.ADO_WF.asString(0, "cx"), "");
  EXPECT_FALSE(d.ADO_WF.asFloat(1, "back"));
  EXPECT_DOUBLE_EQ(*d.ADO_WF.asFloat(1, "fore"), 0.5);
  EXPECT_EQ(r.pairCount, 1);
  // modh = sqrt(0.36 / 1 / 4 / 1) = 0.3 mm
  EXPECT_NEAR(r.modh, 0.3, 1e-9);
  EXPECT_TRUE(hasLine(r.messages, "0.30<5.00mm"));
}

// weight, dataType, distType, netType and grade feed the LevelOptions fields; fore and back are
// the two measured dh with lengths sf and sb, n is the forward station count, and dh, s, xa and cx
// are the expected ADO_WF values.
struct PairCase {
  int weight, dataType, distType, netType, grade;
  double fore, back, sf, sb;
  int n;
  double dh, s, xa;
  const char* cx;
};

// cx gets × only when the forward–backward difference exceeds xa: 4 mm against 4·√0.75 ≈ 3.46 in
// the first case, and 110 mm against 100 in the last.
TEST(HdmPairs, MeansLengthsAndTolerances) {
  const PairCase cases[] = {
      // weighted mean with lengths 1 and 3: (1.0/1 + 1.004/3)/(1/3 + 1) = 1.001; equivalent length 0.75
      {1, 1, 1, 0, 2, 1.0, -1.004, 1.0, 3.0, 4, 1.001, 0.75, 4 * std::sqrt(0.75), "×"},
      {1, 2, 2, 0, 2, 1.0, -1.004, 1.0, 3.0, 4, 1.002, 2.0, 4 * std::sqrt(2.0), ""},
      // weighting by stations: 0.8·M·√n with M = 1 and the forward station count
      {0, 2, 0, 0, 2, 1.0, -1.002, 1.0, 3.0, 16, 1.001, 1.0, 3.2, ""},
      // trigonometric heights by grade
      {1, 2, 0, 1, 1, 1.0, -1.030, 4.0, 4.0, 4, 1.015, 4.0, 50, ""},
      {1, 2, 0, 1, 3, 1.0, -1.110, 4.0, 4.0, 4, 1.055, 4.0, 100, "×"},
  };
  for (const PairCase& c : cases) {
    THDM d;
    // The pair is written straight into ADO_D without an import; only the forward row gets a
    // station count.
    d.ADO_D.append();
    d.ADO_D.setValue(0, "this", Value{std::string("A")});
    d.ADO_D.setValue(0, "that", Value{std::string("B")});
    d.ADO_D.setValue(0, "dh", Value{c.fore});
    d.ADO_D.setValue(0, "s", Value{c.sf});
    d.ADO_D.setValue(0, "n", Value{static_cast<long long>(c.n)});
    d.ADO_D.append();
    d.ADO_D.setValue(1, "this", Value{std::string("B")});
    d.ADO_D.setValue(1, "that", Value{std::string("A")});
    d.ADO_D.setValue(1, "dh", Value{c.back});
    d.ADO_D.setValue(1, "s", Value{c.sb});
    LevelOptions o;
    o.methodOfWeight = c.weight;
    o.adjustDataType = c.dataType;
    o.distanceType = c.distType;
    o.netType = c.netType;
    o.netGrade = c.grade;
    d.chkPairs(o);
    ASSERT_EQ(d.ADO_WF.rowCount(), 1u);
    EXPECT_NEAR(*d.ADO_WF.asFloat(0, "dh"), c.dh, 1e-12);
    EXPECT_NEAR(*d.ADO_WF.asFloat(0, "s"), c.s, 1e-12);
    EXPECT_NEAR(*d.ADO_WF.asFloat(0, "xa"), c.xa, 1e-9);
    EXPECT_EQ(d.ADO_WF.asString(0, "cx"), c.cx);
  }
}

// With both segments weighted alike, P's cofactor is 1/2, so mh = 2.8284·√0.5 = 2.0; P = 100 +
// 1.001 − 0.002 = 100.999.
TEST(HdmAdjust, OneUnknownBetweenTwoBenchmarks) {
  THDM d;
  d.readDataFromIn1ToDataset({"A,100", "C,102", "A,P,1.001,1", "P,C,1.003,1"}, false);
  MsgLines m;
  ASSERT_TRUE(d.hadjust(0, 0, m));
  // l = (0, 0.004), hh = -0.002, v = (-0.002, -0.002), mo = sqrt(8e-6 / 1)·1000
  EXPECT_TRUE(hasLine(m, "水准点数(已知/未知):2/1  观测数:2"));
  EXPECT_TRUE(hasLine(m, "验后单位权中误差:Mo=2.8284mm/km"));
  ASSERT_EQ(d.ADO_H.rowCount(), 3u);
  EXPECT_EQ(d.ADO_H.asString(2, "pntname"), "P");
  EXPECT_NEAR(*d.ADO_H.asFloat(2, "H"), 100.999, 1e-9);
  EXPECT_NEAR(*d.ADO_H.asFloat(2, "mh"), 2.0, 1e-9);
  // Residuals and adjusted values go back into the ADO_D rows: the second segment's 1.003 plus its
  // residual of −0.002 gives dh_ 1.001.
  EXPECT_NEAR(*d.ADO_D.asFloat(0, "v"), -0.002, 1e-12);
  EXPECT_NEAR(*d.ADO_D.asFloat(1, "dh_"), 1.001, 1e-12);
  EXPECT_DOUBLE_EQ(*d.ADO_D.asFloat(1, "mh_"), 2.0);
}

// A single segment to a single unknown leaves no redundancy, so the a posteriori Mo cannot be
// formed and the set modh of 1.25 stands in for it.
TEST(HdmAdjust, NoRedundancyTakesModhAndPreMoReplacesMo) {
  THDM d;
  d.readDataFromIn1ToDataset({"A,100", "A,P,1.5,4"}, false);
  d.modh = 1.25;
  MsgLines m;
  ASSERT_TRUE(d.hadjust(0, 0, m));
  EXPECT_TRUE(hasLine(m, "Mo=1.2500mm/km"));
  EXPECT_NEAR(*d.ADO_H.asFloat(1, "mh"), 2.5, 1e-12);  // 1.25·√4
  MsgLines m2;
  // A non-zero second argument is used as Mo: 2.0·√4 = 4.0.
  ASSERT_TRUE(d.hadjust(0, 2.0, m2));
  EXPECT_NEAR(*d.ADO_H.asFloat(1, "mh"), 4.0, 1e-12);
  EXPECT_EQ(d.ADO_H.rowCount(), 2u);  // earlier results were replaced, not doubled
}

TEST(HdmAdjust, FailuresAreReported) {
  struct Case {
    TStringList text;
    TStringList lines;
  };
  // X and Y have no link to a known point, so their approximate heights cannot be reached, and the
  // message names the segment.
  const Case failing[] = {
      {{"A,100", "A,P,1,1", "X,Y,1,1"}, {"近似高程尚未计算完:", "X,Y"}},
  };
  for (const Case& c : failing) {
    THDM d;
    d.readDataFromIn1ToDataset(c.text, false);
    const std::size_t points = d.ADO_H.rowCount();
    MsgLines m;
    EXPECT_FALSE(d.hadjust(0, 0, m));
    for (const std::string& l : c.lines) EXPECT_TRUE(hasLine(m, l)) << l;
    EXPECT_FALSE(hasLine(m, "水准平差完成!"));
    EXPECT_EQ(d.ADO_H.rowCount(), points);  // nothing deleted
  }
  {
    // A negative length would give a negative weight: the table row is named instead of
    // precisions silently taken as zero. (The import refuses it; typed into the table it reaches
    // the adjustment.)
    THDM d;
    d.readDataFromIn1ToDataset({"A,100", "A,P,1.0,1", "P,Q,1.0,2"}, false);
    // The bad value sits in table row 1, and the message counts rows from 1, so it reports row 2.
    d.ADO_D.setValue(1, "s", Value{-2.0});
    const std::size_t points = d.ADO_H.rowCount();
    MsgLines m;
    EXPECT_FALSE(d.hadjust(0, 0, m));
    EXPECT_TRUE(hasLine(m, "单程高差 第2行测段P-Q的高差或权无效(距离、测站数须为正),平差失败!"));
    EXPECT_FALSE(hasLine(m, "水准平差完成!"));
    EXPECT_EQ(d.ADO_H.rowCount(), points);
  }
  {
    // A segment without its weight stops the adjustment: no "完成" after the error, no result.
    THDM d;
    // The first segment has length 0 and no station count, so it fails under the default distance
    // weighting; Qtype 1 switches to station weighting and fails again.
    d.readDataFromIn1ToDataset({"A,100", "A,P,1,0", "A,P,1.002,1"}, false);
    const std::size_t points = d.ADO_H.rowCount();
    MsgLines m;
    EXPECT_FALSE(d.hadjust(0, 0, m));
    EXPECT_TRUE(hasLine(m, "错误:距离为零,但要求以距离定权!"));
    EXPECT_FALSE(hasLine(m, "水准平差完成!"));
    d.Qtype = 1;
    MsgLines m2;
    EXPECT_FALSE(d.hadjust(0, 0, m2));
    EXPECT_TRUE(hasLine(m2, "错误:测站数为零,但要求以测站数定权!"));
    EXPECT_FALSE(hasLine(m2, "水准平差完成!"));
    EXPECT_EQ(d.ADO_H.rowCount(), points);
    // A failed adjustment writes no residuals.
    EXPECT_TRUE(isNull(d.ADO_D.value(0, "v")));
  }
}

// The sparse core and the dense reference fill the tables alike.
TEST(HdmAdjust, SparseAndDenseSolversAgree) {
  // Two known points, two unknowns and five segments give the solvers three redundant observations
  // to share.
  const TStringList text{"A,100",     "C,102",         "A,P,1.001,1", "P,C,1.003,2",
                         "P,Q,0.5,1", "Q,C,0.502,1.5", "A,Q,1.497,3"};
  THDM sparse, dense;
  dense.useDenseSolver = true;
  MsgLines m1, m2;
  sparse.readDataFromIn1ToDataset(text, false);
  dense.readDataFromIn1ToDataset(text, false);
  ASSERT_TRUE(sparse.hadjust(0, 0, m1));
  ASSERT_TRUE(dense.hadjust(0, 0, m2));
  EXPECT_NEAR(sparse.mo, dense.mo, 1e-9);
  ASSERT_EQ(sparse.ADO_H.rowCount(), 4u);
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_NEAR(*sparse.ADO_H.asFloat(r, "H"), *dense.ADO_H.asFloat(r, "H"), 1e-9);
    EXPECT_NEAR(*sparse.ADO_H.asFloat(r, "mh"), *dense.ADO_H.asFloat(r, "mh"), 1e-9);
  }
  for (std::size_t r = 0; r < sparse.ADO_D.rowCount(); ++r) {
    EXPECT_NEAR(*sparse.ADO_D.asFloat(r, "v"), *dense.ADO_D.asFloat(r, "v"), 1e-9);
    EXPECT_EQ(*sparse.ADO_D.asFloat(r, "mh_"), *dense.ADO_D.asFloat(r, "mh_"));
  }
}

// "质量控制" of the window: asks for an adjustment first; then a segment 60 mm off (8.5 σ of
// 5 mm/√km over 2 km) is the one the test flags, by its points and in red, and the redundancy
// numbers add up to the degrees of freedom.
TEST(HdmAdjust, QualityFlagsTheSegmentThatIsOff) {
  // Before any adjustment, the quality command returns only a request to adjust first.
  THDM dm;
  EXPECT_EQ(levelQualityCommand(dm).front().text, "请先平差！");
  const TStringList text{"A,100",         "C,102",       "A,P,1.001,1", "P,C,1.063,2", "P,Q,0.5,1",
                         "Q,C,0.502,1.5", "A,Q,1.497,3", "A,C,2.001,2", "P,A,-1.000,1"};
  MsgLines m;
  dm.readDataFromIn1ToDataset(text, false);
  ASSERT_TRUE(dm.hadjust(0, 0, m));
  const MsgLines q = levelQualityCommand(dm);
  const auto verdict =
      std::find_if(q.begin(), q.end(), [](const MsgLine& l) { return l.text.rfind("粗差探测", 0) == 0; });
  ASSERT_NE(verdict, q.end());
  EXPECT_EQ(verdict->color, MsgColor::Red);
  EXPECT_NE(verdict->text.find("请检查P至C的这一观测"), std::string::npos) << verdict->text;
  EXPECT_NE(std::find_if(q.begin(), q.end(),
                         [&](const MsgLine& l) {
                           // Seven observations of two unknowns give 5 degrees of freedom, which
                           // the sum of redundancy numbers has to equal when printed to three
                           // decimals.
                           return l.text == "多余观测分量之和:" + fmtFixed(dm.last.degreesOfFreedom, 3) +
                                                "(自由度" + std::to_string(dm.last.degreesOfFreedom) + ")";
                         }),
            q.end());
}

// Every long levelling step reports its progress and stops when cancelled, leaving the tables
// (and the project) as they were.
TEST(HdmProgress, AdjustmentImportAndRecordsCanBeCancelled) {
  using test::CountingProgress;
  const TStringList text{"A,100", "C,102", "A,P,1.001,1", "P,C,1.003,2", "P,Q,0.5,1", "Q,C,0.502,1.5"};
  THDM d;
  d.readDataFromIn1ToDataset(text, false);
  MsgLines m;
  // As these tests use it, CountingProgress records each stage as "name count" and cancels at its
  // at-th report; 0 never cancels.
  CountingProgress all(0);
  ASSERT_TRUE(d.hadjust(0, 0, m, &all));
  EXPECT_EQ(all.stages,
            (std::vector<std::string>{"读取观测数据 0", "计算近似高程 0", "解算法方程 0", "精度评定 0"}));
  // P's adjusted height is kept as text to show later that a cancelled import leaves it unchanged.
  const std::string adjustedP = d.ADO_H.asString(2, "H");
  // Cancelled at each stage, up to the last before the results are written.
  for (int at = 1; at <= 4; ++at) {
    THDM c;
    c.readDataFromIn1ToDataset(text, false);
    const std::size_t rows = c.ADO_H.rowCount();
    MsgLines out;
    CountingProgress cancel(at);
    EXPECT_FALSE(c.hadjust(0, 0, out, &cancel)) << at;
    EXPECT_TRUE(hasLine(out, "平差已取消！")) << at;
    EXPECT_FALSE(hasLine(out, "水准平差完成!")) << at;
    EXPECT_EQ(c.ADO_H.rowCount(), rows) << at;
    EXPECT_TRUE(isNull(c.ADO_D.value(0, "v"))) << at;
  }

  // An import cancelled half way leaves the tables of the earlier import.
  TStringList big;
  // A chain of 5000 segments is long enough for the import to report at 0, 2000 and 4000.
  for (int i = 0; i < 5000; ++i)
    big.push_back("N" + std::to_string(i) + ",N" + std::to_string(i + 1) + ",0.1,1");
  CountingProgress cancelImport(2);
  m = d.readDataFromIn1ToDataset(big, false, "big.in1", &cancelImport);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "导入已取消，数据未改变。");
  EXPECT_EQ(d.ADO_D.rowCount(), 4u);
  EXPECT_EQ(d.ADO_H.asString(2, "H"), adjustedP);
  CountingProgress importAll(0);
  d.readDataFromIn1ToDataset(big, false, "big.in1", &importAll);
  EXPECT_EQ(importAll.stages,
            (std::vector<std::string>{"导入观测数据 0", "导入观测数据 2000", "导入观测数据 4000"}));
  // Without overwrite, the full import appends to the 4 earlier rows.
  EXPECT_EQ(d.ADO_D.rowCount(), 5004u);

  // The engine's adjustment of the text: cancelled, it is interrupted and says so.
  CountingProgress engineCancel(3);
  bool ok = true;
  const MsgLines e = engineAdjust(text, LevelOptions{}, &ok, &engineCancel);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(hasLine(e, "平差已取消！"));
  EXPECT_EQ(engineCancel.stages,
            (std::vector<std::string>{"读取观测数据 0", "计算近似值 0", "解算法方程 0"}));
  // The robust adjustment reads the same text; cancelled at its third report, it stops during
  // iteration 0 and sets kInterrupted.
  TlevelNetAdjust robust(text);
  CountingProgress robustCancel(3);
  robust.progress = &robustCancel;
  robust.adjustRobust(1.5);
  EXPECT_EQ(robust.adjustStatus, kInterrupted);
  EXPECT_EQ(robustCancel.stages.back(), "稳健估计迭代 0");

  // Instrument records: cancelled, nothing is read.
  const TStringList records{
      "For M5|Adr     1|TO  Start-Line         BF  1|                      |                      |          "
      "            |"};
  MsgLines recordMessages;
  CountingProgress cancelRecords(1);
  // Cancelled at its first report, readLevelLines returns no lines and says that reading was
  // cancelled.
  EXPECT_TRUE(readLevelLines(records, &recordMessages, "", &cancelRecords).empty());
  EXPECT_TRUE(hasLine(recordMessages, "读取已取消。"));
}

// With adjustDataType 2, the adjustment uses the merged pair from ADO_WF: the mean of 1.001 and
// 1.003 gives P = 101.002, and one observation of one unknown leaves a residual of 0.
TEST(HdmAdjust, AdjustNetHeaderAndPairedData) {
  THDM d;
  d.readDataFromIn1ToDataset({"A,100", "A,P,1.001,1", "P,A,-1.003,1"}, false);
  LevelOptions o;
  o.adjustDataType = 2;
  o.netGrade = 3;
  d.chkPairs(o);
  MsgLines m = adjustNet(d, o);
  EXPECT_EQ(m[0].text, "水准网等级：四等");
  EXPECT_EQ(m[1].text, "水准网类型：几何水准网");
  EXPECT_EQ(m[2].text, "定权方式：1/S");
  EXPECT_NEAR(*d.ADO_H.asFloat(1, "H"), 101.002, 1e-9);
  EXPECT_NEAR(*d.ADO_WF.asFloat(0, "v"), 0.0, 1e-12);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// Boolean fields display as marks: pf shows √ when true, and cx shows × when false, the other way
// round; both show nothing in the opposite case.
TEST(HdmTables, CaptionsFormatsDisplayTextsAndCutting) {
  THDM d;
  EXPECT_EQ(d.ADO_D.field("dh").caption, "高差");
  EXPECT_EQ(d.ADO_WF.field("s").displayFormat, "####0.###0");
  EXPECT_FALSE(d.ADO_hr.field("tor").visible);
  EXPECT_FALSE(d.ADO_hr.field("cx").visible);
  std::size_t r = d.ADO_hr.append();
  d.ADO_hr.setValue(r, "pf", Value{true});
  d.ADO_hr.setValue(r, "cx", Value{false});
  EXPECT_EQ(d.ADO_hr.displayText(r, d.ADO_hr.fieldIndex("pf")), "√");
  EXPECT_EQ(d.ADO_hr.displayText(r, d.ADO_hr.fieldIndex("cx")), "×");
  d.ADO_hr.setValue(r, "pf", Value{false});
  d.ADO_hr.setValue(r, "cx", Value{true});
  EXPECT_EQ(d.ADO_hr.displayText(r, d.ADO_hr.fieldIndex("pf")), "");
  EXPECT_EQ(d.ADO_hr.displayText(r, d.ADO_hr.fieldIndex("cx")), "");
  d.hoptions.hDec = 3;
  d.hoptions.MhDec = 1;
  // cutDecimals builds the rounding list from hoptions, and applyRounding then rounds 12.34567 to
  // 12.346 for H:3.
  d.cutDecimals();
  EXPECT_EQ(d.ADO_H.roundingList(), "H:3;mh:1");
  d.ADO_H.append();
  d.ADO_H.setValue(0, "H", Value{12.34567});
  d.ADO_H.applyRounding();
  EXPECT_DOUBLE_EQ(*d.ADO_H.asFloat(0, "H"), 12.346);
}

}  // namespace
}  // namespace orvik
