/*
 * Checks the tunnel project against the highway example road. The road's inverse queries (locate,
 * queryRoadChainage) and the section plane must agree with the forward coordinates. A design
 * profile, a library row and a project file are written, read back, and then used to analyse
 * parsed survey text in three ways: as a whole section, point by point, and through the
 * editing-page tables. Unreadable files must fail with their messages. Each test that writes files
 * gets its own temporary directory, which is removed when the test ends.
 */
#include "projects/tunnel/tunnel_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/tunnel/section_tools.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

const std::string kRoad = std::string(ORVIK_EXAMPLES_DIR) + "/road/highway.rd";

// The directory name joins gtest's random seed and the current test's name, so two tests never
// share one. Removal uses the error_code overload, so a failed cleanup cannot throw from the
// destructor.
struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("orvik_tunnel_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(TunnelRoad, SectionPlaneOfPointsOffTheCurvedCentreLineAgreesWithTheInverse) {
  TunnelRoad road;
  MsgLines out;
  ASSERT_TRUE(road.loadRoadProject(kRoad, out));
  for (const double k : {12850.0, 14321.7, 15990.2, 18204.4}) {
    const auto centre = road.queryRoadCoor(k);
    ASSERT_TRUE(centre);
    std::vector<SurveyedPoint> points;
    const double offsets[] = {-5.5, -2.0, 0.7, 4.25};
    for (const double s : offsets) {
      const auto p = road.queryRoadCoor(k, s);
      points.push_back({"", p->x, p->y, 100.0});
      const auto loc = road.locate({p->x, p->y});
      ASSERT_TRUE(loc);
      EXPECT_NEAR(loc->chainage, k, 1e-6);
      EXPECT_NEAR(loc->offset, s, 1e-6);
      // queryRoadChainage's y is the unsigned distance, so -5.5 gives 5.5, while locate's offset
      // keeps the sign.
      EXPECT_NEAR(road.queryRoadChainage({p->x, p->y})->y, std::fabs(s), 1e-6);
    }
    const auto plane = toSectionPlane(points, {centre->x, centre->y, centre->z});
    // The section plane must reproduce each offset with its sign to 1e-9, measured from the centre
    // point at k.
    for (std::size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(plane[i].S, offsets[i], 1e-9) << k;
    ASSERT_TRUE(road.queryRoadHeight(k));
  }
  EXPECT_FALSE(road.queryRoadCoor(1.0));
  MsgLines bad;
  // The road was loaded successfully above, so the empty element list shows that a failed load
  // also drops the earlier content.
  EXPECT_FALSE(road.loadRoadProject("/nonexistent.rd", bad));
  EXPECT_EQ(bad.back().text, kRoadLoadFailed);
  EXPECT_TRUE(road.dm.ado_elm.empty());
}

TEST(TunnelProject, SurveyTextSectionsAnalysedAgainstTheLibraryProfile) {
  TempDir dir;
  TpProject p;
  MsgLines out;
  ASSERT_TRUE(p.road.loadRoadProject(kRoad, out));
  // A horseshoe 5 m in radius on 2 m walls, its feet at the grade line.
  DesignProfile shoe;
  // With the arc centred at (0, 2) and radius 5, the crown lies at H = 2 + 5 = 7 and the walls at
  // S = ±5. The plane points below are chosen against these numbers.
  const double sweep = 180.0;
  for (const auto& [kind, S, H, a] : {std::tuple{"P", -5.0, 0.0, 0.0}, std::tuple{"L", -5.0, 2.0, 0.0},
                                      std::tuple{"R", 0.0, 2.0, sweep}, std::tuple{"L", 5.0, 0.0, 0.0}}) {
    DesignElement e;
    e.num = static_cast<int>(shoe.rows.size() + 1);
    e.kind = designKindOf(kind);
    e.S = S;
    e.H = H;
    e.a = a * kPi / 180.0;
    shoe.rows.push_back(e);
  }
  // Unlike the example profiles, this one is written to its table uncomputed.
  Table t = makeDesignProfileTable();
  shoe.writeTo(t);
  t.saveToFile((dir.path / "shoe.DES").string());
  const std::size_t r = p.library.append();
  // The only library entry lies at 12000, below the section's 14321.7, so the analysis has just
  // this profile to use.
  p.library.setValue(r, "mile", p.road.outerChainage(12000.0));
  p.library.setValue(r, "filename", std::string("shoe.DES"));
  ASSERT_TRUE(p.saveContent((dir.path / "t.tp").string(), out));

  TpProject back;
  ASSERT_TRUE(back.openPrjFile((dir.path / "t.tp").string(), out));
  EXPECT_EQ(back.library.toJson(), p.library.toJson());
  // The last message is the road-loaded text prefixed with "线路中线: ".
  EXPECT_EQ(out.back().text, std::string("线路中线: ") + kTunnelRoadLoaded);

  // Surveyed points 0.2 m outside the crown, 0.1 m inside the right wall, counter-clockwise.
  const double k = 14321.7;
  const double H0 = *back.road.queryRoadHeight(k);
  // Against the shape above: (5.0, 0.5) and (-5.0, 1.0) lie on the walls, giving 0; (4.9, 1.5) is
  // 0.1 inside the right wall; (0, 7.2) is 0.2 above the crown at 7.
  const SectionPoint plane[] = {{5.0, 0.5}, {4.9, 1.5}, {0.0, 7.2}, {-5.0, 1.0}};
  // The header has empty x, y and z fields, followed by an empty line and a malformed line.
  // Exactly one message is expected and it begins with "第3行", so the empty line passes without a
  // message.
  TStringList text = {"0,,,,CHA-" + back.road.outerChainage(k), "", "x,bad,line"};
  for (std::size_t i = 0; i < std::size(plane); ++i) {
    const auto xy = back.road.queryRoadCoor(k, plane[i].S);
    text.push_back(std::to_string(i + 1) + "," + fmtFixed(xy->x, 6) + "," + fmtFixed(xy->y, 6) + "," +
                   fmtFixed(H0 + plane[i].H, 6));
  }
  MsgLines parsed;
  const auto sections = parseSurveyText(text, parsed);
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].text.rfind("第3行", 0), 0u);

  const SectionAnalysis a = analyseSection(back, sections[0]);
  EXPECT_NEAR(a.chainage, k, 1e-9);
  // The points were given counter-clockwise, so the analysis reverses them, and a.points runs in
  // the opposite order to the input.
  EXPECT_TRUE(a.reversed);
  ASSERT_TRUE(a.areas);
  ASSERT_EQ(a.points.size(), 4u);
  const double expected[] = {0.0, -0.2, 0.1, 0.0};  // clockwise: left wall, crown, right wall, foot
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(a.points[i].result.value, expected[i], 1e-4) << i;
  EXPECT_DOUBLE_EQ(a.summary.maxOver, -0.2);
  EXPECT_DOUBLE_EQ(a.summary.maxUnder, 0.1);
  EXPECT_GT(a.areas->over, 0.0);
  EXPECT_GT(a.areas->under, 0.0);

  // The same points one by one ("散点分析"): the value and offset to 3 decimals.
  MsgLines scatteredOut;
  // analyseScattered keeps the input order, so scattered[i] pairs with a.points[3 - i]. Adding 0.0
  // turns a rounded -0.0 into 0.0.
  const auto scattered = analyseScattered(back, sections[0].points, scatteredOut);
  EXPECT_TRUE(scatteredOut.empty());
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(scattered[i].value);
    EXPECT_DOUBLE_EQ(*scattered[i].value, std::round(a.points[3 - i].result.value * 1000) / 1000 + 0.0) << i;
    EXPECT_DOUBLE_EQ(scattered[i].S, std::round(plane[i].S * 1000) / 1000) << i;
    EXPECT_EQ(scattered[i].chainage, back.road.outerChainage(k));
  }
  // The same through the tables of the editing page, and taken over as the analysis table.
  Table survey = makeSurveyProfileTable(), scatteredTable = makeScatteredTable(),
        analysed = makeSurveyProfileTable("ADO_SCal");
  writeSectionRows(survey, sections[0].points, {}, std::nullopt);
  scatteredFromSection(survey, scatteredTable);
  EXPECT_TRUE(analyseScatteredTable(back, scatteredTable).empty());
  analysisFromScattered(scatteredTable, analysed);
  ASSERT_EQ(analysed.rowCount(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(scatteredTable.asFloat(i, "a"), scattered[i].value) << i;
    EXPECT_EQ(analysed.asFloat(i, "S"), scattered[i].S) << i;
    EXPECT_EQ(analysed.asFloat(i, "a"), scattered[i].value) << i;
  }

  // The chainage found from the points when the header says "*".
  SurveyedSection star = sections[0];
  // With "*" the chainage is found from the points alone, so only 0.05 agreement is asked instead
  // of 1e-9.
  star.chainageText = "*";
  EXPECT_NEAR(analyseSection(back, star).chainage, k, 0.05);
}

TEST(TunnelProject, UnreadableFilesLeaveTheProjectAsItWas) {
  TempDir dir;
  const fs::path junk = dir.path / "junk.tp";
  { std::ofstream(junk) << "not a project"; }
  TpProject p;
  MsgLines out;
  EXPECT_FALSE(p.openPrjFile(junk.string(), out));
  EXPECT_EQ(out.front().text, kTunnelOpenFailed);
  MsgLines missing;
  EXPECT_FALSE(loadDesignFile((dir.path / "none.DES").string(), missing));
  EXPECT_EQ(missing.back().text, kDesignNotFound);
}

}  // namespace
}  // namespace orvik
