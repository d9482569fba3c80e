// The point calculators of the road window (single point both ways, pile-cap corners, detail
// traverse, stake-out), the batch report, the grade display and the stored H caption, each
// against plain geometry worked out here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "base/angles.h"
#include "projects/road/road_commands.h"
#include "projects/road/road_detail_points.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_hints.h"
#include "projects/road/road_input.h"
#include "projects/road/road_project.h"
#include "projects/road/road_reports.h"
#include "shell/docx_writer.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// A straight of 100 m going north from (0, 0) at chainage 1000, then a right-hand arc of R 200
// and 100 m: its centre lies at (100, 200).
struct StraightAndArc {
  // Project whose element table holds the two rows below; the other fixture members are built from
  // it in the constructor.
  RoadProject prj;
  // Alignment built only after the element table has been converted, so it reflects the computed
  // start points of both rows.
  std::unique_ptr<RoadAlignment> a;
  // Profile with a single grade, so the height at chainage c is 100 + 0.05·(c − 1000); K1150 gives
  // 107.5.
  VerticalProfile profile;
  StraightAndArc() {
    Table& t = prj.dm.ado_elm;
    const struct {
      const char* type;
      double R, S;
    } rows[] = {{"直线", 0, 100}, {"圆曲", 200, 100}};
    for (const auto& e : rows) {
      const std::size_t r = t.append();
      // Row numbers are 1-based: the first appended row (index 0) gets num 1.
      t.setValue(r, "num", static_cast<long long>(r + 1));
      t.setValue(r, "linetype", std::string(e.type));
      t.setValue(r, "R", e.R);
      t.setValue(r, "S", e.S);
      // Both rows turn right, which puts the arc's centre east of the straight, at y 200.
      t.setValue(r, "LR", std::string("右"));
    }
    // Only the first row carries the start: (0, 0), azimuth 0 along +x (north) and chainage 1000.
    // The conversion below supplies the second row's start from the end of the straight.
    t.setValue(0, "X", 0.0);
    t.setValue(0, "Y", 0.0);
    t.setValue(0, "b", 0.0);
    t.setValue(0, "Chainage", 1000.0);
    prj.dm.transform_elmDef(CenterLineDef::elements, false);
    a = std::make_unique<RoadAlignment>(RoadAlignment::fromElements(prj.dm));
    // Grade +5 % from 1000 to 1200.
    profile = VerticalProfile({{1000.0, 100.0}, {1200.0, 110.0}});
    MsgLines out;
    // The profile is calculated here, before any test asks it for heights. Its messages are
    // dropped.
    profile.calProfile(out);
  }
};

// The point at chainage c and offset e (right positive) turned by angle (radians) from the
// normal, by plain geometry: on the straight along north, on the arc about its centre.
tPointBear expectedPoint(double c, double e, double angle) {
  tPointBear p;
  // Up to 1100 the point lies on the straight; at 1100 both formulas give (100, 0) with bearing 0.
  if (c <= 1100.0) {
    p = {c - 1000.0, 0.0, 0.0};
  } else {
    // Swept angle = arc length / R. For example, c 1150 gives 50 / 200 = 0.25 rad, which is also
    // the tangent bearing there.
    const double phi = (c - 1100.0) / 200.0;
    // Seen from the centre (100, 200), the arc's start (100, 0) lies at 1.5π. Adding phi moves
    // along the arc: for phi 0.25 the point is about (149.48, 6.22).
    const double fromCentre = 1.5 * kPi + phi;
    p = {100.0 + 200.0 * std::cos(fromCentre), 200.0 + 200.0 * std::sin(fromCentre), phi};
  }
  // The offset runs at bearing b + π/2, which is +y (east) for b 0. Right offsets are therefore
  // positive: K1050 with offset 5 gives (50, 5).
  p.x += e * std::cos(p.b + kPi / 2.0 + angle);
  p.y += e * std::sin(p.b + kPi / 2.0 + angle);
  return p;
}

