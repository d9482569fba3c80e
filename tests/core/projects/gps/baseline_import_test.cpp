/*
 * Tests turning vendor baseline reports (Pinnacle, Leica, Trimble, COSA) into comma-separated
 * vector lines: from, to, dX, dY, dZ, six covariance terms, session, and optionally a status and a
 * start point. Each extractor returns these lines together with findings that carry 1-based source
 * line numbers and with coloured messages. Later tests feed such lines onward: through the
 * multi-file driver, the antenna-height reduction, the TGPSDM vector table with its numbering and
 * replacement, the baseline library in both directions, and the plane and geodetic vector tables.
 * Fixtures come from the gps test data folder.
 */
#include "projects/gps/baseline_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/angles.h"
#include "projects/gps/gdm.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

const std::string kData = ORVIK_TEST_DATA "/gps/";

// Only the text lines are kept from what readTextFile returns.
TStringList fixture(const std::string& name) { return readTextFile(kData + name).lines; }

// Default settings; each test changes just the fields it checks.
BaselineImportSettings settings() { return {}; }

TEST(PinnacleReport, CleanBlocksGiveTheExpectedLinesAndADamagedOneAFinding) {
  const TStringList text = fixture("pinnacle-report.txt");
  // The session argument "S1" becomes field 11 of every line.
  const ExtractionResult r = extractPinnacle(text, "p.txt", "S1", settings());
  ASSERT_EQ(r.lines.size(), 3u);
  // With the default covariance factor, Cxx is 0.0144. With factor 1, the same value is
  // 0.0000014400000 (see the check at the end of the next test), so the default scales covariances
  // by 10⁴.
  EXPECT_EQ(r.lines[0],
            "GP01,GP02,1234.5678,-2345.6789,345.6789,0.0144000000000,0.0196000000000,0.0361000000000,"
            "0.0058800000000,-0.0095760000000,0.0074480000000,S1,3,30.391234567,104.040567890,512.3456");
  EXPECT_EQ(r.lines[1].substr(0, 15), "GP02,GP03,1234.");  // after the repeated page header
  EXPECT_EQ(r.lines[2].substr(0, 20), "GP03,GP01,-1000.0000");
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].line, 37);
  EXPECT_EQ(describeFinding(r.findings[0]),
            "p.txt:第37行:基线记录无法读取，已跳过：DY不是数值: \"-23x5.6789\"");
  EXPECT_EQ(r.messages.back().text, "p.txt:共提取到3条基线。");

  // A page header that announces the summary of processed vectors ends the reading.
  TStringList ended = text;
  // Marking this page header as the start of the processed-vectors summary stops reading there, so
  // only the vector before it remains.
  ended[13] += "  PROCESSED VECTORS";
  EXPECT_EQ(extractPinnacle(ended, "p.txt", "S1", settings()).lines.size(), 1u);
}

TEST(PinnacleReport, ScreeningMarksInTheirOrder) {
  const TStringList text = fixture("pinnacle-report.txt");
  struct Case {
    bool fixed, rdop, ratio, stdDev;
    double a, b;
    std::vector<std::string> warnings;
  } cases[] = {
      {false, true, true, false, 3, 1, {"p.txt:数据超标：Rdop超限,ratio超限"}},
      {true, true, true, false, 3, 1, {"p.txt:数据超标：仅部分解,Rdop超限,ratio超限"}},
      {false, false, false, false, 3, 1, {}},
      // MS 2.1 mm against 1 mm + 0.1 ppm of 2680 m: every vector.
      {false,
       false,
       false,
       true,
       1,
       0.1,
       {"p.txt:数据超标：MS超限", "p.txt:数据超标：MS超限", "p.txt:数据超标：MS超限"}},
  };
  // For each case, the warnings are the red messages. Their order follows fixed, Rdop, ratio,
  // whichever are enabled. In the MS case the limit is 1 mm + 0.1 ppm × 2680 m ≈ 1.27 mm, below
  // 2.1 mm, so each of the three vectors gets its own warning.
  for (const Case& c : cases) {
    BaselineImportSettings s;
    s.checkFixed = c.fixed;
    s.checkRdop = c.rdop;
    s.checkRatio = c.ratio;
    s.checkStdDev = c.stdDev;
    s.receiverA = c.a;
    s.receiverB = c.b;
    const ExtractionResult r = extractPinnacle(text, "p.txt", "S1", s);
    EXPECT_EQ(r.lines.size(), 3u);  // screening keeps every vector
    std::vector<std::string> warnings;
    for (const MsgLine& m : r.messages)
      if (m.color == MsgColor::Red) warnings.push_back(m.text);
    EXPECT_EQ(warnings, c.warnings);
  }
  BaselineImportSettings squareMetres;
  squareMetres.covarianceFactor = 1;
  // Field 5 is the first covariance term, here with factor 1.
  EXPECT_EQ(splitBy(extractPinnacle(text, "p.txt", "S1", squareMetres).lines[0], ",")[5], "0.0000014400000");
}

