/*
 * Tests the conversion of text draw-command lines into DXF code/value line pairs, together with
 * the problems collected on the way, each tagged with its 1-based line number. Commands include
 * points, lines, arcs, azimuth lines, spirals, text and named points. The objects helper splits
 * the written lines back into the objects of one section, so tests can look up groups by code.
 * convert also saves each drawing and, when ezdxf is installed, expects it to read back without
 * errors. Coordinates follow survey order: x is north and becomes drawing Y (group 20), y is east
 * and becomes drawing X (group 10). Later tests cover the full Unicode layout with handles and
 * owners, the view extents, text escaping, line types and layer names.
 */
#include "graphics/dxf_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "base/angles.h"
#include "ezdxf_check.h"

namespace orvik {
namespace {

using test::ezdxfAvailable;
using test::ezdxfRead;
using test::ezdxfTempDir;

// One DXF object: its type and its group pairs in order.
struct Entity {
  std::string type;
  std::vector<std::pair<std::string, std::string>> groups;
  std::string get(const std::string& code) const {
    for (const auto& [c, v] : groups)
      if (c == code) return v;
    return "<none>";
  }
  bool has(const std::string& code) const { return get(code) != "<none>"; }
};

// The objects of one section, by the "0" groups.
std::vector<Entity> objects(const TStringList& lines, const std::string& section) {
  std::vector<Entity> out;
  bool inside = false;
  // Walks the lines as code/value pairs from index 0, so the list must be pair-aligned, and a
  // trailing odd line is skipped. For 0, SECTION, 2, ENTITIES, the pair at i = 2 has code 2 and
  // lines[1] == SECTION, which switches inside on.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string& code = lines[i];
    const std::string& value = lines[i + 1];
    if (code == "2" && i >= 2 && lines[i - 1] == "SECTION") {
      inside = value == section;
      continue;
    }
    if (!inside) continue;
    if (code == "0") {
      // The first ENDSEC inside the wanted section ends the whole scan, so only the first section
      // with that name is read.
      if (value == "ENDSEC") break;
      out.push_back({value, {}});
    } else if (!out.empty()) {
      // Groups that come before the section's first 0 pair have no object to join and are dropped.
      out.back().groups.push_back({code, value});
    }
  }
  return out;
}

// Only the ENTITIES section of the written lines.
std::vector<Entity> entitiesOf(const DxfResult& r) { return objects(r.lines, "ENTITIES"); }

// Converts, saves the file and reads it back with ezdxf: every drawing the tests make must load
// and audit cleanly in an independent reader.
DxfResult convert(const std::string& name, const TStringList& commands,
                  const std::string& layer = kDefaultDxfLayer) {
  // With the default layer, the tests expect every entity on MyLayer99.
  DxfResult r = drawCommandsToDxf(commands, layer);
  const auto path = ezdxfTempDir() / (name + ".dxf");
  // The file is always saved, even without ezdxf, since later tests read some of these files back
  // by name, such as chinese.dxf.
  saveDxfFile(path.string(), r.lines);
  if (ezdxfAvailable()) {
    const auto back = ezdxfRead(path);
    // A failed read only marks the test failed. The result is still returned, so the caller's own
    // checks run.
    EXPECT_TRUE(back.ok) << name << ": " << back.errors;
  }
  return r;
}

TEST(DxfExport, PointLineAndTheDefaultLayer) {
  // The point lies at x 100, y 200 with colour 255, which maps to index 1. The line has colour 0,
  // which leaves group 62 out entirely.
  const DxfResult r = convert("point_line", {"P,100,200,0,0,255", "B,0,0,10,0,0"});
  const auto e = entitiesOf(r);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, "POINT");
  // Each entity carries its layer in group 8.
  EXPECT_EQ(e[0].get("8"), "MyLayer99");
  EXPECT_EQ(e[0].get("62"), "1");
  // Group 10 (drawing X) takes the east value y = 200, and group 20 (drawing Y) the north value x
  // = 100.
  EXPECT_EQ(e[0].get("10"), "200.0000");
  EXPECT_EQ(e[0].get("20"), "100.0000");
  // North is up: x = 10 becomes drawing Y.
  EXPECT_EQ(e[1].type, "LINE");
  EXPECT_FALSE(e[1].has("62"));
  EXPECT_EQ(e[1].get("10"), "0.0000");
  EXPECT_EQ(e[1].get("20"), "0.0000");
  EXPECT_EQ(e[1].get("11"), "0.0000");
  EXPECT_EQ(e[1].get("21"), "10.0000");
  EXPECT_TRUE(r.problems.empty());
}

