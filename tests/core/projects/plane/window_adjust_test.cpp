// The plane window's own adjustment path: network scan, approximate coordinates, solution,
// result tables, sides table, summary and result file.
#include "projects/plane/window_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/angles.h"
#include "engine/plane_net_adjust.h"
#include "engine/plane_precision.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/plane_questions.h"
#include "shell/net_result_file.h"

#include "../../counting_progress.h"
#include "../../reference_result.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Reads a text file into one entry per line. A missing or unreadable file gives an empty list,
// because the first getline already fails.
TStringList readLines(const fs::path& p) {
  std::ifstream in(p);
  TStringList lines;
  for (std::string l; std::getline(in, l);) {
    // Drops the carriage return that CRLF files leave at the end of each line under getline.
    // Without this, exact matches such as finding "H,S,2580.004" or "407,S,388.562,5" would miss.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Rereads the example network on every call. The adjustment functions take the text by non-const
// reference and may rewrite it: the scan trims and upper-cases lines. So each run and each engine
// gets an untouched copy.
TStringList exampleText() {
  return readLines(fs::path(ORVIK_EXAMPLES_DIR) / "plane" / "example-network.in2");
}

// Linear search by exact, case-sensitive name over the scanned point list. Returns -1 when the
// name is absent.
int pointNo(const TPDM& dm, const std::string& name) {
  for (std::size_t i = 0; i < dm.net.netpoint.size(); ++i)
    if (dm.net.netpoint[i] == name) return static_cast<int>(i);
  return -1;
}

// A missing name records a non-fatal failure carrying the name and returns a default coordinate,
// so the calling test keeps running instead of indexing out of range.
coor_2 coorOf(const TPDM& dm, const std::string& name) {
  const int i = pointNo(dm, name);
  EXPECT_GE(i, 0) << name;
  return i < 0 ? coor_2{} : dm.net.approxiatecoor[std::size_t(i)];
}

// Joins all message texts, one per line, so a failed assertion prints the whole message log.
std::string allText(const MsgLines& m) {
  std::string s;
  for (const MsgLine& l : m) s += l.text + "\n";
  return s;
}

// Matches a whole message line exactly, not a substring.
bool hasLine(const MsgLines& m, const std::string& text) {
  return std::any_of(m.begin(), m.end(), [&](const MsgLine& l) { return l.text == text; });
}

// An empty or non-numeric cell reads as NaN. Every EXPECT_NEAR or EXPECT_EQ against it then fails,
// instead of passing on a silent 0.
double num(const Table& t, std::size_t row, const char* field) { return t.asFloat(row, field).value_or(NAN); }

// The two field/value pairs are tried in the given order only. A side stored as E–D is not found
// by a D–E lookup, which is why callers may try both orders.
std::optional<std::size_t> rowOf(const Table& t, const char* f1, const std::string& v1, const char* f2,
                                 const std::string& v2) {
  return t.find(f1, Value{v1}, f2, Value{v2});
}

// Observation lines computed from true coordinates (x north, y east).
class Sim {
 public:
  // The precision line is always the first line of the built text.
  explicit Sim(std::string precision) { lines.push_back(std::move(precision)); }
  // Stores true coordinates only. Nothing is written until known() or an observation uses the
  // point. Looking up an unset name through pts[] inserts (0, 0).
  Sim& point(const std::string& n, double x, double y) {
    pts[n] = {x, y};
    return *this;
  }
  // Writes a known-point line "name,x,y" with four decimals.
  Sim& known(const std::string& n) {
    lines.push_back(n + "," + fmtFixed(pts[n].x, 4) + "," + fmtFixed(pts[n].y, 4));
    return *this;
  }
  // Starts a station block and forgets the first direction. The next L() of this block becomes the
  // zero reading.
  Sim& station(const std::string& n) {
    lines.push_back(n);
    st_ = n;
    first_.reset();
    return *this;
  }
  // A direction reading is the azimuth to the target minus the azimuth of the block's first
  // target, plus errSec turned into radians by dividing by kRho, wrapped into [0, 2π). Example
  // from station A of quadrilateral(): B lies at azimuth 90°, Q at about 55.5°, so Q reads about
  // −34.5°, which wraps to 325.5°. The reading is written in DMS with eight decimals.
  Sim& L(const std::string& t, double errSec = 0.0, const std::string& sigma = "") {
    const double az = inverseProblem(pts[st_], pts[t]).second;
    // The first L() of a block sets the reference, so its own reading is exactly 0 plus its error.
    if (!first_) first_ = az;
    double r = az - *first_ + errSec / kRho;
    while (r < 0) r += 2 * kPi;
    while (r >= 2 * kPi) r -= 2 * kPi;
    lines.push_back(t + ",L," + fmtFixed(radToDms(r), 8) + (sigma.empty() ? "" : "," + sigma));
    return *this;
  }
  // Distance lines carry the true distance plus errMm converted from millimetres to metres. A
  // non-empty sigma becomes a fourth field: the line's own error.
  Sim& S(const std::string& t, double errMm = 0.0, const std::string& sigma = "") {
    const double d = pointDistance(pts[st_], pts[t]) + errMm / 1000.0;
    lines.push_back(t + ",S," + fmtFixed(d, 4) + (sigma.empty() ? "" : "," + sigma));
    return *this;
  }
  // Writes an azimuth observation with no simulated error. Passing sigma "0" makes it a fixed
  // azimuth rather than an observed one, as the AzimuthLine cases show.
  Sim& A(const std::string& t, const std::string& sigma = "") {
    const double az = inverseProblem(pts[st_], pts[t]).second;
    lines.push_back(t + ",A," + fmtFixed(radToDms(az), 8) + (sigma.empty() ? "" : "," + sigma));
    return *this;
  }
  // Appends a line verbatim, for example a side line such as "K2,B,P".
  Sim& raw(const std::string& l) {
    lines.push_back(l);
    return *this;
  }

  // True coordinates by name, x north and y east.
  std::map<std::string, coor_2> pts;
  // The network text built so far, ready to pass to the adjustment.
  TStringList lines;

 private:
  // Name of the station whose block is currently open.
  std::string st_;
  // Azimuth of the current block's first direction; empty until the block's first L().
  std::optional<double> first_;
};

// Two known points A, B and two new points P, Q, every side measured with small errors.
Sim quadrilateral(const std::string& precision = "1.8,2,2") {
  // The errors are arc seconds for directions and millimetres for distances. Station Q has
  // directions only, so five distinct sides carry distances.
  Sim s(precision);
  s.point("A", 1000, 1000).point("B", 1000, 2500).point("P", 2200, 1300).point("Q", 2100, 2600);
  s.known("A").known("B");
  s.station("A").L("B").L("Q", 1.2).L("P", -0.8).S("P", 1.5).S("Q", -1.0);
  s.station("B").L("P").L("A", 0.9).L("Q", -1.1).S("P", 0.7).S("Q", 1.3);
  s.station("P").L("A").L("B", 1.4).L("Q", -0.6).S("Q", -0.9);
  s.station("Q").L("P").L("A", -1.3).L("B", 0.5);
  return s;
}

// ---------------------------------------------------------------------------------------------

TEST(WindowAdjust, ExampleNetworkAgreesWithTheEnginePath) {
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  MsgLines out;
  std::string info;
  // The window path fills dm's network state and tables, appends messages to out and writes the
  // network summary into info.
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info)) << allText(out);
  EXPECT_EQ(out.front().text, "平差......");
  EXPECT_TRUE(hasLine(out, "平差完成!"));

  // The engine with the same conventions: no azimuths, every distance its own observation.
  TplaneNetAdjust eng(exampleText());
  // The window path does not average distances, so the engine must keep each measured distance as
  // its own observation for the counts and Mop to match.
  eng.distAverage = false;
  eng.adjust();
  ASSERT_EQ(eng.adjustStatus, 1);
  // Freedom, a posteriori unit-weight error and point count must all agree before coordinates are
  // compared by name.
  EXPECT_EQ(dm.net.freedom, eng.freedoms);
  EXPECT_NEAR(dm.net.Mop, eng.postUnitWeight, 1e-6);
  ASSERT_EQ(dm.net.sumpoint, eng.pntSum);
  for (int i = 0; i < eng.pntSum; ++i) {
    // The engine's point order need not match the window's, so each coordinate is looked up by
    // name in the window's state.
    const coor_2 w = coorOf(dm, eng.netPnts[std::size_t(i)]);
    EXPECT_NEAR(w.x, eng.coor(i).x, 1e-4) << eng.netPnts[std::size_t(i)];
    EXPECT_NEAR(w.y, eng.coor(i).y, 1e-4) << eng.netPnts[std::size_t(i)];
  }
  // The point table lists all 15 points, known ones included. Direction and distance tables hold
  // one row per observation.
  EXPECT_EQ(dm.ADO_point.rowCount(), 15u);
  EXPECT_EQ(dm.ADO_Direction.rowCount(), 41u);
  EXPECT_EQ(dm.ADO_distazim.rowCount(), 22u);
  EXPECT_NE(info.find("控制网总点数：15=  固定点数:3 +  未知点数:12"), std::string::npos) << info;
  EXPECT_NE(info.find("测站数:13  方向观测数:41  距离观测数:22(/22)  多余观测数:28"), std::string::npos)
      << info;
  EXPECT_NE(info.find("未知数及其函数精度评定采用先验精度输出！"), std::string::npos);
}