TEST(RoadDetailPoints, SinglePointBothWays) {
  StraightAndArc l;
  const struct {
    const char* text;
    double offset, angleDms;
  } cases[] = {{"K1050", 5, 0},    {"K1+050", -5, 0},  {"1000", 0, 0},
               {"K1100", 3, 0},    {"K1150", 5, 0},    {"K1150", -7.5, 0},
               {"K1199.99", 0, 0}, {"K1020", 5, 30.0}, {"K1180", 4, 315.0}};
  for (const auto& c : cases) {
    // The fixture's profile is passed so that a height is returned. The refusal test passes
    // nullptr instead.
    const auto p = singlePointForward(l.prj.dm, *l.a, &l.profile, c.text, c.offset, c.angleDms, true);
    ASSERT_TRUE(p) << c.text;
    // Stationing text is read with the "+" dropped, so "K1+050" gives 1050, the same as "K1050".
    const double chainage = parseChainage(c.text).value;
    // The angle is given in dms form: 30.0 is 30°, and 315.0 turns the offset direction 45° to the
    // other side of the normal.
    const tPointBear want = expectedPoint(chainage, c.offset, dmsToRad(c.angleDms));
    EXPECT_NEAR(p->point.x, want.x, 1e-6) << c.text;
    EXPECT_NEAR(p->point.y, want.y, 1e-6) << c.text;
    EXPECT_NEAR(p->point.b, want.b, 1e-9) << c.text;
    EXPECT_NEAR(*p->height, 100.0 + 0.05 * (chainage - 1000.0), 1e-9) << c.text;
    // Back from the point: the chainage and the signed offset, along the normal only.
    if (c.angleDms != 0.0) continue;
    const SinglePointInverse back = singlePointInverse(l.prj.dm, *l.a, {p->point.x, p->point.y});
    EXPECT_TRUE(back.found) << c.text;
    EXPECT_NEAR(back.chainage, chainage, 1e-6) << c.text;
    EXPECT_NEAR(back.offset, c.offset, 1e-6) << c.text;
    // The returned stationing text keeps four decimals; its value is compared with the chainage
    // rounded to 1e-4.
    EXPECT_EQ(parseChainage(back.chainageText).value, std::round(chainage * 1e4) / 1e4) << c.text;
  }
}

