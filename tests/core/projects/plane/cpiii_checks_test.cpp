// The CPIII checks: every tolerance on hand-made result tables, the comparison of two free
// stations' local coordinates against a rigid fit solved here, and the side errors against the
// inverse of the whole normal matrix.
#include "projects/plane/cpiii_checks.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <functional>

#include "base/angles.h"
#include "projects/plane/window_adjust.h"
#include "shell/text_file.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const MsgLines& lines) {
  std::vector<std::string> out;
  for (const MsgLine& l : lines) out.push_back(l.text);
  return out;
}

void direction(TPDM& dm, const std::string& station, const std::string& aim, double v) {
  const std::size_t r = dm.ADO_Direction.append();
  dm.ADO_Direction.setValue(r, "station", Value{station});
  dm.ADO_Direction.setValue(r, "aim", Value{aim});
  dm.ADO_Direction.setValue(r, "VL", Value{v});
}

void distance(TPDM& dm, const std::string& from, const std::string& to, double v, bool azimuth = false) {
  Table& t = dm.ADO_distazim;
  const std::size_t r = t.append();
  t.setValue(r, "this", Value{from});
  t.setValue(r, "that", Value{to});
  t.setValue(r, "Vs", Value{v});
  if (azimuth) t.setValue(r, "azimuth", Value{12.3456});
}

void point(TPDM& dm, const std::string& name, double mp) {
  const std::size_t r = dm.ADO_point.append();
  dm.ADO_point.setValue(r, "name", Value{name});
  dm.ADO_point.setValue(r, "Mp", Value{mp});
}

void side(TPDM& dm, const std::string& a, const std::string& b, double ms) {
  const std::size_t r = dm.ADO_DA.append();
  dm.ADO_DA.setValue(r, "station", Value{a});
  dm.ADO_DA.setValue(r, "target", Value{b});
  dm.ADO_DA.setValue(r, "MS", Value{ms});
}