// The precisions in the tables against cofactors the engine computes on its own.
TEST(WindowAdjust, PrecisionTablesFollowTheCofactors) {
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  // Sets the option before the run; the tables below are then checked against the engine's
  // cofactors.
  o.autoFillMeasLine = true;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info)) << allText(out);
  // Without variance matching the precision figures use the prior unit-weight error, here the
  // first value of the precision line.
  const double Mo = dm.net.Mo;
  EXPECT_EQ(Mo, 1.8);  // prior precision by default

  TplaneNetAdjust eng(exampleText());
  eng.distAverage = false;
  eng.adjust();
  ASSERT_EQ(eng.adjustStatus, 1);
  // Cofactors in the engine's own order of unknowns.
  const CofactorLookup Q = [&eng](long i, long j) {
    return eng.coordinateCofactor(static_cast<int>(i), static_cast<int>(j));
  };

  int points = 0;
  // Unknown points come first in the engine's numbering. Point i owns unknowns 2i (x) and 2i+1
  // (y), which is how the diagonal and off-diagonal entries are picked.
  for (int i = 0; i < eng.sumunknownpoint; ++i) {
    const std::string& name = eng.netPnts[std::size_t(i)];
    const auto r = dm.ADO_point.find("name", Value{name});
    ASSERT_TRUE(r);
    const double qxx = Q(2 * i, 2 * i), qyy = Q(2 * i + 1, 2 * i + 1);
    const double qxy = Q(2 * i, 2 * i + 1);
    // Each point error is the square root of its cofactor times Mo. The 0.006 tolerance admits the
    // tables' rounding.
    EXPECT_NEAR(num(dm.ADO_point, *r, "Mx"), std::sqrt(qxx) * Mo, 0.006) << name;
    EXPECT_NEAR(num(dm.ADO_point, *r, "My"), std::sqrt(qyy) * Mo, 0.006) << name;
    EXPECT_NEAR(num(dm.ADO_point, *r, "Mp"), std::sqrt(qxx + qyy) * Mo, 0.006) << name;
    // The ellipse is derived from the same cofactors, with the arguments in the order errorEllipse
    // takes them.
    const ErrorEllipse e = errorEllipse(Mo, qxy, qyy, qxx);
    EXPECT_NEAR(num(dm.ADO_point, *r, "E"), e.E, 0.006) << name;
    EXPECT_NEAR(num(dm.ADO_point, *r, "F"), e.F, 0.006) << name;
    const double E = num(dm.ADO_point, *r, "E"), F = num(dm.ADO_point, *r, "F"),
                 Mp = num(dm.ADO_point, *r, "Mp");
    // The squared semi-axes of an error ellipse sum to qxx + qyy times Mo², so E² + F² must
    // reproduce Mp².
    EXPECT_NEAR(std::sqrt(E * E + F * F), Mp, 0.01) << name;
    ++points;
  }
  EXPECT_EQ(points, 12);

  // Directions: √(b·Q·bᵀ)·Mo with the engine's design rows at the same coordinates.
  std::size_t row = 0;
  // row counts design rows across every direction set in order. So row r0 is the k-th target of
  // the current set, matching the engine's row layout.
  for (const PlaneDirectionSet& set : eng.occupations)
    for (std::size_t k = 0; k < set.targets.size(); ++k, ++row) {
      const auto r0 = static_cast<int>(row);
      // The cofactor of a direction is b·Q·bᵀ, with the same design row b on both sides.
      const double q = eng.solver->cofactorOf(eng.model.rowIndex(r0), eng.model.rowCoef(r0),
                                              eng.model.rowIndex(r0), eng.model.rowCoef(r0));
      const std::string st = eng.netPnts[std::size_t(set.station)],
                        to = eng.netPnts[std::size_t(set.targets[k])];
      const auto r = rowOf(dm.ADO_Direction, "station", st, "aim", to);
      ASSERT_TRUE(r) << st << "-" << to;
      EXPECT_NEAR(num(dm.ADO_Direction, *r, "accurace"), std::sqrt(q) * Mo, 0.006) << st << "-" << to;
      // Every direction row carries weight 1.
      EXPECT_NEAR(num(dm.ADO_Direction, *r, "PL"), 1.0, 1e-12);
      // The adjusted reading stays in [0, 360): a zero reading corrected by −0.4″ is 359.595960.
      const double value = num(dm.ADO_Direction, *r, "Value");
      EXPECT_TRUE(value >= 0 && value < 360) << st << "-" << to << " " << value;
      // L and Value are stored as DMS numbers, so both are converted to degrees. std::remainder
      // brings the difference into [−180°, 180°] so a wrap across zero still yields the small
      // correction. Example: Value 359.595960 is 359.99989°, reading 0 gives −0.00011°, times 3600
      // is −0.4″.
      const double reading = dmsToDeg(num(dm.ADO_Direction, *r, "L"));
      const double diff = std::remainder(dmsToDeg(value) - reading, 360.0) * 3600.0;
      EXPECT_NEAR(diff, num(dm.ADO_Direction, *r, "VL"), 0.006) << st << "-" << to;
    }

  // Distances and sides: the error of a side by propagation from the coordinates' cofactors.
  const twoarray coor = eng.approximateCoor;
  for (std::size_t r = 0; r < dm.ADO_distazim.rowCount(); ++r) {
    const std::string a = dm.ADO_distazim.asString(r, "this"), b = dm.ADO_distazim.asString(r, "that");
    // sideError needs the number of unknown points to tell unknown indices from known ones, and
    // Mo² as the variance factor.
    const SideError se = sideError(eng.pointNo(a), eng.pointNo(b), Q, eng.sumunknownpoint, Mo * Mo, coor);
    EXPECT_NEAR(num(dm.ADO_distazim, r, "accuracy"), se.distanceMm, 0.006) << a << "-" << b;
    const double value = num(dm.ADO_distazim, r, "Value"), acc = se.distanceMm;
    // The adjusted distance is the measured one plus Vs converted from millimetres to metres.
    EXPECT_NEAR(value, num(dm.ADO_distazim, r, "distance") + num(dm.ADO_distazim, r, "Vs") / 1000.0, 6e-5);
    // Relative precision is value·10/acc rounded, times 100: value in metres over accuracy in
    // millimetres, kept to hundreds. Example: 1000 m with 2 mm gives 5000 → 500000. An accuracy of
    // 0.0001 mm or less gives 0. The tolerance of 100 allows one rounding step.
    EXPECT_NEAR(num(dm.ADO_distazim, r, "Relative_accuracy"),
                acc <= 0.0001 ? 0.0 : std::round(value * 10.0 / acc) * 100.0, 100.0);
  }
  ASSERT_GT(dm.ADO_DA.rowCount(), 0u);
  int sides = 0;
  for (std::size_t r = 0; r < dm.ADO_DA.rowCount(); ++r) {
    const std::string a = dm.ADO_DA.asString(r, "station"), b = dm.ADO_DA.asString(r, "target");
    const int ia = eng.pointNo(a), ib = eng.pointNo(b);
    // Known points are numbered after the unknowns, so two indices at or past sumunknownpoint mark
    // a side between known points. Such a side has no propagated error to compare.
    if (ia >= eng.sumunknownpoint && ib >= eng.sumunknownpoint) continue;
    const SideError se = sideError(ia, ib, Q, eng.sumunknownpoint, Mo * Mo, coor);
    EXPECT_NEAR(num(dm.ADO_DA, r, "MS"), se.distanceMm, 0.006) << a << "-" << b;
    EXPECT_NEAR(num(dm.ADO_DA, r, "Ma"), se.azimuthSec, 0.006) << a << "-" << b;
    // The tabulated distance and azimuth must be those of the engine's adjusted coordinates.
    const auto [s, az] = inverseProblem(eng.coor(ia), eng.coor(ib));
    EXPECT_NEAR(num(dm.ADO_DA, r, "distance"), s, 6e-5);
    EXPECT_NEAR(dmsToRad(num(dm.ADO_DA, r, "Azimuth")), az, 0.006 / kRho);
    const double MS = num(dm.ADO_DA, r, "MS");
    // Mk is distance over MS in the same units (s·1000/MS), rounded to hundreds. Example: 1500 m
    // with MS 3 mm gives 500000. It is compared exactly because the table computes it from its own
    // MS.
    EXPECT_EQ(num(dm.ADO_DA, r, "Mk"), std::round(s * 1000.0 / MS / 100.0) * 100.0);
    ++sides;
  }
  EXPECT_GT(sides, 20);

  // Σ p·v² over the three groups is the summary's PVV.
  const double pvv = weightedSquareSum(dm.net.vl, dm.net.Pl) + weightedSquareSum(dm.net.vs, dm.net.Ps) +
                     weightedSquareSum(dm.net.va, dm.net.Pa);
  EXPECT_NE(info.find("验后单位权中误差:PVV=" + fmtFixed(pvv, 4) + ",  Mo=" + fmtFixed(dm.net.Mop, 2) + "\""),
            std::string::npos)
      << info;
  // Mop must equal √(PVV / freedom) to near machine precision, so the summary's value is not a
  // separately rounded figure.
  EXPECT_NEAR(dm.net.Mop, std::sqrt(pvv / dm.net.freedom), 1e-9);
}