TEST(LeicaReport, VectorsWithCofactorsAndStartPointOnWgs84) {
  BaselineImportSettings s;
  // An empty session leaves field 11 empty, which gives ",,3".
  ExtractionResult r = extractLeica(fixture("lgo-report.txt"), "l.txt", "", s);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "GP01,GP02,-3337.5176,-1941.1358,1800.1188,0.014400000,0.021600000,0.028800000,0.002880000,-0."
            "004320000,"
            "0.001440000,,3,30.394032000,104.015700000,512.3000");
  EXPECT_EQ(
      r.lines[1],
      "GP01,GP03,-3263.5584,445.1543,-2071.2867,0.008100000,0.008100000,0.008100000,0.000000000,0.000000000,"
      "0.000000000,,3,30.394032000,104.015700000,512.3000");
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(describeFinding(r.findings[0]),
            "l.txt:第8行:基线记录无法读取，已跳过：Y增量不是数值: \"2386.29x2\"");
  // With lgoSessionsByFile, the session passed to extractLeica fills field 11.
  s.lgoSessionsByFile = true;
  r = extractLeica(fixture("lgo-report.txt"), "l.txt", "S7", s);
  EXPECT_EQ(splitBy(r.lines[1], ",")[11], "S7");
}

TEST(TrimbleReport, SeparatorMarkLineSessionsAndUnits) {
  BaselineImportSettings s;
  // By default, Trimble lines end at the covariances, with no session, status or start point.
  ExtractionResult r = extractTrimble(fixture("tgo-report.txt"), "t.txt", s);
  EXPECT_EQ(r.lines,
            (TStringList{"GP01,GP02,1234.5678,-2345.6789,345.6789,0.014400000,0.019600000,0.036100000,"
                         "0.002000000,-0.003000000,0.001000000",
                         "GP03,GP01,-1244.5678,2325.6789,-365.6789,0.010000000,0.010000000,0.010000000,"
                         "0.000000000,0.000000000,0.000000000"}));
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].line, 7);
  // With sessions enabled, a session number is appended. Factor 1 gives the covariances in
  // exponent form.
  s.tgoSessions = true;
  s.covarianceFactor = 1;
  r = extractTrimble(fixture("tgo-report.txt"), "t.txt", s);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "GP01,GP02,1234.5678,-2345.6789,345.6789,1.44e-6,1.96e-6,3.61e-6,2.0e-7,-3.0e-7,1.0e-7,2640830");
  EXPECT_EQ(splitBy(r.lines[1], ",").back(), "2651000");
  // A mark line that never occurs yields no lines and a single finding.
  s.tgoMarkLine = "[Vectors]";
  r = extractTrimble(fixture("tgo-report.txt"), "t.txt", s);
  EXPECT_TRUE(r.lines.empty());
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].message, "没有找到基线标记行\"[Vectors]\"，未提取基线");
}

TEST(CosaVectors, SessionsRunOnOverFilesAndIndependentVectors) {
  const TStringList text = fixture("cosa-vectors.txt");
  BaselineImportSettings s;
  // The counter is shared between calls. Automatic sessions s1 and s2 of this file continue as s3
  // and s4 in the next file.
  int counter = 0;
  ExtractionResult r = extractCosa(text, "c.txt", s, counter);
  EXPECT_EQ(r.lines,
            (TStringList{
                "GP01,GP02,1234.5678,-2345.6789,345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,s1",
                "GP02,GP03,-1234.5678,2345.6789,-345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,s1",
                "GP03,GP01,10.0,20.0,30.0,0.01,0.01,0.01,0,0,0,s2",
                "点甲,GP04,1.5,2.5,3.5,0.02,0.02,0.02,0,0,0,s2"}));
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].line, 6);
  r = extractCosa(text, "c2.txt", s, counter);  // the next file of the run
  EXPECT_EQ(splitBy(r.lines[0], ",").back(), "s3");
  EXPECT_EQ(splitBy(r.lines[3], ",").back(), "s4");
  s.cosaIndependentOnly = true;
  // Independent-only drops one of the four vectors. With automatic sessions off, the session field
  // is omitted, and the counter is reset for the new run.
  s.cosaAutoSessions = false;
  counter = 0;
  r = extractCosa(text, "c.txt", s, counter);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], "GP03,GP01,10.0,20.0,30.0,0.01,0.01,0.01,0,0,0");
}

