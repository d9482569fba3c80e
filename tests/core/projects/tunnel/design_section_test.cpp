/*
 * Tests design profiles: how compute turns point, line, arc, tangent-arc and delta-line rows into
 * coordinates, how the design height shifts them, mirroring with undo, the table round trip, the
 * cycling of kind texts, and picking a design file by chainage. Each test builds rows with the row
 * helper, runs compute, then checks results against plain trigonometry.
 */
#include "projects/tunnel/design_section.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

// Only Arc and TangentArc rows take a as an angle, so only they are converted from degrees to
// radians; for a DeltaLine the a value is the height increment, so -1 stays -1.
DesignElement row(int num, DesignKind k, double S, double H, double R = 0.0, double aDeg = 0.0) {
  const bool arc = k == DesignKind::Arc || k == DesignKind::TangentArc;
  return designRow(num, k, S, H, R, arc ? aDeg * kPi / 180.0 : aDeg);
}

TEST(DesignProfile, TangentArcContinuesWithoutKinkAndDeltaLineAddsIncrements) {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, 0, 5), row(2, DesignKind::Arc, 0, 0, 0, 30),
            row(3, DesignKind::TangentArc, 0, 0, 8, 20), row(4, DesignKind::DeltaLine, 0, 0, 2, -1)};
  p.compute(false, 10000.0);
  // The arc was given R 0, so compute takes the radius from the start point (0, 5) to the centre
  // (0, 0), which is 5.
  EXPECT_DOUBLE_EQ(p.rows[1].R, 5.0);
  const SectionPoint joint = p.endPoint(1);
  // A 30° clockwise sweep from the top puts the end at S = 5 sin 30° = 2.5 and H = 5 cos 30° ≈
  // 4.33.
  EXPECT_NEAR(joint.S, 5 * std::sin(kPi / 6), 1e-12);
  EXPECT_NEAR(joint.H, 5 * std::cos(kPi / 6), 1e-12);
  // The new centre: on the line old centre → joint, 8 m from the joint (3 m behind the old one).
  EXPECT_NEAR(p.rows[2].S, -3 * std::sin(kPi / 6), 1e-12);
  EXPECT_NEAR(p.rows[2].H, -3 * std::cos(kPi / 6), 1e-12);
  const SectionPoint end = p.endPoint(2);
  // The tangent arc sweeps 20° more, so its end sits 30° + 20° = 50° round from the new centre at
  // radius 8.
  EXPECT_NEAR(end.S, p.rows[2].S + 8 * std::sin(kPi * 50 / 180), 1e-12);
  EXPECT_NEAR(end.H, p.rows[2].H + 8 * std::cos(kPi * 50 / 180), 1e-12);
  // A DeltaLine row ends at the previous end moved by (R, a), here by dS 2 and dH -1.
  EXPECT_NEAR(p.rows[3].S, end.S + 2, 1e-12);
  EXPECT_NEAR(p.rows[3].H, end.H - 1, 1e-12);

  DesignProfile dl;
  dl.rows = {row(1, DesignKind::Point, 0, 0), row(2, DesignKind::DeltaLine, 0, 0, 2, -1)};
  dl.compute(false, 10000.0);
  EXPECT_DOUBLE_EQ(dl.rows[1].S, 2.0);
  EXPECT_DOUBLE_EQ(dl.rows[1].H, -1.0);
}

TEST(DesignProfile, DesignHeightPlacesAbsolutelyAndTenThousandKeepsTheShift) {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, 0, 5), row(2, DesignKind::Line, 5, 0)};
  p.compute(false, 100.0);
  // The second compute sets H to 120 absolutely rather than adding 120 to the earlier shift of
  // 100.
  p.compute(false, 120.0);  // absolute: not 220
  EXPECT_DOUBLE_EQ(p.rows[1].H, 120.0);
  EXPECT_DOUBLE_EQ(p.storedShiftH(), 120.0);
  // A height of 10000 keeps the stored shift of 120 instead of placing the rows anew.
  p.compute(true, 10000.0);
  EXPECT_DOUBLE_EQ(p.rows[1].H, 120.0);
  EXPECT_DOUBLE_EQ(p.storedShiftH(), 120.0);
}

