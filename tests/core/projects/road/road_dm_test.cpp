// The road data module: stationing texts, chain breaks, the element recomputation rules, the
// highway table and the project file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "alignment/jd_curve.h"
#include "base/angles.h"
#include "projects/road/road_alignment.h"
#include "projects/road/road_commands.h"
#include "projects/road/road_input.h"
#include "projects/road/road_options.h"
#include "projects/road/road_project.h"
#include "shell/settings_store.h"

namespace orvik {
namespace {

TEST(RoadChainage, StationingTextsParse) {
  struct Case {
    const char* text;
    const char* name;
    double value;
  } cases[] = {{"DK123+345.234", "DK", 123345.234},
               {"DK123345.234", "DK", 123345.234},
               {"dk12+5", "dk", 12005.0 - 12000.0 + 12000.0},
               {"1234.5", "", 1234.5},
               {"K0+000", "K", 0.0},
               {"ABCDEFK10", "BCDEFK", 10.0},
               {"DKxyz", "DK", 0.0}};
  cases[2].value = 125.0;  // "12+5": the "+" only goes, the rest reads as 125
  cases[5].name = "CDEFK";
  for (const Case& c : cases) {
    const ParsedChainage p = parseChainage(c.text);
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
  }
  EXPECT_EQ(formatChainage("DK", 1234.5), "DK1234.5000");
}

// Chains: DK from 0; at DK1000 a long chain (the next 20 m are stationed again, as AK980); at
// AK2000 a short chain (stationing jumps 50 m on to BK2050); the line ends at BK3200.
TroadDM chainedModule() {
  TroadDM dm;
  Table& c = dm.ADO_CHNdef;
  auto row = [&](long long num, std::optional<double> k1, const char* name, std::optional<double> k2) {
    const std::size_t r = c.append();
    c.setValue(r, "num", num);
    if (k1) c.setValue(r, "K1", *k1);
    c.setValue(r, "K2C", std::string(name));
    if (k2) c.setValue(r, "K2", *k2);
  };
  row(1, std::nullopt, "DK", 0.0);
  row(2, 1000.0, "AK", 980.0);
  row(3, 2000.0, "BK", 2050.0);
  row(4, 3200.0, "BK", std::nullopt);
  dm.prepairCHNDef();
  return dm;
}

TEST(RoadChainage, ChainTableIsCompleted) {
  TroadDM dm = chainedModule();
  const Table& c = dm.ADO_CHNdef;
  const double kin[] = {0, 1000, 2020, 3170}, dk[] = {0, 20, -50, 0}, length[] = {1000, 1020, 1150, 0};
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_DOUBLE_EQ(*c.asFloat(r, "kin"), kin[r]) << r;
    EXPECT_DOUBLE_EQ(*c.asFloat(r, "dk"), dk[r]) << r;
    EXPECT_DOUBLE_EQ(*c.asFloat(r, "length"), length[r]) << r;
  }
}

TEST(RoadChainage, LongAndShortChainsRoundTrip) {
  TroadDM dm = chainedModule();
  struct Case {
    const char* outer;
    double inner;
  } cases[] = {{"DK0+500", 500},  {"DK1+000", 1000},        {"AK0+980", 1000}, {"AK0+990", 1010},
               {"AK1+000", 1020}, {"AK2+000", 2020},        {"BK2+050", 2020}, {"BK2+100.25", 2070.25},
               {"bk3+200", 3170}, {"ak1+500.125", 1520.125}};
  for (const Case& c : cases) {
    EXPECT_NEAR(dm.chainageIner(c.outer, false), c.inner, 1e-9) << c.outer;
    // Back to stationing, and once more to continuous chainage.
    const std::string back = dm.chainageOuter(c.inner);
    EXPECT_NEAR(dm.chainageIner(back, false), c.inner, 1e-9) << back;
  }
  // The repeated and the skipped stationing.
  EXPECT_EQ(dm.chainageIner("DK1+010", false), -1.0);
  EXPECT_EQ(dm.chainageIner("BK2+020", false), -1.0);
  EXPECT_EQ(dm.chainageIner("XK0+500", false), -1.0);
  EXPECT_DOUBLE_EQ(dm.chainageIner("XK0+500", true), 500.0);
  for (double x = 0; x <= 3170; x += 0.37)
    ASSERT_NEAR(dm.chainageIner(dm.chainageOuter(x), false), x, 5.1e-5) << x;
}

TEST(RoadChainage, OneBreakRowServesEverythingBeyondIt) {
  TroadDM dm;
  const std::size_t r = dm.ADO_CHNdef.append();
  dm.ADO_CHNdef.setValue(r, "num", 1LL);
  dm.ADO_CHNdef.setValue(r, "K2C", std::string("K"));
  dm.ADO_CHNdef.setValue(r, "K2", 100.0);
  dm.ADO_CHNdef.setValue(r, "kin", 0.0);
  dm.prepairCHNDef();
  EXPECT_EQ(dm.chainageOuter(250.5), "K350.5000");
  EXPECT_EQ(dm.chainageOuter(0.0), "K100.0000");
}

// Element table rows: linetype, R, S, LR, angle (degrees; NaN = empty).
void addElement(TroadDM& dm, const char* type, double R, double S, const char* lr, double angleDeg) {
  Table& t = dm.ado_elm;
  const std::size_t r = t.append();
  t.setValue(r, "num", static_cast<long long>(r + 1));
  t.setValue(r, "linetype", std::string(type));
  if (!std::isnan(R)) t.setValue(r, "R", R);
  if (!std::isnan(S)) t.setValue(r, "S", S);
  if (*lr) t.setValue(r, "LR", std::string(lr));
  if (!std::isnan(angleDeg)) t.setValue(r, "angle", degToDms(angleDeg));
}

TEST(RoadElements, RecomputationFollowsTheNeighbours) {
  const double none = std::nan("");
  TroadDM dm;
  addElement(dm, "直线", none, 100, "", none);
  addElement(dm, "缓曲", none, none, "右", 10);  // between straight and arc: R 0, end radius 500
  addElement(dm, "圆曲", 500, none, "", -30);    // group angle 30°, spirals 10° each
  addElement(dm, "缓曲", none, none, "", 10);    // between two right arcs: incomplete
  addElement(dm, "圆曲", 300, 50, "", none);
  addElement(dm, "缓曲", 300, 80, "", none);
  addElement(dm, "直线", none, 0, "", none);
  dm.ado_elm.setValue(0, "X", 1000.0);
  dm.ado_elm.setValue(0, "Y", 2000.0);
  dm.ado_elm.setValue(0, "b", 45.0);
  dm.ado_elm.setValue(0, "Chainage", 200.0);
  dm.recalcElements(true, true);
  const Table& t = dm.ado_elm;
  const double tenDegrees = 10 * kPi / 180;
  // The entry spiral gets the length of 10° from R 500, the arc what the spirals leave of 30°.
  EXPECT_DOUBLE_EQ(*t.asFloat(1, "R"), 0.0);
  EXPECT_NEAR(*t.asFloat(1, "S"), 2 * 500 * tenDegrees, 1e-9);
  EXPECT_NEAR(*t.asFloat(2, "S"), 500 * tenDegrees, 1e-9);
  // The spiral between the arcs keeps both radii.
  EXPECT_DOUBLE_EQ(*t.asFloat(3, "R"), 500.0);
  EXPECT_NEAR(*t.asFloat(3, "S"), 2 * 500 * 300 * tenDegrees / 800, 1e-9);
  EXPECT_EQ(dm.turnOfRow(5), 1);
  const char* tp[] = {"ZZ", "ZH", "HY", "YH", "HY", "YH", "HZ"};
  for (std::size_t r = 0; r < 7; ++r) EXPECT_EQ(t.asString(r, "Tp"), tp[r]) << r;
  // Chainages add up; each element starts where the previous one ended.
  const RoadAlignment a = RoadAlignment::fromElements(dm);
  for (std::size_t r = 1; r < t.rowCount(); ++r) {
    EXPECT_NEAR(*t.asFloat(r, "Chainage"), *t.asFloat(r - 1, "Chainage") + *t.asFloat(r - 1, "S"), 1e-9);
    const tPointBear end = unitPoint(a.units()[r - 1], a.units()[r - 1].s0);
    EXPECT_NEAR(end.x, *t.asFloat(r, "X"), 1e-8);
    EXPECT_NEAR(end.y, *t.asFloat(r, "Y"), 1e-8);
  }
  // Left turns: an empty LR takes the one above it.
  dm.ado_elm.setValue(1, "LR", std::string("左"));
  EXPECT_EQ(dm.turnOfRow(4), -1);
}

std::vector<IntersectionPoint> highwayPoints() {
  return {{"QD", 0, 0, 0, 0, 0},
          {"JD1", 1200, 400, 800, 150, 100},
          {"JD2", 2000, -300, 600, 120, 120},
          {"ZD", 3100, 100, 0, 0, 0}};
}

TEST(RoadHighway, TableMatchesTheCurveGroupsAndTheElementTable) {
  RoadProject prj;
  setIntersectionPoints(prj.dm, highwayPoints(), 1000.0);
  const MsgLines checks = prj.dm.transform_elmDef(CenterLineDef::highway, false);
  EXPECT_TRUE(checks.empty());
  const Table& h = prj.dm.ADO_hwjd;
  const RoadAlignment a = RoadAlignment::fromElements(prj.dm);
  for (std::size_t r = 1; r + 1 < h.rowCount(); ++r) {
    const double ts = *h.asFloat(r, "TS"), st = *h.asFloat(r, "ST");
    EXPECT_NEAR(*h.asFloat(r, "SC") - ts, *h.asFloat(r, "LS1"), 1e-9);
    EXPECT_NEAR(st - ts, *h.asFloat(r, "L"), 1e-9);
    // A and D of the table lie on the element table's line at TS and ST.
    const tPointBear pa = a.elementPoint(ts), pd = a.elementPoint(st);
    EXPECT_NEAR(pa.x, *h.asFloat(r, "Xa"), 1e-6);
    EXPECT_NEAR(pa.y, *h.asFloat(r, "Ya"), 1e-6);
    EXPECT_NEAR(pd.x, *h.asFloat(r, "Xd"), 1e-6);
    EXPECT_NEAR(pd.y, *h.asFloat(r, "Yd"), 1e-6);
  }
  EXPECT_NEAR(*h.asFloat(0, "BL"), *h.asFloat(1, "TS") - 1000.0, 1e-9);
  EXPECT_NEAR(a.endChainage(), *h.asFloat(3, "JDC"), 1e-6);
}

TEST(RoadHighway, StartStationOffTheChainTableIsNamed) {
  RoadProject prj;
  setIntersectionPoints(prj.dm, highwayPoints(), 0.0);
  prj.dm.ADO_hwjd.setValue(0, "JDCOuter", std::string("AK5+000"));
  prj.dm.ADO_CHNdef = chainedModule().ADO_CHNdef;
  const MsgLines out = prj.dm.transform_elmDef(CenterLineDef::highway, false);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].text, "起点桩号AK5+000不在断链表的里程范围内");
  prj.dm.ADO_hwjd.setValue(0, "JDCOuter", std::string("AK1+000"));
  EXPECT_TRUE(prj.dm.transform_elmDef(CenterLineDef::highway, false).empty());
  EXPECT_DOUBLE_EQ(*prj.dm.ado_elm.asFloat(0, "Chainage"), 1020.0);
  EXPECT_EQ(prj.dm.ado_elm.asString(0, "chnOuter"), "AK1000.0000");
}