TEST(ExtractionDriver, GbkReportsMissingFilesAndSessions) {
  const fs::path dir = fs::temp_directory_path() / "orvik_gps_driver";
  // Removing the folder first keeps leftovers of an earlier run out of the test.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string utf8;
  // The COSA fixture is rewritten with CRLF endings in GBK, so the driver must decode the file
  // before extracting.
  for (const std::string& l : fixture("cosa-vectors.txt")) utf8 += l + "\r\n";
  const std::string gbkFile = (dir / "cosa-gbk.txt").string();
  std::ofstream(gbkFile, std::ios::binary) << encodeGbk(utf8);
  const std::string missing = (dir / "none.txt").string();
  // The list mixes a readable file, an empty name, a missing file and the GBK copy. Eight lines
  // are four from each readable file, and the second finding names the missing file.
  const ExtractionResult r = extractReports(
      ReportFormat::Cosa, {kData + "cosa-vectors.txt", "", missing, gbkFile}, BaselineImportSettings{});
  ASSERT_EQ(r.lines.size(), 8u);
  // Its session is s4 because the counter runs on across files within one call.
  EXPECT_EQ(r.lines[7], "点甲,GP04,1.5,2.5,3.5,0.02,0.02,0.02,0,0,0,s4");  // decoded from GBK
  ASSERT_EQ(r.findings.size(), 3u);
  EXPECT_EQ(r.findings[1].message, missing + " 文件不存在");

  std::vector<std::string> asked;
  // The callback receives the file and a proposed session and returns the one to use. The proposal
  // is the last five characters of the file stem: "pinnacle-report" gives "eport", and "测量0921时段"
  // gives "921时段".
  const ExtractionResult p = extractReports(ReportFormat::Pinnacle, {kData + "pinnacle-report.txt"}, {},
                                            [&](const std::string& file, const std::string& proposal) {
                                              asked.push_back(file + "|" + proposal);
                                              return std::string("S09");
                                            });
  EXPECT_EQ(asked, std::vector<std::string>{kData + "pinnacle-report.txt|eport"});
  EXPECT_EQ(splitBy(p.lines[0], ",")[11], "S09");
  EXPECT_EQ(proposedSession("/x/测量0921时段.txt"), "921时段");  // characters, not bytes
  fs::remove_all(dir);
}

// The unit normal of the ellipsoid at a geocentric point (Bowring's latitude), independent of the
// geodesy library: moving a point by h along the normal changes its height by exactly h.
coor_3 normalAt(const coor_3& p) {
  // WGS84 semi-major axis and flattening, with the derived eccentricities.
  const double a = 6378137.0, f = 1 / 298.257223563, b = a * (1 - f);
  const double e2 = f * (2 - f), ep2 = e2 / (1 - e2);
  // Bowring's method: the parametric latitude u, then the geodetic latitude B in a single step,
  // with no iteration.
  const double r = std::hypot(p.x, p.y), u = std::atan2(p.z * a, r * b);
  const double B =
      std::atan2(p.z + ep2 * b * std::pow(std::sin(u), 3), r - e2 * a * std::pow(std::cos(u), 3));
  const double L = std::atan2(p.y, p.x);
  // The unit normal from geodetic latitude B and longitude L.
  return {std::cos(B) * std::cos(L), std::cos(B) * std::sin(L), std::sin(B)};
}

