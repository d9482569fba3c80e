/*
 * Runs plane network adjustment from end to end on error-free observation text that helpers build
 * from a map of true coordinates, so approximate and adjusted coordinates can be checked against
 * the truth. The cases cover the approximation cascade one construction at a time, then the
 * reading of text into occupations and distance and azimuth tables, and text checks that must end
 * in a message rather than in numbers. They also cover failed solutions, an example network
 * compared with a tabled result and with a second Gauss–Newton solution written in this file, and
 * the iteration and matching questions put through the ask callback. The last cases cover Helmert
 * variance balancing, the choice of prior σ0, and report lines.
 */
#include "engine/plane_net_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

// ---- error-free networks made from true coordinates ---------------------------------------------

using Truth = std::map<std::string, coor_2>;

// The angle is atan2(Δy, Δx), so it is measured from the x axis toward y and wrapped into [0, 2π).
// For example, (0,0) to (0,1000) gives π/2.
double trueAz(const Truth& t, const std::string& a, const std::string& b) {
  const coor_2 p = t.at(a), q = t.at(b);
  double az = std::atan2(q.y - p.y, q.x - p.x);
  return az < 0 ? az + 2 * kPi : az;
}
// Plane distance between the two true positions, with no reduction of any kind.
double trueDist(const Truth& t, const std::string& a, const std::string& b) {
  return std::hypot(t.at(b).x - t.at(a).x, t.at(b).y - t.at(a).y);
}
// Wraps the angle into [0, 2π) before it is formatted, so a negative difference of azimuths
// becomes a reading just below 360° instead of a negative d.mmss value.
std::string dms(double rad) {
  while (rad < 0) rad += 2 * kPi;
  while (rad >= 2 * kPi) rad -= 2 * kPi;
  return fmtFixed(radToDms(rad), 10);
}
// Known-point line "name,x,y" with six decimals, so the rounding stays far below the tolerances
// used here.
std::string known(const Truth& t, const std::string& n) {
  return n + "," + fmtFixed(t.at(n).x, 6) + "," + fmtFixed(t.at(n).y, 6);
}
// Direction from st to target, the set's first target `first` reading 0.
std::string dirL(const Truth& t, const std::string& st, const std::string& first, const std::string& target) {
  // The reading is the difference of true azimuths, so a set's orientation unknown equals the
  // azimuth to `first` and every reading in the set is exact.
  return target + ",L," + dms(trueAz(t, st, target) - trueAz(t, st, first));
}
// No σ field, so the weight comes from the precision line's distance constants.
std::string distS(const Truth& t, const std::string& st, const std::string& target) {
  return target + ",S," + fmtFixed(trueDist(t, st, target), 6);
}
// Absolute azimuth with no σ field; a missing σ is read as a fixed azimuth (σ 0).
std::string fixedA(const Truth& t, const std::string& st, const std::string& target) {
  return target + ",A," + dms(trueAz(t, st, target));
}

// Number of points placed by construction s during approximation; at() throws if s is past the
// counts vector.
int steps(const TplaneNetAdjust& net, ApproxStep s) {
  return net.approxSteps.at(static_cast<std::size_t>(s));
}

// Checks every point of the net, known points included, so a moved known point also fails.
void expectAt(const TplaneNetAdjust& net, const Truth& t, double tol) {
  for (int i = 0; i < net.pntSum; ++i) {
    const std::string& n = net.netPnts[std::size_t(i)];
    EXPECT_NEAR(net.coor(i).x, t.at(n).x, tol) << n;
    EXPECT_NEAR(net.coor(i).y, t.at(n).y, tol) << n;
  }
}

// Keeps the questions asked and answers Yes to the first `yes` of them.
PlaneIterationAsk recordAndAnswer(std::vector<PlaneIterationQuestion>& asked, int yes) {
  // Captures `asked` by reference, so the vector must outlive every call of the callback. With yes
  // = 1 the first question gets Yes and every later one gets No.
  return [&asked, yes](const PlaneIterationQuestion& q) {
    asked.push_back(q);
    return static_cast<int>(asked.size()) <= yes;
  };
}