TEST(RoadHighway, SpiralParameterOfAFullSpiralMeansAFullSpiral) {
  RoadProject prj;
  std::vector<IntersectionPoint> pts = highwayPoints();
  setIntersectionPoints(prj.dm, pts, 0.0);
  prj.dm.calHwjd(false);
  const double full = *prj.dm.ADO_hwjd.asFloat(1, "T1");
  // A1² / R = 150.005: within 0.01 of LS1, still the full spiral.
  prj.dm.ADO_hwjd.setValue(1, "A1", std::sqrt(150.005 * 800));
  prj.dm.calHwjd(false);
  EXPECT_DOUBLE_EQ(*prj.dm.ADO_hwjd.asFloat(1, "T1"), full);
  // A parameter that does not belong to the full spiral makes it join the neighbour's radius
  // (the start point has none: the spiral stays full).
  prj.dm.ADO_hwjd.setValue(2, "A1", std::sqrt(100 * 600));
  prj.dm.calHwjd(false);
  const TJDCurve incomplete({2000, -300}, dmsToRad(*prj.dm.ADO_hwjd.asFloat(2, "angle")), 600, 120, 120, 800,
                            0, dmsToRad(*prj.dm.ADO_hwjd.asFloat(1, "azimuth")), 0.0, "JD2");
  EXPECT_NEAR(*prj.dm.ADO_hwjd.asFloat(2, "T1"), incomplete.T1, 1e-9);
}