// Each check on tables built to exceed it (or to stay just within it), with the default limits:
// directions 3″ (CPIII) and 4″ (touching CPI/CPII), 3″ minimum-constraint; distances 2, 4 and
// 2 mm; point error 2 mm; relative error 1 mm.
TEST(CpiiiChecks, EachToleranceFailsAboveItsLimitAndPassesWithin) {
  struct Case {
    const char* what;
    int knownPoints;
    std::function<void(TPDM&)> fill;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"CPIII directions",
       4,
       [](TPDM& dm) {
         direction(dm, "CP3-01", "CP3-02", 2.99);
         direction(dm, "CP3-01", "CP3-03", -3.21);
         direction(dm, "CP3-01", "CP3-04", 3.05);
         direction(dm, "CP3-02", "CP3-01", -3.5);
       },
       {"测站 CP3-01 方向观测值改正数超限：", "    方向CP3-03 V=-3.21\"", "    方向CP3-04 V=3.05\"",
        "测站 CP3-02 方向观测值改正数超限：", "    方向CP3-01 V=-3.50\""}},
      {"directions touching CPI/CPII (the prefix in any case)",
       4,
       [](TPDM& dm) {
         direction(dm, "cpi-7", "CP3-02", 3.9);
         direction(dm, "CP3-02", "CPII-8", -4.12);
       },
       {"测站 CP3-02 方向观测值改正数超限：", "    方向CPII-8 V=-4.12\""}},
      {"minimum constraint: one direction limit for all",
       2,
       [](TPDM& dm) {
         direction(dm, "CPI-7", "CP3-02", 3.9);
         direction(dm, "CP3-02", "CP3-03", 2.5);
       },
       {"测站 CPI-7 方向观测值改正数超限：", "    方向CP3-02 V=3.90\""}},
      {"distances, azimuth rows not counted",
       4,
       [](TPDM& dm) {
         distance(dm, "CP3-01", "CP3-02", 2.01);
         distance(dm, "CP3-01", "CP3-03", 9.0, true);
         distance(dm, "CP3-01", "CPI-9", 3.99);
         distance(dm, "CPI-9", "CP3-05", -4.3);
       },
       {"测站 CP3-01 距离观测值改正数超限：", "    方向CP3-02 V=2.01mm", "测站 CPI-9 距离观测值改正数超限：",
        "    方向CP3-05 V=-4.30mm"}},
      {"minimum constraint: distances",
       0,
       [](TPDM& dm) {
         distance(dm, "CP3-01", "CPI-9", 3.0);
         distance(dm, "CP3-01", "CP3-02", 1.9);
       },
       {"测站 CP3-01 距离观测值改正数超限：", "    方向CPI-9 V=3.00mm"}},
      {"point and relative precision",
       3,
       [](TPDM& dm) {
         point(dm, "CP3-01", 1.99);
         point(dm, "CP3-02", 2.04);
         side(dm, "CP3-01", "CP3-02", 1.0);
         side(dm, "CP3-02", "CP3-03", 1.37);
       },
       {"点位误差超限：CP3-02", " 相对点位误差超限：CP3-02→CP3-03: 1.37mm"}},
      {"minimum constraint: no precision checks",
       2,
       [](TPDM& dm) {
         point(dm, "CP3-02", 5.0);
         side(dm, "CP3-02", "CP3-03", 3.0);
       },
       {kNoToleranceExceeded}},
  };
  const PlaneOptions o;
  for (const Case& c : cases) {
    TPDM dm;
    dm.net.sumpoint = 10;
    dm.net.sumunknownpoint = 10 - c.knownPoints;
    dm.net.adjusted = true;
    c.fill(dm);
    EXPECT_EQ(texts(checkCpiiiTolerances(dm, o)), c.expected) << c.what;
  }
  // Other limits and prefix, as stored.
  PlaneOptions strict;
  ASSERT_TRUE(setPlaneOption(strict, "cpiiiDirectionLimit", "1.5"));
  ASSERT_TRUE(setPlaneOption(strict, "cpiiiKnownPrefix", "GPS"));
  TPDM dm;
  dm.net.sumpoint = 10;
  dm.net.sumunknownpoint = 5;
  dm.net.adjusted = true;
  direction(dm, "CPI-7", "CP3-02", 1.6);
  direction(dm, "GPS1", "CP3-02", 1.6);
  EXPECT_EQ(texts(checkCpiiiTolerances(dm, strict)),
            (std::vector<std::string>{"测站 CPI-7 方向观测值改正数超限：", "    方向CP3-02 V=1.60\""}));
  // No results at all: no verdict of success.
  EXPECT_EQ(checkCpiiiTolerances(TPDM{}, o).front().color, MsgColor::Red);
  // A project opened without a scan: its known points are the rows without a point error; the
  // relative precision cannot be taken from an adjustment that is not there.
  TPDM opened;
  for (const char* known : {"CPI-1", "CPI-2", "CPII-3"}) {
    const std::size_t r = opened.ADO_point.append();
    opened.ADO_point.setValue(r, "name", Value{std::string(known)});
  }
  point(opened, "CP3-01", 2.5);
  const MsgLines lines = checkCpiiiTolerances(opened, o);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "点位误差超限：CP3-01");
  EXPECT_EQ(lines[1].color, MsgColor::Red);
}

// Observation rows of a free station: direction (d.mmss, zero on the first target) and distance.
void observe(Table& raw, const std::string& station, coor_2 at, double orientation,
             const std::vector<std::pair<std::string, coor_2>>& targets) {
  for (const auto& [name, p] : targets) {
    const auto [s, az] = inverseProblem(at, p);
    const std::size_t r = raw.append();
    raw.setValue(r, "stn", Value{station});
    raw.setValue(r, "aim", Value{name});
    raw.setValue(r, "dist", Value{s});
    raw.setValue(r, "direction", Value{radToDms(normRad(az - orientation))});
  }
}