TEST(WindowAdjust, DuplicateStationStopsThePath) {
  TPDM dm;
  TStringList text = exampleText();
  // Appending a second block for station A makes A occupied twice.
  text.push_back("A");
  text.push_back("C,L,0");
  MsgLines out;
  std::string info;
  // The duplicate is caught before the adjustment starts. The adjustment's opening line must not
  // appear and no table is filled.
  EXPECT_FALSE(adjustNetPath(dm, text, PlaneOptions{}, nullptr, out, info));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].text, "观测值文件中发现重复设站，请手动合并测站数据.");
  EXPECT_TRUE(out[0].alarm);
  ASSERT_GE(out.size(), 2u);
  // rfind(…, 0) == 0 is a starts-with test: the line after the alarm names the duplicated station.
  EXPECT_EQ(out[1].text.rfind("A:", 0), 0u) << out[1].text;
  EXPECT_FALSE(hasLine(out, "平差......"));
  EXPECT_EQ(dm.ADO_point.rowCount(), 0u);
}

// sigma is the error field written on the azimuth line. observed and fixed are the expected
// azimuth counts, and azimuthRows is the number of azimuth rows expected in the distance/azimuth
// table.
struct AzimuthCase {
  const char* sigma;
  int observed, fixed;
  std::size_t azimuthRows;
};

// Parameterized over the AzimuthCase values instantiated below.
class AzimuthLine : public testing::TestWithParam<AzimuthCase> {};

TEST_P(AzimuthLine, WithoutErrorIsObservedWithZeroIsFixed) {
  // An empty sigma leaves the azimuth observed with one table row; "0" fixes it and no row
  // appears.
  const AzimuthCase c = GetParam();
  // The azimuth P→Q goes into P's block, before the station line of Q.
  Sim t = quadrilateral();
  // The azimuth line is built in a copy so that station("P") does not append a second "P" station
  // line to t. Only the last line of the copy is taken.
  Sim tmp = t;
  tmp.station("P").A("Q", c.sigma);
  // Observation lines are "Q,L,…" and "Q,S,…", never exactly "Q". So the first exact "Q" is Q's
  // station line, and the insert lands at the end of P's block.
  t.lines.insert(std::find(t.lines.begin(), t.lines.end(), "Q"), tmp.lines.back());
  TPDM dm;
  PlaneOptions o;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, t.lines, o, nullptr, out, info)) << allText(out);
  EXPECT_EQ(dm.net.sumazimuth, c.observed);
  EXPECT_EQ(dm.net.sumknownazim, c.fixed);
  std::size_t rows = 0;
  for (std::size_t r = 0; r < dm.ADO_distazim.rowCount(); ++r)
    if (dm.ADO_distazim.asFloat(r, "azimuth")) {
      ++rows;
      EXPECT_EQ(dm.ADO_distazim.asString(r, "this"), "P");
      EXPECT_EQ(dm.ADO_distazim.asString(r, "that"), "Q");
      // An azimuth written without its own error takes 1.8, the first value of the precision line.
      EXPECT_EQ(num(dm.ADO_distazim, r, "Ms"), 1.8);
      EXPECT_FALSE(dm.ADO_distazim.asFloat(r, "distance"));
    }
  EXPECT_EQ(rows, c.azimuthRows);
  if (c.fixed) {
    // The adjusted side keeps the fixed azimuth exactly.
    const auto [d, az] = inverseProblem(coorOf(dm, "P"), coorOf(dm, "Q"));
    (void)d;
    EXPECT_NEAR(az, inverseProblem(t.pts["P"], t.pts["Q"]).second, 1e-9);
    EXPECT_NE(info.find(" 固定方位数:1"), std::string::npos) << info;
  } else {
    EXPECT_NE(info.find(" 方位观测数:1"), std::string::npos) << info;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AzimuthLine,
                         testing::Values(AzimuthCase{"", 1, 0, 1u}, AzimuthCase{"0", 0, 1, 0u}));

struct BesideCase {
  const char* name;
  // besideStation is the block after whose station line besideLine is written. besideLine is the
  // side line itself, and left is how many points computeApproxCoords is expected to leave
  // unplaced.
  const char* besideStation;  // block that holds the "B" line, empty: none
  const char* besideLine;
  int left;
  double x;  // expected x of P
};

class BesideLine : public testing::TestWithParam<BesideCase> {};

// Two distances from K1 and K2 meet on both sides of the line K1–K2. Only the side line decides
// between x = −50 and x = +50.
TEST_P(BesideLine, ChoosesTheSideOfATwoDistanceIntersection) {
  const BesideCase c = GetParam();
  Sim s("1.8,2,2");
  // P at (−50, 50) is 70.7107 m from both known points. Its mirror image (50, 50) fits the same
  // distances exactly.
  s.point("K1", 0, 0).point("K2", 0, 100).point("P", -50, 50).known("K1").known("K2");
  s.station("K1").S("P");
  if (std::string(c.besideStation) == "K1") s.raw(c.besideLine);
  s.station("K2").S("P");
  if (std::string(c.besideStation) == "K2") s.raw(c.besideLine);
  TPDM dm;
  MsgLines out;
  PlaneOptions o;
  // The intersection is reported as a message only when the process is shown.
  o.showProcess = true;
  // computeApproxCoords takes the text by reference, so a copy is handed over.
  TStringList text = s.lines;
  // The return value is the number of points left without coordinates. With no side line P stays
  // unplaced and the case expects 1.
  EXPECT_EQ(computeApproxCoords(dm, text, o, false, out), c.left);
  if (c.left == 0) {
    EXPECT_NEAR(coorOf(dm, "P").x, c.x, 1e-3);
    EXPECT_NEAR(coorOf(dm, "P").y, 50.0, 1e-3);
    EXPECT_TRUE(hasLine(out, "距离交会点:P"));
  }
}

// Writing the same side line in the other station's block, with the ends swapped, selects the
// opposite intersection.
INSTANTIATE_TEST_SUITE_P(Cases, BesideLine,
                         testing::Values(BesideCase{"RightOfK1K2", "K1", "K2,B,P", 0, -50.0},
                                         BesideCase{"RightOfK2K1", "K2", "K1,B,P", 0, 50.0},
                                         BesideCase{"None", "", "", 1, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowAdjust, ForwardAndBackwardDistancesCombineFirst) {
  Sim s("1.8,2,2");
  // The distance A–P is measured from both ends with +1 mm and −1 mm, each with its own 2 mm
  // error.
  s.point("A", 0, 0).point("B", 0, 1000).point("P", 800, 500).known("A").known("B");
  s.station("A").L("B").L("P").S("P", 1.0, "2");
  s.station("B").L("A").L("P");
  s.station("P").L("A").L("B").S("A", -1.0, "2");
  PlaneOptions o;
  // Combining means the two measurements become one observation before the adjustment.
  o.preAdjustDistOfBackForth = true;
  TPDM dm;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, s.lines, o, nullptr, out, info)) << allText(out);
  // Combined: one distance observation on one measured line. The mean cancels the ±1 mm, and the
  // error is 2/√2 = √2 ≈ 1.414 mm, which the row checks below confirm.
  EXPECT_EQ(dm.net.sumdistance, 1);
  EXPECT_EQ(dm.net.summeasureline, 1);
  EXPECT_NE(info.find("距离观测数:1(/1)"), std::string::npos) << info;
  ASSERT_EQ(dm.ADO_distazim.rowCount(), 1u);
  // New points are numbered before known ones, so P is the first end of the combined row.
  EXPECT_EQ(dm.ADO_distazim.asString(0, "this"), "P");  // the first end in point order: new points first
  EXPECT_NEAR(num(dm.ADO_distazim, 0, "Ms"), std::sqrt(2.0), 0.005);
  EXPECT_NEAR(num(dm.ADO_distazim, 0, "distance"), pointDistance(s.pts["A"], s.pts["P"]), 1e-4);

  // Without combining both measurements are observations of their own.
  o.preAdjustDistOfBackForth = false;
  TPDM dm2;
  // The same lines are passed again; any rewriting by the first scan leaves them readable. out and
  // info are not cleared, but info is matched against the second run's summary.
  ASSERT_TRUE(adjustNetPath(dm2, s.lines, o, nullptr, out, info));
  // Not combined: two distance observations, still on one measured line.
  EXPECT_EQ(dm2.net.sumdistance, 2);
  EXPECT_EQ(dm2.net.summeasureline, 1);
  EXPECT_NE(info.find("距离观测数:2(/1)"), std::string::npos) << info;
}

TEST(WindowAdjust, ZeroDirectionConditionsKeepFirstDirections) {
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  o.zeroDirectionConditions = true;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info)) << allText(out);
  std::string last;
  int firsts = 0, nonzero = 0;
  // Rows are read in table order, and a change of station name marks the first row of a station's
  // block.
  for (std::size_t r = 0; r < dm.ADO_Direction.rowCount(); ++r) {
    const std::string st = dm.ADO_Direction.asString(r, "station");
    if (st != last) {
      // With the option set, the first direction of each station gets no correction, so its
      // adjusted value equals its reading.
      EXPECT_EQ(num(dm.ADO_Direction, r, "VL"), 0.0) << st;
      EXPECT_EQ(num(dm.ADO_Direction, r, "Value"), num(dm.ADO_Direction, r, "L")) << st;
      ++firsts;
    } else if (num(dm.ADO_Direction, r, "VL") != 0.0) {
      ++nonzero;
    }
    last = st;
  }
  // One first row per occupied station, so the count equals the number of stations.
  EXPECT_EQ(firsts, dm.net.sumbear);
  EXPECT_GT(nonzero, 10);
  // The redundancy matches the 28 that the default run reports.
  EXPECT_EQ(dm.net.freedom, 28);  // the conditions leave the redundancy as it is
}

