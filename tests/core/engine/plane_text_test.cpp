/*
 * Reads one plane network text with readPlaneText under the default (strict) rules and under
 * PlaneTextRules::lenient(), here called the window rules, and checks what each makes of it. The
 * checks cover the order of points, the line, station, target, value and σ of each observation,
 * and which faulty lines become findings. The text opens with a header of three numbers and the
 * known points as name,x,y. Blocks follow, each opened by a station's name and holding
 * target,kind,value[,σ] lines. Text lines are counted from 1 with blank lines included.
 */
#include "engine/plane_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

PlaneTextRules windowRules() { return PlaneTextRules::lenient(); }

// Lower-case b and q name the same points as B and Q. Observation 1 is checked to target B, and no
// point b or q appears in either point list.
const TStringList kText = {
    "1.5,3,2",        //
    "",               // a blank line: numbers below are those of the text
    "b,1000,2000",    //
    "A,1000,1000",    //
    "Z,5000,5000",    // named by no observation
    "A",              //
    "q,L,0",          //
    "b,L,45.3000",    //
    "q,S,707.107",    //
    "B,A,90.0000",    // no σ
    "Q",              //
    "A,L,0,2.5",      //
    "B,L,30.0000",    //
    "A,S,707.110,3",  //
};

TEST(PlaneText, OneReadingByTwoRules) {
  const PlaneText strict = readPlaneText(kText, PlaneTextRules{});
  const PlaneText window = readPlaneText(kText, windowRules());
  EXPECT_TRUE(strict.findings.empty());
  EXPECT_TRUE(window.findings.empty());

  // Sorted, unused known points left out; against first appearance with every known point.
  EXPECT_EQ(strict.points, (TStringList{"Q", "A", "B"}));
  EXPECT_EQ(window.points, (TStringList{"Q", "B", "A", "Z"}));
  EXPECT_EQ(strict.newPoints, 1);
  EXPECT_EQ(window.newPoints, 1);
  EXPECT_DOUBLE_EQ(strict.coordinates[std::size_t(strict.pointIndex("B"))].y, 2000.0);
  EXPECT_DOUBLE_EQ(window.coordinates[std::size_t(window.pointIndex("Z"))].x, 5000.0);
  // The first station name, A, is the sixth text line when the blank one is counted.
  EXPECT_EQ(strict.firstBlockLine, 6);

  // Both rule sets read the seven observations alike; only the azimuth without σ differs between
  // them.
  for (const PlaneText* t : {&strict, &window}) {
    ASSERT_EQ(t->observations.size(), 7u);
    const PlaneTextObservation& l = t->observations[1];
    EXPECT_EQ(l.line, 8);
    // Occupations count station blocks from 1: A opens the first block and Q the second.
    EXPECT_EQ(l.occupation, 1);
    EXPECT_EQ(t->points[std::size_t(l.station)], "A");
    EXPECT_EQ(t->points[std::size_t(l.target)], "B");
    // The value 45.3000 is degrees, minutes and seconds packed into one number, and it is stored
    // in radians.
    EXPECT_NEAR(l.value, dmsToRad(45.3), 1e-15);
    EXPECT_DOUBLE_EQ(l.sigma, 1.5);  // line 1's ma
    const PlaneTextObservation& s = t->observations[2];
    // The distance σ combines the header's constant 3 with 2 per thousand of the distance: 707.107
    // gives sqrt(3² + (2·0.707107)²) ≈ 3.317.
    EXPECT_NEAR(s.sigma, std::sqrt(9.0 + std::pow(2.0 * 0.707107, 2)), 1e-12);
    EXPECT_EQ(t->observations[4].occupation, 2);
    // A fourth field gives the σ directly. It overrides the header's direction σ of 1.5 here and
    // the distance formula at observation 6.
    EXPECT_DOUBLE_EQ(t->observations[4].sigma, 2.5);
    EXPECT_DOUBLE_EQ(t->observations[6].sigma, 3.0);
  }
  // An azimuth without σ: fixed for the engine, observed with ma in the window.
  EXPECT_DOUBLE_EQ(strict.observations[3].sigma, 0.0);
  EXPECT_DOUBLE_EQ(window.observations[3].sigma, 1.5);
}

TEST(PlaneText, FieldsAtBlanksOnlyByTheStrictRules) {
  // The strict rules also split fields at blanks, so these lines read as a header, two known
  // points and a block at A. That block has two observations, and C, which is not a known point,
  // still yields one of them.
  const TStringList text = {"1.5 3 2", "A 0 0", "B 100 0", "A", "B S 100.001", "C L 0"};
  const PlaneText strict = readPlaneText(text, PlaneTextRules{});
  ASSERT_EQ(strict.observations.size(), 2u);
  EXPECT_DOUBLE_EQ(strict.observations[0].value, 100.001);
  // Commas only: every line is one field, a station line, and nothing is observed.
  const PlaneText window = readPlaneText(text, windowRules());
  EXPECT_TRUE(window.observations.empty());
}