// B's local coordinates fitted onto A's by rotation and shift: the fit solved here in closed form
// (centroids and the angle of the summed cross and dot products) gives the same differences.
TEST(CpiiiChecks, NeighbouringStationsAgreeWithARigidFitSolvedHere) {
  const std::vector<std::pair<std::string, coor_2>> points = {
      {"CP3-01", {60.0, -3.8}}, {"CP3-02", {60.2, 3.9}},   {"CP3-03", {120.1, -3.7}},
      {"CP3-04", {119.8, 4.0}}, {"CP3-05", {180.3, -3.9}}, {"CP3-06", {180.0, 4.1}}};
  TPDM dm;
  const coor_2 a{30.0, 0.2}, b{150.0, -0.3};
  observe(dm.ADO_Raw, "S1", a, 1.1, points);
  // Station B saw CP3-04 4 mm further north and CP3-05 1.2 mm east; CP3-06 only from A.
  auto seenFromB = std::vector(points.begin(), points.end() - 1);
  seenFromB[3].second.x += 0.004;
  seenFromB[4].second.y += 0.0012;
  observe(dm.ADO_Raw, "S2", b, -2.3, std::vector(seenFromB.rbegin(), seenFromB.rend()));

  // Local coordinates as the stations measured them, in A's order of the common targets.
  auto local = [](coor_2 at, double orientation, coor_2 p) {
    const auto [s, az] = inverseProblem(at, p);
    const double l = dmsToRad(radToDms(normRad(az - orientation)));
    return Eigen::Vector2d(s * std::cos(l), s * std::sin(l));
  };
  std::vector<Eigen::Vector2d> la, lb;
  for (std::size_t k = 0; k < 5; ++k) {
    la.push_back(local(a, 1.1, points[k].second));
    lb.push_back(local(b, -2.3, seenFromB[k].second));
  }
  Eigen::Vector2d ca = Eigen::Vector2d::Zero(), cb = Eigen::Vector2d::Zero();
  for (std::size_t k = 0; k < 5; ++k) {
    ca += la[k] / 5.0;
    cb += lb[k] / 5.0;
  }
  double dot = 0, cross = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    const Eigen::Vector2d p = lb[k] - cb, q = la[k] - ca;
    dot += p.dot(q);
    cross += p.x() * q.y() - p.y() * q.x();
  }
  const Eigen::Rotation2Dd rotation(std::atan2(cross, dot));

  const double limit = 1.0;
  const MsgLines lines = compareNeighbourStations(dm, {"S1", "S2"}, false, "S1", "S2", limit);
  const Table& t = dm.ADO_Cp3;
  ASSERT_EQ(t.rowCount(), 5u);
  int exceeded = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    const Eigen::Vector2d d = (rotation * (lb[k] - cb) + ca - la[k]) * 1000.0;
    EXPECT_EQ(t.asString(k, "pntname"), points[k].first);
    EXPECT_EQ(t.asString(k, "num"), std::to_string(k + 1));
    EXPECT_NEAR(*t.asFloat(k, "dx"), d.x(), 1e-6) << k;
    EXPECT_NEAR(*t.asFloat(k, "dy"), d.y(), 1e-6) << k;
    EXPECT_NEAR(*t.asFloat(k, "dp"), d.norm(), 1e-6) << k;
    EXPECT_EQ(std::get<bool>(t.value(k, "cx")), d.norm() <= limit) << k;
    exceeded += d.norm() > limit;
  }
  EXPECT_GE(exceeded, 1);
  EXPECT_EQ(texts(lines),
            std::vector<std::string>{"测站 S1 与 S2 比较，有" + std::to_string(exceeded) + "个超限点。"});

  // Every neighbouring pair of the list: S2–S3 share only two targets, so nothing more happens.
  observe(dm.ADO_Raw, "S3", {300.0, 0.0}, 0.4, {points[4], points[5]});
  const TStringList stations = cpiiiStations(dm.ADO_Raw);
  EXPECT_EQ(stations, (TStringList{"S1", "S2", "S3"}));
  EXPECT_EQ(texts(compareNeighbourStations(dm, stations, true, "", "", limit)), texts(lines));
  EXPECT_EQ(compareStationTargets(dm, "S2", "S3", limit), 0);
  EXPECT_EQ(t.rowCount(), 5u);
}