TEST(WindowAdjust, NoRedundancyGivesThePriorErrorAndFailsTheTest) {
  Sim s("1.8,2,2");
  // Two directions from each of two known stations fix P by intersection. Four directions, minus
  // two orientations and two coordinates, leave no redundancy.
  s.point("A", 0, 0).point("B", 0, 1000).point("P", 800, 400).known("A").known("B");
  s.station("A").L("B").L("P", 3.0);
  s.station("B").L("A").L("P", -2.0);
  TPDM dm;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, s.lines, PlaneOptions{}, nullptr, out, info)) << allText(out);
  EXPECT_EQ(dm.net.freedom, 0);
  // With zero freedom the a posteriori error falls back to the prior 1.8, and the confidence
  // interval degenerates to (0, 0), failing the test.
  EXPECT_EQ(dm.net.Mo, 1.8);
  EXPECT_EQ(dm.net.Mop, 1.8);
  EXPECT_NE(info.find("  单位权中误差95％的置信区间: (0.0000 , 0.0000),  检验未通过!"), std::string::npos)
      << info;
  EXPECT_NE(info.find("多余观测数:0"), std::string::npos);
}

struct IterationCase {
  // yesAnswers is how many times the prompter answers yes. questions and iterations are the
  // expected question count and final iteration count.
  int yesAnswers;
  std::size_t questions;
  int iterations;
};

class IterationQuestion : public testing::TestWithParam<IterationCase> {};

TEST_P(IterationQuestion, AskedAfterEveryTwentyIterationsBeyondTheLimit) {
  const IterationCase c = GetParam();
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  // A tolerance of 0 cannot be met, so only the iteration limit and the answers stop the
  // iteration.
  o.toleranceOfCoordIteration = 0;  // never reached: the count limit decides
  FixedPrompter pr(c.yesAnswers > 0, c.yesAnswers);
  MsgLines out;
  ASSERT_TRUE(windowAdjust(dm, text, o, &pr, out)) << allText(out);
  // No yes answer: one question, and the run stops at 21 iterations. One yes: 20 more iterations,
  // a second question, and a stop at 41.
  ASSERT_EQ(pr.asked.size(), c.questions);
  EXPECT_EQ(pr.asked[0].rfind("坐标迭代次数已超过20次，坐标差达到：", 0), 0u) << pr.asked[0];
  EXPECT_NE(pr.asked[0].find("mm。\r是否继续迭代？"), std::string::npos);
  // Stopping by answer still counts as adjusted, but the state keeps the non-convergence notice.
  EXPECT_EQ(dm.net.coordIterations, c.iterations);
  EXPECT_TRUE(dm.net.adjusted);
  EXPECT_EQ(dm.net.notConverged, "坐标迭代未收敛，平差结果仅供参考！");
}

// Each yes adds twenty iterations before the next question.
INSTANTIATE_TEST_SUITE_P(Cases, IterationQuestion,
                         testing::Values(IterationCase{0, 1u, 21}, IterationCase{1, 2u, 41}));

using test::CountingProgress;

TEST(WindowAdjust, ReportsEveryIterationAndCanBeCancelled) {
  // One progress stage is reported per coordinate iteration, so the count of stages equals
  // coordIterations.
  CountingProgress all(0);
  TPDM dm;
  TStringList text = exampleText();
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, PlaneOptions{}, nullptr, out, info, &all));
  EXPECT_EQ(static_cast<int>(all.stages.size()), dm.net.coordIterations);
  EXPECT_EQ(all.stages.front(), "平差迭代 1");

  // Cancelled in the second iteration: no result, and the tables of the last adjustment stay.
  const std::size_t points = dm.ADO_point.rowCount();
  const std::string firstX = dm.ADO_point.asString(0, "X");
  PlaneOptions slow;
  // A tolerance of 0 keeps iterating long enough for the second iteration to be reached.
  slow.toleranceOfCoordIteration = 0;
  CountingProgress cancel(2);
  out.clear();
  // A cancelled run reports failure, writes the cancellation line instead of the completion line,
  // and leaves the previous tables untouched.
  EXPECT_FALSE(adjustNetPath(dm, text, slow, nullptr, out, info, &cancel));
  EXPECT_TRUE(hasLine(out, "平差已取消！")) << allText(out);
  EXPECT_FALSE(hasLine(out, "平差完成!"));
  EXPECT_EQ(dm.ADO_point.rowCount(), points);
  EXPECT_EQ(dm.ADO_point.asString(0, "X"), firstX);

  // The engine on its own honours the same progress object and ends with kInterrupted.
  TplaneNetAdjust net(exampleText());
  CountingProgress engineCancel(1);
  net.progress = &engineCancel;
  net.adjust();
  EXPECT_EQ(net.adjustStatus, kInterrupted);
}

TEST(WindowAdjust, UndeterminedPointIsNamedAfterTheFailedInversion) {
  // P is seen from A by one direction only: its position along the ray is not determined.
  TPDM dm;
  // A and B are known. C gets directions from both stations and a distance from A, but P gets only
  // one direction, from A, so its distance along that ray has nothing to fix it.
  TStringList text{"1.8,5,5", "A,0,0",   "B,0,1000", "A",     "B,L,0",  "C,L,45",
                   "C,S,700", "P,L,120", "B",        "A,L,0", "C,L,300"};
  // The input table supplies P's approximate position, so the run reaches the solution instead of
  // stopping at approximate coordinates.
  const std::size_t r = dm.ADO_approxiatecoor.append();
  dm.ADO_approxiatecoor.setValue(r, "name", Value{std::string("P")});
  dm.ADO_approxiatecoor.setValue(r, "X", Value{-300.0});
  dm.ADO_approxiatecoor.setValue(r, "Y", Value{500.0});
  PlaneOptions o;
  o.inputApproxCoords = true;
  MsgLines out;
  std::string info;
  EXPECT_FALSE(adjustNetPath(dm, text, o, nullptr, out, info));
  // The singular system shows as an inversion failure, followed by a line naming the undetermined
  // point and the general failure line, not the cancellation line.
  EXPECT_TRUE(hasLine(out, "矩阵求逆失败！")) << allText(out);
  EXPECT_TRUE(hasLine(out, "点P的坐标无法由观测值确定")) << allText(out);
  EXPECT_TRUE(hasLine(out, "平差失败！"));
  EXPECT_FALSE(hasLine(out, "平差已取消！"));
  EXPECT_EQ(dm.ADO_point.rowCount(), 0u);
}

TEST(PlaneQuestions, WordedAsTheWindowsAskThem) {
  using Q = PlaneIterationQuestion;
  // The divergence question ignores the count and the value. The limit question prints the value
  // with four decimals (3.14159 → 3.1416) and carries a carriage return before the question.
  EXPECT_EQ(planeQuestionText({Q::divergence, 0, 123456.0}), "坐标迭代差值超过100000m,是否继续迭代？");
  EXPECT_EQ(planeQuestionText({Q::iterationLimit, 20, 3.14159}),
            "坐标迭代次数已超过20次，坐标差达到：3.1416mm。\r是否继续迭代？");
  EXPECT_EQ(planeQuestionText({Q::matchingLimit, 3, 0.0}), "边角权匹配次数已超过3次，是否继续迭代？");
  // With no prompter every question is answered no.
  EXPECT_FALSE(askThrough(nullptr));
}