// Exact whole-line match; a report line that only contains `l` does not count.
bool hasLine(const TStringList& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// ---- approximate coordinates: one network per construction -------------------------------------

struct CascadeCase {
  // Shown in SCOPED_TRACE, so a failure names its network.
  const char* name;
  // The last construction in cascade order that this network needs; ApproxStep::Count means none
  // after polar placement.
  ApproxStep needed;
  // True coordinates: they feed the text and are also what the approximate and adjusted
  // coordinates are checked against.
  Truth truth;
  // Builds the observation text from the truth, so each case stays consistent with its
  // coordinates.
  std::function<TStringList(const Truth&)> text;
};

// Later tests pick cases by position: index 0 is the traverse and index 6 the directions-only
// resection.
std::vector<CascadeCase> cascadeCases() {
  std::vector<CascadeCase> c;
  // A traverse from one known point and a fixed azimuth: orientation and polar points only.
  c.push_back({"traverse",
               ApproxStep::Polar,
               {{"A", {1000, 2000}}, {"P1", {1210, 2150}}, {"P2", {1390, 2420}}, {"P3", {1350, 2700}}},
               [](const Truth& t) {
                 // The precision line holds the direction σ 1.8 and the distance constants 2 and
                 // 2. Each station's set starts on the station it came from, which fixes the
                 // orientation from the previous leg.
                 return TStringList{"1.8,2,2",
                                    known(t, "A"),
                                    "A",
                                    fixedA(t, "A", "P1"),
                                    distS(t, "A", "P1"),
                                    "P1",
                                    dirL(t, "P1", "A", "A"),
                                    dirL(t, "P1", "A", "P2"),
                                    distS(t, "P1", "P2"),
                                    "P2",
                                    dirL(t, "P2", "P1", "P1"),
                                    dirL(t, "P2", "P1", "P3"),
                                    distS(t, "P2", "P3")};
               }});
  // S measures sides to K1 and P; only the figure S-K1-P lets K1 place P and S.
  c.push_back({"derived figure",
               ApproxStep::DerivedFigure,
               {{"K1", {0, 0}}, {"K2", {800, 100}}, {"S", {300, 400}}, {"P", {520, 650}}},
               [](const Truth& t) {
                 // K1 sees K2 and P by direction only, and S is tied to no known point except K1.
                 // K1's directions alone therefore cannot place P.
                 return TStringList{"1.8,2,2",
                                    known(t, "K1"),
                                    known(t, "K2"),
                                    "K1",
                                    dirL(t, "K1", "K2", "K2"),
                                    dirL(t, "K1", "K2", "P"),
                                    "S",
                                    dirL(t, "S", "K1", "K1"),
                                    distS(t, "S", "K1"),
                                    dirL(t, "S", "K1", "P"),
                                    distS(t, "S", "P")};
               }});
  // A fixed azimuth P→J where P reads no directions. J's side to F is known only from X's figure,
  // which comes after J's, so J has no figure of its own: no construction from the known point
  // reaches the rest, which the placement by rigid parts then fits on (ApproxStep::Count: none).
  c.push_back({"azimuth transfer",
               ApproxStep::Count,
               {{"K1", {5000, 5000}},
                {"P", {5400, 5300}},
                {"J", {5700, 5250}},
                {"X", {5950, 5500}},
                {"F", {5600, 5650}}},
               [](const Truth& t) {
                 // F is the only station that measures sides to P and K1, and F comes last in the
                 // text.
                 return TStringList{"1.8,2,2",
                                    known(t, "K1"),
                                    "P",
                                    fixedA(t, "P", "J"),
                                    distS(t, "P", "J"),
                                    "J",
                                    dirL(t, "J", "P", "P"),
                                    dirL(t, "J", "P", "F"),
                                    "X",
                                    dirL(t, "X", "J", "J"),
                                    distS(t, "X", "J"),
                                    dirL(t, "X", "J", "F"),
                                    distS(t, "X", "F"),
                                    "F",
                                    dirL(t, "F", "P", "P"),
                                    distS(t, "F", "P"),
                                    dirL(t, "F", "P", "K1"),
                                    distS(t, "F", "K1")};
               }});
  // Forward intersection from two known stations, directions only.
  c.push_back({"azimuth intersection",
               ApproxStep::AzimuthIntersection,
               {{"K1", {0, 0}}, {"K2", {0, 1000}}, {"P", {700, 400}}},
               [](const Truth& t) {
                 // Each known station starts its set on the other one, so both orientations come
                 // from known coordinates and P lies where the two rays cross.
                 return TStringList{"1.8,2,2",
                                    known(t, "K1"),
                                    known(t, "K2"),
                                    "K1",
                                    dirL(t, "K1", "K2", "K2"),
                                    dirL(t, "K1", "K2", "P"),
                                    "K2",
                                    dirL(t, "K2", "K1", "K1"),
                                    dirL(t, "K2", "K1", "P")};
               }});
  // Three distances from three known points.
  c.push_back({"distance intersection",
               ApproxStep::DistanceIntersection,
               {{"K1", {0, 0}}, {"K2", {0, 1000}}, {"K3", {900, 500}}, {"P", {400, 450}}},
               [](const Truth& t) {
                 // No directions at all: P must come from distances alone, and two circles leave
                 // two candidates that the third distance tells apart.
                 return TStringList{"1.8,2,2", known(t, "K1"),      known(t, "K2"), known(t, "K3"),
                                    "K1",      distS(t, "K1", "P"), "K2",           distS(t, "K2", "P"),
                                    "K3",      distS(t, "K3", "P")};
               }});
  // A free station with one side to K1 and a direction to K2.
  c.push_back(
      {"one distance and one angle",
       ApproxStep::DistanceAndAngle,
       {{"K1", {0, 0}}, {"K2", {100, 1200}}, {"S", {600, 300}}},
       [](const Truth& t) {
         // The one side to K1 and the angle K1–S–K2 leave S a single position that fits, with no
         // polar step from a placed neighbour.
         return TStringList{
             "1.8,2,2",           known(t, "K1"),          known(t, "K2"), "S", dirL(t, "S", "K1", "K1"),
             distS(t, "S", "K1"), dirL(t, "S", "K1", "K2")};
       }});
  // A free station with directions to three known points.
  c.push_back({"resection",
               ApproxStep::Resection,
               {{"K1", {0, 0}}, {"K2", {200, 1500}}, {"K3", {1400, 700}}, {"S", {500, 650}}},
               [](const Truth& t) {
                 // Three directions and no distances, so only the angles between known points can
                 // place S.
                 return TStringList{
                     "1.8,2,2", known(t, "K1"),           known(t, "K2"),           known(t, "K3"),
                     "S",       dirL(t, "S", "K1", "K1"), dirL(t, "S", "K1", "K2"), dirL(t, "S", "K1", "K3")};
               }});
  // The order here is fixed because tests pick cases by index.
  return c;
}

// One loop over every cascade case: approximate coordinates from error-free text must hit the
// truth before the adjustment and stay on it after.
TEST(PlaneApproximation, EachConstructionPlacesTheNetworkThatNeedsIt) {
  for (const CascadeCase& c : cascadeCases()) {
    SCOPED_TRACE(c.name);
    // Builds the net straight from the text made from the truth.
    TplaneNetAdjust net(c.text(c.truth));
    // Runs preparation only: reading, counting and approximate coordinates, with no solution yet.
    net.prepareAdjust();
    // Status 0 after preparation means ready to adjust; on failure the joined problem lines show
    // why.
    ASSERT_EQ(net.adjustStatus, 0) << joinTexts(problemLines(net), "\n");
    // Count names no construction, so only the later-step check applies.
    if (c.needed != ApproxStep::Count) {
      EXPECT_GT(steps(net, c.needed), 0) << ::testing::PrintToString(net.approxSteps);
    }
    // No construction after the needed one was used (polar points follow every construction).
    for (int s = static_cast<int>(c.needed) + 1; s < static_cast<int>(ApproxStep::Count); ++s)
      if (s != static_cast<int>(ApproxStep::Polar)) {
        // Relies on ApproxStep enumerators following the cascade order, so every index above
        // `needed` is a later construction; Polar is skipped because it runs after any of them.
        EXPECT_EQ(net.approxSteps[std::size_t(s)], 0) << s;
      }
    // 0.1 mm: the constructions use values rounded to six decimals in the text, so a small loss is
    // allowed.
    expectAt(net, c.truth, 1e-4);
    net.adjust();
    ASSERT_EQ(net.adjustStatus, 1);
    // After adjustment the fit is ten times tighter than for the approximations.
    expectAt(net, c.truth, 1e-5);
  }
}

// The traverse case alone, to show that none of the other constructions is used.
TEST(PlaneApproximation, TraverseNeedsOnlyOrientationAndPolarPoints) {
  const CascadeCase c = cascadeCases()[0];
  TplaneNetAdjust net(c.text(c.truth));
  net.prepareAdjust();
  ASSERT_EQ(net.adjustStatus, 0);
  for (ApproxStep s : {ApproxStep::TraverseAzimuth, ApproxStep::AzimuthIntersection,
                       ApproxStep::DistanceIntersection, ApproxStep::DistanceAndAngle, ApproxStep::Resection})
    EXPECT_EQ(steps(net, s), 0);
  // P1, P2 and P3 are each placed once by a polar step from the point before.
  EXPECT_EQ(steps(net, ApproxStep::Polar), 3);
  // The approximations are exact: the first iteration changes nothing and is the only one.
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);
  // Exact approximations mean the first correction already meets the convergence limit.
  EXPECT_EQ(net.iterations, 1);
}

