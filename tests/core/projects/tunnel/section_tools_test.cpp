// Editing and output of surveyed sections: the station modes, independent sections, sorting and
// reversing, the section files and text, the conversion to a design profile, and the section
// drawing written as DXF and audited by ezdxf.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../../graphics/ezdxf_check.h"
#include "base/angles.h"
#include "projects/tunnel/section_tools.h"
#include "shell/project_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(ORVIK_EXAMPLES_DIR) / "tunnel";

struct Example {
  TpProject p;
  std::vector<SurveyedSection> sections;
  Example() {
    MsgLines out;
    EXPECT_TRUE(p.openPrjFile((kDir / "tunnel.tp").string(), out));
    std::ifstream f(kDir / "sections.txt");
    TStringList lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    sections = parseSurveyText(lines, out);
  }
};

fs::path tempDir() {
  const fs::path d = fs::temp_directory_path() / ("orvik_tunnel_tools_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

Table sectionTable(const std::vector<SectionPoint>& plane, double chainage) {
  Table t = makeSurveyProfileTable();
  std::vector<SurveyedPoint> points;
  for (std::size_t i = 0; i < plane.size(); ++i)
    points.push_back({std::to_string(i + 1), 100.0 + plane[i].S, 200.0, plane[i].H});
  writeSectionRows(t, points, plane, chainage);
  return t;
}

TEST(SectionTools, DesignGridHintsByKindAndField) {
  Table d = makeDesignProfileTable();
  for (const char* kind : {"L", "DL", "R", "TR", "P", ""}) d.setValue(d.append(), "type", std::string(kind));
  const struct {
    std::size_t row;
    const char* field;
    const char* hint;
  } cases[] = {{0, "num", "序：用数字大小来调整各行记录的先后顺序"},
               {0, "type", "类型：按空格键切换 L/DL/R/TR/P/L"},
               {0, "S", "S、H：输入直线终点坐标"},
               {2, "H", "S、H：输入圆心坐标"},
               {4, "S", "S、H：输入（起）点坐标"},
               {1, "S", "S、H：请在R、a字段中输入数据"},
               {5, "H", "S、H：请先选择类型"},
               {1, "R", "R、a:输入直线终点的坐标增量值dS、dH"},
               {2, "a", "R、a:R字段不用输入，在a字段中输入顺时针幅角(度.分秒)"},
               {3, "a", "R、a:与上段圆曲线相切，输入半径R和顺时针幅角(度.分秒)"},
               {0, "R", "R、a:请在S、H字段中输入数据"},
               {5, "a", "R、a:请先选择类型"}};
  for (const auto& c : cases) EXPECT_EQ(designGridHint(d, c.field, c.row), c.hint) << c.row << c.field;
  const Table g = makeDesignLibraryTable();
  EXPECT_EQ(designGridHint(g, "mile", 0), "输入里程");
  EXPECT_EQ(designGridHint(g, "filename", 0), "输入或选择一个设计断面文件名");
}

// "排序" orders the points by the azimuth from each point to the station; "逆转" reverses them,
// with "S坐标换符号" mirrored; row 1 keeps the chainage either way.
TEST(SectionTools, SortAroundStationAndReverse) {
  // An arch about the station (S 0, H 1), typed out of order.
  const std::vector<SectionPoint> plane = {{0.0, 6.0}, {-5.0, 1.0}, {5.0, 1.0}, {-3.5, 4.5}, {3.5, 4.5}};
  Table t = sectionTable(plane, 14250.0);
  sortAroundStation(t, {0.0, 1.0});
  SectionRows r = sectionRowsOf(t);
  // Azimuth point → station grows from the left foot (pointing right, 90°) over the crown (180°)
  // to the right foot (270°).
  const double want[] = {-5.0, -3.5, 0.0, 3.5, 5.0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(r.plane[i].S, want[i]) << i;
  EXPECT_EQ(t.asFloat(0, "a"), 14250.0);
  reverseSection(t, true);
  r = sectionRowsOf(t);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(r.plane[i].S, -want[4 - i]) << i;
  EXPECT_EQ(t.asFloat(0, "num"), 1.0);
  EXPECT_EQ(t.asFloat(0, "a"), 14250.0);
}

// "里程+偏距方式": the station is the road point at the chainage and offset; in the section plane
// its S is that offset, and in "XYH方式" the inverse of its X, Y gives the same.
TEST(SectionTools, StationModesAgree) {
  Example e;
  MsgLines out;
  const StationInput byChainage{StationMode::ChainageOffset, 14320.0, -1.5, 240.0};
  const auto xy = stationPoint(e.p.road, byChainage, out);
  ASSERT_TRUE(xy);
  const auto want = e.p.road.queryRoadCoor(14320.0, -1.5);
  EXPECT_NEAR(xy->x, want->x, 1e-9);
  EXPECT_NEAR(xy->y, want->y, 1e-9);
  const StationInput byXY{StationMode::XYH, xy->x, xy->y, 240.0};
  EXPECT_NEAR(stationInPlane(e.p.road, byXY, out)->S, -1.5, 1e-6);
  EXPECT_NEAR(stationInPlane(e.p.road, byChainage, out)->S, -1.5, 1e-12);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(stationPoint(e.p.road, {StationMode::ChainageOffset, 1e9, 0.0, 0.0}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].color, MsgColor::Red);
}

// "独立断面": on the line fitted through the points the section keeps its shape: the distances
// between points across the section equal those measured on the centre line's section plane.
TEST(SectionTools, IndependentSectionKeepsTheShapeOfTheLinkedOne) {
  Example e;
  const SurveyedSection& s = e.sections[1];
  const SectionAnalysis linked = analyseSection(e.p, s);
  e.p.independentSections = true;
  const SectionAnalysis independent = analyseSection(e.p, s);
  EXPECT_EQ(independent.name, "独立断面" + s.chainageText);
  ASSERT_EQ(independent.points.size(), linked.points.size());
  for (std::size_t i = 1; i < linked.points.size(); ++i)
    EXPECT_NEAR(std::fabs(independent.points[i].plane.S - independent.points[0].plane.S),
                std::fabs(linked.points[i].plane.S - linked.points[0].plane.S), 2e-3)
        << i;
  EXPECT_FALSE(independentReference({{"1", 1.0, 1.0, 0.0}, {"2", 1.0, 1.0, 5.0}}, std::nullopt));
}

// ".SVY" and section pictures keep the table; other files are refused, broken ones named.
TEST(SectionTools, SectionFilesRoundTripAndRefuseOtherFiles) {
  const fs::path dir = tempDir();
  const Table t = sectionTable({{-1.0, 0.0}, {0.0, 2.0}, {1.0, 0.0}}, 0.0);
  MsgLines out;
  const fs::path svy = dir / "K14+250.SVY";
  ASSERT_TRUE(saveSectionFile(t, 14250.0, svy.string(), out));
  const fs::path jpg = dir / "K14+250.jpg";
  std::ofstream(jpg, std::ios::binary) << "\xFF\xD8 picture bytes \xFF\xD9";
  ASSERT_TRUE(appendSectionToPicture(t, 14250.0, jpg.string(), out));
  for (const fs::path& f : {svy, jpg}) {
    Table back = makeSurveyProfileTable("ADO_SCal");
    ASSERT_TRUE(loadSectionFile(back, f.string(), out)) << f;
    ASSERT_EQ(back.rowCount(), 3u);
    EXPECT_EQ(back.asFloat(0, "a"), 14250.0);
    EXPECT_EQ(back.asFloat(1, "H"), 2.0);
  }
  EXPECT_TRUE(out.empty());
  Table kept = t;
  std::ofstream(dir / "notes.txt") << "x";
  std::ofstream(dir / "broken.svy") << "{not a table";
  const struct {
    const char* file;
    const char* message;
  } refused[] = {
      {"notes.txt", kSectionFileRefused}, {"broken.svy", kSectionFileBad}, {"missing.jpg", kSectionFileBad}};
  for (const auto& r : refused) {
    MsgLines why;
    EXPECT_FALSE(loadSectionFile(kept, (dir / r.file).string(), why));
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0].text, r.message);
    EXPECT_EQ(kept.rowCount(), 3u);
  }
  EXPECT_EQ(std::string(kSectionFileRefused), "请选择\".SVY\"或Orvik保存的\".JPG\"格式的文件.");
  fs::remove_all(dir);
}

// "导出到TXT文件" reads back with "导入TXT数据文件" as the same section.
TEST(SectionTools, TextExportReadsBack) {
  Example e;
  const SurveyedSection& s = e.sections[0];
  const TStringList text = sectionText(s.chainageText, s.station, s.points);
  EXPECT_EQ(text[0].rfind("0,", 0), 0u);
  EXPECT_NE(text[0].find(",CHA-" + s.chainageText), std::string::npos);
  MsgLines out;
  const auto back = parseSurveyText(text, out);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].chainageText, s.chainageText);
  ASSERT_EQ(back[0].points.size(), s.points.size());
  EXPECT_NEAR(back[0].points[7].Y, s.points[7].Y, 1e-4);
  EXPECT_NEAR(back[0].station->z, s.station->z, 1e-4);
}