TEST(PlaneText, FullWidthPunctuationReadsAsAscii) {
  // Full-width commas and a full-width digit one are folded to ASCII before the number is read,
  // giving 100.5.
  const PlaneText t = readPlaneText({"1.5，3，2", "A，0，0", "A", "B，S，１00.5"}, PlaneTextRules{});
  ASSERT_EQ(t.observations.size(), 1u);
  EXPECT_DOUBLE_EQ(t.observations[0].value, 100.5);
}

// One faulty line and what each rule set is expected to report for it and whether it keeps the
// line.
struct FindingCase {
  std::string line;  // placed as line 8 of a small text, after a blank line
  PlaneTextFault strictFault;
  bool strictKeepsLine;
  std::vector<PlaneTextFault> windowFaults;  // none: read without a note
  bool windowKeepsLine;
};

class PlaneTextFindings : public ::testing::TestWithParam<FindingCase> {};

TEST_P(PlaneTextFindings, StrictRefusesWindowNotes) {
  const FindingCase& c = GetParam();
  // The base text yields two observations, B,L,0 and C,L,10.0. The counts below are therefore 2,
  // plus one if the faulty eighth line is kept.
  const TStringList text = {"1.5,3,2", "A,0,0", "B,100,0", "", "A", "B,L,0", "C,L,10.0", c.line};
  const PlaneText strict = readPlaneText(text, PlaneTextRules{});
  ASSERT_EQ(strict.findings.size(), 1u) << c.line;
  EXPECT_EQ(strict.findings[0].fault, c.strictFault) << c.line;
  EXPECT_EQ(strict.findings[0].line, 8);
  EXPECT_EQ(strict.observations.size(), c.strictKeepsLine ? 3u : 2u) << c.line;

  const PlaneText window = readPlaneText(text, windowRules());
  ASSERT_EQ(window.findings.size(), c.windowFaults.size()) << c.line;
  for (std::size_t i = 0; i < c.windowFaults.size(); ++i) {
    EXPECT_EQ(window.findings[i].fault, c.windowFaults[i]) << c.line;
    EXPECT_EQ(window.findings[i].line, 8);
  }
  EXPECT_EQ(window.observations.size(), c.windowKeepsLine ? 3u : 2u) << c.line;
}

// Window findings come in order, and one line may give two of them. An empty list means the window
// reads the line without a note, as with the 400 angle and the 2E9 distance, which the strict
// rules refuse as out of range.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlaneTextFindings,
    ::testing::Values(
        // Read as 0, the distance is then refused.
        FindingCase{"C,S,12X.5",
                    PlaneTextFault::valueNotNumber,
                    false,
                    {PlaneTextFault::numberReadAsZero, PlaneTextFault::distanceNotPositive},
                    false},
        FindingCase{
            "C,L,1X", PlaneTextFault::valueNotNumber, false, {PlaneTextFault::numberReadAsZero}, true},
        FindingCase{
            "C,S,120.5,X", PlaneTextFault::sigmaNotNumber, false, {PlaneTextFault::numberReadAsZero}, true},
        FindingCase{
            "A,L,20.0", PlaneTextFault::targetIsStation, false, {PlaneTextFault::targetIsStation}, false},
        FindingCase{"C,L,20.0,0",
                    PlaneTextFault::directionSigmaNotPositive,
                    false,
                    {PlaneTextFault::directionSigmaNotPositive},
                    true},
        FindingCase{"C,S,-1",
                    PlaneTextFault::distanceNotPositive,
                    false,
                    {PlaneTextFault::distanceNotPositive},
                    false},
        FindingCase{"C,L,400", PlaneTextFault::angleOutOfRange, false, {}, true},
        FindingCase{"C,S,2E9", PlaneTextFault::distanceOutOfRange, false, {}, true}));

TEST(PlaneText, KnownPointsGivenTwice) {
  // Twice alike: one point. Twice apart: the strict reading names both lines.
  const PlaneText same = readPlaneText({"1,1,1", "A,0,0", "A,0,0", "B,9,9", "A", "B,L,0", "C,L,1"}, {});
  // A point given twice alike is kept once, and C, the only new point, comes first.
  EXPECT_EQ(same.points, (TStringList{"C", "A", "B"}));
  EXPECT_TRUE(same.findings.empty());
  const PlaneText apart = readPlaneText({"1,1,1", "A,0,0", "A,0,1", "B,0,1", "A", "B,L,0", "C,L,1"}, {});
  ASSERT_EQ(apart.findings.size(), 2u);
  EXPECT_EQ(apart.findings[0].fault, PlaneTextFault::knownConflict);
  EXPECT_EQ(apart.findings[0].otherLine, 2);
  EXPECT_EQ(apart.findings[1].fault, PlaneTextFault::knownCoincide);
  EXPECT_EQ(apart.findings[1].other, "A");
}

}  // namespace
}  // namespace orvik