TEST(RoadChecks, FaultyIntersectionPointsAreNamed) {
  struct Case {
    std::vector<IntersectionPoint> pts;
    const char* words;
  } cases[] = {
      {{{"A", 0, 0}, {"JD1", 1000, 0, 0, 0, 0}, {"B", 1000, 1000}}, "交点JD1的曲线半径必须大于0"},
      {{{"A", 0, 0}, {"JD1", 1000, 0, 100, 200, 200}, {"B", 1000, 1000}},
       "交点JD1的缓和曲线切线角之和大于转角"},
      {{{"A", 0, 0}, {"JD1", 1000, 0, 200, 0, 0}, {"JD2", 1000, 300, 200, 0, 0}, {"B", 0, 300}},
       "交点JD1与交点JD2的曲线重叠"},
      {{{"A", 0, 0}, {"JD1", 0, 0, 100, 0, 0}, {"B", 0, 600}}, "交点JD1与前一点重合"},
  };
  for (const Case& c : cases)
    for (CenterLineDef m : {CenterLineDef::highway, CenterLineDef::intersectionPoints}) {
      RoadProject prj;
      setIntersectionPoints(prj.dm, c.pts, 0.0, m);
      const MsgLines out = prj.dm.transform_elmDef(m, false);
      std::string all;
      for (const MsgLine& l : out) all += l.text + "\n";
      EXPECT_NE(all.find(c.words), std::string::npos) << c.words << " / " << all;
    }
}