// "转换为设计断面": a section compared with the design made from it lies on it everywhere.
TEST(SectionTools, SectionTurnedIntoDesignGivesZero) {
  Example e;
  const SectionAnalysis a = analyseSection(e.p, e.sections[2]);
  std::vector<SectionPoint> plane;
  for (const AnalysedPoint& p : a.points) plane.push_back(p.plane);
  DesignProfile d = designFromSection(plane);
  EXPECT_EQ(d.rows.front().kind, DesignKind::Point);
  EXPECT_EQ(d.rows.back().kind, DesignKind::Line);
  d.compute(false, 10000.0);
  const std::vector<PointBreak> v = analysePoints(DesignLine(d), plane);
  for (const PointBreak& b : v) EXPECT_NEAR(b.value, 0.0, 1e-9);
  const BreakAreas areas = breakAreas(DesignLine(d), plane, false);
  EXPECT_NEAR(areas.over, 0.0, 1e-9);
  EXPECT_NEAR(areas.under, 0.0, 1e-9);
}

// "刷新图形" with the design height typed: a point on the design line is 0; one 0.1 m inside the
// crown arc is under-break 0.1.
TEST(SectionTools, CompareProfileAtTheTypedDesignHeight) {
  Example e;
  const double k = e.p.road.chainageOf("K14+250");
  std::string file;
  MsgLines out;
  DesignProfile d = *designProfileAt(e.p, k, &file, out);
  EXPECT_NE(file.find("horseshoe.DES"), std::string::npos);
  d.compute(false, 100.0);
  const DesignLine line(d);
  // The crown: the arc of radius 5.5.
  std::size_t c = 0;
  while (c < line.pieces().size() && !(line.pieces()[c].arc && std::fabs(line.pieces()[c].r - 5.5) < 1e-6))
    ++c;
  ASSERT_LT(c, line.pieces().size());
  const DesignLine::Piece& crown = line.pieces()[c];
  const SectionPoint on = line.at(c, 0.5);
  const double dS = on.S - crown.C.S, dH = on.H - crown.C.H, r = std::hypot(dS, dH);
  const SectionPoint inside{on.S - 0.1 * dS / r, on.H - 0.1 * dH / r};
  const SectionAnalysis a =
      compareProfile(e.p, k, 100.0, {line.pieces()[0].A, on, inside, line.pieces().back().B});
  ASSERT_TRUE(a.design);
  EXPECT_NEAR(a.points[1].result.value, 0.0, 1e-4);
  EXPECT_NEAR(a.points[2].result.value, 0.1, 1e-4);
  EXPECT_EQ(a.points[2].result.element, crown.row);
  // The profile being edited with "直接使用".
  e.p.useDesignDirectly = true;
  EXPECT_TRUE(compareProfile(e.p, -1.0, 100.0, {on}).design);
}