TEST(DxfExport, RightTurningQuarterCircle) {
  // Starts at (0,0) heading north (azimuth 0), runs 15.707963 m on radius 10 and turns right, so
  // the centre sits 10 m east, at drawing (10, 0).
  const auto e = entitiesOf(convert("quarter", {"0RA,0,0,0,0,15.707963,10,0,0"}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, "ARC");
  EXPECT_EQ(e[0].get("10"), "10.0000");
  EXPECT_EQ(e[0].get("20"), "0.0000");
  EXPECT_EQ(e[0].get("40"), "10.0000");
  // 15.707963 is 5π to 6 decimals.
  EXPECT_NEAR(std::stod(e[0].get("50")), 90.0, 1e-5);
  // The arc runs counter-clockwise from 90°, drawing (10,10), where it ends facing east, to 180°,
  // drawing (0,0), its start. A right-turning arc is therefore written from its end back to its
  // start.
  EXPECT_NEAR(std::stod(e[0].get("51")), 180.0, 1e-5);
}

TEST(DxfExport, ArcsTurningLeftAndRightEndWhereTheyShould) {
  // 0RA from (100, 200) at azimuth 30°, 40 m along radius 25: the arc's end angle (right turn:
  // start angle) points from the centre to the end of the travelled arc.
  for (double R : {25.0, -25.0}) {
    // fmtFixed(R, 1) writes the signed radius, 25.0 or -25.0. The sign picks the turn: positive
    // turns right, negative turns left.
    const std::string cmd = "0RA,0,100,200,30,40," + fmtFixed(R, 1) + ",0,0";
    const auto e = entitiesOf(convert(R > 0 ? "arc_right" : "arc_left", {cmd}));
    ASSERT_EQ(e.size(), 1u);
    // The expected end is computed independently through a curve unit. kLR carries the same turn
    // direction, and startpnt holds the azimuth in radians.
    TCurveUnit u;
    u.curvetype = Tcurvetype::arc;
    u.r1 = 25;
    u.s0 = 40;
    u.kLR = R > 0 ? 1 : -1;
    u.startpnt = {100, 200, dmsToRad(30)};
    const tPointBear end = unitPoint(u, 40);
    const double cX = std::stod(e[0].get("10")), cY = std::stod(e[0].get("20"));
    const double a0 = std::stod(e[0].get("50")) * kPi / 180, a1 = std::stod(e[0].get("51")) * kPi / 180;
    // Counter-clockwise from a0 to a1: a right turn runs from the end back to the start.
    const coor_2 first{cY + 25 * std::sin(a0), cX + 25 * std::cos(a0)};
    const coor_2 last{cY + 25 * std::sin(a1), cX + 25 * std::cos(a1)};
    const coor_2 s{100, 200}, t{end.x, end.y};
    const coor_2 expFirst = R > 0 ? t : s, expLast = R > 0 ? s : t;
    EXPECT_NEAR(first.x, expFirst.x, 1e-4);
    EXPECT_NEAR(first.y, expFirst.y, 1e-4);
    EXPECT_NEAR(last.x, expLast.x, 1e-4);
    EXPECT_NEAR(last.y, expLast.y, 1e-4);
  }
}

TEST(DxfExport, NamedPointsFirstDefinitionWinsAndDrawNothing) {
  // Names match regardless of case, so a is the same point as A. The 2 command also defines a
  // named point, which gives two points.
  const TDrawing d = parseDrawCommands({"1,A,5,6", "1,a,7,8", "BN,A,B,0", "2,B,9,9", "BN,a,B,255"});
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[0].p.x, 5);
  EXPECT_EQ(d.points[0].p.y, 6);
  // The second definition with other coordinates is reported naming both lines; the BN before
  // B was defined names an undefined point: reported, not guessed.
  ASSERT_EQ(d.problems.size(), 2u);
  EXPECT_EQ(d.problems[0].line, 2);
  EXPECT_THAT(d.problems[0].message, testing::HasSubstr("点a在第1行与第2行给出的值不同"));
  EXPECT_EQ(d.problems[1].line, 3);
  EXPECT_THAT(d.problems[1].message, testing::HasSubstr("“B”未定义"));
  // Only BN,a,B,255 draws: a line from A at its first coordinates (5,6) to B (9,9). Groups 10/20
  // show (6, 5) in east/north order, and colour 255 becomes index 1.
  const auto e = entitiesOf(convert("named", {"1,A,5,6", "1,a,7,8", "BN,A,B,0", "2,B,9,9", "BN,a,B,255"}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].get("10"), "6.0000");
  EXPECT_EQ(e[0].get("20"), "5.0000");
  EXPECT_EQ(e[0].get("62"), "1");
}

TEST(DxfExport, ShortLinesAndUnknownCommandsDrawNothing) {
  const DxfResult r = convert("nothing", {"B,1,2", "X,1,2,3,4,5,6,7,8", "", "DS,A,B,0", "PN,A,T,8,255"});
  EXPECT_TRUE(entitiesOf(r).empty());
  // PN names an undefined point; the others are quietly ignored.
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].line, 5);
}

TEST(DxfExport, CommandNamesIgnoreCaseAndBlanks) {
  // The last entity shows that TN writes the point's name as first spelled, A, not the a used in
  // the command.
  const auto e = entitiesOf(convert("names", {" b,0,0,1,1", "p ,1,1,0,0,0", " 1,A,1,1", "tn,a,1,0"}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].type, "LINE");
  EXPECT_EQ(e[1].type, "POINT");
  EXPECT_EQ(e[2].get("1"), "A");
}