TEST(RoadProject, SavesAndOpensTheSixTables) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvik_road_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RoadProject prj;
  setIntersectionPoints(prj.dm, highwayPoints(), 0.0, CenterLineDef::intersectionPoints);
  prj.dm.transform_elmDef(CenterLineDef::intersectionPoints, false);
  prj.dm.chnStack();
  const std::size_t g = prj.dm.ADO_i.append();
  prj.dm.ADO_i.setValue(g, "chnOuter", std::string("DK0+100"));
  prj.dm.ADO_i.setValue(g, "Height", 12.5);
  MsgLines out;
  ASSERT_TRUE(prj.saveContent((dir / "line.txt").string(), out));
  EXPECT_EQ(prj.fileName, (dir / "line.rd").string());
  RoadProject back;
  ASSERT_TRUE(back.openPrjFile(prj.fileName, out));
  EXPECT_EQ(back.page, CenterLineDef::intersectionPoints);
  EXPECT_EQ(back.dm.ado_elm.toJson(), prj.dm.ado_elm.toJson());
  EXPECT_EQ(back.dm.ADO_CHNdef.toJson(), prj.dm.ADO_CHNdef.toJson());
  EXPECT_EQ(back.dm.ADO_i.asString(0, "chnOuter"), "DK0+100");
  // The queries the window allows: an alignment, but one change point is no grade; the route
  // folder becomes the project's own when none was chosen.
  EXPECT_TRUE(back.roadCanQuery);
  EXPECT_FALSE(back.slopeCanQuery);
  EXPECT_NEAR(back.inerChnPlane.y - back.inerChnPlane.x,
              *back.dm.ado_elm.asFloat(back.dm.ado_elm.rowCount() - 1, "Chainage") -
                  *back.dm.ado_elm.asFloat(0, "Chainage"),
              1e-9);
  EXPECT_EQ(back.rdpath(), dir.string());
  MsgLines noGrade;
  const auto profile = profileOf(back, noGrade);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->empty());
  RoadProject elsewhere;
  elsewhere.setRdpath("/some/routes");
  ASSERT_TRUE(elsewhere.openPrjFile(prj.fileName, out));
  EXPECT_EQ(elsewhere.rdpath(), "/some/routes");
  // An empty project has nothing to ask.
  RoadProject empty;
  MsgLines none;
  EXPECT_FALSE(alignmentOf(empty, none));
  EXPECT_FALSE(empty.roadCanQuery);
  // A damaged file leaves the open project alone.
  { std::ofstream(dir / "bad.rd") << "not a project"; }
  MsgLines bad;
  EXPECT_FALSE(back.openPrjFile((dir / "bad.rd").string(), bad));
  ASSERT_FALSE(bad.empty());
  EXPECT_EQ(bad[0].text, "打开线路项目文件出现异常！");
  EXPECT_EQ(back.fileName, prj.fileName);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(RoadElements, BuildingBlocksAloneGiveTheSameLine) {
  // The element table the highway method produced, reduced to what a user enters on the element
  // page (kind, radius, length, turn; the start point, azimuth and stationing in row 1).
  RoadProject from;
  setIntersectionPoints(from.dm, highwayPoints(), 1000.0);
  from.dm.transform_elmDef(CenterLineDef::highway, false);
  const RoadAlignment reference = RoadAlignment::fromElements(from.dm);

  TroadDM blocks;
  const Table& src = from.dm.ado_elm;
  for (std::size_t r = 0; r + 1 < src.rowCount(); ++r) {  // without the closing row
    const std::size_t e = blocks.ado_elm.append();
    for (const char* f : {"num", "linetype", "R", "S", "LR"})
      blocks.ado_elm.setText(e, f, src.asText(r, src.fieldIndex(f)));
  }
  for (const char* f : {"X", "Y", "b"}) blocks.ado_elm.setText(0, f, src.asText(0, src.fieldIndex(f)));
  blocks.ado_elm.setValue(0, "Chainage", 1000.0);
  blocks.transform_elmDef(CenterLineDef::elements, false);
  EXPECT_EQ(blocks.CenterLineDefType, CenterLineDef::elements);
  ASSERT_EQ(blocks.ado_elm.rowCount(), src.rowCount());
  const RoadAlignment a = RoadAlignment::fromElements(blocks);
  for (double c = 1000.0; c <= reference.endChainage(); c += 11.0) {
    const tPointBear p = a.elementPoint(c, 2.0), q = reference.elementPoint(c, 2.0);
    ASSERT_NEAR(p.x, q.x, 1e-6) << c;
    ASSERT_NEAR(p.y, q.y, 1e-6) << c;
  }
  EXPECT_EQ(blocks.chnValid(999.0, true), -1);
  EXPECT_EQ(blocks.chnValid(1500.0, true), 0);
  EXPECT_EQ(blocks.chnValid(reference.endChainage() + 1.0, true), 1);
  // Converting again does not add a second closing row.
  blocks.transform_elmDef(CenterLineDef::elements, false);
  EXPECT_EQ(blocks.ado_elm.rowCount(), src.rowCount());
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(RoadExports, ElementText) {
  TroadDM dm;
  const double none = std::nan("");
  addElement(dm, "直线", none, 100, "", none);
  addElement(dm, "缓曲", none, 60, "左", none);
  addElement(dm, "圆曲", 300, 40, "", none);
  dm.ado_elm.setValue(0, "X", 10.0);
  dm.ado_elm.setValue(0, "Y", 20.0);
  dm.ado_elm.setValue(0, "Chainage", 0.0);
  dm.ado_elm.setValue(0, "crvname", std::string("JD1"));
  dm.recalcElements(true, false);
  const TStringList lines = elem2Txt(dm);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "num,curvename,chn(里程),x,y,b(切线方位dms),s(长度),line(线型:直线/圆曲/缓曲,B/R/"
            "H),turn（转向:左/右,L/R）,"
            "半径R,终点半径R2,转角(rad)");
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_EQ(lines[1], "1,JD1,0,10,20,0,100,B");
  EXPECT_EQ(lines[2].substr(0, 10), "2,,100,110");
  EXPECT_TRUE(endsWith(lines[2], ",60,H,L,0,,")) << lines[2];
  EXPECT_TRUE(endsWith(lines[3], ",40,R,,300,,")) << lines[3];
  EXPECT_TRUE(elem2Txt(TroadDM()).empty());
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// The options of the road window round trip through the settings, the route folder and the six
// map samples among them; a damaged sample keeps its default.
TEST(RoadOptions, SamplesAndRouteFolderAreStored) {
  RoadOptions o;
  o.rdpath = "/data/线路";
  o.mapSamples[std::size_t(RoadMapItem::controlPoints)] = {0x00FF00, 14, "黑体"};
  MemorySettingsStore store;
  ASSERT_TRUE(saveRoadOptions(store, o));
  RoadOptions back;
  loadRoadOptions(store, back);
  EXPECT_EQ(back.rdpath, "/data/线路");
  for (std::size_t k = 0; k < kRoadMapItemCount; ++k)
    EXPECT_EQ(roadMapSampleText(back.mapSamples[k]), roadMapSampleText(o.mapSamples[k])) << k;
  for (const char* bad : {"", "1,2", "x,9,宋体", "255,0,宋体", "16777216,9,宋体", "255,9,"}) {
    EXPECT_FALSE(parseRoadMapSample(bad)) << bad;
    std::string why;
    RoadOptions kept;
    EXPECT_FALSE(setRoadOption(kept, "controlPointSample", bad, &why)) << bad;
    EXPECT_EQ(roadMapSampleText(kept.mapSamples[3]), roadMapSampleText(defaultRoadMapSamples()[3]));
  }
}

}  // namespace
}  // namespace orvik