TEST(RoadDetailPoints, SinglePointRefusals) {
  StraightAndArc l;
  const struct {
    const char* text;
    double offset;
    const char* why;
  } cases[] = {{"K999", 0, "不在线路范围内"},
               {"K1200.5", 0, "不在线路范围内"},
               {"  ", 0, "请输入里程"},
               {"K1050", std::nan(""), "偏距或夹角不是数值"}};
  for (const auto& c : cases) {
    std::string why;
    // No profile is passed here, so only the chainage and offset checks can refuse. K999 lies
    // before 1000 and K1200.5 lies after the end at 1200.
    EXPECT_FALSE(singlePointForward(l.prj.dm, *l.a, nullptr, c.text, c.offset, 0, true, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
  // Behind the start no normal reaches the point: stationing of 0, not found.
  const SinglePointInverse behind = singlePointInverse(l.prj.dm, *l.a, {-50, 3});
  EXPECT_FALSE(behind.found);
  EXPECT_EQ(behind.chainageText, l.prj.dm.chainageOuter(0.0));
  EXPECT_EQ(behind.offset, 0.0);
}

TEST(RoadDetailPoints, PileCapCornersOnANorthGoingLine) {
  StraightAndArc l;
  // K1000 on the north-going straight is (0, 0) with bearing 0, so the corners come out as plain ±
  // half-sizes.
  const auto centre = singlePointForward(l.prj.dm, *l.a, nullptr, "K1000", 0, 0, true);
  ASSERT_TRUE(centre);
  // Arguments after the centre: angle 0, length 10 along the line, width 6 across it. Each corner
  // becomes a row of ADO_Roadtl, named in its "chainage" column.
  pileCapAtPoint(l.prj.dm, *centre, 0.0, 10, 6, kPileCapDefaultName);
  const Table& t = l.prj.dm.ADO_Roadtl;
  ASSERT_EQ(t.rowCount(), 4u);
  const struct {
    const char* name;
    double x, y;
  } corners[] = {
      {"1号承台-左前", 5, -3}, {"1号承台-右前", 5, 3}, {"1号承台-左后", -5, -3}, {"1号承台-右后", -5, 3}};
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(t.asString(r, "chainage"), corners[r].name);
    EXPECT_NEAR(*t.asFloat(r, "X"), corners[r].x, 1e-9) << r;
    EXPECT_NEAR(*t.asFloat(r, "Y"), corners[r].y, 1e-9) << r;
  }
  // Turned by the offset angle (90°): the long axis points east.
  pileCapAtPoint(l.prj.dm, *centre, 90.0, 10, 6, "2号承台");
  EXPECT_NEAR(*t.asFloat(4, "X"), 3, 1e-9);
  EXPECT_NEAR(*t.asFloat(4, "Y"), 5, 1e-9);
}

TEST(RoadDetailPoints, DetailTraverse) {
  const struct {
    const char *az, *turn, *distance;
    double azimuthDeg, x, y;
  } cases[] = {
      {"0", "90.0000", "10", 90, 0, 10},
      {"350", "20", "10", 10, 10 * std::cos(kPi / 18), 10 * std::sin(kPi / 18)},
      {"10", "-20", "10", 350, 10 * std::cos(kPi / 18), -10 * std::sin(kPi / 18)},
      {"45.3000", "90", "100", 135.5, 100 * std::cos(135.5 * kPi / 180), 100 * std::sin(135.5 * kPi / 180)},
      {"180", "180", "5", 0, 5, 0}};  // a full turn reads 0
  for (const auto& c : cases) {
    const auto s = detailTraverse("100", "200", c.az, c.turn, c.distance);
    ASSERT_TRUE(s) << c.az << " " << c.turn;
    EXPECT_NEAR(dmsToDeg(s->azimuthDms), c.azimuthDeg, 1e-9) << c.az << " " << c.turn;
    EXPECT_NEAR(s->target.x, 100 + c.x, 1e-9) << c.az << " " << c.turn;
    EXPECT_NEAR(s->target.y, 200 + c.y, 1e-9) << c.az << " " << c.turn;
  }
  // Text that does not parse, and an empty coordinate, both give no result.
  EXPECT_FALSE(detailTraverse("100", "200", "abc", "90", "10"));
  EXPECT_FALSE(detailTraverse("100", "", "0", "90", "10"));
}

TEST(RoadDetailPoints, NextPointName) {
  const std::pair<const char*, const char*> cases[] = {{"A1", "A2"}, {"P9", "P:"}, {"点1", "点2"},
                                                       {"甲", "申"}, {"", ""},     {"Z", "["}};
  // Only the last character moves to the next code value, with no carry. "P9" becomes "P:", "Z"
  // becomes "[", "甲" becomes "申", and empty stays empty.
  for (const auto& [from, to] : cases) EXPECT_EQ(nextPointName(from), to) << from;
}

TEST(RoadDetailPoints, StakeOut) {
  // The back sight lies due north (+x) of the station, so the stake-out angle equals the fore
  // point's azimuth from north.
  const coor_2 station{0, 0}, back{100, 0};
  const struct {
    coor_2 fore;
    double distance, angleDeg;
  } cases[] = {{{0, 100}, 100, 90},
               {{-50, 0}, 50, 180},
               {{0, -20}, 20, 270},
               {{30, 30}, std::sqrt(1800.0), 45},
               {{100, -1}, std::sqrt(10001.0), 360 - std::atan(0.01) * 180 / kPi}};
  for (const auto& c : cases) {
    const StakeOutValues v = stakeOutValues(station, back, c.fore);
    EXPECT_NEAR(v.distance, c.distance, 1e-9);
    EXPECT_NEAR(dmsToDeg(v.angleDms), c.angleDeg, 1e-6) << c.fore.x << "," << c.fore.y;
  }
  TroadDM dm;
  Table& t = dm.ADO_Roadtl;
  // A new row is appended holding the distance in "e" and the angle in "H" (90 for a fore point
  // due east). No messages are returned.
  EXPECT_TRUE(stakeOutTable(dm, station, back, StakeOutRows::newRow, coor_2{0, 100}).empty());
  ASSERT_EQ(t.rowCount(), 1u);
  EXPECT_NEAR(*t.asFloat(0, "e"), 100, 1e-9);
  EXPECT_NEAR(*t.asFloat(0, "H"), 90, 1e-9);
  // This row has no X or Y, so the all-rows run reports it as row 2, counting from 1.
  t.append();  // no coordinates
  // This row sits exactly on the station, so its angle cannot be computed.
  const std::size_t onStation = t.append();
  t.setValue(onStation, "X", 0.0);
  t.setValue(onStation, "Y", 0.0);
  // Only the two faulty rows produce messages; row 1 is recomputed silently.
  const MsgLines all = stakeOutTable(dm, station, back, StakeOutRows::allRows);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "第2行没有坐标，未计算");
  EXPECT_EQ(all[1].text, "第3行的前视点与测站点重合，未计算");
  // When the back sight equals the station there is no reference direction, so one message is
  // returned for the whole table.
  const MsgLines same = stakeOutTable(dm, station, station, StakeOutRows::allRows);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].text, "后视点与测站点重合，无法计算放样角度");
  // Current row index 9 is beyond the three rows, which gives a single message.
  EXPECT_EQ(stakeOutTable(dm, station, back, StakeOutRows::currentRow, std::nullopt, 9).at(0).text,
            "坐标表中没有当前行");
}