TEST(DxfExport, MissingFieldsReadAsZero) {
  // B,1,2,3 has three of its four coordinates, which is enough to draw (unlike B,1,2), and the
  // missing y2 and colour read as 0. T,5,6, gives an empty text, and P,,7,0 reads its empty x as
  // 0.
  const auto e = entitiesOf(convert("missing", {"B,1,2,3", "T,5,6,", "P,,7,0"}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].get("11"), "0.0000");  // y2 missing
  EXPECT_EQ(e[0].get("21"), "3.0000");
  EXPECT_FALSE(e[0].has("62"));
  EXPECT_EQ(e[1].type, "TEXT");
  EXPECT_EQ(e[1].get("1"), "");
  EXPECT_EQ(e[2].get("20"), "0.0000");  // empty x
}

TEST(DxfExport, ABadColourReportsItsLineAndTheRestIsWritten) {
  const DxfResult r =
      convert("bad_colour", {"B,0,0,1,1,1.5", "B,0,0,2,2,255", "P,1,1,0,0,red", "T,1,1,Hi,2,"});
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 1);
  EXPECT_THAT(r.problems[0].message, testing::HasSubstr("“1.5”"));
  EXPECT_EQ(r.problems[1].line, 3);
  const auto e = entitiesOf(r);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].get("21"), "2.0000");
  EXPECT_EQ(e[1].type, "TEXT");
}

TEST(DxfExport, NumbersThatAreNotNumbersAreReported) {
  const DxfResult r =
      convert("bad_number", {"B,0,0,1O,1,0", "0RB,0,0,0,abc,10,0,0,0", "1,A,x,1", "B,0,0,1,1"});
  ASSERT_EQ(r.problems.size(), 3u);
  EXPECT_EQ(r.problems[0].line, 1);
  EXPECT_EQ(r.problems[1].line, 2);
  EXPECT_EQ(r.problems[2].line, 3);
  EXPECT_EQ(entitiesOf(r).size(), 1u);
}

TEST(DxfExport, ColourMapping) {
  // The listed colours map to fixed indices. Any other value, including 12345 and -1, falls to 7.
  const std::map<long long, int> table = {{0, 8},        {255, 1},      {32768, 3}, {32896, 4}, {65535, 2},
                                          {16711680, 5}, {16711935, 6}, {12345, 7}, {-1, 7}};
  for (const auto& [c, idx] : table) EXPECT_EQ(dxfColour(c), idx) << c;
  // POINT, LINE and ARC only write a nonzero colour; TEXT always writes its index.
  const auto e = entitiesOf(convert("colours", {"P,0,0,0,0,0", "P,0,0,0,0,16711680", "T,0,0,a,1,0",
                                                "T,0,0,b,1,16711680", "0RB,0,0,0,0,5,0,0,32768"}));
  // 0RB with colour 32768 gives index 3, so the curve commands use the same mapping.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_FALSE(e[0].has("62"));
  EXPECT_EQ(e[1].get("62"), "5");
  EXPECT_EQ(e[2].get("62"), "8");
  EXPECT_EQ(e[3].get("62"), "5");
  EXPECT_EQ(e[4].get("62"), "3");
}

TEST(DxfExport, LineAlongAnAzimuth) {
  // From (100,100) at 45° for 10 m: east grows by 10 sin 45° into group 11, north by 10 cos 45°
  // into group 21, both to four decimals.
  const auto e = entitiesOf(convert("orb", {"0RB,0,100,100,45,10,0,0,0"}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].get("11"), fmtFixed(100 + 10 * std::sin(kPi / 4), 4));
  EXPECT_EQ(e[0].get("21"), fmtFixed(100 + 10 * std::cos(kPi / 4), 4));
}

TEST(DxfExport, ArcAboutTheFirstPointThroughTheSecond) {
  // About (0, 0) from the point 10 m north, 90° clockwise: ends 10 m east.
  const auto e = entitiesOf(convert("ota", {"0TA,0,0,0,10,0,90,0,0", "0TA,0,0,0,10,0,-90,0,0"}));
  // The first arc is written counter-clockwise from 0° (east, its end) to 90° (north, its start).
  // The second turns -90° toward the west, so it runs from 90° (its start) to 180° (its end).
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].get("10"), "0.0000");
  EXPECT_EQ(e[0].get("40"), "10.0000");
  EXPECT_NEAR(std::stod(e[0].get("50")), 0.0, 1e-6);
  EXPECT_NEAR(std::stod(e[0].get("51")), 90.0, 1e-6);
  EXPECT_NEAR(std::stod(e[1].get("50")), 90.0, 1e-6);
  EXPECT_NEAR(std::stod(e[1].get("51")), 180.0, 1e-6);
}