// "输出到CAD" as a "DXF图形交换文件": the four layers, the values and texts, every section in its
// place of the grid; ezdxf reads and audits it clean.
TEST(SectionTools, SectionsDxfAuditsClean) {
  Example e;
  std::vector<SectionAnalysis> all;
  for (const SurveyedSection& s : e.sections) all.push_back(analyseSection(e.p, s));
  SectionCadOptions o;
  o.perLine = 2;
  o.border = true;
  o.surveyGroup = "第一测量队";
  o.draw.labelEvery = 4;
  o.draw.legend = true;
  TStringList dxf;
  std::string why;
  ASSERT_TRUE(sectionsDxf(all, o, dxf, &why)) << why;
  EXPECT_FALSE(sectionsDxf({}, o, dxf, &why));
  EXPECT_EQ(why, "没有可绘制的断面");
  ASSERT_TRUE(sectionsDxf(all, o, dxf, &why));
  const SectionLayers one = sectionLayers(all[0], o.draw);
  // 48 points, a value at every 4th: 12, the chainage, two areas and the legend's two names.
  EXPECT_EQ(one.values.items.size(), 17u);
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  const fs::path file = test::ezdxfTempDir() / "sections.dxf";
  saveDxfFile(file.string(), dxf);
  const auto back = test::ezdxfRead(file);
  ASSERT_TRUE(back.ok) << back.errors;
  for (const std::string& want :
       std::vector<std::string>{"LAYER 设计线", "LAYER 实测线", "LAYER 超欠值", "LAYER 图框",
                                "TEXT 隧道断面测量", "TEXT 测量单位:第一测量队",
                                "TEXT 断面里程:" + all[3].name, "TEXT 超挖面积:", "TEXT 设计断面线", "ARC"})
    EXPECT_NE(back.listing.find(want), std::string::npos) << want << "\n" << back.listing.substr(0, 400);
}

}  // namespace
}  // namespace orvik