TEST(AntennaHeights, VectorsReducedToTheMarksAsAlongTheNormals) {
  std::vector<ImportFinding> findings;
  const auto instruments = readInstrumentLibrary(fixture("instruments.txt"), &findings);
  const auto heights = readAntennaHeights(fixture("antenna-heights.txt"), &findings);
  EXPECT_TRUE(findings.empty());
  // Expected heights from slant heights through the instrument constants. For the start, √(1.5² −
  // 0.12²) − 0.05 ≈ 1.4452 m. The end value is negated because the correction subtracts it at the
  // end point.
  const double hs = std::sqrt(1.5 * 1.5 - 0.12 * 0.12) - 0.05;
  const double he = -(std::sqrt(1.42 * 1.42 - 0.1 * 0.1) - 0.03);
  // "gp01" is found for a station stored as GP01, so the lookup ignores case.
  EXPECT_DOUBLE_EQ(*verticalAntennaHeight(heights, instruments, "S1", "gp01"), hs);
  EXPECT_DOUBLE_EQ(*verticalAntennaHeight(heights, instruments, "S1", "GP02"), he);
  EXPECT_FALSE(verticalAntennaHeight(heights, instruments, "S2", "GP02"));

  const coor_3 start{-1331580.4775, 5327801.2956, 3233901.1936};
  const coor_3 d{-3337.5176, -1941.1358, 1800.1188};
  const std::string tail = ",0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,";
  // The three lines have a geocentric start, a start as B, L in d.mmss with H, and no start.
  const TStringList lines = {
      "GP01,GP02,-3337.5176,-1941.1358,1800.1188" + tail + "S1,3,-1331580.4775,5327801.2956,3233901.1936",
      // The same start as B, L in d.mmss and H; GP03 has no height in S2.
      "GP01,GP03,-3337.5176,-1941.1358,1800.1188" + tail + "S2,3,30.394032000,104.015700000,512.3000",
      "GP01,GP04,1,2,3,0.01,0.01,0.01,0,0,0,S1"};
  const AntennaCorrection c = correctAntennaHeights(lines, heights, instruments);
  ASSERT_EQ(c.lines.size(), 3u);
  const coor_3 end{start.x + d.x, start.y + d.y, start.z + d.z};
  const coor_3 ns = normalAt(start), ne = normalAt(end);
  struct Expect {
    double hs, he;
  } expected[] = {{hs, he}, {std::sqrt(1.3 * 1.3 - 0.12 * 0.12) - 0.05, 0.0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto v = parseVectorLine(c.lines[i]);
    ASSERT_TRUE(v) << c.lines[i];
    // Each corrected component is d + hs·n(start) − he·n(end). The test's own normals are
    // independent of the library, hence the 6e-5 tolerance.
    EXPECT_NEAR(v->dx, d.x - expected[i].he * ne.x + expected[i].hs * ns.x, 6e-5) << i;
    EXPECT_NEAR(v->dy, d.y - expected[i].he * ne.y + expected[i].hs * ns.y, 6e-5) << i;
    EXPECT_NEAR(v->dz, d.z - expected[i].he * ne.z + expected[i].hs * ns.z, 6e-5) << i;
    // Both outputs give the start as B, L in d.mmss, even the one whose input was geocentric.
    EXPECT_NEAR(v->x, 30.394032, 1e-9);
    EXPECT_NEAR(v->y, 104.0157, 1e-9);
    // The start height drops by hs, which moves the start point down to the mark.
    EXPECT_NEAR(v->z, 512.3 - expected[i].hs, 1e-4);
    EXPECT_EQ(v->dxx, 0.0144);  // covariances unchanged
  }
  EXPECT_EQ(c.lines[2], lines[2]);  // no start point: kept as it was, and said
  ASSERT_EQ(c.findings.size(), 1u);
  EXPECT_EQ(c.findings[0].line, 3);
  // Missing heights are listed as session, start, end.
  EXPECT_EQ(c.missing, TStringList{"S2,GP01,GP03"});
  std::vector<std::string> messages;
  for (const MsgLine& m : c.messages) messages.push_back(m.text);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"计入天线高度，已修改提取的向量！", "好像有些天线高度没有查到：",
                                      "时段，起点，终点", "S2,GP01,GP03"}));
}