TEST(DxfExport, TransitionCurveIsAPolylineAlongTheSpiral) {
  // The first spiral starts at (1000,2000) heading 30° and runs 120 m from radius 0 to -400, in
  // colour 32896 (index 4). The negative end radius becomes turn sign -1 with magnitude 400 in the
  // expected points. The second spiral has equal radii of 300 over 50 m.
  const DxfResult r = convert("spiral", {"0RS,0,1000,2000,30,120,0,-400,32896", "0RS,0,0,0,0,50,300,300,0"});
  const auto e = entitiesOf(r);
  // POLYLINE, its VERTEX records and SEQEND, twice.
  ASSERT_GE(e.size(), 6u);
  EXPECT_EQ(e[0].type, "POLYLINE");
  // Group 66 = 1 says vertices follow the POLYLINE.
  EXPECT_EQ(e[0].get("66"), "1");
  EXPECT_EQ(e[0].get("62"), "4");
  const coor2s expected = spiralPoints({1000, 2000, dmsToRad(30)}, -1, 0, 400, 120, spiralDrawStep(120));
  std::size_t i = 1;
  // Vertices run from e[1] up to the first non-VERTEX object. Each must match its expected point
  // exactly at four decimals and sit on the default layer.
  for (; i < e.size() && e[i].type == "VERTEX"; ++i) {
    ASSERT_LE(i, expected.size());
    EXPECT_EQ(e[i].get("10"), fmtFixed(expected[i - 1].y, 4));
    EXPECT_EQ(e[i].get("20"), fmtFixed(expected[i - 1].x, 4));
    EXPECT_EQ(e[i].get("8"), "MyLayer99");
  }
  EXPECT_EQ(i - 1, expected.size());
  ASSERT_LT(i, e.size());
  EXPECT_EQ(e[i].type, "SEQEND");
  // It ends where the spiral ends, turned left.
  const tPointBear end = spiralPnt({1000, 2000, dmsToRad(30)}, -1, 120, 120, 400, 0);
  EXPECT_EQ(e[i - 1].get("10"), fmtFixed(end.y, 4));
  EXPECT_EQ(e[i - 1].get("20"), fmtFixed(end.x, 4));
  // Equal radii: an arc.
  ASSERT_LT(i + 1, e.size());
  EXPECT_EQ(e[i + 1].type, "POLYLINE");
  const tPointBear arcEnd = arcPnt({0, 0, 0}, 1, 50, 300);
  // e[size - 2] is the last VERTEX of the second polyline, just before its SEQEND.
  const Entity& last = e[e.size() - 2];
  EXPECT_EQ(last.get("10"), fmtFixed(arcEnd.y, 4));
  EXPECT_EQ(last.get("20"), fmtFixed(arcEnd.x, 4));
}

TEST(DxfExport, ImpossibleFiguresAreReported) {
  // The four lines are an arc of radius 0, an arc of length 0, a 0TA whose through point equals
  // its centre, and a spiral of length 0: each is reported and none is drawn.
  const DxfResult r = convert("impossible", {"0RA,0,0,0,0,10,0,0,0", "0RA,0,0,0,0,0,10,0,0",
                                             "0TA,0,5,5,5,5,30,0,0", "0RS,0,0,0,0,0,0,100"});
  EXPECT_EQ(r.problems.size(), 4u);
  EXPECT_TRUE(entitiesOf(r).empty());
  // Spirals beyond the reach of the series (turning more than 90° on the clothoid) would be drawn
  // as nonsense or as infinities: reported instead. 100 m to R 30 turns 1.67 rad.
  const DxfResult sharp = convert("sharp_spiral", {"0RS,0,0,0,0,100,0,1e-90", "0RS,0,0,0,0,100,0,30",
                                                   "0RS,0,0,0,0,100,0,40", "0RS,0,0,0,0,50,100,60"});
  // R 40 turns 1.25 rad; 100 → 60 over 50 m is the clothoid 75..125 m, 1.04 rad: both drawn.
  ASSERT_EQ(sharp.problems.size(), 2u);
  EXPECT_EQ(sharp.problems[0].line, 1);
  EXPECT_EQ(sharp.problems[1].line, 2);
  int polylines = 0;
  // The two lines that do draw, radius 40 and the 100 to 60 spiral, give one POLYLINE each.
  for (const Entity& e : entitiesOf(sharp)) polylines += e.type == "POLYLINE";
  EXPECT_EQ(polylines, 2);
}

TEST(DxfExport, ChineseTextAndNamesComeBackAsTheSameCharacters) {
  const DxfResult r =
      convert("chinese", {"1,控制点甲,100,200", "TN,控制点甲,3,0", "T,10,20,隧道进口 K12+345,2.5,255,宋体"});
  const auto e = entitiesOf(r);
  ASSERT_EQ(e.size(), 2u);
  // Each non-ASCII character becomes a \U+ escape with four hex digits.
  EXPECT_EQ(e[0].get("1"), "\\U+63A7\\U+5236\\U+70B9\\U+7532");
  // Only ASCII in the whole file.
  for (const std::string& l : r.lines)
    for (unsigned char c : l) ASSERT_LT(c, 0x80) << l;
  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // chinese.dxf was saved by convert above. The listing shows each entity's type followed by its
  // decoded text.
  const auto back = ezdxfRead(ezdxfTempDir() / "chinese.dxf");
  EXPECT_THAT(back.listing, testing::HasSubstr("TEXT 控制点甲\n"));
  EXPECT_THAT(back.listing, testing::HasSubstr("TEXT 隧道进口 K12+345\n"));
}