TEST(WindowAdjust, StoppedIterationFillsTheTablesButIsNoSuccess) {
  PlaneProject p;
  p.in2 = exampleText();
  p.options.toleranceOfCoordIteration = 0;
  // The prompter answers no to the iteration question, so the run stops after the limit.
  FixedPrompter no(false);
  bool ok = true;
  // The adjust command reports through ok. A stopped iteration sets it false, yet the tables and
  // the project's summary are still filled.
  const MsgLines out = runPlaneCommand(p, "adjust", &no, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(hasLine(out, "平差完成!")) << allText(out);
  const auto stopped = std::find_if(out.begin(), out.end(), [](const MsgLine& l) {
    return l.text == "坐标迭代未收敛，平差结果仅供参考！";
  });
  ASSERT_NE(stopped, out.end()) << allText(out);
  EXPECT_EQ(stopped->color, MsgColor::Red);
  EXPECT_GT(p.dm.ADO_point.rowCount(), 0u);
  EXPECT_NE(p.netInfo.find("坐标迭代未收敛，平差结果仅供参考！"), std::string::npos);
}

TEST(WindowAdjust, RobustAdjustmentReweightsABlunderAndFillsTheTables) {
  PlaneProject p;
  p.in2 = exampleText();
  // The distance A–H of the example network is changed by 100 mm to plant a blunder.
  const auto line = std::find(p.in2.begin(), p.in2.end(), "H,S,2580.004");
  ASSERT_NE(line, p.in2.end());
  *line = "H,S,2580.104";  // 100 mm off
  bool ok = false;
  // The robust command runs the reweighting estimation; ok must be true despite the blunder.
  const MsgLines out = runPlaneCommand(p, "robust-adjust", nullptr, &ok);
  ASSERT_TRUE(ok) << allText(out);
  const auto head = std::find_if(out.begin(), out.end(), [](const MsgLine& l) {
    return l.text.rfind("按等价方差-协方差法稳健估计(粗差剔除阀值：1.90),对", 0) == 0;
  });
  ASSERT_NE(head, out.end()) << allText(out);
  // The blunder is found with (nearly) its whole size as residual.
  EXPECT_TRUE(std::any_of(head, out.end(), [](const MsgLine& l) {
    return l.text.find(" A→H的距离:2580.1040,V=-108.") != std::string::npos;
  })) << allText(out);
  EXPECT_EQ(p.dm.ADO_point.rowCount(), 15u);
  // The blunder no longer pulls H: the robust coordinates lie close to those of the sound text.
  PlaneProject sound;
  sound.in2 = exampleText();
  // The same network without the blunder gives the comparison coordinates. Its ok flag is not
  // needed.
  runPlaneCommand(sound, "adjust", nullptr, nullptr);
  const auto h = p.dm.ADO_point.find("name", Value{std::string("H")});
  const auto hs = sound.dm.ADO_point.find("name", Value{std::string("H")});
  ASSERT_TRUE(h && hs);
  // Within 2 cm of the undisturbed result, so the blunder's weight has been cut down.
  EXPECT_NEAR(*p.dm.ADO_point.asFloat(*h, "X"), *sound.dm.ADO_point.asFloat(*hs, "X"), 0.02);
  EXPECT_NEAR(*p.dm.ADO_point.asFloat(*h, "Y"), *sound.dm.ADO_point.asFloat(*hs, "Y"), 0.02);
}

TEST(WindowAdjust, AdjustmentFillsOneSidesRowPerSide) {
  TPDM dm;
  TStringList text = exampleText();
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, PlaneOptions{}, nullptr, out, info));
  // Every side with a direction or a distance, whichever end observed it.
  std::set<std::pair<std::string, std::string>> observed, listed;
  // Distance targets (aim) and direction targets (aim_L) are stored as point numbers in text, so
  // each is turned back into a name. minmax makes each side independent of which end observed it.
  for (std::size_t i = 0; i < dm.net.Net.size(); ++i)
    for (const auto* targets : {&dm.net.Net[i].aim, &dm.net.Net[i].aim_L})
      for (const std::string& t : *targets)
        observed.insert(std::minmax(dm.net.netpoint[i], dm.net.netpoint[std::size_t(std::stoi(t))]));
  const Table& t = dm.ADO_DA;
  // insert(...).second is false when the pair is already present, which flags a side listed twice
  // in either direction.
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    EXPECT_TRUE(listed.insert(std::minmax(t.asString(r, "station"), t.asString(r, "target"))).second)
        << t.asString(r, "station") << "-" << t.asString(r, "target") << " twice";
  // Equal sets mean every observed side is listed and no unobserved side is added.
  EXPECT_EQ(listed, observed);
  // value_or(0) makes an empty MS cell fail the check.
  EXPECT_GT(t.asFloat(0, "MS").value_or(0), 0.0);
}

TEST(WindowAdjust, UnitWeightTestVerdictReachesTheMessages) {
  TPDM dm;
  TStringList text = exampleText();
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, PlaneOptions{}, nullptr, out, info));
  // The expected verdict is read from the summary, so the test holds whether or not this network
  // passes.
  const bool passed = info.find("检验通过! ") != std::string::npos;
  const std::string verdict = std::string("，95％置信区间检验") + (passed ? "通过!" : "未通过!");
  const auto line = std::find_if(out.begin(), out.end(), [&](const MsgLine& l) {
    // The verdict must appear on the message line that starts with the unit-weight error, not
    // merely somewhere in the log.
    return l.text.rfind("验后单位权中误差Mo=", 0) == 0 && l.text.find(verdict) != std::string::npos;
  });
  ASSERT_NE(line, out.end()) << allText(out);
  // A failed test is shown in red, a passed one in the normal colour.
  EXPECT_EQ(line->color, passed ? MsgColor::Normal : MsgColor::Red);
}

TEST(WindowAdjust, SideOfTwoKnownPointsHasNoError) {
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info));
  // Rows are appended after the adjustment so computeSides fills them on its own.
  const std::size_t r = dm.ADO_DA.append();
  dm.ADO_DA.setValue(r, "station", Value{std::string("a")});  // names compare ignoring case
  dm.ADO_DA.setValue(r, "target", Value{std::string("B")});
  const std::size_t q = dm.ADO_DA.append();
  dm.ADO_DA.setValue(q, "station", Value{std::string("A")});
  dm.ADO_DA.setValue(q, "target", Value{std::string("NOWHERE")});
  // computeSides yields exactly one message: the completion line.
  const MsgLines m = computeSides(dm, o);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "计算距离方位完成!");
  // The two literal coordinates are used as the positions of A and B; the row must carry their
  // inverse problem.
  const auto [s, az] = inverseProblem({32280.014, 21141.726}, {33985.162, 21649.359});
  EXPECT_NEAR(num(dm.ADO_DA, r, "distance"), s, 1e-4);
  // The azimuth is stored in DMS rounded to six decimals.
  EXPECT_NEAR(num(dm.ADO_DA, r, "Azimuth"), roundTo(6, radToDms(az)), 1e-9);
  // Both ends are known, so the side has zero distance error, zero azimuth error and Mk 0.
  EXPECT_EQ(num(dm.ADO_DA, r, "MS"), 0.0);
  EXPECT_EQ(num(dm.ADO_DA, r, "Ma"), 0.0);
  EXPECT_EQ(num(dm.ADO_DA, r, "Mk"), 0.0);
  // A name outside the network leaves the row alone.
  EXPECT_FALSE(dm.ADO_DA.asFloat(q, "distance"));
}

TEST(WindowAdjust, RelativePrecisionIsCapped) {
  TStringList base = exampleText();
  // Precision errors this small drive every relative precision above one in a million.
  base[0] = "0.2,0.05,0";
  // The observation table's relative accuracy shows 1000000 in both passes; only the sides table's
  // Mk follows the option.
  for (const bool cap : {false, true}) {
    SCOPED_TRACE(cap);
    TPDM dm;
    TStringList text = base;
    PlaneOptions o;
    o.autoFillMeasLine = true;
    o.capRelativePrecision = cap;
    MsgLines out;
    std::string info;
    ASSERT_TRUE(adjustNetPath(dm, text, o, nullptr, out, info)) << allText(out);
    int capped = 0;
    for (std::size_t r = 0; r < dm.ADO_distazim.rowCount(); ++r) {
      // Rows between known points have zero accuracy and no relative precision.
      if (num(dm.ADO_distazim, r, "accuracy") == 0.0) continue;  // between known points
      EXPECT_EQ(num(dm.ADO_distazim, r, "Relative_accuracy"), 1000000.0);
      ++capped;
    }
    EXPECT_GT(capped, 15);
    // The side may be stored in either order, so both lookups are tried.
    auto r = rowOf(dm.ADO_DA, "station", "D", "target", "E");
    if (!r) r = rowOf(dm.ADO_DA, "station", "E", "target", "D");
    ASSERT_TRUE(r);
    ASSERT_GT(num(dm.ADO_DA, *r, "MS"), 0.0);
    // Capped, Mk stops at one in a million; uncapped, it exceeds it.
    if (cap)
      EXPECT_EQ(num(dm.ADO_DA, *r, "Mk"), 1000000.0);
    else
      EXPECT_GT(num(dm.ADO_DA, *r, "Mk"), 1000000.0);
  }
}

TEST(WindowAdjust, SidesAreLoadedAndTidied) {
  TPDM dm;
  // Directions A→B, A→P, B→A, B→P and distances A→P, B→P.
  TStringList text = {"1.8,2,2", "A,0,0", "B,0,100", "A",       "B,L,0", "P,L,30",
                      "P,S,80",  "B",     "A,L,0",   "P,L,300", "P,S,70"};
  MsgLines out;
  networkScan(dm, text, PlaneOptions{}, false, out);
  // Each direction gives one sides row: four rows.
  loadDirectionSides(dm);
  EXPECT_EQ(dm.ADO_DA.rowCount(), 4u);
  // The two distances add their own rows, duplicating A–P and B–P: six rows.
  loadDistanceSides(dm);
  EXPECT_EQ(dm.ADO_DA.rowCount(), 6u);
  // Tidying merges each side regardless of direction and sorts the ends and rows by name.
  tidySides(dm);
  ASSERT_EQ(dm.ADO_DA.rowCount(), 3u);  // A-B, A-P, B-P
  EXPECT_EQ(dm.ADO_DA.asString(0, "station") + dm.ADO_DA.asString(0, "target"), "AB");
  EXPECT_EQ(dm.ADO_DA.asString(1, "station") + dm.ADO_DA.asString(1, "target"), "AP");
  EXPECT_EQ(dm.ADO_DA.asString(2, "station") + dm.ADO_DA.asString(2, "target"), "BP");
  // The station field is sized to the longest name, one character here, plus 4.
  EXPECT_EQ(dm.ADO_DA.field("station").width, 1 + 4);
}

