// examples/tunnel: a horseshoe and a circular design profile, the library that places them on the
// highway example's centre line, and surveyed sections with over- and under-break. With
// ORVIK_UPDATE_EXAMPLES=1 the files are written again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/tunnel/tunnel_project.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Every example file is written to and read from here; without ORVIK_UPDATE_EXAMPLES the test only
// reads, so the files must already be present.
const fs::path kDir = fs::path(ORVIK_EXAMPLES_DIR) / "tunnel";

// The kind is looked up from its text code, and the angle is turned from degrees to radians before
// designRow sees it, so 70 becomes about 1.2217.
DesignElement element(int num, const char* kind, double S, double H, double R = 0.0, double aDeg = 0.0) {
  return designRow(num, designKindOf(kind), S, H, R, aDeg * kPi / 180.0);
}

// The profile is taken by value, so computing it here at the same base of 10000.0 that horseshoe
// uses leaves the caller's copy as it was; only its rows, in a fresh table, reach the file.
void saveProfile(DesignProfile p, const fs::path& file) {
  Table t = makeDesignProfileTable();
  p.compute(false, 10000.0);
  p.writeTo(t);
  t.saveToFile(file.string());
}

// The right half typed from the crown: a 5.5 m crown arc, a tangent 8 m haunch, the wall; mirrored.
DesignProfile horseshoe() {
  DesignProfile p;
  p.rows = {element(1, "P", 0, 7.2), element(2, "R", 0, 1.7, 0, 70), element(3, "TR", 0, 0, 8, 20),
            element(4, "L", 5.651, 0)};
  p.compute(false, 10000.0);
  ProfileMirror m;
  m.mirror(p);
  m.accept();
  return p;
}

// A circle of 5.2 m about (0, 2) from 25° left of the bottom, 310° clockwise.
DesignProfile circular() {
  DesignProfile p;
  // The start lies on the circle of radius 5.2 about (0, 2): S = 5.2·sin 205° ≈ -2.198 and H = 2 +
  // 5.2·cos 205° ≈ -2.713. It is left uncomputed here; saveProfile and surveyedSection compute it.
  p.rows = {element(1, "P", 5.2 * std::sin(205 * kPi / 180), 2 + 5.2 * std::cos(205 * kPi / 180)),
            element(2, "R", 0, 2, 0, 310)};
  return p;
}

// Surveyed points waving about the design line, from its first to its last point.
TStringList surveyedSection(const TunnelRoad& road, const DesignProfile& design, double k, int waves,
                            double amplitude) {
  // A copy is computed at the road height H0, so the caller's profile is unchanged. The heights
  // written below are taken from this computed line as they are, with no H0 added.
  DesignProfile placed = design;
  const double H0 = *road.queryRoadHeight(k);
  placed.compute(false, H0);
  const DesignLine line(placed);
  // The header row, numbered 0, holds the point 1.5 m off the centre line at k, 1.6 m above the
  // road height, followed by the chainage text after "CHA-".
  const auto station = road.queryRoadCoor(k, 1.5);
  TStringList out = {"0," + fmtFixed(station->x, 4) + "," + fmtFixed(station->y, 4) + "," +
                     fmtFixed(H0 + 1.6, 4) + ",CHA-" + road.outerChainage(k)};
  // The points are spread evenly over the pieces, with pos counting whole pieces plus a fraction.
  // With 4 pieces, i = 24 gives u ≈ 0.5106 and pos ≈ 2.043, so piece 2 at fraction 0.043. The last
  // point gives pos = 4, which is clamped to piece 3 at fraction 1.
  const int n = 48;
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / (n - 1);
    const double pos = u * line.pieces().size();
    const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(pos), line.pieces().size() - 1);
    const SectionPoint on = line.at(piece, pos - piece);
    // The two ends stay on the line. Between them the offset follows `waves` half sine waves and
    // changes sign, so points fall both outside and inside the design.
    const double w = i == 0 || i == n - 1 ? 0.0 : amplitude * std::sin(waves * kPi * u);
    // Outward: away from the foot's inside, square to the line.
    const SectionPoint probe = line.at(piece, std::min(1.0, pos - piece + 1e-4));
    const double ds = probe.S - on.S, dh = probe.H - on.H, len = std::hypot(ds, dh);
    const SectionPoint p = w == 0.0 ? on : SectionPoint{on.S - w * dh / len, on.H + w * ds / len};
    const auto xy = road.queryRoadCoor(k, p.S);
    out.push_back(std::to_string(i + 1) + "," + fmtFixed(xy->x, 4) + "," + fmtFixed(xy->y, 4) + "," +
                  fmtFixed(p.H, 4));
  }
  return out;
}