TEST(VectorTable, PlainTextClipboardDuplicatesAndBadLines) {
  TGPSDM dm;
  const TStringList text = {
      "// from,to,dX,dY,dZ,Cxx,Cyy,Czz,Cxy,Cxz,Cyz,session",
      "GP01,GP02,1234.5678,-2345.6789,345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,S1,3",
      "GP02\tGP03\t1\t2\t3\t0.01\t0.01\t0.01\t0\t0\t0\tS1",
      "GP03 GP01 -1 -2 -3 0.01 0.01 0.01 0 0 0",
      "GP03,GP04,1,2,x3,0.01,0.01,0.01,0,0,0,S1",
      "5,1",
      "GP05,GP06,1,2,3",
  };
  VectorTableImport r = appendVectorLines(dm.ADO_vct, text, "v.vct", false);
  EXPECT_EQ(r.appended, 3);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(describeFinding(r.findings[0]), "v.vct:第5行:DZ不是数值: \"x3\"，未导入");
  // Field 13 fills "status". Without a session the row gets an empty "sessn", and "num" counts
  // rows from 1.
  EXPECT_EQ(dm.ADO_vct.asString(0, "status"), "3");
  EXPECT_EQ(dm.ADO_vct.asFloat(1, "DZ"), 3.0);
  EXPECT_EQ(dm.ADO_vct.asString(2, "sessn"), "");
  EXPECT_EQ(dm.ADO_vct.asFloat(2, "num"), 3.0);

  // With "覆盖" the same start, end and session replace the row; otherwise they are appended.
  r = appendVectorLines(dm.ADO_vct, {"gp01,gp02,1,1,1,0.01,0.01,0.01,0,0,0,s1"}, "", true);
  EXPECT_EQ(r.replaced, 1);
  EXPECT_EQ(dm.ADO_vct.rowCount(), 3u);
  EXPECT_EQ(dm.ADO_vct.asFloat(0, "DX"), 1.0);
  // A different session does not match, so the line is appended as num 4.
  r = appendVectorLines(dm.ADO_vct, {"GP01,GP02,1,1,1,0.01,0.01,0.01,0,0,0,S2"}, "", true);
  EXPECT_EQ(r.appended, 1);
  EXPECT_EQ(dm.ADO_vct.asFloat(3, "num"), 4.0);
  dm.ADO_vct.deleteRow(0);
  // After a deletion, orderVctNum renumbers the rows so they count from 1 again.
  orderVctNum(dm.ADO_vct);
  EXPECT_EQ(dm.ADO_vct.asFloat(2, "num"), 3.0);
}

TEST(BaselineLibrary, FromAndToTheLibraryWithSwappedEnds) {
  TGPSDM dm;
  appendVectorLines(
      dm.ADO_vct,
      {"GP01,GP02,1234.5678,-2345.6789,345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,S1",
       "GP02,GP03,-1234.5678,2345.6789,-345.6789,0.0144,0.0196,0.0361,0,0,0,S1",
       "GP04,GP05,1,2,3,0.01,0.01,0.01,0,0,0,S1"},
      "", false);
  TStringList library = fixture("baseline-library.txt");
  std::vector<ImportFinding> findings;
  EXPECT_EQ(updateVctLib(dm.ADO_vct, library, false, &findings, "lib.txt"), 1);
  EXPECT_EQ(dm.ADO_vct.asFloat(1, "DX"), -1234.5);
  EXPECT_EQ(dm.ADO_vct.asFloat(1, "DZ"), -345.6);
  EXPECT_EQ(dm.ADO_vct.asFloat(1, "Dxx"), 0.02);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line, 3);

  dm.ADO_vct.setValue(0, "DX", 1234.5679);
  dm.ADO_vct.setValue(1, "DY", 2345.7);
  // Writing back updates two entries. The swapped entry keeps its GP03,GP02 orientation, so the
  // table's DY 2345.7 is stored as −2345.7.
  EXPECT_EQ(updateVctLib(dm.ADO_vct, library, true), 2);
  EXPECT_EQ(library[0],
            "GP01,GP02,1234.5679,-2345.6789,345.6789,0.0144,0.0196,0.0361,0.00588,-0.009576,0.007448,S1");
  EXPECT_EQ(library[1], "GP03,GP02,1234.5000,-2345.7,345.6000,0.02,0.02,0.02,0,0,0,S1");
  // A second write right after finds nothing to change.
  EXPECT_EQ(updateVctLib(dm.ADO_vct, library, true), 0);
}