TEST(WindowAdjust, ScanRewritesTheTextAndNumbersThePoints) {
  TPDM dm;
  // Blank lines, padding, lower case, a repeated direction, an azimuth, a side line naming an
  // unknown point, and a distance with its own error are all exercised.
  TStringList text = {" 1.8,2,2 ",  "",        "c1,10,20", "C2,30,40", "p2", "p1,l,0",      "c1,L,45.3",
                      "p1,s,100.5", "C1,A,30", "p1,l,1",   "X,B,C1",   "P1", "p2,S,100.7,3"};
  MsgLines out;
  PlaneOptions o;
  o.showProcess = true;
  networkScan(dm, text, o, false, out);
  // The empty line is dropped, so 13 lines become 12. The rest are trimmed and upper-cased in
  // place.
  EXPECT_EQ(text.size(), 12u);
  EXPECT_EQ(text[0], "1.8,2,2");
  EXPECT_EQ(text[1], "C1,10,20");
  EXPECT_EQ(text[5], "C1,L,45.3");
  const PlaneNetState& n = dm.net;
  // Stations and targets without coordinates are numbered first, in order of appearance (P2, then
  // P1), and the known points after them.
  EXPECT_EQ(n.netpoint, (TStringList{"P2", "P1", "C1", "C2"}));
  // Known points are recorded by their numbers as text.
  EXPECT_EQ(n.knownpoint, (TStringList{"2", "3"}));
  EXPECT_EQ(n.sumunknownpoint, 2);
  EXPECT_TRUE(hasLine(out, "扫描后的已知点：序号2,3"));
  // Net is indexed by point number, so Net[0] is station P2.
  const tstation& p2 = n.Net[0];
  EXPECT_EQ(p2.aim_L, (TStringList{"1", "2"}));
  // "P1,L,1" comes after "P1,L,0" in the same block and overwrites it; P1 keeps its first slot
  // with reading 1°.
  EXPECT_NEAR(p2.L[0], dmsToRad(1.0), 1e-15);  // the repeated direction overwrites
  // A direction without its own error gets the prior 1.8.
  EXPECT_EQ(p2.ml[1], 1.8);
  // aim holds targets of distances and azimuths together. P1 has the distance and C1 the azimuth,
  // so a slot can hold either.
  ASSERT_EQ(p2.aim, (TStringList{"1", "2"}));
  EXPECT_EQ(p2.lines[0].distance, 100.5);
  EXPECT_EQ(p2.lines[0].azimuth, kNotObserved);
  // The distance error combines the constant 2 mm with 2 mm per km over 0.1005 km = 0.201 mm: √(2²
  // + 0.201²).
  EXPECT_NEAR(p2.ms[0], std::sqrt(4.0 + 0.201 * 0.201), 1e-12);
  // kNotObserved marks the empty half of a slot that holds only an azimuth or only a distance.
  EXPECT_EQ(p2.lines[1].distance, kNotObserved);
  EXPECT_NEAR(p2.lines[1].azimuth, dmsToRad(30.0), 1e-15);
  EXPECT_EQ(p2.mz[1], 1.8);           // an azimuth without its error is observed with Ma
  EXPECT_TRUE(n.linebeside.empty());  // X is no point of the network
  // Station P1's distance to P2 carries its own error of 3.
  EXPECT_EQ(n.Net[1].ms[0], 3.0);

  // Unreadable numbers read as 0, and the message names the line.
  TStringList bad = {"1.8,2,2", "A,0,0", "A", "B,L,1o.5", "B,S,-3", "B,L,0,0"};
  MsgLines msgs;
  networkScan(dm, bad, PlaneOptions{}, false, msgs);
  // Line numbers in messages count from 1 over the scanned text.
  EXPECT_TRUE(hasLine(msgs, "第4行数值无法识别,按0计:B,L,1O.5")) << allText(msgs);
  EXPECT_TRUE(hasLine(msgs, "第5行距离不大于0,已忽略:B,S,-3"));
  EXPECT_TRUE(hasLine(msgs, "第6行方向误差不大于0,按先验精度计:B,L,0,0"));
  // Both direction lines to B fill the same slot. The unreadable reading stays 0, and the zero
  // error falls back to the prior.
  const tstation& a = dm.net.Net[std::size_t(pointNo(dm, "A"))];
  ASSERT_EQ(a.aim_L.size(), 1u);
  EXPECT_EQ(a.L[0], 0.0);
  EXPECT_EQ(a.ml[0], 1.8);
  // The negative distance is ignored entirely, so A has no distance target.
  EXPECT_TRUE(a.aim.empty());
}

TEST(WindowAdjust, ApproximateCoordinatesCommandFillsItsTable) {
  TPDM dm;
  // A pre-existing row with a lower-case name and a height checks that the command updates the
  // matching row instead of adding one.
  const std::size_t keep = dm.ADO_approxiatecoor.append();
  dm.ADO_approxiatecoor.setValue(keep, "name", Value{std::string("d")});
  dm.ADO_approxiatecoor.setValue(keep, "H", Value{12.5});
  TStringList text = exampleText();
  const MsgLines m = calcApproxCoordsCommand(dm, text, PlaneOptions{});
  EXPECT_TRUE(hasLine(m, "近似坐标计算完成！"));
  // The row count equals the 15 network points, so "d" was matched to point D and not duplicated.
  EXPECT_EQ(dm.ADO_approxiatecoor.rowCount(), 15u);
  EXPECT_EQ(dm.ADO_approxiatecoor.asString(keep, "name"), "d");
  EXPECT_EQ(num(dm.ADO_approxiatecoor, keep, "H"), 12.5);
  const coor_2 d = coorOf(dm, "D");
  // The command writes coordinates rounded to four decimals and keeps the other fields, such as H.
  EXPECT_EQ(num(dm.ADO_approxiatecoor, keep, "X"), roundTo(4, d.x));
  EXPECT_TRUE(hasLine(m, "D " + fmtFixed(d.x, 4) + " " + fmtFixed(d.y, 4)));
  // The approximate coordinates are close to the adjusted ones.
  TPDM adj;
  TStringList t2 = exampleText();
  MsgLines out;
  // The approximations must lie within 0.5 m of the adjusted coordinates.
  ASSERT_TRUE(windowAdjust(adj, t2, PlaneOptions{}, nullptr, out));
  EXPECT_NEAR(d.x, coorOf(adj, "D").x, 0.5);
  EXPECT_NEAR(d.y, coorOf(adj, "D").y, 0.5);
}

TEST(WindowAdjust, InputApproximateCoordinatesFillTheGaps) {
  Sim s("1.8,2,2");
  // Distances alone from two known points leave P on either side of their line, so no construction
  // can place it.
  s.point("K1", 0, 0).point("K2", 0, 100).point("P", -50, 50).known("K1").known("K2");
  s.station("K1").S("P", 0.0, "2");
  s.station("K2").S("P", 0.0, "2");
  TPDM dm;
  MsgLines out;
  std::string info;
  PlaneOptions o;
  // Without input coordinates the run stops at the approximation stage, and the last message is
  // the failure line with the alarm set.
  EXPECT_FALSE(adjustNetPath(dm, s.lines, o, nullptr, out, info));
  EXPECT_TRUE(hasLine(out, "近似坐标没有全部计算出来！"));
  EXPECT_TRUE(hasLine(out, "近似坐标计算未完成！"));
  EXPECT_TRUE(out.back().alarm);
  EXPECT_EQ(out.back().text, "平差失败！");

  o.inputApproxCoords = true;
  out.clear();
  // With input coordinates allowed but no row for P, the run stops with the missing-coordinates
  // message.
  EXPECT_FALSE(adjustNetPath(dm, s.lines, o, nullptr, out, info));
  EXPECT_EQ(out.back().text, "还有测点的近似坐标没有获得!");

  const std::size_t r = dm.ADO_approxiatecoor.append();
  // The name is matched case-insensitively, and the rough position picks the side with x < 0.
  dm.ADO_approxiatecoor.setValue(r, "name", Value{std::string("p")});
  dm.ADO_approxiatecoor.setValue(r, "X", Value{-49.0});
  dm.ADO_approxiatecoor.setValue(r, "Y", Value{51.0});
  out.clear();
  ASSERT_TRUE(adjustNetPath(dm, s.lines, o, nullptr, out, info)) << allText(out);
  EXPECT_TRUE(hasLine(out, "读取输入近似坐标..."));
  // The exact distances pull the rough (−49, 51) onto the true (−50, 50).
  EXPECT_NEAR(coorOf(dm, "P").x, -50.0, 1e-4);
  EXPECT_NEAR(coorOf(dm, "P").y, 50.0, 1e-4);
}

TEST(WindowAdjust, HelmertMatchingBalancesTheVarianceComponents) {
  TPDM dm;
  TStringList text = exampleText();
  PlaneOptions o;
  o.matching = true;
  MsgLines out;
  std::string info;
  // The prompter answers no to any question. When none is asked, matching ended by its own
  // criterion.
  FixedPrompter pr(false);
  ASSERT_TRUE(adjustNetPath(dm, text, o, &pr, out, info)) << allText(out);
  const PlaneNetState& n = dm.net;
  ASSERT_GE(n.msp.size(), 2u);
  EXPECT_GT(n.segma_L, 0.0);
  EXPECT_GT(n.segma_S, 0.0);
  if (pr.asked.empty()) {
    // Balanced matching leaves the direction and distance variance components within 0.1 % of each
    // other.
    EXPECT_LE(std::abs(n.segma_L - n.segma_S) / n.segma_L, 0.001);
  }
  // Ma is checked to be no smaller than the prior 1.8.
  EXPECT_GE(n.Ma, 1.8);
  EXPECT_NE(info.find("赫尔默特法边角方差匹配后，方向方差=" + fmtFixed(n.segma_L, 4)), std::string::npos)
      << info;
  EXPECT_NE(info.find("\n                        距离方差=" + fmtFixed(n.segma_S, 4)), std::string::npos);
  EXPECT_NE(info.find("验后测距固定误差:"), std::string::npos) << info;
  // The distance weights carry the factor of the last solution.
  for (std::size_t i = 0; i < n.Ps.size(); ++i) EXPECT_GT(n.Ps[i], 0.0);
}