TEST(PlaneApproximation, DistanceIntersectionTakesTheSideTheThirdDistanceConfirms) {
  // P mirrored across K1-K2 gives the other candidate; only K3's distance tells them apart.
  for (const coor_2 p : {coor_2{400, 450}, coor_2{-400, 450}}) {
    const Truth t{{"K1", {0, 0}}, {"K2", {0, 1000}}, {"K3", {900, 500}}, {"P", p}};
    TplaneNetAdjust net(TStringList{"1.8,2,2", known(t, "K1"), known(t, "K2"), known(t, "K3"), "K1",
                                    distS(t, "K1", "P"), "K2", distS(t, "K2", "P"), "K3",
                                    distS(t, "K3", "P")});
    net.prepareAdjust();
    ASSERT_EQ(net.adjustStatus, 0);
    // 1e-6 m for both positions shows the right candidate was taken each time, not only the one on
    // the positive side.
    expectAt(net, t, 1e-6);
  }
}

TEST(PlaneApproximation, PointsWithoutAnyWayToCoordinatesAreListed) {
  // Q is only seen by directions from one known station: no construction places it.
  const Truth t{{"K1", {0, 0}}, {"K2", {0, 1000}}, {"Q", {700, 400}}};
  TplaneNetAdjust net(TStringList{"1.8,2,2", known(t, "K1"), known(t, "K2"), "K1", dirL(t, "K1", "K2", "K2"),
                                  dirL(t, "K1", "K2", "Q")});
  // adjust() is called without prepareAdjust and still stops with the approximation problem.
  net.adjust();
  // kNotEnoughData covers a failed approximation as well as missing starting data.
  EXPECT_EQ(net.adjustStatus, kNotEnoughData);
  // The heading comes first and the unplaced point names follow it, so Q is the last line.
  EXPECT_EQ(problemLines(net).front(), "有不能计算出近似坐标的点:");
  EXPECT_EQ(problemLines(net).back(), "Q");
  const TStringList netReport = networkReport(net);
  // The network report also carries the generic line for too little data.
  EXPECT_TRUE(hasLine(netReport, "数据不足无法计算"));
}

// ---- reading the text ---------------------------------------------------------------------------