TEST(RoadDetailPoints, BatchCommands) {
  StraightAndArc l;
  const struct {
    const char* command;
    DetailPointRequest r;
    bool ok;
    const char* line;
  } cases[] = {
      {"point", {"K1050", 5}, true, "X:50.0000 Y:5.0000 切向:0.000000"},
      {"point", {"", 0, 0, coor_2{50, -5}}, true, "里程:1050.0000 偏距:-5.0000"},
      {"point", {"K5"}, false, "不在线路范围内"},
      {"pile-cap", {"K1000"}, true, "1号承台: 添加4个角点"},
      {"pile-cap", {"K1000", 0, 0, std::nullopt, 0}, false, "承台的长度和宽度必须大于0"},
      {"stakeout", {}, false, "放样: 需要测站和后视坐标"},
      {"nothing", {}, false, "线路项目没有命令: nothing"},
  };
  for (const auto& c : cases) {
    // The flag starts as the opposite of the expected result, so the check proves that the command
    // wrote it.
    bool ok = !c.ok;
    const MsgLines out = runRoadDetailCommand(l.prj, c.command, c.r, &ok);
    EXPECT_EQ(ok, c.ok) << c.command;
    std::string all;
    for (const MsgLine& m : out) all += m.text + "\n";
    EXPECT_NE(all.find(c.line), std::string::npos) << c.command << ": " << all;
  }
}