TEST(DesignProfile, MirrorBuildsTheLeftHalfAndUndoRestores) {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, 0, 5), row(2, DesignKind::Arc, 0, 0, 0, 90),
            row(3, DesignKind::Line, 5, -2)};
  p.compute(false, 10000.0);
  const DesignProfile before = p;
  ProfileMirror m;
  ASSERT_TRUE(m.mirror(p));
  // Mirroring turns the three rows into five: two are added for the left half.
  ASSERT_EQ(p.rows.size(), 5u);
  const DesignKind kinds[] = {DesignKind::Point, DesignKind::Line, DesignKind::Arc, DesignKind::Arc,
                              DesignKind::Line};
  const int nums[] = {1, 2, 3, 12, 13};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p.rows[i].kind, kinds[i]) << i;
    EXPECT_EQ(p.rows[i].num, nums[i]) << i;
  }
  // The new first row is the old last end (5, -2) with S negated.
  EXPECT_DOUBLE_EQ(p.rows[0].S, -5.0);
  EXPECT_DOUBLE_EQ(p.rows[0].H, -2.0);
  EXPECT_DOUBLE_EQ(p.rows[2].S, -p.rows[3].S);
  // The left arc ends on the crown where the right one starts; the profile ends where it did.
  const SectionPoint crown = p.endPoint(2);
  EXPECT_NEAR(crown.S, 0.0, 1e-12);
  EXPECT_NEAR(crown.H, 5.0, 1e-12);
  EXPECT_NEAR(p.rows[3].S_, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(p.endPoint(4).S, 5.0);
  m.undo(p);
  ASSERT_EQ(p.rows.size(), before.rows.size());
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    EXPECT_EQ(p.rows[i].kind, before.rows[i].kind);
    EXPECT_EQ(p.rows[i].S, before.rows[i].S);
    EXPECT_EQ(p.rows[i].H, before.rows[i].H);
  }
}

TEST(DesignProfile, TableRoundTripKeepsArcSweepsInDegreesMinutesSeconds) {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, 0, 5), row(2, DesignKind::Arc, 0, 0, 0, 30.5),
            row(3, DesignKind::DeltaLine, 0, 0, 2, -1)};
  Table t = makeDesignProfileTable();
  p.writeTo(t);
  // The 30.5° sweep is written as 30.30, meaning 30° 30'.
  EXPECT_NEAR(*t.asFloat(1, "a"), 30.30, 1e-9);
  EXPECT_EQ(t.asString(2, "type"), "DL");
  const DesignProfile back = DesignProfile::fromTable(t);
  EXPECT_NEAR(back.rows[1].a, p.rows[1].a, 1e-12);
  // A DeltaLine's a is an increment, not an angle, so -1 reads back unchanged.
  EXPECT_DOUBLE_EQ(back.rows[2].a, -1.0);
  // Kind text is trimmed and matched regardless of case.
  EXPECT_EQ(designKindOf(" tr "), DesignKind::TangentArc);
}

TEST(DesignProfile, TheSpaceKeyCyclesTheKinds) {
  const std::pair<const char*, const char*> cases[] = {{"L", "DL"}, {"DL", "R"}, {"R", "TR"}, {"TR", "P"},
                                                       {"P", "L"},  {"", "L"},   {"x", "L"},  {" tr ", "P"}};
  // Empty or unknown text starts the cycle again at L.
  for (const auto& [from, to] : cases) EXPECT_STREQ(nextDesignKindText(from), to) << from;
}

TEST(DesignLibrary, TheRowInForceAtAChainage) {
  Table lib = makeDesignLibraryTable();
  for (const auto& [mile, file] : {std::pair{"100000", "A.DES"}, std::pair{"150000", "B.DES"}}) {
    const std::size_t r = lib.append();
    lib.setValue(r, "mile", std::string(mile));
    lib.setValue(r, "filename", std::string(file));
  }
  const Table noChains;
  DesignLibraryLookup how;
  const struct {
    double chainage;
    bool fallback;
    const char* file;
  } cases[] = {{160000, true, "B.DES"},
               {150000, true, "B.DES"},
               {120000, true, "A.DES"},
               {90000, true, "A.DES"},
               {90000, false, ""}};
  // A chainage uses the row with the largest mile not above it; below the first mile,
  // fallbackToFirst picks the first row, otherwise the result is empty.
  for (const auto& c : cases) {
    how.fallbackToFirst = c.fallback;
    EXPECT_EQ(designFileOf(lib, noChains, c.chainage, how), c.file) << c.chainage;
  }
  // useDirectly ignores the library and returns directFile with its spaces trimmed.
  how.useDirectly = true;
  how.directFile = " edited.des ";
  EXPECT_EQ(designFileOf(lib, noChains, 160000, how), "edited.des");
}

}  // namespace
}  // namespace orvik