TEST(PlaneReading, OneDirectionSetIsReusedByTheNextStation) {
  // A's set holds one direction only, and C's set reads A and B with distances to both.
  TplaneNetAdjust net(
      TStringList{"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "C", "A,L,0", "B,L,45", "A,S,50", "B,S,60"});
  // Points are collected before observations are read, the same order every reading test uses.
  net.collectPoints();
  net.readObservations();
  // Only C forms an occupation; A's one-direction set does not form one of its own.
  ASSERT_EQ(net.occupations.size(), 1u);
  // occupations store a point number, which netPnts turns back into a name.
  EXPECT_EQ(net.netPnts[std::size_t(net.occupations[0].station)], "C");
  EXPECT_EQ(net.occupations[0].targets.size(), 2u);
}

TEST(PlaneReading, RepeatedTargetOverwritesItsDirection) {
  // C is read twice in A's set, the second time with its own σ 3.
  TplaneNetAdjust net(TStringList{"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "C,L,10", "C,L,20,3"});
  net.collectPoints();
  net.readObservations();
  ASSERT_EQ(net.occupations.size(), 1u);
  // Overwriting keeps one entry per target, so the set still has B and C.
  ASSERT_EQ(net.occupations[0].targets.size(), 2u);
  // The later value 20 (d.mmss) replaces 10 and is stored in radians.
  EXPECT_DOUBLE_EQ(net.occupations[0].readings[1], dmsToRad(20));
  // A σ on the line replaces the direction σ from the precision line.
  EXPECT_DOUBLE_EQ(net.occupations[0].sigmas[1], 3.0);
  // B had no σ field and keeps the direction σ 1.8 from the precision line.
  EXPECT_DOUBLE_EQ(net.occupations[0].sigmas[0], 1.8);
}

// A–C is measured twice from A and once from C; B–C is measured once from B.
TEST(PlaneReading, DistanceFromBothEndsCombinesToTheWeightedMean) {
  const TStringList text{"1.8,2,2", "A,0,0", "B,0,100",      "A", "C,S,100.004,2",
                         "C,S,77",  "B",     "C,S,80.000,2", "C", "A,S,99.996,2"};
  // distAverage is left at its default, which combines measurements of one side.
  TplaneNetAdjust net(text);
  net.collectPoints();
  net.readObservations();
  // With averaging there is one row per side, holding its mean and σ and then the measurements
  // that went into it.
  const twoarray& d = net.distanceTable.values;
  ASSERT_EQ(d.rows(), 2u);
  // Two rows: A–C and B–C.
  ASSERT_EQ(d.cols(), 6u);
  // A–C measured twice from A (the second stays the first measurement's partner) and once from C.
  EXPECT_DOUBLE_EQ(d[0][0], 100.0);
  // Two equal σ of 2 mm combine to 2/√2 = √2 mm.
  EXPECT_DOUBLE_EQ(d[0][1], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(d[0][2], 100.004);
  EXPECT_DOUBLE_EQ(d[0][4], 99.996);
  // B–C has a single measurement, so its mean is that measurement.
  EXPECT_DOUBLE_EQ(d[1][0], 80.0);
  // A side is stored under its lower point number whichever end measured it.
  EXPECT_EQ(net.distanceTable.lines[0].from, std::min(net.pointNo("A"), net.pointNo("C")));

  // The same text without averaging, for comparison.
  TplaneNetAdjust raw(text);
  raw.distAverage = false;
  raw.collectPoints();
  raw.readObservations();
  // Each of the four distance lines keeps its own row of value and σ.
  EXPECT_EQ(raw.distanceTable.values.rows(), 4u);
  EXPECT_EQ(raw.distanceTable.values.cols(), 2u);
  // The default σ from the precision line: √(2² + (2·S/1000)²) mm.
  EXPECT_DOUBLE_EQ(raw.distanceTable.values[1][1], std::sqrt(4.0 + std::pow(2.0 * 0.077, 2)));
}

TEST(PlaneReading, AzimuthsAndPointSideRecords) {
  // A is the only station: an azimuth with σ, one without, a B record naming C, an H record and a
  // distance.
  TplaneNetAdjust net(
      TStringList{"1.8,2,2", "A,0,0", "A", "B,A,30.3000,1.5", "C,A,45", "B,B,C", "B,H,12", "B,S,10"});
  net.collectPoints();
  net.readObservations();
  // Azimuth rows hold the value in radians and then its σ.
  const twoarray& a = net.azimuthTable.values;
  ASSERT_EQ(a.rows(), 2u);
  // 30.3000 is read as d.mmss, i.e. 30°30′, not 30.3°.
  EXPECT_DOUBLE_EQ(a[0][0], dmsToRad(30.3));
  EXPECT_DOUBLE_EQ(a[0][1], 1.5);
  EXPECT_DOUBLE_EQ(a[1][1], 0.0);  // no σ: fixed
  // Only the B record becomes a beside line; the H and S lines go elsewhere.
  ASSERT_EQ(net.besideLines.size(), 1u);
  // `third` is the point given in the record's value field, here C.
  EXPECT_EQ(net.besideLines[0].third, net.pointNo("C"));
}

TEST(PlaneReading, OneKnownPointMakesTheFirstObservedAzimuthFixed) {
  const Truth t{{"A", {100, 100}}, {"B", {400, 300}}, {"C", {200, 600}}};
  // The adjacent literals "B," "A," join into "B,A,", so the line is an azimuth from A to B with σ
  // 2.
  TplaneNetAdjust net(TStringList{"1.8,2,2", known(t, "A"), "A", dirL(t, "A", "B", "B"),
                                  dirL(t, "A", "B", "C"), distS(t, "A", "B"), distS(t, "A", "C"),
                                  "B,"
                                  "A," +
                                      dms(trueAz(t, "A", "B")) + ",2",
                                  "B", distS(t, "B", "C")});
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);
  // With one known point, the observed azimuth A→B is counted as known rather than as an
  // observation.
  EXPECT_EQ(net.sumknownazim, 1);
  EXPECT_EQ(net.sumazimuth, 0);
  // Its σ 2 is set to 0, so it fixes the orientation as a condition.
  EXPECT_DOUBLE_EQ(net.azimuthTable.values[0][1], 0.0);
  // A known point plus a fixed azimuth is enough starting data, and every point lands on the
  // truth.
  expectAt(net, t, 1e-5);
}

TEST(PlaneReading, StartingDataMessages) {
  struct Case {
    TStringList text;
    std::string message;
  };
  // Two starting-data failures: no known point at all, and one known point with no azimuth.
  const std::vector<Case> cases{
      {{"1.8,2,2", "A", "B,L,0", "C,L,10"}, "没有已知点坐标，起算数据不足。"},
      {{"1.8,2,2", "A,0,0", "A", "B,L,0", "B,S,10", "C,L,10", "C,S,12"},
       "只有一个已知坐标，没有已知方位，起算数据不足。"},
  };
  for (const Case& c : cases) {
    TplaneNetAdjust net(c.text);
    net.adjust();
    EXPECT_EQ(net.adjustStatus, kNotEnoughData);
    // The message is looked for anywhere in the report; on failure the report is joined with bars
    // to keep it on one line.
    EXPECT_TRUE(hasLine(networkReport(net), c.message)) << joinTexts(networkReport(net), "|");
  }
}

TEST(PlaneReading, ReadableDescriptionsFollowTheEquationOrder) {
  // Directions B and C, a distance to C, a fixed distance to B (σ 0) and an azimuth to C with σ 2.
  TplaneNetAdjust net(TStringList{"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "C,L,30.1530", "C,S,50.12346",
                                  "B,S,100,0", "C,A,30.1530,2"});
  net.collectPoints();
  net.readObservations();
  // countObservations sets the equation order that describeObservation indexes.
  net.countObservations();
  // Index 0 is the first direction; the reading shows as degrees with six decimals of d.mmss.
  EXPECT_EQ(describeObservation(net, 0), "A→B的方向值:0.000000");
  EXPECT_EQ(describeObservation(net, 1), "A→C的方向值:30.153000");
  // The fixed distance A–B is a condition, not an observation.
  EXPECT_EQ(describeObservation(net, 2),
            (net.pointNo("A") < net.pointNo("C") ? "A→C" : "C→A") + std::string("的距离:50.1235"));
  // Directions come first, then distances and then azimuths, so the one observed azimuth is index
  // 3.
  EXPECT_EQ(describeObservation(net, 3), "A→C的方位:30.153000");
  // An index past the last observation gives the text for unknown data instead of failing.
  EXPECT_EQ(describeObservation(net, 4), "未知数据");
}

// ---- checks of the text --------------------------------------------------------------------------

TEST(PlaneCheck, ProblemLinesOfTheText) {
  struct Case {
    TStringList text;
    TStringList problems;
  };
  // Each problem line starts with its line number and echoes the line in capitals (b,l becomes
  // B,L). Blank lines still count, as the unknown-type case shows.
  const std::vector<Case> cases{
      {{"1.8,5", "A,1,2"}, {"1行,先验精度参数行中参数不足:1.8,5"}},
      {{"1.8,5,5", "A,1"}, {"2行,已知坐标数据不足:A,1"}},
      {{"1.8,5,5", "A,1,2", "a", "b,l"}, {"4行,观测值数据不足:B,L"}},
      {{"1.8,5,5", "A,1,2", "A", "", "B,Q,5"}, {"5行,观测值类型未知:B,Q,5"}},
      {{"1.8,5,5", "A,1,2", "A", "B,L,0", "B", "A,L,0", "a", "C,L,0"}, {"A:3行 7行 "}},
      {{"A", "B,L,0"}, {"1行,缺少先验精度参数行:A"}},
      {{"1.8,5,5", "A,1,2", "A", "B,H,1", "B,B,C", "B,S,2"}, {}},
  };
  // checkObservationText is static and needs no net; a text with no problems gives an empty list.
  for (const Case& c : cases) EXPECT_EQ(TplaneNetAdjust::checkObservationText(c.text), c.problems);
}

TEST(PlaneCheck, BadInputEndsWithAMessageAndNoNumbers) {
  struct Case {
    const char* what;
    TStringList text;
    std::string expected;  // a line of the report
  };
  // A valid network; each case breaks one line of it, or drops some lines, and must still end with
  // a message.
  const TStringList good{"1.8,5,5", "A,0,0",   "B,0,1000", "A",     "B,L,0",
                         "C,L,45",  "C,S,700", "B",        "A,L,0", "C,L,300"};
  // Copies `good` with one line replaced; `at` counts from 0, so the message's line number is at +
  // 1.
  auto with = [&](std::size_t at, const std::string& line) {
    TStringList t = good;
    t[at] = line;
    return t;
  };
  // Without the precision line, "A,0,0" is read as that line; starting on a station line gives the
  // missing-line message instead. The no-coordinates case expects the bare point name D as a line.
  const std::vector<Case> cases{
      {"no precision line", TStringList(good.begin() + 1, good.end()), "第1行:先验精度参数不是数值:A,0,0"},
      {"station first", TStringList(good.begin() + 3, good.end()), "1行,缺少先验精度参数行:A"},
      {"unknown type", with(5, "C,X,45"), "6行,观测值类型未知:C,X,45"},
      {"repeated station", with(7, "A"), "A:4行 8行 "},
      {"zero distance", with(6, "C,S,0"), "第7行:距离必须大于0:C,S,0"},
      {"negative distance", with(6, "C,S,-5"), "第7行:距离必须大于0:C,S,-5"},
      {"coincident known points", with(2, "B,0,0"), "第3行:已知点B与A坐标相同"},
      {"known point given twice", with(2, "A,0,1"), "第3行:已知点A的坐标与第2行不同:A,0,1"},
      {"value not a number", with(5, "C,L,4x"), "第6行:观测值不是数值:C,L,4X"},
      {"target is the station", with(5, "A,L,45"), "第6行:照准点与测站相同:A,L,45"},
      {"reading out of range", with(5, "C,L,1e308"), "第6行:角度值超出范围:C,L,1E308"},
      {"distance out of range", with(6, "C,S,1e300"), "第7行:距离超出范围:C,S,1E300"},
      {"coordinate out of range", with(2, "B,1e300,0"), "第3行:已知点B的坐标超出范围:B,1E300,0"},
      {"zero direction sigma", with(0, "0,5,5"), "第1行:方向观测中误差必须大于0:0,5,5"},
      {"no coordinates path", with(6, "D,L,90"), "D"},
      {"empty text", TStringList{}, "没有已知点坐标，起算数据不足。"},
  };
  // Every case uses adjust() alone, so preparation must stop at the bad input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TplaneNetAdjust net(c.text);
    net.adjust();
    const TStringList netReport = networkReport(net);
    EXPECT_EQ(net.adjustStatus, kNotEnoughData);
    // Values are echoed in capitals in the report, as "4X" and "1E308" show.
    EXPECT_TRUE(hasLine(netReport, c.expected)) << joinTexts(netReport, "\n");
    // No report line may carry a NaN or infinity printed as text.
    for (const std::string& l : netReport) {
      EXPECT_EQ(l.find("nan"), std::string::npos) << l;
      EXPECT_EQ(l.find("inf"), std::string::npos) << l;
    }
  }
}

TEST(PlaneCheck, ContradictingFixedDistancesFailTheSolution) {
  // A fixed side between the two known points that disagrees with their coordinates, and one
  // side fixed twice to different lengths: the conditions cannot hold at once.
  const std::vector<TStringList> cases{
      {"1.8,5,5", "A,0,0", "B,0,1000", "A", "B,L,0", "C,L,45", "C,S,700", "B,S,1001,0", "B", "A,L,0",
       "C,L,300"},
      {"1.8,5,5", "A,0,0", "B,0,1000", "A", "B,L,0", "C,L,45", "C,S,700,0", "B", "A,L,0", "C,L,300", "C",
       "A,S,701,0"},
  };
  // Each text sets up fixed distances that contradict each other or the known coordinates.
  for (const TStringList& text : cases) {
    TplaneNetAdjust net(text);
    // Without averaging, the two fixed lengths of one side stay two separate conditions instead of
    // being merged into one.
    net.distAverage = false;
    net.adjust();
    const TStringList netReport = networkReport(net);
    // The conditions cannot all hold, so the solution fails with kComputationFailed instead of
    // reporting numbers.
    EXPECT_EQ(net.adjustStatus, kComputationFailed) << joinTexts(netReport, "\n");
    for (const std::string& l : netReport) EXPECT_EQ(l.find("nan"), std::string::npos) << l;
  }
}

TEST(PlaneCheck, PointTiedByOneDirectionIsNamedWhenTheSolutionFails) {
  // P is seen from A only: its approximate coordinates come from elsewhere (the cascade cannot
  // place it), and the one direction leaves its position along the ray undetermined.
  TplaneNetAdjust net({"1.8,5,5", "A,0,0", "B,0,1000", "A", "B,L,0", "C,L,45", "C,S,700", "P,L,120", "B",
                       "A,L,0", "C,L,300"});
  net.collectPoints();
  net.readObservations();
  net.countObservations();
  // Builds the model by hand: read, count and approximate; a return of 1 means the cascade
  // finished with P still unplaced.
  ASSERT_EQ(net.computeApproximateCoordinates(), 1);
  const int p = net.pointNo("P");
  ASSERT_GE(p, 0);
  // Row 2p of approximateCoor is the x of point p and row 2p+1 its y; P is given coordinates by
  // hand.
  net.approximateCoor[2 * std::size_t(p)][0] = -300.0;
  net.approximateCoor[2 * std::size_t(p) + 1][0] = 500.0;
  // σ0 is set to the direction σ before the model is built.
  net.priorUnitWeight = net.ma;
  // needBuildDt is set only around buildModel and cleared afterwards.
  net.needBuildDt = true;
  net.buildModel();
  net.needBuildDt = false;
  // The net is marked prepared and not yet adjusted, so adjust() solves the model just built with
  // P's coordinates kept.
  net.prepared = true;
  net.adjustStatus = kNotAdjusted;
  net.adjust();
  const TStringList netReport = networkReport(net);
  const std::string report = joinTexts(netReport, "\n");
  EXPECT_EQ(net.adjustStatus, kComputationFailed) << report;
  // A direction along the ray leaves P's position undetermined, and the failure names P's point
  // number as the cause.
  EXPECT_EQ(net.solveFailure.reason, SolveFailure::datumDefect) << report;
  EXPECT_EQ(net.solveFailure.point, p);
  // The defect lies in P's coordinates, not in a set's orientation unknown.
  EXPECT_FALSE(net.solveFailure.orientation);
  // The report says the computation failed and, on the next line, that P cannot be fixed by the
  // observations.
  EXPECT_NE(report.find("平差计算错误\n点P的坐标无法由观测值确定"), std::string::npos) << report;
}

// ---- the example network -------------------------------------------------------------------------

TStringList readLines(const std::string& path) {
  // An unreadable file gives an empty list, which the example test catches with ASSERT_FALSE.
  std::ifstream in(path);
  TStringList lines;
  // Blank lines are kept, so line numbers match the file.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Adjusted coordinates of the example network, checked by the independent solution below.
const std::map<std::string, coor_2> kExampleAdjusted{
    {"D", {30498.3492, 22195.7985}}, {"E", {32092.8183, 22998.0851}}, {"F", {30743.1944, 24341.5804}},
    {"G", {32648.2008, 25087.4869}}, {"H", {33771.5013, 23246.9223}}, {"I", {36310.4001, 25259.3136}},
    {"J", {35327.6362, 23161.2715}}, {"K", {34225.7303, 25095.9922}}, {"L", {34164.2837, 27099.0106}},
    {"M", {29305.1687, 23958.0918}}, {"N", {29421.5363, 25960.0067}}, {"P", {30511.4976, 27087.3658}},
    {"A", {32280.014, 21141.726}},   {"B", {33985.162, 21649.359}},   {"C", {32171.583, 27448.021}}};

// A second solution of the example network, written independently of the engine: its own text
// parser and d.mmss reading, residuals of the nonlinear model, a numerical Jacobian and a Cholesky
// solution of the normal equations, iterated from coordinates 0.3 m off.
struct IndependentSolution {
  // Known points keep their given coordinates; unknown points hold the solution.
  std::map<std::string, coor_2> coor;
  // A posteriori σ0 in the unit of ma.
  double sigma0 = 0;
  // Number of observations minus number of unknowns, with no conditions.
  int dof = 0;
};

// Degrees before the dot, then two digits of minutes, two of seconds and any further digits as
// decimals of a second. For example "30.153045" gives 30°15′30.45″.
double dmmssToRad(const std::string& text) {
  const std::size_t dot = text.find('.');
  const double deg = std::stod(text.substr(0, dot));
  // With no dot, substr(0, npos) takes the whole text as degrees and the fraction is empty.
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  // Pads to four digits, so "45" reads as 45°00′00″ and "30.15" as 30°15′00″.
  frac.resize(std::max<std::size_t>(frac.size(), 4), '0');
  const double min = std::stod(frac.substr(0, 2));
  // The appended "0" keeps a digit after the dot when there are exactly four digits: "1530" gives
  // seconds "30.0".
  const double sec = std::stod(frac.substr(2, 2) + "." + frac.substr(4) + "0");
  return (deg + min / 60 + sec / 3600) * kPi / 180;
}

// Parses the text on its own terms, starts the unknown points 0.3 m off, and iterates Gauss–Newton
// on standardized residuals.
IndependentSolution solveIndependently(const TStringList& lines, const std::set<std::string>& knownNames) {
  struct Dir {
    int set;
    std::string from, to;
    double value;
  };
  struct Dist {
    std::string from, to;
    double value, sigma;
  };
  std::vector<Dir> dirs;
  std::vector<Dist> dists;
  std::map<std::string, coor_2> c;
  std::istringstream prec(lines[0]);
  double ma, a, b;
  char comma;
  // Reads the three comma-separated values of the precision line; `comma` only swallows the
  // separators.
  prec >> ma >> comma >> a >> comma >> b;
  std::string station;
  // Starts at -1 so the first direction after a station line opens set 0.
  int sets = -1;
  bool newSet = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream ss(lines[i]);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    // A three-field line is a known point only if its name is listed as known and its type field
    // is neither L nor S.
    if (f.size() == 3 && knownNames.count(f[0]) && f[1] != "L" && f[1] != "S") {
      c[f[0]] = {std::stod(f[1]), std::stod(f[2])};
    } else if (f.size() == 1) {
      station = f[0];
      newSet = true;
    } else if (f[1] == "L") {
      // Consecutive L lines after one station share a set.
      if (newSet) ++sets;
      newSet = false;
      dirs.push_back({sets, station, f[0], dmmssToRad(f[2])});
    } else if (f[1] == "S") {
      const double s = std::stod(f[2]);
      // Distance σ in mm: √(a² + (b·S/1000)²) with S in metres.
      dists.push_back({station, f[0], s, std::sqrt(a * a + b * s / 1000 * b * s / 1000)});
    }
  }
  std::vector<std::string> unknown;
  // Unknown points come from the tabled map, in its sorted name order, which sets their place in
  // `par`.
  for (const auto& [n, p] : kExampleAdjusted)
    if (!knownNames.count(n)) unknown.push_back(n);
  // Two coordinates per unknown point, then one orientation per set: sets + 1 of them, since sets
  // is the last set index.
  const std::size_t nc = 2 * unknown.size(), u = nc + std::size_t(sets + 1);
  std::vector<double> par(u, 0.0);
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    // Starting values 0.3 m off in x and y, so the iteration has real work to do.
    par[2 * k] = kExampleAdjusted.at(unknown[k]).x + 0.3;
    par[2 * k + 1] = kExampleAdjusted.at(unknown[k]).y - 0.3;
  }
  auto pos = [&](const std::vector<double>& p, const std::string& n) {
    const auto it = std::find(unknown.begin(), unknown.end(), n);
    // Known points come from the parsed text and are never corrected.
    if (it == unknown.end()) return c.at(n);
    const auto k = std::size_t(it - unknown.begin());
    return coor_2{p[2 * k], p[2 * k + 1]};
  };
  // Each residual is divided by its σ, so JᵀJ is the weighted normal matrix and the sum of squares
  // is [pvv].
  auto residuals = [&](const std::vector<double>& p) {
    std::vector<double> r;
    for (const Dir& d : dirs) {
      const coor_2 s = pos(p, d.from), t = pos(p, d.to);
      // Computed direction minus orientation minus reading.
      double v = std::atan2(t.y - s.y, t.x - s.x) - p[nc + std::size_t(d.set)] - d.value;
      // remainder wraps the difference into [-π, π], so readings near 0 and 360° do not give a 2π
      // residual.
      v = std::remainder(v, 2 * kPi);
      // 206264.806… is the number of arcseconds in a radian; dividing by ma makes the residual
      // unitless.
      r.push_back(v * 206264.80624709636 / ma);
    }
    for (const Dist& d : dists) {
      const coor_2 s = pos(p, d.from), t = pos(p, d.to);
      // Metres become mm to match σ.
      r.push_back((std::hypot(t.x - s.x, t.y - s.y) - d.value) * 1000 / d.sigma);
    }
    return r;
  };
  // Orientation start values from each set's first direction.
  for (const Dir& d : dirs) {
    const coor_2 s = pos(par, d.from), t = pos(par, d.to);
    // Only a set still at 0 is started, so each set's first direction sets its orientation.
    if (par[nc + std::size_t(d.set)] == 0.0)
      par[nc + std::size_t(d.set)] = std::atan2(t.y - s.y, t.x - s.x) - d.value;
  }
  // At most 20 Gauss–Newton steps; in practice the break below ends it much sooner.
  for (int it = 0; it < 20; ++it) {
    const std::vector<double> r0 = residuals(par);
    const std::size_t n = r0.size();
    std::vector<std::vector<double>> J(n, std::vector<double>(u));
    for (std::size_t j = 0; j < u; ++j) {
      // Steps of 1 mm for coordinates and 1e-7 rad for orientations, each small against its
      // unknown's size.
      const double h = j < nc ? 1e-3 : 1e-7;
      std::vector<double> pp = par, pm = par;
      pp[j] += h;
      pm[j] -= h;
      const auto rp = residuals(pp), rm = residuals(pm);
      // Central difference of the residuals, so the Jacobian error is of second order in h.
      for (std::size_t i = 0; i < n; ++i) J[i][j] = (rp[i] - rm[i]) / (2 * h);
    }
    std::vector<std::vector<double>> N(u, std::vector<double>(u, 0.0));
    std::vector<double> g(u, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < u; ++j) {
        // g = −Jᵀr, the right-hand side of the normal equations for the correction.
        g[j] -= J[i][j] * r0[i];
        for (std::size_t k = 0; k < u; ++k) N[j][k] += J[i][j] * J[i][k];
      }
    // Cholesky N = L·Lᵀ, then the two triangular solutions.
    std::vector<std::vector<double>> L(u, std::vector<double>(u, 0.0));
    for (std::size_t j = 0; j < u; ++j) {
      double s = N[j][j];
      for (std::size_t k = 0; k < j; ++k) s -= L[j][k] * L[j][k];
      // Fails only if N is not positive definite, which an undetermined unknown would cause.
      L[j][j] = std::sqrt(s);
      for (std::size_t i = j + 1; i < u; ++i) {
        double t = N[i][j];
        for (std::size_t k = 0; k < j; ++k) t -= L[i][k] * L[j][k];
        L[i][j] = t / L[j][j];
      }
    }
    std::vector<double> y(u), dx(u);
    // Forward substitution: L·y = g.
    for (std::size_t i = 0; i < u; ++i) {
      double s = g[i];
      for (std::size_t k = 0; k < i; ++k) s -= L[i][k] * y[k];
      y[i] = s / L[i][i];
    }
    // Back substitution Lᵀ·dx = y; `i-- > 0` counts an unsigned index down to 0 without wrapping.
    for (std::size_t i = u; i-- > 0;) {
      double s = y[i];
      for (std::size_t k = i + 1; k < u; ++k) s -= L[k][i] * dx[k];
      dx[i] = s / L[i][i];
    }
    double m = 0;
    for (std::size_t j = 0; j < u; ++j) {
      par[j] += dx[j];
      // Only coordinate corrections decide convergence; orientations are in radians and are not
      // comparable.
      if (j < nc) m = std::max(m, std::abs(dx[j]));
    }
    // Stops once the largest coordinate correction is below 1e-8 m.
    if (m < 1e-8) break;
  }
  IndependentSolution out;
  out.coor = c;
  for (std::size_t k = 0; k < unknown.size(); ++k) out.coor[unknown[k]] = {par[2 * k], par[2 * k + 1]};
  const auto r = residuals(par);
  double vv = 0;
  for (double v : r) vv += v * v;
  out.dof = int(r.size()) - int(u);
  // The residuals were scaled by ma, so ma·√([pvv]/dof) gives σ0 in arcseconds.
  out.sigma0 = ma * std::sqrt(vv / out.dof);
  return out;
}

TEST(PlaneExample, AdjustsToTheIndependentlyCheckedCoordinates) {
  // ORVIK_EXAMPLES_DIR comes from the build; the file must exist for the test to run.
  const TStringList lines = readLines(std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2");
  ASSERT_FALSE(lines.empty());
  // A, B and C are the known points of the example.
  const IndependentSolution indep = solveIndependently(lines, {"A", "B", "C"});
  for (const auto& [n, p] : kExampleAdjusted) {
    // The independent solution must reproduce the tabled coordinates within 0.06 mm, which backs
    // the table.
    EXPECT_NEAR(indep.coor.at(n).x, p.x, 0.00006) << n;
    EXPECT_NEAR(indep.coor.at(n).y, p.y, 0.00006) << n;
  }

  TplaneNetAdjust net(lines);
  std::vector<PlaneIterationQuestion> asked;
  // Every question would be answered No, so any question would end or flag the run.
  net.ask = recordAndAnswer(asked, 0);
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  // No question means it converged within the iteration limit without diverging.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(net.sumunknownpoint, 12);
  EXPECT_EQ(net.pntSum, 15);
  for (int i = 0; i < net.pntSum; ++i) {
    const std::string& n = net.netPnts[std::size_t(i)];
    // Compared as text at four decimals, the way the report prints them.
    EXPECT_EQ(fmtFixed(net.coor(i).x, 4), fmtFixed(kExampleAdjusted.at(n).x, 4)) << n;
    EXPECT_EQ(fmtFixed(net.coor(i).y, 4), fmtFixed(kExampleAdjusted.at(n).y, 4)) << n;
    // Engine and independent solution agree within 0.02 mm.
    EXPECT_NEAR(net.coor(i).x, indep.coor.at(n).x, 2e-5) << n;
    EXPECT_NEAR(net.coor(i).y, indep.coor.at(n).y, 2e-5) << n;
  }
  EXPECT_EQ(net.freedoms, indep.dof);
  EXPECT_NEAR(net.postUnitWeight, indep.sigma0, 1e-5);

  const TStringList netReport = networkReport(net);
  // 63 observations = 41 directions + 22 distances; 35 unknowns = 24 coordinates of 12 points + 11
  // set orientations.
  const TStringList expected{"控制点总数:15 = 未知点数:12 + 已知点数:3",
                             "方向观测测站数:11,方向观测总数:41",
                             "距离观测总数:22",
                             "距离定权方式:√[A×A+BS×BS]),往返观测距离先平差",
                             "先验权中误差按方向观测中误差确定。",
                             "观测值总数:63 - 未知数总数:35 + 条件总数:0 = 自由度:28",
                             "平差后[pvv]=39.4637",
                             "验前/验后单位权中误差：1.8000 / 1.1872(\")",
                             "验后单位权中误差落在置信水平为95%的置信区间(1.428,2.434)外。"};
  EXPECT_EQ(netReport, expected);
}

// ---- iteration, questions and Helmert balancing ---------------------------------------------------

TplaneNetAdjust exampleNet() {
  // Reads the file again on each call, so each test starts from an unprepared net.
  return TplaneNetAdjust(readLines(std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2"));
}

TEST(PlaneIteration, CountQuestionReturnsAfterAsManyFurtherIterations) {
  TplaneNetAdjust net = exampleNet();
  std::vector<PlaneIterationQuestion> asked;
  // The first question gets Yes and every later one No.
  net.ask = recordAndAnswer(asked, 1);
  net.maxIterateTime = 3;
  net.maxIteratevalue = -1;  // never converged: only the answers end the iteration
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);  // No keeps the results, but says they are provisional
  EXPECT_EQ(net.convergence, PlaneConvergence::coordinatesNotConverged);
  const TStringList netReport = networkReport(net);
  EXPECT_NE(std::find(netReport.begin(), netReport.end(), "坐标迭代未收敛，平差结果仅供参考！"),
            netReport.end());
  // The Yes grants three more iterations, and the No that follows ends the loop.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(net.iterations, 7);  // asked after the 4th and the 7th
  EXPECT_EQ(asked[0].kind, PlaneIterationQuestion::iterationLimit);
  // The question reports the iteration limit it ran into.
  EXPECT_EQ(asked[0].count, 3);
  EXPECT_GT(asked[0].largestCorrection, 0.0);
}

TEST(PlaneIteration, DivergenceQuestionAnsweredNoInterrupts) {
  TplaneNetAdjust net = exampleNet();
  // Preparation runs first so that the shifted approximate coordinate is the one adjust() starts
  // from.
  net.prepareAdjust();
  ASSERT_TRUE(net.prepared);
  net.approximateCoor[0][0] += 500.0;  // 500 m off: the first correction is far above 100 m
  std::vector<PlaneIterationQuestion> asked;
  // No to every question, so the divergence question interrupts.
  net.ask = recordAndAnswer(asked, 0);
  net.adjust();
  // A No to divergence ends without results, unlike a No to the iteration limit.
  EXPECT_EQ(net.adjustStatus, kInterrupted);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, PlaneIterationQuestion::divergence);
  EXPECT_GT(asked[0].largestCorrection, 100000.0);
  const TStringList netReport = networkReport(net);
  EXPECT_TRUE(hasLine(netReport, "平差时中断"));
}

TEST(PlaneHelmert, BalancesDirectionAndDistanceVariances) {
  // Both balancing methods must meet the same limit on the same network.
  for (auto method : {VarianceComponentMethod::simplified, VarianceComponentMethod::strict}) {
    TplaneNetAdjust net = exampleNet();
    net.HelmertIterate = true;
    net.helmertMethod = method;
    net.adjust();
    ASSERT_EQ(net.adjustStatus, 1);
    // More than one step shows that the variances were actually rebalanced.
    EXPECT_GT(net.helmertSteps, 1);
    // The relative difference of the two variances must be within 0.1%, the limit the report line
    // quotes.
    EXPECT_LE(std::abs(net.segma_L - net.segma_S) / net.segma_L, 0.001);
    EXPECT_NE(net.K_sa, 1.0);
    const TStringList netReport = networkReport(net);
    // The report quotes both variances at four decimals.
    EXPECT_TRUE(hasLine(
        netReport, "边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为0.10%,方向观测值方差σ2ll=" +
                       fmtFixed(net.segma_L, 4) + "，距离观测值方差σ2ss=" + fmtFixed(net.segma_S, 4)));
  }
}

TEST(PlaneHelmert, QuestionAfterTheStepLimit) {
  TplaneNetAdjust net = exampleNet();
  net.HelmertIterate = true;
  net.maxHelmertIterateTime = 2;
  net.maxHelmertIterateValue = -1;  // never balanced: only the answer ends it
  std::vector<PlaneIterationQuestion> asked;
  // The first question gets No, which keeps the results as provisional.
  net.ask = recordAndAnswer(asked, 0);
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, PlaneIterationQuestion::matchingLimit);
  EXPECT_EQ(asked[0].count, 3);  // the engine names the steps made, the window its limit
  EXPECT_EQ(net.convergence, PlaneConvergence::matchingNotConverged);
  EXPECT_EQ(notConvergedText(net.convergence), "边角权匹配未收敛，平差结果仅供参考！");
  // helmertSteps equals the count the question reported.
  EXPECT_EQ(net.helmertSteps, 3);
}

TEST(PlaneHelmert, SkippedWithoutDistances) {
  // The resection has no distances, so there is nothing to balance.
  const CascadeCase c = cascadeCases()[6];  // resection: directions only
  TplaneNetAdjust net(c.text(c.truth));
  net.HelmertIterate = true;
  net.adjust();
  EXPECT_EQ(net.adjustStatus, 1);
  // No balancing step runs, and the adjustment still succeeds.
  EXPECT_EQ(net.helmertSteps, 0);
}

TEST(PlaneIteration, SetsNeedNotStartAtZero) {
  // Every reading of the example turned by 200°: the same adjustment.
  TStringList turned = readLines(std::string(ORVIK_EXAMPLES_DIR) + "/plane/example-network.in2");
  for (std::string& l : turned) {
    const TStringList f = splitBy(l, ",");
    // Only three-field L lines (no σ) are turned; known points and distances stay as they are.
    if (f.size() == 3 && f[1] == "L")
      l = f[0] + ",L," + dms(dmsToRad(textToFloat(f[2])) + 200.0 * kPi / 180.0);
  }
  TplaneNetAdjust a = exampleNet(), b(turned);
  a.adjust();
  b.adjust();
  ASSERT_EQ(b.adjustStatus, 1);
  // The same σ̂0 and coordinates within 1e-6, so the start of a set's readings does not matter.
  EXPECT_NEAR(b.postUnitWeight, a.postUnitWeight, 1e-6);
  for (int i = 0; i < a.pntSum; ++i) {
    EXPECT_NEAR(b.coor(i).x, a.coor(i).x, 1e-6);
    EXPECT_NEAR(b.coor(i).y, a.coor(i).y, 1e-6);
  }
}

TEST(PlaneSigma0, PriorChoices) {
  // One case per prior setting: priorPrecisionType, whether Helmert balancing is on, and the σ0
  // and unit prepareAdjust must set.
  struct Case {
    double type;
    bool helmert;
    double sigma0;
    std::string unit;
  };
  // ma = 1.8″; the 1 km distance σ is √(5² + 5²) mm = 7.0711 mm.
  const std::vector<Case> cases{{0, false, 1.8, "\""},
                                {-1, false, std::sqrt(50.0) * 0.206265, "mm"},
                                {1.0, false, 1.0, "(秒)\""},
                                {1.0, true, 1.8, "(秒)\""},
                                {2.5, true, 2.5, "(秒)\""}};
  for (const Case& c : cases) {
    TplaneNetAdjust net = exampleNet();
    net.priorPrecisionType = c.type;
    net.HelmertIterate = c.helmert;
    // Only preparation is needed for the prior σ0 and its unit.
    net.prepareAdjust();
    EXPECT_DOUBLE_EQ(net.priorUnitWeight, c.sigma0) << c.type;
    EXPECT_EQ(net.ErrUnit, c.unit) << c.type;
  }
}

TEST(PlaneReport, AzimuthAndFixedDistanceLines) {
  const Truth t{{"A", {100, 100}}, {"B", {400, 300}}, {"C", {200, 600}}};
  // The distance A–B is fixed by ",0", the A→B azimuth has no σ and is fixed, and the azimuth A→C
  // carries σ 2.
  TplaneNetAdjust net(TStringList{"1.8,2,2", known(t, "A"), "A", dirL(t, "A", "B", "B"),
                                  dirL(t, "A", "B", "C"), distS(t, "A", "B") + ",0", distS(t, "A", "C"),
                                  fixedA(t, "A", "B"),
                                  "C,"
                                  "A," +
                                      dms(trueAz(t, "A", "C")) + ",2",
                                  "B", distS(t, "B", "C")});
  // distWeightType 1 selects the A+BS weighting named in the report.
  net.distWeightType = 1;
  // Without averaging, each distance line counts on its own.
  net.distAverage = false;
  // A positive priorPrecisionType is taken as a given σ0, which the report names as a specified
  // value.
  net.priorPrecisionType = 2.0;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  const TStringList netReport = networkReport(net);
  // Two observed distances and one fixed one.
  EXPECT_EQ(netReport[2], "距离观测总数:2,已知距离总数:1");
  // One observed azimuth and one known azimuth.
  EXPECT_EQ(netReport[3], "方位观测总数：1,已知方位总数:1");
  EXPECT_EQ(netReport[4], "距离定权方式:A+BS");
  EXPECT_EQ(netReport[5], "先验权中误差按指定值确定。");
  expectAt(net, t, 1e-5);
}

}  // namespace
}  // namespace orvik