TEST(DxfExport, FileLayout) {
  // This export starts with the TABLES section, holding only VPORT, LTYPE and LAYER, and ends with
  // the 0/EOF pair.
  const DxfResult r = convert("layout", {"1,A,10,20", "1,B,30,60", "BN,A,B,0"});
  const TStringList& l = r.lines;
  ASSERT_GE(l.size(), 8u);
  EXPECT_EQ(l[0], "0");
  EXPECT_EQ(l[1], "SECTION");
  EXPECT_EQ(l[3], "TABLES");
  EXPECT_EQ(l[l.size() - 2], "0");
  EXPECT_EQ(l.back(), "EOF");
  const auto tables = objects(l, "TABLES");
  std::vector<std::string> types;
  for (const Entity& t : tables) types.push_back(t.type);
  EXPECT_THAT(types, testing::ElementsAre("TABLE", "VPORT", "ENDTAB", "TABLE", "LTYPE", "ENDTAB", "TABLE",
                                          "LAYER", "ENDTAB"));
  // The view is centred on the named points, east as the drawing's X.
  EXPECT_EQ(tables[1].get("12"), "40.0000");
  EXPECT_EQ(tables[1].get("22"), "20.0000");
  // Points (10,20) and (30,60): east 20..60 gives centre 40, north 10..30 gives centre 20, and the
  // height 20 is the north extent, equal here to half the east width.
  EXPECT_EQ(tables[1].get("40"), "20.0000");
  EXPECT_EQ(tables[1].get("2"), "*ACTIVE");
  // The layer's solid line type.
  EXPECT_EQ(tables[4].get("2"), "CONTINUOUS");
  EXPECT_EQ(tables[4].get("3"), "Solid line");
  // The solid type is marked by one element count in 73, a total length of 0.00 and no 49 dash
  // elements.
  EXPECT_EQ(tables[4].get("73"), "1");
  EXPECT_EQ(tables[4].get("40"), "0.00");
  EXPECT_FALSE(tables[4].has("49"));
  EXPECT_EQ(tables[7].get("2"), "MyLayer99");
  // The default layer has colour index 7 and refers to its line type as Continuous.
  EXPECT_EQ(tables[7].get("62"), "7");
  EXPECT_EQ(tables[7].get("6"), "Continuous");
}