TEST(TunnelExample, SectionsAnalyseWithOverAndUnderBreak) {
  // The example files are rebuilt only when the variable is set; the checks after this block
  // always run on the files in kDir.
  if (std::getenv("ORVIK_UPDATE_EXAMPLES")) {
    fs::create_directories(kDir);
    saveProfile(horseshoe(), kDir / "horseshoe.DES");
    saveProfile(circular(), kDir / "circular.DES");
    TpProject p;
    MsgLines out;
    ASSERT_TRUE(p.road.loadRoadProject(std::string(ORVIK_EXAMPLES_DIR) + "/road/highway.rd", out));
    // There are two library entries, each a chainage text and a design file name. The expected
    // files checked below split the sections the same way: 14250 and 14320 get the horseshoe,
    // 14450 and 14530 the circle.
    for (const auto& [mile, file] :
         {std::pair{"K14+200", "horseshoe.DES"}, std::pair{"K14+400", "circular.DES"}}) {
      const std::size_t r = p.library.append();
      p.library.setValue(r, "mile", std::string(mile));
      p.library.setValue(r, "filename", std::string(file));
    }
    p.library.saveToFile((kDir / "tunnel.DSG").string());
    horseshoe().writeTo(p.designProfile);
    ASSERT_TRUE(p.saveContent((kDir / "tunnel.tp").string(), out));
    TStringList text;
    const struct {
      double k;
      int waves;
      double amplitude;
    } sections[] = {{14250, 7, 0.18}, {14320, 11, 0.12}, {14450, 9, 0.15}, {14530, 5, 0.22}};
    for (const auto& s : sections) {
      const DesignProfile& d = s.k < 14400 ? horseshoe() : circular();
      const TStringList one = surveyedSection(p.road, d, s.k, s.waves, s.amplitude);
      text.insert(text.end(), one.begin(), one.end());
    }
    // Binary mode with an explicit "\r\n" writes CRLF lines on every platform. When they are read
    // back with getline below, the lines may keep a trailing '\r', and the parse must still report
    // nothing.
    std::ofstream f(kDir / "sections.txt", std::ios::binary);
    for (const std::string& l : text) f << l << "\r\n";
  }
  TpProject p;
  MsgLines out;
  ASSERT_TRUE(p.openPrjFile((kDir / "tunnel.tp").string(), out));
  std::ifstream f(kDir / "sections.txt");
  TStringList lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  MsgLines parsed;
  const auto sections = parseSurveyText(lines, parsed);
  // The message is streamed only when the expectation fails, which is the only case where parsed
  // has a front.
  EXPECT_TRUE(parsed.empty()) << parsed.front().text;
  ASSERT_EQ(sections.size(), 4u);
  const char* designs[] = {"horseshoe.DES", "horseshoe.DES", "circular.DES", "circular.DES"};
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionAnalysis a = analyseSection(p, sections[i]);
    ASSERT_TRUE(a.areas) << i;
    EXPECT_EQ(fs::path(a.designFile).filename(), designs[i]);
    EXPECT_GT(a.areas->crossings.size(), 4u);
    EXPECT_GT(a.areas->over, 0.1);
    EXPECT_GT(a.areas->under, 0.1);
    // Points outside the design line count negative, as the crown 0.2 m out gives -0.2 in the
    // project test. So every section must reach below -0.1 for over-break and above 0.1 for
    // under-break.
    EXPECT_LT(a.summary.maxOver, -0.1);
    EXPECT_GT(a.summary.maxUnder, 0.1);
  }
}

}  // namespace
}  // namespace orvik
