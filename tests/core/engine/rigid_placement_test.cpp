// Approximate coordinates from rigid parts of a plane network, fitted onto the placed points.
#include "engine/rigid_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "engine/plane_net_adjust.h"

#include "../reference_result.h"
#include "projects/networks/network_reports.h"

namespace orvik {
namespace {

// Observations made from true coordinates; every direction set gets its own orientation.
class Figure {
 public:
  // Adds a point with its true position. Ids follow the order of insertion, and only points
  // flagged known are handed to the placement as given.
  Figure& point(const std::string& name, double x, double y, bool known = false) {
    ids_[name] = static_cast<int>(truth_.size());
    truth_.push_back({x, y});
    known_.push_back(known);
    return *this;
  }
  // Readings are true azimuths less an orientation of 0.37 rad times the set's 1-based index,
  // normalised by normRad. The second set is thus turned by 0.74 rad, so the placement must find
  // each set's orientation rather than read the values as azimuths.
  Figure& set(const std::string& station, const std::vector<std::string>& targets) {
    RigidPlacementInput::DirectionSet s;
    s.station = id(station);
    const double orientation = 0.37 * double(in_.directionSets.size() + 1);
    for (const std::string& t : targets) {
      s.targets.push_back(id(t));
      s.readings.push_back(normRad(az(station, t) - orientation));
    }
    in_.directionSets.push_back(s);
    return *this;
  }
  // Distances are exact, taken from the true positions, which lets every placement be held to
  // 1e-6.
  Figure& distance(const std::string& a, const std::string& b) {
    in_.distances.push_back({id(a), id(b), pointDistance(at(a), at(b))});
    return *this;
  }
  // Azimuths are exact and carry no orientation, unlike direction readings.
  Figure& azimuth(const std::string& a, const std::string& b) {
    in_.azimuths.push_back({id(a), id(b), az(a, b)});
    return *this;
  }
  Figure& clockwise(const std::string& a, const std::string& b, const std::string& c) {
    in_.clockwiseTriples.push_back({id(a), id(b), id(c)});
    return *this;
  }

  // The point count is filled in from the points added so far, so points may be added after
  // observations.
  RigidPlacementInput input() const {
    RigidPlacementInput in = in_;
    in.pointCount = static_cast<int>(truth_.size());
    return in;
  }
  // Entries of unknown points are left empty. placeByRigidParts fills the entries it can place,
  // and the tests expect it to leave the rest empty.
  std::vector<std::optional<coor_2>> knownOnly() const {
    std::vector<std::optional<coor_2>> c(truth_.size());
    for (std::size_t i = 0; i < truth_.size(); ++i)
      if (known_[i]) c[i] = truth_[i];
    return c;
  }
  // Throws std::out_of_range, as map::at does, for a name never added.
  int id(const std::string& name) const { return ids_.at(name); }
  coor_2 at(const std::string& name) const { return truth_[std::size_t(id(name))]; }

 private:
  double az(const std::string& a, const std::string& b) const { return inverseProblem(at(a), at(b)).second; }