// The Unicode layout holds what a strict reader of an AutoCAD 2007 file needs: the sections in
// order, every symbol table with its standard entries and its entry count, the model and paper
// space blocks, the root dictionary with ACAD_GROUP, and on every record a unique handle below
// $HANDSEED, an owner that exists and the subclass markers.
TEST(DxfExport, UnicodeFileHoldsTheWholeStructure) {
  TDrawing d = parseDrawCommands({"1,A,10,20", "1,B,30,60", "BN,A,B,0", "0RA,0,0,0,0,15.707963,10,0,0",
                                  "T,10,20,甲,2.5,255,宋体", "PN,A,R,2,0"});
  DrawPrimitive polyline, point;
  polyline.kind = PrimitiveKind::Polyline;
  polyline.pts = {{0, 0}, {5, 5}, {0, 10}};
  // point keeps its default kind and is written as a POINT.
  point.pts = {{3, 4}};
  d.items.push_back(polyline);
  d.items.push_back(point);
  // One layer with a non-ASCII name, colour 255 and the drawing, plus one text block that is
  // written as MTEXT.
  DxfLayer layer{"点与线", 255, d, {DxfTextBlock{{1, 2}, 2.5, 20, "{\\f宋体;甲\\P乙}"}}};
  const DxfResult r = layeredDrawingToDxf({layer}, {DxfFormat::Unicode, "宋体"});
  const TStringList& l = r.lines;
  std::vector<std::string> sections;
  // Each section's name sits two lines after its 0/SECTION pair, at l[i + 3].
  for (std::size_t i = 0; i + 3 < l.size(); i += 2)
    if (l[i] == "0" && l[i + 1] == "SECTION") sections.push_back(l[i + 3]);
  EXPECT_THAT(sections, testing::ElementsAre("HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"));
  ASSERT_EQ(l.back(), "EOF");

  // Handles unique and below the seed; owners existing.
  std::map<std::string, std::string> kindOf;  // handle → object type
  std::string seed, kind;
  std::vector<std::string> owners;
  for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
    // kind tracks the type of the record being read, so each handle is stored against its record's
    // type.
    if (l[i] == "0") kind = l[i + 1];
    // The seed is the value of the pair after $HANDSEED. The HEADER comes first, so the seed is
    // known before any handle is compared.
    if (l[i] == "9" && l[i + 1] == "$HANDSEED") seed = l[i + 3];
    // 105 is the handle code on DIMSTYLE records. Excluding kind SECTION keeps header variables
    // written with code 5, such as the seed value itself, out of the handle map.
    if ((l[i] == "5" || l[i] == "105") && kind != "SECTION") {
      EXPECT_TRUE(kindOf.emplace(l[i + 1], kind).second) << "handle " << l[i + 1] << " twice";
      // Handles are hexadecimal, hence base 16.
      EXPECT_LT(std::stoul(l[i + 1], nullptr, 16), std::stoul(seed, nullptr, 16)) << l[i + 1];
    }
    if (l[i] == "330") owners.push_back(l[i + 1]);
  }
  for (const std::string& o : owners) {
    // Owner 0 stands for no owner. Every other owner must be a handle recorded somewhere in the
    // file.
    if (o != "0") {
      EXPECT_TRUE(kindOf.count(o)) << "owner " << o;
    }
  }

  // The tables in order, each with its entry count and standard entries.
  std::map<std::string, std::vector<std::string>> entries;
  std::vector<std::string> tableOrder;
  const auto tables = objects(l, "TABLES");
  std::string table;
  for (const Entity& t : tables) {
    // On a TABLE, group 2 is the table name. On an entry, group 2 is the entry's own name.
    if (t.type == "TABLE") {
      table = t.get("2");
      tableOrder.push_back(table);
      EXPECT_EQ(t.get("100"), "AcDbSymbolTable") << table;
    } else if (t.type != "ENDTAB") {
      entries[table].push_back(t.get("2"));
      // groups[2] is the third group: the handle and owner come first, then the subclass marker.
      EXPECT_EQ(t.groups[2].second, "AcDbSymbolTableRecord") << table;
    }
  }
  EXPECT_THAT(tableOrder, testing::ElementsAre("VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID",
                                               "DIMSTYLE", "BLOCK_RECORD"));
  for (const Entity& t : tables) {
    if (t.type == "TABLE") {
      // Group 70 on each TABLE must equal the number of entries counted for it.
      EXPECT_EQ(t.get("70"), std::to_string(entries[t.get("2")].size())) << t.get("2");
    }
  }
  EXPECT_THAT(entries["LTYPE"], testing::UnorderedElementsAre("CONTINUOUS", "ByBlock", "ByLayer"));
  // The drawing's layer comes before the standard layer 0.
  EXPECT_THAT(entries["LAYER"], testing::ElementsAre("点与线", "0"));
  EXPECT_THAT(entries["STYLE"], testing::ElementsAre("STANDARD"));
  EXPECT_THAT(entries["APPID"], testing::ElementsAre("ACAD"));
  EXPECT_THAT(entries["DIMSTYLE"], testing::ElementsAre("Standard"));
  EXPECT_THAT(entries["BLOCK_RECORD"], testing::ElementsAre("*Model_Space", "*Paper_Space"));

  // The two space blocks, owned by their block records.
  std::vector<std::string> blocks;
  for (const Entity& b : objects(l, "BLOCKS")) {
    // kindOf[] yields an empty type for an owner that was never recorded, which fails the match.
    blocks.push_back(b.type + " " + kindOf[b.get("330")]);
    EXPECT_EQ(b.get("100"), "AcDbEntity");
  }
  EXPECT_THAT(blocks, testing::ElementsAre("BLOCK BLOCK_RECORD", "ENDBLK BLOCK_RECORD", "BLOCK BLOCK_RECORD",
                                           "ENDBLK BLOCK_RECORD"));

  // Every entity in the model space (vertices in their polyline), with its subclass markers.
  std::vector<std::string> types;
  for (const Entity& e : entitiesOf(r)) {
    types.push_back(e.type);
    // At least four groups are required so that groups[2] exists and can be checked as the
    // AcDbEntity marker.
    ASSERT_GE(e.groups.size(), 4u) << e.type;
    EXPECT_EQ(e.groups[2], (std::pair<std::string, std::string>{"100", "AcDbEntity"})) << e.type;
    const std::string owner = kindOf[e.get("330")];
    // VERTEX and SEQEND belong to their POLYLINE, and every other entity belongs to a
    // BLOCK_RECORD.
    EXPECT_EQ(owner, e.type == "VERTEX" || e.type == "SEQEND" ? "POLYLINE" : "BLOCK_RECORD") << e.type;
  }
  EXPECT_THAT(types, testing::ElementsAre("LINE", "ARC", "TEXT", "POLYLINE", "VERTEX", "VERTEX", "VERTEX",
                                          "SEQEND", "POINT", "MTEXT"));
  const auto objs = objects(l, "OBJECTS");
  // The root dictionary's ACAD_GROUP entry points through group 350 to the handle of the second
  // object.
  ASSERT_EQ(objs.size(), 2u);
  EXPECT_EQ(objs[0].get("3"), "ACAD_GROUP");
  EXPECT_EQ(objs[0].get("350"), objs[1].get("5"));

  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto path = ezdxfTempDir() / "unicode.dxf";
  saveDxfFile(path.string(), l);
  const auto back = ezdxfRead(path);
  // Unlike in convert, a failed read here stops the test.
  ASSERT_TRUE(back.ok) << back.errors;
  EXPECT_THAT(back.listing, testing::HasSubstr("LAYER 点与线\n"));
  EXPECT_THAT(back.listing, testing::HasSubstr("TEXT 甲\n"));
  EXPECT_THAT(back.listing, testing::HasSubstr("MTEXT 点与线 {\\f宋体;甲\\P乙}\n"));
}