TEST(CpiiiChecks, DoubleClickedStationsFillTheBoxesAlternately) {
  StationPair pair;
  pair.pick("S1");
  EXPECT_EQ(pair.second, "S1");
  pair.pick("S2");
  EXPECT_EQ(pair.first, "S2");
  EXPECT_FALSE(pair.secondFilledLast);
  pair.pick("S3");
  EXPECT_EQ(pair.second, "S3");
  EXPECT_TRUE(pair.secondFilledLast);
}

// The side errors come from single cofactors of the sparse solution; here every one is checked
// against the inverse of the whole normal matrix of the same equations.
TEST(CpiiiChecks, SideErrorsAgreeWithTheDenseInverse) {
  TPDM dm;
  TStringList text =
      readTextFile((fs::path(ORVIK_EXAMPLES_DIR) / "plane" / "example-network.in2").string()).lines;
  PlaneOptions o;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info));
  const PlaneNetState& n = dm.net;
  const LinearModel& m = *n.model;
  ASSERT_EQ(m.conditions(), 0);
  ASSERT_TRUE(m.blocks().empty());
  const int u = m.unknowns();
  Eigen::MatrixXd N = Eigen::MatrixXd::Zero(u, u);
  for (int r = 0; r < m.rows(); ++r) {
    const auto idx = m.rowIndex(r);
    const auto coef = m.rowCoef(r);
    for (std::size_t i = 0; i < idx.size(); ++i)
      for (std::size_t j = 0; j < idx.size(); ++j) N(idx[i], idx[j]) += m.weight(r) * coef[i] * coef[j];
  }
  const Eigen::MatrixXd Q = N.inverse();

  const std::vector<SidePrecision> sides = observedSidePrecisions(n);
  ASSERT_GE(sides.size(), 15u);
  int above = 0;
  const double limit = 10.0;
  for (const SidePrecision& s : sides) {
    int ends[2] = {-1, -1};
    for (int p = 0; p < n.sumpoint; ++p) {
      if (n.netpoint[std::size_t(p)] == s.station) ends[0] = p;
      if (n.netpoint[std::size_t(p)] == s.target) ends[1] = p;
    }
    ASSERT_GE(std::min(ends[0], ends[1]), 0);
    const coor_2 a = n.approxiatecoor[std::size_t(ends[0])], b = n.approxiatecoor[std::size_t(ends[1])];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    Eigen::VectorXd f = Eigen::VectorXd::Zero(u);
    for (int e = 0; e < 2; ++e) {
      if (ends[e] >= n.sumunknownpoint) continue;  // a known end is fixed
      const double sign = e == 0 ? -1.0 : 1.0;
      f(2 * ends[e]) += sign * (b.x - a.x) / len;
      f(2 * ends[e] + 1) += sign * (b.y - a.y) / len;
    }
    const double expected = std::sqrt(f.dot(Q * f)) * n.Mo;
    EXPECT_NEAR(s.ms, expected, 1e-9 * (1.0 + expected)) << s.station << "→" << s.target;
    above += roundTo(2, expected) > limit;
  }
  ASSERT_GT(above, 0);
  ASSERT_LT(above, int(sides.size()));
  // With the sides table empty the check takes exactly these pairs.
  o.cpiiiRelativeError = limit;
  int lines = 0;
  for (const MsgLine& l : checkCpiiiTolerances(dm, o)) lines += l.text.rfind(" 相对点位误差超限：", 0) == 0;
  EXPECT_EQ(lines, above);
}

}  // namespace
}  // namespace orvik