TEST(WindowAdjust, OneKnownPointNeedsAFixedAzimuth) {
  Sim s("1.8,2,2");
  s.point("A", 0, 0).point("P", 500, 300).point("Q", 100, 700).known("A");
  // The azimuth A→P is written with error 0, so it is fixed and supplies the rotation that a
  // single known point cannot.
  s.station("A").L("P").L("Q", 1.0).S("P").S("Q", 1.0).A("P", "0");
  s.station("P").L("A").L("Q", -1.0).S("Q", 0.5);
  s.station("Q").L("A").L("P", 1.0);
  TPDM dm;
  MsgLines out;
  std::string info;
  ASSERT_TRUE(adjustNetPath(dm, s.lines, PlaneOptions{}, nullptr, out, info)) << allText(out);
  // With the azimuth fixed, the single-known-point warning must not appear.
  EXPECT_FALSE(hasLine(out, "已知坐标起算点只有一个，已知方位误差必须输入0！"));
  // Directions 6 + distances 3 + one fixed azimuth − 3 orientations − 4 coordinates.
  EXPECT_EQ(dm.net.freedom, 3);

  // The same azimuth observed: the warning, and no datum for the rotation but the azimuth itself.
  Sim t = s;
  // The azimuth line is rewritten with its true value and no error field, which makes it an
  // ordinary observation.
  std::replace_if(
      t.lines.begin(), t.lines.end(), [](const std::string& l) { return l.rfind("P,A,", 0) == 0; },
      std::string("P,A,") + fmtFixed(radToDms(inverseProblem(s.pts["A"], s.pts["P"]).second), 8));
  out.clear();
  TPDM dm2;
  ASSERT_TRUE(adjustNetPath(dm2, t.lines, PlaneOptions{}, nullptr, out, info)) << allText(out);
  // The warning appears, yet the count and P's position are unchanged: the azimuth still carries
  // the rotation.
  EXPECT_TRUE(hasLine(out, "已知坐标起算点只有一个，已知方位误差必须输入0！"));
  EXPECT_EQ(dm2.net.freedom, 3);
  EXPECT_NEAR(coorOf(dm2, "P").x, coorOf(dm, "P").x, 1e-4);
}

TEST(WindowAdjust, NetworkResultFileHoldsCoordinatesAndCovariance) {
  TPDM dm;
  const fs::path f = fs::temp_directory_path() / "orvik_window_adjust_result.dat";
  std::string error;
  // Saving before any adjustment fails and explains why in error.
  EXPECT_FALSE(saveNetResult(dm, f.string(), &error));
  EXPECT_FALSE(error.empty());
  TStringList text = exampleText();
  MsgLines out;
  ASSERT_TRUE(windowAdjust(dm, text, PlaneOptions{}, nullptr, out));
  ASSERT_TRUE(saveNetResult(dm, f.string(), &error)) << error;
  const auto r = readNetData(f.string(), &error);
  // The file is removed before the result is checked, so a failed read leaves no temporary file
  // behind.
  fs::remove(f);
  ASSERT_TRUE(r) << error;
  // Names are written in the state's point order, unknowns first.
  ASSERT_EQ(r->names, dm.net.netpoint);
  EXPECT_EQ(r->x[3], dm.net.approxiatecoor[3].x);
  // The covariance covers two coordinates for each of the 15 points.
  ASSERT_EQ(r->covariance.size(), 30u);
  // Covariances are the cofactors times Mo², divided by 10⁶.
  const double kmo = dm.net.Mo * dm.net.Mo / 1e6;
  EXPECT_NEAR(r->covariance[2][3], dm.net.coordinateCofactor(2, 3) * kmo, 1e-15);
  // Index 28 is the x of point 14, a known point, since known points are numbered last; its
  // covariance is zero.
  EXPECT_EQ(r->covariance[28][28], 0.0);  // a known point
}

struct BadInput {
  const char* name;
  TStringList text;
};

class BadText : public testing::TestWithParam<BadInput> {};

TEST_P(BadText, FailsCleanlyAndKeepsTheTables) {
  TPDM dm;
  // A row written before the run must survive any failure.
  const std::size_t keep = dm.ADO_point.append();
  dm.ADO_point.setValue(keep, "name", Value{std::string("OLD")});
  TStringList text = GetParam().text;
  MsgLines out;
  // info starts with a marker, so any write to it on failure is detected.
  std::string info = "unchanged";
  EXPECT_FALSE(adjustNetPath(dm, text, PlaneOptions{}, nullptr, out, info)) << allText(out);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(info, "unchanged");
  ASSERT_EQ(dm.ADO_point.rowCount(), 1u);
  EXPECT_EQ(dm.ADO_point.asString(0, "name"), "OLD");
  // The adjustment itself, without the text check first, fails as cleanly.
  TStringList again = GetParam().text;
  MsgLines out2;
  EXPECT_FALSE(windowAdjust(dm, again, PlaneOptions{}, nullptr, out2));
  EXPECT_FALSE(out2.empty());
  // A failed run must not leave the state marked as adjusted.
  EXPECT_FALSE(dm.net.adjusted);
  TStringList third = GetParam().text;
  (void)calcApproxCoordsCommand(dm, third, PlaneOptions{});
}