TEST(DxfView, FromNamedPointsOrElseFromEverything) {
  struct Case {
    TStringList cmds;
    double cx, cy, h;
  };
  // Named points alone decide the view whenever any exist, so the far-off B line in the first case
  // is ignored. Without names, all entities count, and an empty drawing falls back to centre
  // (0,0), height 1.
  const Case cases[] = {
      {{"1,A,10,20", "1,B,30,60", "B,1000,1000,2000,2000,0"}, 40, 20, 20},  // named points only
      {{"1,A,-10,-20", "1,B,-30,-60"}, -40, -20, 20},                       // negative coordinates stay
      {{"1,A,0,0", "1,B,0,100"}, 50, 0, 50},                                // wide: the width decides
      {{"1,A,5,5"}, 5, 5, 1},                                               // one point
      {{"B,0,0,10,4,0", "P,-2,1,0,0,0"}, 2, 4, 12},                         // entities when no names
      {{"0RA,0,0,0,0,15.707963,10,0,0"}, 5, 5, 10},                         // arc extent
      {{}, 0, 0, 1},
  };
  // Across these cases, h is the larger of the north extent and half the east extent, never below
  // 1. (0,0),(0,100) spans 100 east, so h = 50. The B line with P at x -2 spans 12 north and 4
  // east, so h = 12, with centre east 2, north 4.
  for (const Case& c : cases) {
    const DxfView v = dxfViewOf(parseDrawCommands(c.cmds));
    EXPECT_NEAR(v.cx, c.cx, 1e-6) << (c.cmds.empty() ? "" : c.cmds[0]);
    EXPECT_NEAR(v.cy, c.cy, 1e-6) << (c.cmds.empty() ? "" : c.cmds[0]);
    EXPECT_NEAR(v.h, c.h, 1e-6) << (c.cmds.empty() ? "" : c.cmds[0]);
  }
  // The empty drawing is also written and read back, so a file without entities must load.
  convert("empty", {});
}

TEST(DxfWriter, EscapesEverythingOutsideAscii) {
  // ASCII passes through unchanged. Other code points become \U+ with four hex digits, those
  // beyond the basic plane as a UTF-16 surrogate pair. An invalid byte becomes U+FFFD, and a
  // cut-short sequence becomes one U+FFFD per byte.
  EXPECT_EQ(dxfText("AB c"), "AB c");
  EXPECT_EQ(dxfText("中文"), "\\U+4E2D\\U+6587");
  EXPECT_EQ(dxfText("°"), "\\U+00B0");
  EXPECT_EQ(dxfText("\xF0\xA0\x80\x80"), "\\U+D840\\U+DC00");  // beyond the basic plane
  EXPECT_EQ(dxfText("a\xFF"
                    "b"),
            "a\\U+FFFDb");                             // not UTF-8
  EXPECT_EQ(dxfText("\xE4\xB8"), "\\U+FFFD\\U+FFFD");  // cut short
}

TEST(DxfExport, SavedLinesReplaceTheFileWhole) {
  const auto path = ezdxfTempDir() / "lines.tm";
  // The second save must replace the file, not append to it. Each line is written followed by
  // CRLF.
  saveLinesFile(path.string(), {"1,甲,1,2", "TN,甲,2,0"});
  saveLinesFile(path.string(), {"B,0,0,1,1"});
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "B,0,0,1,1\r\n");
  // A path inside a directory that does not exist throws std::runtime_error.
  EXPECT_THROW(saveLinesFile((ezdxfTempDir() / "no_dir" / "x.tm").string(), {"x"}), std::runtime_error);
}