  std::map<std::string, int> ids_;
  std::vector<coor_2> truth_;
  std::vector<bool> known_;
  RigidPlacementInput in_;
};

// ASSERT_TRUE returns from this helper at the first unplaced name, so the names after it go
// unchecked.
void expectPlacedAt(const Figure& f, const std::vector<std::optional<coor_2>>& c,
                    const std::vector<std::string>& names, double tol) {
  for (const std::string& n : names) {
    const auto& p = c[std::size_t(f.id(n))];
    ASSERT_TRUE(p.has_value()) << n;
    EXPECT_NEAR(p->x, f.at(n).x, tol) << n;
    EXPECT_NEAR(p->y, f.at(n).y, tol) << n;
  }
}

// ---- figures -----------------------------------------------------------------------------------

// Four new points that see each other and see the given points, which observe nothing: no
// construction from the given points applies, the quadrilateral has to be built on its own.
struct QuadrilateralCase {
  const char* name;
  bool distances;    // its sides measured; otherwise its scale comes from the fit
  bool secondKnown;  // K2 given; otherwise K1 alone and an azimuth inside the figure
};

class Quadrilateral : public testing::TestWithParam<QuadrilateralCase> {};

TEST_P(Quadrilateral, IsBuiltOnItsOwnAndFittedOntoTheGivenPoints) {
  const QuadrilateralCase c = GetParam();
  Figure f;
  // K2 is given only in the two-given-points cases. Otherwise it is a plain target and must be
  // placed too.
  f.point("K1", 0, 0, true).point("K2", 200, 2100, c.secondKnown);
  f.point("P1", 800, 300).point("P2", 1500, 900).point("P3", 1300, 1700).point("P4", 600, 1500);
  // Each new point observes its neighbours and one given point, while K1 and K2 have no direction
  // sets of their own.
  f.set("P1", {"K1", "P2", "P3", "P4"}).set("P2", {"P1", "P3", "P4", "K1"});
  f.set("P3", {"P1", "P2", "K2", "P4"}).set("P4", {"K2", "P1", "P2", "P3"});
  if (c.distances)
    f.distance("P1", "P2")
        .distance("P2", "P3")
        .distance("P3", "P4")
        .distance("P4", "P1")
        .distance("P1", "P3");
  // With K1 alone there is no second given point to fix the figure's rotation, so this azimuth
  // inside the figure supplies it.
  if (!c.secondKnown) f.azimuth("P2", "P4");
  auto placed = f.knownOnly();
  const int n = placeByRigidParts(f.input(), placed);
  // The count is of points newly placed: the four P points, plus K2 when it was not given.
  EXPECT_EQ(n, c.secondKnown ? 4 : 5);
  expectPlacedAt(f, placed, {"P1", "P2", "P3", "P4", "K2"}, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Quadrilateral,
                         testing::Values(QuadrilateralCase{"SidesMeasuredTwoGivenPoints", true, true},
                                         QuadrilateralCase{"DirectionsAloneTwoGivenPoints", false, true},
                                         QuadrilateralCase{"SidesMeasuredOneGivenPointAndAnAzimuth", true,
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An open traverse between two given points with no azimuth at either end.
TEST(RigidPlacement, TraverseWithoutConnectingAzimuthsIsFittedOntoItsEnds) {
  Figure f;
  f.point("A", 0, 0, true).point("T1", 310, 120).point("T2", 540, 430).point("T3", 880, 520);
  f.point("B", 1150, 800, true);
  // Directions are read only at the inner points, so neither end carries an orientation. The
  // distances give the chain its shape and scale, and the two given ends give its position and
  // rotation.
  f.set("T1", {"A", "T2"}).set("T2", {"T1", "T3"}).set("T3", {"T2", "B"});
  f.distance("A", "T1").distance("T1", "T2").distance("T2", "T3").distance("T3", "B");
  auto placed = f.knownOnly();
  EXPECT_EQ(placeByRigidParts(f.input(), placed), 3);
  expectPlacedAt(f, placed, {"T1", "T2", "T3"}, 1e-6);
}

// P is measured from two given points: the two circles meet on both sides of K1–K2. One more
// observation chooses the side, whichever it is.
struct SideCase {
  const char* name;
  std::function<void(Figure&)> third;
};

class TwoDistanceIntersection : public testing::TestWithParam<SideCase> {};

TEST_P(TwoDistanceIntersection, OneMoreObservationChoosesTheSide) {
  // P is tried mirrored across the K1–K2 line x = 0. A rule that always picked one side would fail
  // one of the two runs.
  for (const double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side);
    Figure f;
    f.point("K1", 0, 0, true).point("K2", 0, 1000, true).point("K3", 900, 1400, true);
    f.point("P", 400 * side, 300);
    f.distance("K1", "P").distance("K2", "P");
    GetParam().third(f);
    auto placed = f.knownOnly();
    // Exactly one point is placed, because K3 is given and only P is new.
    EXPECT_EQ(placeByRigidParts(f.input(), placed), 1);
    expectPlacedAt(f, placed, {"P"}, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoDistanceIntersection,
                         testing::Values(SideCase{"AngleAtThePoint",
                                                  [](Figure& f) {
                                                    // The angle from K1 to K2 seen at P turns the
                                                    // opposite way on the two sides.
                                                    f.set("P", {"K1", "K2"});
                                                  }},
                                         SideCase{"Azimuth", [](Figure& f) { f.azimuth("K1", "P"); }},
                                         SideCase{"ThirdDistance", [](Figure& f) { f.distance("K3", "P"); }},
                                         SideCase{"ClockwiseTriple",
                                                  [](Figure& f) {
                                                    // South of K1→K2 is right of it.
                                                    const bool south = f.at("P").x < 0;
                                                    // The order of K1 and K2 is swapped with the side,
                                                    // so the triple holds for wherever P lies.
                                                    f.clockwise(south ? "K1" : "K2", south ? "K2" : "K1",
                                                                "P");
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the observations leave open stays open, without a made-up position.
TEST(RigidPlacement, UndeterminedPointsStayUnplaced) {
  Figure f;
  f.point("K1", 0, 0, true).point("K2", 0, 1000, true);
  // Each of these new points lacks one thing. Mirror has two distances with two mirror solutions,
  // Line only a direction from K1 without a distance, and Circle a single distance.
  f.point("Mirror", 400, 300).point("Line", 700, 800).point("Circle", -300, 200);
  f.point("Q1", -500, 100).point("Q2", -500, 900);  // a distance figure on either side of K1–K2
  // The islands see each other and share one distance but tie to no given point, so nothing fixes
  // where they lie.
  f.point("Island1", 5000, 5000).point("Island2", 5100, 5000).point("Island3", 5000, 5100);
  f.distance("K1", "Mirror").distance("K2", "Mirror");
  f.set("K1", {"K2", "Line"});
  f.distance("K1", "Circle");
  f.distance("K1", "Q1").distance("K1", "Q2").distance("K2", "Q1").distance("K2", "Q2").distance("Q1", "Q2");
  f.set("Island1", {"Island2", "Island3"}).set("Island2", {"Island1", "Island3"});
  f.distance("Island1", "Island2");
  auto placed = f.knownOnly();
  EXPECT_EQ(placeByRigidParts(f.input(), placed), 0);
  // Indices from 2 cover every point but the given K1 and K2.
  for (std::size_t i = 2; i < placed.size(); ++i) EXPECT_FALSE(placed[i].has_value()) << i;

  // Which side of K1–K2 the distance figure lies on, a clockwise triple tells.
  f.clockwise("K1", "K2", "Q1");
  placed = f.knownOnly();
  // The triple settles Q1's side and Q2 follows with it, so two points are placed.
  EXPECT_EQ(placeByRigidParts(f.input(), placed), 2);
  expectPlacedAt(f, placed, {"Q1", "Q2"}, 1e-6);
}

TEST(RigidPlacement, ObservationsWithoutPointsOrNumbersArePassedOver) {
  Figure f;
  f.point("K1", 0, 0, true).point("K2", 0, 1000, true).point("P", 400, 300);
  f.set("P", {"K1", "K2"}).distance("K1", "P").distance("K2", "P");
  RigidPlacementInput in = f.input();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Station -1 names no point.
  in.directionSets.push_back({-1, {0, 1}, {0.0, 1.0}});
  // Target 7 lies outside the three points and target 2 is the station itself. There are also
  // fewer readings than targets, and one of them is NaN.
  in.directionSets.push_back({2, {0, 7, 2, 1}, {nan, 0.5, 0.2}});
  // Point 9 does not exist; an infinite and a negative distance follow.
  in.distances.push_back({0, 9, 10.0});
  in.distances.push_back({1, 2, inf});
  in.distances.push_back({0, 2, -5.0});
  // An azimuth from a point to itself, then a NaN azimuth.
  in.azimuths.push_back({2, 2, 1.0});
  in.azimuths.push_back({0, 2, nan});
  // A triple repeating point 0, and one naming point 42.
  in.clockwiseTriples.push_back({0, 0, 2});
  in.clockwiseTriples.push_back({0, 1, 42});
  auto placed = f.knownOnly();
  placed[1] = coor_2{nan, 1000.0};  // not a position: K2 counts as unplaced
  EXPECT_NO_THROW(placeByRigidParts(in, placed));
  // The NaN-holding K2 entry comes back empty, and every entry that is set holds finite numbers.
  EXPECT_FALSE(placed[1].has_value());
  for (const auto& p : placed) EXPECT_TRUE(!p || (std::isfinite(p->x) && std::isfinite(p->y)));

  placed = f.knownOnly();
  // With both given points sound, the faulty entries do not stop P from being placed from the
  // valid ones.
  EXPECT_EQ(placeByRigidParts(in, placed), 1);
  expectPlacedAt(f, placed, {"P"}, 1e-6);
  std::vector<std::optional<coor_2>> none;
  // An empty input with an empty coordinate vector places nothing.
  EXPECT_EQ(placeByRigidParts(RigidPlacementInput{}, none), 0);
}

// ---- reference networks ------------------------------------------------------------------------

namespace fs = std::filesystem;

TStringList readLines(const fs::path& p) {
  std::ifstream in(p);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Networks whose new points the constructions from the given points do not reach.
struct ReferenceCase {
  const char* name;
  // A networks of distances alone on two given points fits on either side of their line, which
  // the text cannot say but by a "B" line: (station, line) to insert after that station's name.
  std::pair<std::string, std::string> sideLine;
};

// Lets googletest print a case by its network name.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class ReferenceNetwork : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceNetwork, AdjustsToTheReferenceFromItsText) {
  const ReferenceCase c = GetParam();
  const fs::path p = fs::path(ORVIK_REFERENCE_DIR) / (std::string(c.name) + ".IN2");
  ASSERT_TRUE(fs::exists(p)) << "no reference network " << p;
  const test::Reference ref = test::readReference(fs::path(p).replace_extension(".ref.csv"));
  TStringList text = readLines(p);

  // Only the distance-only networks carry a side line.
  if (!c.sideLine.first.empty()) {
    // Both sides fit every distance: without the "B" line the points stay unplaced.
    TplaneNetAdjust alone(text);
    alone.adjust();
    EXPECT_EQ(alone.adjustStatus, kNotEnoughData);
    const TStringList problem = problemLines(alone);
    // Three report lines are expected, the first of them being the heading for points without
    // approximate coordinates.
    ASSERT_EQ(problem.size(), 3u);
    EXPECT_EQ(problem.front(), "有不能计算出近似坐标的点:");
    // The station is found as a line holding its name alone, and the B line goes right after it,
    // inside that station's block.
    const auto station = std::find(text.begin(), text.end(), c.sideLine.first);
    ASSERT_NE(station, text.end());
    text.insert(station + 1, c.sideLine.second);
  }

  TplaneNetAdjust net(text);
  net.distAverage = false;
  // The run stops after the approximate coordinates, and the status must still read kNotAdjusted
  // before they are compared.
  net.prepareAdjust();
  ASSERT_EQ(net.adjustStatus, kNotAdjusted) << joinTexts(networkReport(net), "\n");
  double worst = 0.0;
  // New points take the first sumunknownpoint indices, and each approximation must lie within 0.5
  // m of the reference result.
  for (int i = 0; i < net.sumunknownpoint; ++i) {
    const coor_2 r = ref.points.at(net.netPnts[std::size_t(i)]);
    worst = std::max(worst, pointDistance(net.coor(i), r));
  }
  EXPECT_LT(worst, 0.5) << "approximate coordinates off by " << worst << " m";

  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1) << joinTexts(networkReport(net), "\n");
  // The degrees of freedom are compared as text against the reference file's dof_expected entry.
  EXPECT_EQ(std::to_string(net.freedoms), ref.meta.at("dof_expected"));
  for (int i = 0; i < net.sumunknownpoint; ++i) {
    const std::string& n = net.netPnts[std::size_t(i)];
    ASSERT_TRUE(ref.points.count(n)) << n;
    // After adjustment, every new point must match the reference to 0.1 mm in each coordinate.
    EXPECT_NEAR(net.coor(i).x, ref.points.at(n).x, 1e-4) << n;
    EXPECT_NEAR(net.coor(i).y, ref.points.at(n).y, 1e-4) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gama, ReferenceNetwork,
    testing::Values(ReferenceCase{"geodet-pc-218", {}}, ReferenceCase{"azimuth-angle", {}},
                    ReferenceCase{"krumm-2D-Benning82_Distance_fix", {"1", "2,B,3"}},
                    ReferenceCase{"krumm-2D-Ghilani14_5_Distance_fix", {"BADGER", "CAMPUS,B,BUCKY"}}),
    [](const auto& info) {
      // googletest parameter names take only letters, digits and underscores, so every other
      // character becomes '_'.
      std::string n = info.param.name;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

// A railway control strip of 1,000 points with noisy readings and distances, placed from its
// known pairs by this placement alone: the positions stay close to the truth along the strip.
TEST(RigidPlacementStrip, WholeStripFromItsKnownPointsAlone) {
  const fs::path dir = fs::path(ORVIK_REFERENCE_DIR) / "synthetic";
  ASSERT_TRUE(fs::exists(dir / "strip1000.IN2")) << "no synthetic strip in " << dir;
  TplaneNetAdjust net(readLines(dir / "strip1000.IN2"));
  // Points are collected and observations read, but no approximation is run, so only this
  // placement sets the new points.
  net.collectPoints();
  net.readObservations();
  RigidPlacementInput in;
  in.pointCount = net.pntSum;
  for (const PlaneDirectionSet& d : net.occupations)
    in.directionSets.push_back({d.station, d.targets, d.readings});
  for (std::size_t i = 0; i < net.distanceTable.lines.size(); ++i)
    in.distances.push_back(
        {net.distanceTable.lines[i].from, net.distanceTable.lines[i].to, net.distanceTable.values[i][0]});
  std::vector<std::optional<coor_2>> placed(std::size_t(net.pntSum));
  // Given points sit from sumunknownpoint up to pntSum and are passed with their coordinates; new
  // points stay empty.
  for (int i = net.sumunknownpoint; i < net.pntSum; ++i) placed[std::size_t(i)] = net.coor(i);
  // Every new point of the strip must be placed.
  EXPECT_EQ(placeByRigidParts(in, placed), net.sumunknownpoint);

  std::map<std::string, coor_2> truth;
  for (const std::string& l : readLines(dir / "strip1000.truth.csv"))
    if (const TStringList f = splitBy(l, ","); f.size() >= 3 && f[0] != "name")
      truth[f[0]] = {textToFloat(f[1]), textToFloat(f[2])};
  double worst = 0.0;
  for (int i = 0; i < net.sumunknownpoint; ++i) {
    const auto& p = placed[std::size_t(i)];
    ASSERT_TRUE(p.has_value()) << net.netPnts[std::size_t(i)];
    worst = std::max(worst, pointDistance(*p, truth.at(net.netPnts[std::size_t(i)])));
  }
  // The readings carry noise, so the check is a 0.25 m bound along the whole 1,000-point strip,
  // not exact agreement.
  EXPECT_LT(worst, 0.25);
}

}  // namespace
}  // namespace orvik