// A conformal projection keeps an isotropic horizontal error isotropic: on the central meridian a
// vector whose covariance is σ²·I comes out with Dxx = Dyy and Dxy = 0 in the plane, σ² reduced
// from the point's height to the ellipsoid.
TEST(VectorTransfer, PlaneAndGeodeticVectors) {
  TGPSDM dm;
  // Setting the plane system's X to the start longitude puts the first vector on the central
  // meridian, as the note above requires.
  const std::size_t plane = *dm.sheetRow(kSheetPlaneSystem);
  dm.ADO_knwnpnt.setValue(plane, "X", 104.0157);
  const TStringList lines = {"GP01,GP02,0,0,0,0.01,0.01,0.01,0,0,0,S1,3,30.394032000,104.015700000,512.3000",
                             "GP01,GP03,-3337.5176,-1941.1358,1800.1188,0.01,0.01,0.01,0,0,0,S2,3,-1331580."
                             "4775,5327801.2956,3233901.1936",
                             "GP01,GP04,1,2,3,0.01,0.01,0.01,0,0,0,S1"};
  VectorTableImport r = appendPlaneVectors(dm, lines, "x.vct");
  EXPECT_EQ(r.appended, 2);
  ASSERT_EQ(r.findings.size(), 1u);
  // The third line has no start point and is reported instead of imported.
  EXPECT_EQ(describeFinding(r.findings[0]), "x.vct:第3行:没有起点坐标，未导入");
  const Table& t = dm.ado_vct2d;
  ASSERT_EQ(t.rowCount(), 2u);
  EXPECT_NEAR(*t.asFloat(0, "S"), 0.0, 1e-9);
  // Carried from 512.3 m down to the ellipsoid, a horizontal error shrinks by about 1 − H/R.
  const double reduced = 0.01 * (1 - 2 * 512.3 / 6.37e6);
  EXPECT_NEAR(*t.asFloat(0, "Dxx"), reduced, 2e-8);
  EXPECT_NEAR(*t.asFloat(0, "Dyy"), reduced, 2e-8);
  EXPECT_NEAR(*t.asFloat(0, "Dxy"), 0.0, 1e-10);
  EXPECT_EQ(t.asString(1, "sessn"), "S2");
  // A 4.27 km vector: its plane length is the chord reduced to the ellipsoid, within a few cm.
  const double chord = std::sqrt(3337.5176 * 3337.5176 + 1941.1358 * 1941.1358 + 1800.1188 * 1800.1188);
  EXPECT_NEAR(*t.asFloat(1, "S"), chord, 1.0);

  // The same lines go into the geodetic vector table. The zero vector keeps DZ at 0.
  r = appendBLHVectors(dm, lines);
  ASSERT_EQ(dm.ADO_BLHvct.rowCount(), 2u);
  EXPECT_NEAR(*dm.ADO_BLHvct.asFloat(0, "DZ"), 0.0, 1e-6);
  // σ² = 0.01 cm² in each direction: the height variance stays 0.01 cm².
  EXPECT_NEAR(*dm.ADO_BLHvct.asFloat(1, "Dzz"), 0.01, 1e-8);
}

TEST(VectorLineText, ParseAndWriteBack) {
  VectorLine v;
  v.from = "A";
  v.to = "B";
  v.dx = 1.23456;
  v.dxx = 0.0144;
  v.session = "S1";
  v.x = 30.5;
  v.z = 12.34567;
  // The format uses 4 decimals for components and height, 13 for covariances and 9 for B and L.
  // Unset fields print as zero, and the status defaults to 3.
  const std::string line = formatVectorLine(v);
  EXPECT_EQ(line,
            "A,B,1.2346,0.0000,0.0000,0.0144000000000,0.0000000000000,0.0000000000000,0.0000000000000,"
            "0.0000000000000,0.0000000000000,S1,3,30.500000000,0.000000000,12.3457");
  std::string why;
  // On failure, the reason names the field and quotes its text.
  EXPECT_FALSE(parseVectorLine("A,B,1,2,zz", &why));
  EXPECT_EQ(why, "DZ不是数值: \"zz\"");
  // isGeocentric tells a geocentric start (metres) from B, L, H.
  EXPECT_TRUE(isGeocentric(-1331580.4775, 5327801.2956, 3233901.1936));
  EXPECT_FALSE(isGeocentric(30.5, 104.1, 500));
}

}  // namespace
}  // namespace orvik