TEST(DxfWriter, LineTypes) {
  struct Case {
    std::string style, name, count, total;
    std::vector<std::string> elements;
  };
  // The total in 40 is the sum of absolute element lengths: .5 + .25 = 0.75, 0 + .25 = 0.25, and
  // .5 + .25 + 0 + .25 = 1.00. Group 73 holds the element count.
  const Case cases[] = {{"实线", "CONTINUOUS", "1", "0.00", {}},
                        {"虚线", "DASHED", "2", "0.75", {".5", "-.25"}},
                        {"点线", "DOT", "2", "0.25", {"0", "-.25"}},
                        {"点划线", "DASHDOT", "4", "1.00", {".5", "-.25", "0", "-.25"}},
                        {"双点划线", "DIVIDE", "6", "1.25", {".5", "-.25", "0", "-.25", "0", "-.25"}}};
  for (const Case& c : cases) {
    TDxfWriter w;
    w.ltype(lineTypeDef(lineTypeName(c.style)));
    Entity e{"", {}};
    // The writer's lines begin with 0/LTYPE, so the pairs from index 2 form the record that get()
    // searches.
    for (std::size_t i = 2; i + 1 < w.lines.size(); i += 2) e.groups.push_back({w.lines[i], w.lines[i + 1]});
    EXPECT_EQ(w.lines[1], "LTYPE");
    EXPECT_EQ(e.get("2"), c.name);
    // 72 is 65, the character A, written for every type.
    EXPECT_EQ(e.get("72"), "65");
    EXPECT_EQ(e.get("73"), c.count);
    EXPECT_EQ(e.get("40"), c.total);
    std::vector<std::string> el;
    for (const auto& [code, v] : e.groups)
      if (code == "49") el.push_back(v);
    EXPECT_EQ(el, c.elements) << c.name;
  }
  // Layers refer to the type as Continuous, while the LTYPE record itself is named CONTINUOUS.
  EXPECT_EQ(lineTypeName("实线"), "Continuous");
}

// "载入线型": the simple types of a library file replace the built-in definition of their name;
// comments, complex types and patterns that do not read are left out.
TEST(DxfWriter, LineTypesLoadedFromALibraryFile) {
  const TStringList lin = {";; a library",
                           "*DASHED,Dashed __  __  __",
                           "A,1.2,-.6",
                           "*GAS_LINE,Gas line ----GAS----GAS----",
                           "A,.5,-.2,[\"GAS\",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25",
                           "*BROKEN,Broken",
                           "A,.5,x",
                           "*DOT2,Dot (2x)",
                           "a,0,-.5"};
  // Only DASHED and DOT2 survive. The ;; comment, the complex GAS_LINE with its bracketed text,
  // and BROKEN with its non-number x are left out, while DOT2's lowercase a pattern line is
  // accepted. Keys drop the asterisk, and header keeps the whole line.
  const auto types = readLineTypeFile(lin);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types.at("DASHED").pattern, "A,1.2,-.6");
  EXPECT_EQ(types.at("DOT2").header, "*DOT2,Dot (2x)");

  TDrawing d;
  DrawPrimitive line;
  line.kind = PrimitiveKind::Line;
  line.pts = {{0, 0}, {10, 10}};
  d.items.push_back(line);
  DxfLayer dashed{"设计线", 255, d, {}};
  // The layer's style name maps to DASHED, which now comes from the loaded definition.
  dashed.lineType = "虚线";
  const DxfResult r = layeredDrawingToDxf({dashed}, {DxfFormat::Unicode, "宋体", types});
  const std::vector<Entity> table = objects(r.lines, "TABLES");
  const auto entry = std::find_if(table.begin(), table.end(), [](const Entity& e) {
    return e.type == "LTYPE" && e.get("2") == "DASHED";
  });
  ASSERT_NE(entry, table.end());
  // The loaded pattern 1.2, -.6 gives a total of 1.80 and a first element of 1.2, in place of the
  // built-in .5, -.25.
  EXPECT_EQ(entry->get("40"), "1.80");
  EXPECT_EQ(entry->get("49"), "1.2");
  if (!ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto path = ezdxfTempDir() / "loaded_line_types.dxf";
  saveDxfFile(path.string(), r.lines);
  const auto back = ezdxfRead(path);
  EXPECT_TRUE(back.ok) << back.errors;
}

TEST(DxfWriter, NonAsciiLayerNamesAreEscapedLikeEveryString) {
  TDxfWriter w;
  w.layer("点与线", 255, "Continuous");
  // w.lines[3] is the name's value after 0, LAYER, 2. lines[7] is 1, the index dxfColour gives for
  // 255.
  EXPECT_EQ(w.lines[3], "\\U+70B9\\U+4E0E\\U+7EBF");
  EXPECT_EQ(w.lines[7], "1");
}

TEST(DxfWriter, LayerNames) {
  // An empty reason means the name is accepted: letters, digits, _, - and $ pass, while non-ASCII
  // characters, blanks, tabs, / and the empty name are rejected.
  EXPECT_EQ(badLayerNameReason("MyLayer99"), "");
  EXPECT_EQ(badLayerNameReason("ROAD_1-$"), "");
  EXPECT_NE(badLayerNameReason("点与线"), "");
  EXPECT_NE(badLayerNameReason("a b"), "");
  EXPECT_NE(badLayerNameReason(""), "");
  EXPECT_NE(badLayerNameReason("a/b"), "");
  EXPECT_NE(badLayerNameReason("a\tb"), "");
}

}  // namespace
}  // namespace orvik