// Each case name becomes the test name through the generator at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadText,
    testing::Values(
        BadInput{"Empty", {}}, BadInput{"BlankLines", {"", "  ", ""}}, BadInput{"PrecisionOnly", {"1.8,2,2"}},
        BadInput{"KnownPointsOnly", {"1.8,2,2", "A,0,0", "B,0,100"}},
        BadInput{"StationWithoutObservations", {"1.8,2,2", "A,0,0", "B,0,100", "C"}},
        BadInput{"UnreadableNumbers", {"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "P,L,abc", "P,S,x"}},
        BadInput{"ZeroDistance", {"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "P,L,30", "P,S,0"}},
        BadInput{"NoKnownPoint", {"1.8,2,2", "A", "P,L,0", "Q,L,30", "P,S,100", "Q,S,100"}},
        BadInput{"SamePlace",
                 {"1.8,2,2", "A,0,0", "B,0,0", "A", "B,L,0", "P,L,30", "P,S,50", "B", "A,L,0", "P,L,20",
                  "P,S,40"}},
        BadInput{"ZeroPrecision",
                 {"0,0,0", "A,0,0", "B,0,100", "A", "B,L,0", "P,L,30", "P,S,80", "B", "A,L,0", "P,L,300"}},
        BadInput{"NoAzimuthForOneKnownPoint",
                 {"1.8,2,2", "A,0,0", "A", "P,L,0", "Q,L,30", "P,S,100", "Q,S,100"}},
        BadInput{"StartsWithAStation", {"A", "B,L,0", "B,S,100"}},
        BadInput{"ContradictingFixedDistances",
                 {"1.8,2,2", "A,0,0", "B,0,100", "A", "B,L,0", "P,L,60", "P,S,100,0", "B", "A,L,0", "P,L,300",
                  "P,S,100,0", "A,S,50,0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Networks adjusted by an independent program, where the window's conventions are those of the
// reference: one direction set per station and every line its own observation.

using test::readReference;
using test::Reference;

// name is the network file's stem. combine selects combining before the adjustment and the
// reference's merged statistics.
struct ReferenceCase {
  const char* name;
  bool combine;  // distances from both ends combined first: the reference's "merged" statistics
};
// Test names then carry the network's name rather than the bytes of the case.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name << (c.combine ? " combined" : ""); }

class ReferenceNetwork : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceNetwork, AgreesWithTheReference) {
  const ReferenceCase c = GetParam();
  // Each network is read from the reference directory with the ".IN2" extension.
  const fs::path p = fs::path(ORVIK_REFERENCE_DIR) / (std::string(c.name) + ".IN2");
  ASSERT_TRUE(fs::exists(p)) << "no reference network " << p;
  TStringList text = readLines(p);
  // The reference fixes an azimuth written without its error; this path fixes one written with 0.
  for (std::string& l : text)
    if (const TStringList f = splitBy(l, ","); f.size() == 3 && trim(f[1]) == "A") l += ",0";
  // The reference results sit beside the network, under the same stem with the ".ref.csv"
  // extension.
  const Reference ref = readReference(fs::path(p).replace_extension(".ref.csv"));
  // Combined cases look up the metadata keys that carry the "_merged" suffix.
  const std::string merged = c.combine ? "_merged" : "";
  TPDM dm;
  PlaneOptions o;
  o.preAdjustDistOfBackForth = c.combine;
  MsgLines out;
  ASSERT_TRUE(windowAdjust(dm, text, o, nullptr, out)) << allText(out);
  // The degrees of freedom are compared as text with the reference value.
  EXPECT_EQ(std::to_string(dm.net.freedom), ref.meta.at("dof_expected" + merged));
  // σ̂0 is compared as a ratio to 1, so the tolerance is relative.
  EXPECT_NEAR(dm.net.Mop / std::stod(ref.meta.at("sigma0_expected" + merged)), 1.0, 1e-4);
  int compared = 0;
  // Only unknown points are compared; they occupy the first sumunknownpoint slots of the point
  // list.
  for (int i = 0; i < dm.net.sumunknownpoint; ++i) {
    const std::string& n = dm.net.netpoint[std::size_t(i)];
    ASSERT_TRUE(ref.points.count(n)) << n;
    EXPECT_NEAR(dm.net.approxiatecoor[std::size_t(i)].x, ref.points.at(n).x, 1e-5) << n;
    EXPECT_NEAR(dm.net.approxiatecoor[std::size_t(i)].y, ref.points.at(n).y, 1e-5) << n;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// "质量控制" of the window: before an adjustment it asks for one; after it, a distance of a
// reference network held back by 25 mm (5 σ) is the observation the test flags, in red, by its
// points, and the redundancy numbers add up to the window's degrees of freedom.
TEST(WindowQuality, FlagsAHeldBackBlunder) {
  // The network's distance 2→407 is replaced by one 25 mm longer below.
  TStringList text = readLines(fs::path(ORVIK_REFERENCE_DIR) / "gama-local.IN2");
  std::replace(text.begin(), text.end(), std::string("407,S,388.562,5"), std::string("407,S,388.587,5"));
  TPDM dm;
  // Before any adjustment the command answers with a single request to adjust first.
  EXPECT_EQ(qualityCommand(dm).front().text, "请先平差！");
  PlaneOptions o;
  MsgLines out;
  ASSERT_TRUE(windowAdjust(dm, text, o, nullptr, out)) << allText(out);
  // The quality figures and the message form are taken from the same adjusted state.
  const NetworkQuality q = planeWindowQuality(dm);
  const MsgLines lines = qualityCommand(dm);
  const auto verdict = std::find_if(lines.begin(), lines.end(),
                                    [](const MsgLine& l) { return l.text.rfind("粗差探测", 0) == 0; });
  ASSERT_NE(verdict, lines.end());
  EXPECT_EQ(verdict->color, MsgColor::Red);
  // flagged is an index into observations and must not be negative.
  ASSERT_GE(q.figures.flagged, 0);
  EXPECT_EQ(q.observations[std::size_t(q.figures.flagged)], "2→407的距离:388.5870");
  double sum = 0.0;
  // The redundancy numbers of all observations must add up to the degrees of freedom.
  for (const ObservationQuality& r : q.figures.rows) sum += r.redundancy;
  EXPECT_NEAR(sum, dm.net.freedom, 1e-6);
  EXPECT_FALSE(q.pairs.empty());
}

// Networks whose points no approximation can place from the text: distances alone on two known
// points fit on either side of the line through them equally well (a "B" line tells the side).
const std::set<std::string> kWindowUnplaceable{"krumm-2D-Benning82_Distance_fix",
                                               "krumm-2D-Ghilani14_5_Distance_fix"};

// Every plane reference network through the window path: the sparse solver against the dense
// reference solver (coordinates to 1e-6 m, σ̂0 to 1e-9, the tables' cofactors alike). The dense
// solver is cubic in the unknowns: the network of several hundred points (a minute under the
// sanitizers) is left to the comparison with its reference results above.
constexpr int kDenseComparisonPointLimit = 300;

// Networks run in sorted order, so failures and skips are reproducible.
TEST(WindowReference, SparseAndDenseSolversAgree) {
  const fs::path dir(ORVIK_REFERENCE_DIR);
  int skipped = 0;
  ASSERT_TRUE(fs::is_directory(dir)) << "no reference networks at " << dir;
  std::vector<fs::path> nets;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".IN2") nets.push_back(e.path());
  std::sort(nets.begin(), nets.end());
  int compared = 0;
  for (const fs::path& p : nets) {
    const std::string name = p.stem().string();
    SCOPED_TRACE(name);
    TPDM sparse, dense;
    // td is a separate copy, because the sparse run may rewrite ts.
    TStringList ts = readLines(p), td = ts;
    PlaneOptions o;
    MsgLines out;
    const bool ok = windowAdjust(sparse, ts, o, nullptr, out);
    // The listed networks must fail at the approximation stage with its message, and they count
    // toward the total below.
    if (kWindowUnplaceable.count(name)) {
      EXPECT_FALSE(ok);
      EXPECT_NE(allText(out).find("近似坐标计算未完成！"), std::string::npos) << allText(out);
      continue;
    }
    ASSERT_TRUE(ok) << allText(out);
    // Networks above the limit are skipped for the dense comparison only.
    if (sparse.net.sumunknownpoint > kDenseComparisonPointLimit) {
      ++skipped;
      continue;
    }
    // The same options with the dense solver on. td has not been touched by the sparse run.
    o.useDenseSolver = true;
    ASSERT_TRUE(windowAdjust(dense, td, o, nullptr, out)) << allText(out);
    EXPECT_NEAR(sparse.net.Mop, dense.net.Mop, 1e-9);
    for (int i = 0; i < sparse.net.sumunknownpoint; ++i) {
      EXPECT_NEAR(sparse.net.approxiatecoor[std::size_t(i)].x, dense.net.approxiatecoor[std::size_t(i)].x,
                  1e-6);
      EXPECT_NEAR(sparse.net.approxiatecoor[std::size_t(i)].y, dense.net.approxiatecoor[std::size_t(i)].y,
                  1e-6);
      // The diagonal cofactors of each point's x and y are compared with a tolerance relative to
      // their size, but never below 1e-9.
      for (int k = 2 * i; k < 2 * i + 2; ++k)
        EXPECT_NEAR(sparse.net.coordinateCofactor(k, k), dense.net.coordinateCofactor(k, k),
                    1e-9 * std::max(1.0, dense.net.coordinateCofactor(k, k)));
    }
    ++compared;
  }
  // Every network is accounted for: compared, skipped, or expected to be unplaceable.
  EXPECT_EQ(std::size_t(compared + skipped) + kWindowUnplaceable.size(), nets.size());
  EXPECT_LE(skipped, 1);
}

// fixed-azimuth and azimuth-distance have one known point: the fixed azimuth counts in the
// redundancy like every other condition.
INSTANTIATE_TEST_SUITE_P(
    Gama, ReferenceNetwork,
    testing::Values(ReferenceCase{"gama-local", false}, ReferenceCase{"fixed-azimuth", false},
                    ReferenceCase{"azimuth-distance", false}, ReferenceCase{"ctu-2021-talapkova", false},
                    ReferenceCase{"deformation-data-1-mod", false},
                    ReferenceCase{"deformation-data-1-mod", true},
                    ReferenceCase{"krumm-2D-Niemeier_DistanceDirection_fix", false},
                    ReferenceCase{"geodet-pc-123", false}, ReferenceCase{"extra-railway-survey-mod", false}),
    [](const auto& info) {
      // The same network appears with and without combining, so the suffix keeps the names apart.
      std::string n = std::string(info.param.name) + (info.param.combine ? "_combined" : "");
      // Parameter names may hold only letters, digits and underscores, so every other character
      // becomes '_'.
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

// Networks whose new points the window's constructions do not reach: rigid parts of them are
// built on their own and fitted onto the known points. Distances alone on two known points fit
// either side of their line; a "B" line, inserted after the named station, tells which.
struct RigidPartsCase {
  const char* name;
  // first is the station line after which second is inserted. An empty pair means no side line is
  // needed.
  std::pair<std::string, std::string> sideLine;
};
void PrintTo(const RigidPartsCase& c, std::ostream* os) { *os << c.name; }

class RigidPartsNetwork : public testing::TestWithParam<RigidPartsCase> {};

TEST_P(RigidPartsNetwork, AdjustsToTheReference) {
  const RigidPartsCase c = GetParam();
  const fs::path p = fs::path(ORVIK_REFERENCE_DIR) / (std::string(c.name) + ".IN2");
  ASSERT_TRUE(fs::exists(p)) << "no reference network " << p;
  TStringList text = readLines(p);
  for (std::string& l : text)
    if (const TStringList f = splitBy(l, ","); f.size() == 3 && trim(f[1]) == "A") l += ",0";
  // When a side line is given, the text without it is first shown to leave points unplaced.
  if (!c.sideLine.first.empty()) {
    TPDM dm;
    TStringList alone = text;
    MsgLines out;
    EXPECT_GT(computeApproxCoords(dm, alone, PlaneOptions{}, false, out), 0);
    // The side line goes right after the first line equal to the station name.
    text.insert(std::find(text.begin(), text.end(), c.sideLine.first) + 1, c.sideLine.second);
  }
  const Reference ref = readReference(fs::path(p).replace_extension(".ref.csv"));
  TPDM dm;
  PlaneOptions o;
  // Every distance stays its own observation, matching the reference's unmerged degrees of
  // freedom.
  o.preAdjustDistOfBackForth = false;
  MsgLines out;
  ASSERT_TRUE(windowAdjust(dm, text, o, nullptr, out)) << allText(out);
  EXPECT_EQ(std::to_string(dm.net.freedom), ref.meta.at("dof_expected"));
  for (int i = 0; i < dm.net.sumunknownpoint; ++i) {
    const std::string& n = dm.net.netpoint[std::size_t(i)];
    ASSERT_TRUE(ref.points.count(n)) << n;
    // These networks are compared at 1e-4 m, looser than the 1e-5 m used for the others.
    EXPECT_NEAR(dm.net.approxiatecoor[std::size_t(i)].x, ref.points.at(n).x, 1e-4) << n;
    EXPECT_NEAR(dm.net.approxiatecoor[std::size_t(i)].y, ref.points.at(n).y, 1e-4) << n;
  }
}

// The two side lines name the station and the side for the networks that the dense comparison
// expects to be unplaceable without them.
INSTANTIATE_TEST_SUITE_P(
    Gama, RigidPartsNetwork,
    testing::Values(RigidPartsCase{"geodet-pc-218", {}}, RigidPartsCase{"azimuth-angle", {}},
                    RigidPartsCase{"krumm-2D-Benning82_Distance_fix", {"1", "2,B,3"}},
                    RigidPartsCase{"krumm-2D-Ghilani14_5_Distance_fix", {"BADGER", "CAMPUS,B,BUCKY"}}),
    [](const auto& info) {
      // The same character replacement as above turns the hyphens in the network names into
      // underscores.
      std::string n = info.param.name;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

}  // namespace
}  // namespace orvik