TEST(RoadDetailPoints, GradeDisplayAndReports) {
  StraightAndArc l;
  Table& g = l.prj.dm.ADO_i;
  const std::size_t r = g.append();
  g.setValue(r, "chnOuter", std::string("K1000"));
  g.setValue(r, "i", 0.0123456);
  const struct {
    int type;
    const char *caption, *text;
  } kinds[] = {
      {0, "坡度", "0.01235"}, {1, "坡度:％", "1.2346"}, {2, "坡度:‰", "12.346"}, {7, "坡度", "0.01235"}};
  for (const auto& k : kinds) {
    setGradeDisplay(l.prj.dm, k.type);
    EXPECT_EQ(g.field("i").title(), k.caption);
    // The shown copy carries the caption and the display text; the next check confirms that the
    // stored ratio is unchanged.
    const Table shown = shownGradeTable(g, k.type);
    EXPECT_EQ(shown.field("i").title(), k.caption);
    EXPECT_EQ(shown.displayText(r, shown.fieldIndex("i")), k.text);
  }
  EXPECT_EQ(*g.asFloat(r, "i"), 0.0123456);  // the stored value stays the ratio

  // The process id in the folder name keeps parallel runs apart. The folder is removed at the end
  // of the test.
  const fs::path dir = fs::temp_directory_path() / ("orvik_road_report_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  RoadReportChoice choice{};
  // Only the element and stake tables are chosen. The stake table is still empty, so the document
  // reports it as having no data.
  choice[std::size_t(RoadReportTable::elements)] = choice[std::size_t(RoadReportTable::stakes)] = true;
  std::string error;
  const std::string docx = (dir / "r.docx").string();
  ASSERT_TRUE(writeRoadReport(l.prj.dm, choice, docx, 0, &error)) << error;
  const std::vector<std::string> paragraphs = docxParagraphTexts(docx);
  const std::string text = [&] {
    std::string s;
    for (const std::string& p : paragraphs) s += p + "\n";
    return s;
  }();
  for (const char* want : {"积木法定义表", "逐桩表\n（无数据）", "圆曲"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  ASSERT_TRUE(writeRoadReport(l.prj.dm, choice, (dir / "r.xlsx").string(), 0, &error)) << error;
  // The xlsx file is a zip archive; its workbook part lists the sheet names, including the element
  // table's.
  const auto workbook = readZipEntry((dir / "r.xlsx").string(), "xl/workbook.xml");
  ASSERT_TRUE(workbook);
  EXPECT_NE(workbook->find("积木法定义表"), std::string::npos);
  EXPECT_FALSE(writeRoadReport(l.prj.dm, RoadReportChoice{}, docx, 0, &error));
  EXPECT_EQ(error, "没有选择要输出的表格");
  // Only .docx and .xlsx targets are accepted, so .pdf is refused with a message.
  EXPECT_FALSE(writeRoadReport(l.prj.dm, choice, (dir / "r.pdf").string(), 0, &error));
  EXPECT_NE(error.find("报表应输出为 .docx 或 .xlsx 文件"), std::string::npos);
  bool ok = true;
  // An unknown table name in the list makes the command report failure.
  roadReportCommand(l.prj, docx, "elements,bogus", &ok);
  EXPECT_FALSE(ok);

  // The H column says what it holds (tangent azimuths after stakes without heights), also after
  // saving and opening again.
  ASSERT_TRUE(runRoadCommand(l.prj, "stakes", StakeRequest{}, &ok).size() == 1);
  MsgLines out;
  ASSERT_TRUE(l.prj.saveContent((dir / "p.rd").string(), out));
  RoadProject back;
  ASSERT_TRUE(back.openPrjFile((dir / "p.rd").string(), out));
  EXPECT_EQ(back.dm.ADO_Roadtl.field("H").title(), "切线方位(dms)");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// "公里桩" across a chain break (stationing 1100 → 1950, so kilometre 2 lies 50 m after the break),
// and the points of "交点" and "细部点" as map lines.
TEST(RoadDetailPoints, KilometrePostsAndPointMapLines) {
  StraightAndArc l;
  Table& chains = l.prj.dm.ADO_CHNdef;
  // The chain table is rebuilt from scratch. Only the first row gets "kin"; chnStack fills in the
  // rest.
  chains.clear();
  const struct { double K1, K2, kin; } rows[] = {{1000, 1000, 1000}, {1100, 1950, -1}, {2050, 2050, -1}};
  for (const auto& c : rows) {
    const std::size_t r = chains.append();
    chains.setValue(r, "num", static_cast<long long>(r + 1));
    chains.setValue(r, "K1", c.K1);
    chains.setValue(r, "K2C", std::string("DK"));
    chains.setValue(r, "K2", c.K2);
    if (c.kin >= 0) chains.setValue(r, "kin", c.kin);
  }
  // With the break, DK2000 lies 50 m past 1100, i.e. at continuous 1150. The line ends at 1200, so
  // only two posts are found.
  l.prj.dm.chnStack();
  const std::vector<KilometrePost> posts = kilometrePosts(l.prj.dm);
  ASSERT_EQ(posts.size(), 2u);
  const struct {
    const char* name;
    double chainage;
  } want[] = {{"DK1", 1000}, {"DK2", 1150}};
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(posts[k].name, want[k].name);
    const tPointBear p = expectedPoint(want[k].chainage, 0, 0);
    EXPECT_NEAR(posts[k].at.x, p.x, 1e-6) << k;
    EXPECT_NEAR(posts[k].at.y, p.y, 1e-6) << k;
  }
  // Entry 1 is the label line for DK1 at (0, 0): size 5 comes before colour 255, followed by the
  // font.
  EXPECT_EQ(kilometrePostMapLines(l.prj.dm, 255, 5).at(1), "T,0.0000,0.0000,DK1,5,255,宋体");
  // Elements entered directly have no intersection points; a table row without X, Y is no point.
  EXPECT_TRUE(intersectionPointMapLines(l.prj.dm, 255, 5).empty());
  Table& t = l.prj.dm.ADO_Roadtl;
  // This row has a name but no coordinates, so it produces no map lines.
  t.setValue(t.append(), "chainage", std::string("P1"));
  const std::size_t r = t.append();
  t.setValue(r, "chainage", std::string("P2"));
  t.setValue(r, "X", 1.5);
  t.setValue(r, "Y", -2.0);
  // Each point gives a "P" line with colour 7 and a "T" label line with size 3 and colour 7.
  EXPECT_EQ(detailPointMapLines(l.prj.dm, 7, 3),
            (TStringList{"P,1.5000,-2.0000,,,7", "T,1.5000,-2.0000,P2,3,7,宋体"}));
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// The highway table is far wider than a page: in a document it becomes several tables that each
// fit a landscape page at 9 pt, every one with the order and the name, together holding every
// column once and in order.
TEST(RoadReports, WideTablesAreSplitToFitThePage) {
  RoadProject prj;
  setIntersectionPoints(prj.dm,
                        {{"QD", 3402100.1234, 502300.5678},
                         {"JD1", 3403300.1234, 502700.5678, 800, 150, 100},
                         {"JD2", 3404100.1234, 502000.5678, 600, 120, 120},
                         {"ZD", 3405200.1234, 502400.5678}},
                        12000.0);
  prj.dm.transform_elmDef(CenterLineDef::highway, false);
  const Table& t = prj.dm.ADO_hwjd;
  const auto parts = roadReportPages(t, "公路交点法定义表");
  ASSERT_GT(parts.size(), 2u);
  const Ttable_info all = tableInfo(t);
  // Order and name open every part, so the collected list starts with them once. Each part then
  // adds only its remaining columns.
  std::vector<std::string> seen(all.fieldnames.begin(), all.fieldnames.begin() + 2);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Ttable_info& p = parts[k];
    EXPECT_EQ(p.caption, k == 0 ? "公路交点法定义表" : "公路交点法定义表（续）");
    ASSERT_GT(p.fieldnames.size(), 2u);
    EXPECT_EQ(p.fieldnames[0], "num");
    EXPECT_EQ(p.fieldnames[1], "JDname");
    // Widths as the document counts them at 9 pt: digits 120 twips, captions a fifth wider.
    long twips = 0;
    for (std::size_t c = 0; c < p.fieldnames.size(); ++c) {
      // Caption cells are widened by a fifth and rounded up: (n·6 + 4) / 5, so 4 cells count as 5.
      int cells = (textCells(p.columntitles[c]) * 6 + 4) / 5;
      for (std::size_t r = 0; r < t.rowCount(); ++r)
        cells = std::max(cells, textCells(exportCell(t, r, t.fieldIndex(p.fieldnames[c])).text));
      // Each column adds 120 twips per cell plus 260 twips of margin. Their sum must stay within
      // the page width tested next.
      twips += cells * 120 + 260;
    }
    EXPECT_LE(twips, 14570) << k;
    seen.insert(seen.end(), p.fieldnames.begin() + 2, p.fieldnames.end());
  }
  // Collected over all parts, the columns equal the full table's columns exactly: none lost, none
  // repeated, order kept.
  EXPECT_EQ(seen, all.fieldnames);
  // A narrow table stays whole.
  EXPECT_EQ(roadReportPages(prj.dm.ado_RoadJD, "交点法定义表").size(), 1u);
}

}  // namespace
}  // namespace orvik
