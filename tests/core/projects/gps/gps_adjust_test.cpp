/*
 * Tests the GPS network adjustment of a GpsProject end to end, on a six-point network built on WGS
 * 84. truePositions gives geocentric coordinates. addVectors builds eleven baselines from them
 * with small repeatable errors and correlated covariances, and project() adds the chosen fixed
 * points. adjustGpsNetwork's results in ADO_XYZ, ado_gxy, ADO_cxy and GpsNetState are checked
 * three ways: against a dense normal-equation solution, against the GpsNetwork3D engine fed the
 * same data as text, and against numerically differentiated covariance propagation. Further tests
 * cover quality control, blunder marking, the plane and B/L routes, the result file, the Word and
 * Excel reports, unreached points and the vector-update sequence.
 */
#include "projects/gps/gps_adjust.h"

#include "projects/gps/baseline_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "base/angles.h"
#include "engine/gps_net_adjust.h"
#include "projects/gps/gps_quality.h"
#include "projects/gps/gps_report.h"
#include "projects/gps/gps_results.h"
#include "projects/gps/gps_update.h"
#include "shell/docx_writer.h"
#include "shell/net_result_file.h"

namespace orvik {
namespace {

// Six points about 30° N 104° E, a few kilometres apart, on WGS 84.
struct Station {
  const char* name;
  double dB, dL, h;  // offsets from 30°, 104° in arc minutes; height m
};
// One arc minute of latitude is about 1.85 km, so G4 lies roughly 5 km from G1.
const Station kStations[] = {{"G1", 0, 0, 510},     {"G2", 2.1, 0.4, 530}, {"G3", 0.6, 2.8, 498},
                             {"G4", 2.7, 3.1, 545}, {"G5", 1.4, 1.5, 520}, {"G6", -0.9, 1.9, 505}};

std::map<std::string, coor_3> truePositions() {
  const TEllipse wgs(1984);
  std::map<std::string, coor_3> at;
  for (const Station& s : kStations)
    at[s.name] = wgs.BLH2XYZ({(30.0 + s.dB / 60) * kPi / 180, (104.0 + s.dL / 60) * kPi / 180, s.h});
  return at;
}

// Eleven vectors over six points. G1–G4 is not among them, which the pair counts in the quality
// test rely on.
const std::pair<const char*, const char*> kVectors[] = {
    {"G1", "G2"}, {"G1", "G3"}, {"G2", "G5"}, {"G3", "G5"}, {"G2", "G4"}, {"G4", "G5"},
    {"G3", "G4"}, {"G1", "G6"}, {"G6", "G3"}, {"G5", "G6"}, {"G1", "G5"}};

// Vectors of the true positions with errors of a few millimetres and correlated covariances (cm²).
void addVectors(TGPSDM& dm, const std::map<std::string, coor_3>& at) {
  // k runs from 1, so every vector has distinct errors and covariance scale.
  int k = 0;
  for (const auto& [a, b] : kVectors) {
    ++k;
    const coor_3 pa = at.at(a), pb = at.at(b);
    // The errors come from sin/cos of k, not from a random source, so every run sees the same
    // data. They are bounded by 3, 4 and 2 mm.
    const double e[3] = {0.003 * std::sin(k * 1.7), 0.004 * std::cos(k * 2.3), 0.002 * std::sin(k * 0.9 + 1)};
    const std::size_t r = dm.ADO_vct.append();
    dm.ADO_vct.setValue(r, "this", Value{std::string(a)});
    dm.ADO_vct.setValue(r, "that", Value{std::string(b)});
    dm.ADO_vct.setValue(r, "DX", Value{pb.x - pa.x + e[0]});
    dm.ADO_vct.setValue(r, "DY", Value{pb.y - pa.y + e[1]});
    dm.ADO_vct.setValue(r, "DZ", Value{pb.z - pa.z + e[2]});
    // s runs from 0.12 to 0.32. Each matrix is s times a diagonally dominant one with a positive
    // diagonal, so it stays positive definite. For example, row y has 1.3 against 0.2 + 0.15.
    const double s = 0.1 + 0.02 * k;
    dm.ADO_vct.setValue(r, "Dxx", Value{s});
    dm.ADO_vct.setValue(r, "Dyy", Value{1.3 * s});
    dm.ADO_vct.setValue(r, "Dzz", Value{0.8 * s});
    dm.ADO_vct.setValue(r, "Dxy", Value{0.2 * s});
    dm.ADO_vct.setValue(r, "Dxz", Value{-0.1 * s});
    dm.ADO_vct.setValue(r, "Dyz", Value{0.15 * s});
    // Odd k go to session S1 and even k to S2.
    dm.ADO_vct.setValue(r, "sessn", Value{std::string(k % 2 ? "S1" : "S2")});
  }
}

void addFixed(TGPSDM& dm, const std::string& name, coor_3 p) {
  const std::size_t r = dm.ADO_knwnpnt.append();
  dm.ADO_knwnpnt.setValue(r, "descr", Value{std::string(kSheetFixed3D)});
  dm.ADO_knwnpnt.setValue(r, "pName", Value{name});
  dm.ADO_knwnpnt.setValue(r, "X", Value{p.x});
  dm.ADO_knwnpnt.setValue(r, "Y", Value{p.y});
  dm.ADO_knwnpnt.setValue(r, "Z", Value{p.z});
}

// A project with the six-point network, fixed at `fixed` (true positions plus `shift` on the last).
GpsProject project(const std::vector<std::string>& fixed, coor_3 shift = {}) {
  GpsProject p;
  p.dm.createADOS(104.0, 0.0, 500000.0);  // central meridian 104°, false easting 500 km
  const auto at = truePositions();
  addVectors(p.dm, at);
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    coor_3 c = at.at(fixed[i]);
    // Only the last fixed point receives the shift, so a single point can be made inconsistent.
    if (i + 1 == fixed.size()) c = {c.x + shift.x, c.y + shift.y, c.z + shift.z};
    addFixed(p.dm, fixed[i], c);
  }
  return p;
}

// Dereferences X/Y/Z unchecked; an adjusted table is expected to have them all filled.
std::map<std::string, coor_3> adjustedXYZ(const TGPSDM& dm) {
  std::map<std::string, coor_3> out;
  for (std::size_t r = 0; r < dm.ADO_XYZ.rowCount(); ++r)
    out[dm.ADO_XYZ.asString(r, "pntName")] = {*dm.ADO_XYZ.asFloat(r, "X"), *dm.ADO_XYZ.asFloat(r, "Y"),
                                              *dm.ADO_XYZ.asFloat(r, "Z")};
  return out;
}

// rfind(start, 0) == 0 is a prefix test, so only the start of each line must match, in the given
// colour.
bool hasLine(const MsgLines& lines, const std::string& start, MsgColor color) {
  for (const MsgLine& l : lines)
    if (l.text.rfind(start, 0) == 0 && l.color == color) return true;
  return false;
}

// Dense normal equations in metres with the plain inverse of each 3 × 3 covariance: the
// independent solution the window must reproduce.
std::map<std::string, coor_3> independentSolution(const TGPSDM& dm,
                                                  const std::vector<std::string>& fixedNames) {
  // Unknowns are taken in the map's name order. col gives each unknown three columns, or -1 for a
  // fixed point.
  const auto at = truePositions();
  std::vector<std::string> unknown;
  for (const auto& [name, p] : at)
    if (std::find(fixedNames.begin(), fixedNames.end(), name) == fixedNames.end()) unknown.push_back(name);
  const std::size_t n = 3 * unknown.size();
  // Each row has n + 1 entries; the last one holds the right-hand side.
  std::vector<std::vector<double>> N(n, std::vector<double>(n + 1, 0.0));
  auto col = [&](const std::string& name) {
    const auto it = std::find(unknown.begin(), unknown.end(), name);
    return it == unknown.end() ? -1 : static_cast<int>(3 * (it - unknown.begin()));
  };
  std::map<std::string, coor_3> fixedAt;
  for (const std::string& f : fixedNames) fixedAt[f] = at.at(f);
  const Table& v = dm.ADO_vct;
  for (std::size_t r = 0; r < v.rowCount(); ++r) {
    const std::string a = v.asString(r, "this"), b = v.asString(r, "that");
    const double d[3] = {*v.asFloat(r, "DX"), *v.asFloat(r, "DY"), *v.asFloat(r, "DZ")};
    const double xx = *v.asFloat(r, "Dxx"), yy = *v.asFloat(r, "Dyy"), zz = *v.asFloat(r, "Dzz"),
                 xy = *v.asFloat(r, "Dxy"), xz = *v.asFloat(r, "Dxz"), yz = *v.asFloat(r, "Dyz");
    // Adjugate inverse of the covariance.
    const double C[3][3] = {{xx, xy, xz}, {xy, yy, yz}, {xz, yz, zz}};
    // Determinant by expansion along the first row.
    const double det = C[0][0] * (C[1][1] * C[2][2] - C[1][2] * C[2][1]) -
                       C[0][1] * (C[1][0] * C[2][2] - C[1][2] * C[2][0]) +
                       C[0][2] * (C[1][0] * C[2][1] - C[1][1] * C[2][0]);
    double P[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The cyclic indices (j+1, j+2) and (i+1, i+2) give each signed cofactor without a
        // separate sign. For i = j = 0 this is C11·C22 − C12·C21. Since C is symmetric, the
        // adjugate needs no transpose.
        const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
        P[i][j] = (C[i1][j1] * C[i2][j2] - C[i1][j2] * C[i2][j1]) / det;
      }
    // Observation: x_b − x_a = d; known points move to the right-hand side.
    double l[3];
    // The covariances are in cm² and the coordinates in m. A common weight factor does not move
    // the estimates, so no unit change is needed.
    for (int c = 0; c < 3; ++c) l[c] = d[c];
    auto comp = [](const coor_3& p, int c) { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
    // Each fixed end moves to the right-hand side: l = d − x_b + x_a for whichever ends are known.
    if (fixedAt.count(b))
      for (int c = 0; c < 3; ++c) l[c] -= comp(fixedAt[b], c);
    if (fixedAt.count(a))
      for (int c = 0; c < 3; ++c) l[c] += comp(fixedAt[a], c);
    const int ca = col(a), cb = col(b);
    const std::pair<int, double> ends[2] = {{ca, -1.0}, {cb, 1.0}};
    for (const auto& [ci, si] : ends) {
      if (ci < 0) continue;
      for (int r1 = 0; r1 < 3; ++r1) {
        for (const auto& [cj, sj] : ends) {
          if (cj < 0) continue;
          // Adds AᵀPA for every pair of unknown ends, including the cross blocks between a and b.
          for (int r2 = 0; r2 < 3; ++r2) N[std::size_t(ci + r1)][std::size_t(cj + r2)] += si * sj * P[r1][r2];
        }
        // Adds AᵀPl for each unknown end.
        for (int r2 = 0; r2 < 3; ++r2) N[std::size_t(ci + r1)][n] += si * P[r1][r2] * l[r2];
      }
    }
  }
  // Gauss-Jordan elimination.
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = N[r][c] / N[c][c];
      for (std::size_t k = c; k <= n; ++k) N[r][k] -= f * N[c][k];
    }
  }
  // After full elimination N is diagonal, so each unknown is its right-hand side divided by its
  // diagonal.
  std::map<std::string, coor_3> out = fixedAt;
  for (std::size_t i = 0; i < unknown.size(); ++i)
    out[unknown[i]] = {N[3 * i][n] / N[3 * i][3 * i], N[3 * i + 1][n] / N[3 * i + 1][3 * i + 1],
                       N[3 * i + 2][n] / N[3 * i + 2][3 * i + 2]};
  return out;
}

TEST(GpsAdjust, GeocentricAdjustmentAgreesWithPlainNormalEquations) {
  GpsProject p = project({"G1", "G4"});
  bool ok = false;
  const MsgLines lines = adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(hasLine(lines, "GPS三维向量网平差完成！", MsgColor::Normal));
  // Six points, two of them fixed, four adjusted.
  EXPECT_TRUE(hasLine(lines, "控制点数：6个,已知/未知:2/4", MsgColor::Normal));
  EXPECT_TRUE(hasLine(lines, "基线观测数量:11", MsgColor::Normal));
  // Two fixed points: no scale or rotation even though they are chosen.
  EXPECT_FALSE(hasLine(lines, "尺度缩放k=", MsgColor::Normal));
  const auto got = adjustedXYZ(p.dm);
  const auto want = independentSolution(p.dm, {"G1", "G4"});
  ASSERT_EQ(got.size(), 6u);
  for (const auto& [name, w] : want) {
    // 1e-5 m is 0.01 mm of agreement with the dense solution.
    EXPECT_NEAR(got.at(name).x, w.x, 1e-5) << name;
    EXPECT_NEAR(got.at(name).y, w.y, 1e-5) << name;
    EXPECT_NEAR(got.at(name).z, w.z, 1e-5) << name;
  }
  // Fixed points first (num 1, 2), the adjusted ones after them in list order.
  EXPECT_EQ(p.dm.ADO_XYZ.asString(0, "pntName"), "G1");
  EXPECT_EQ(p.dm.ADO_XYZ.asString(2, "pntName"), "G2");
  // num counts from 1, so the first adjusted point after the two fixed ones is 3.
  EXPECT_EQ(p.dm.ADO_XYZ.asFloat(2, "num").value_or(0), 3);
  EXPECT_GT(p.dm.ADO_XYZ.asFloat(2, "mp").value_or(0), 0);
}

// The engine's text: precision, three free lines, scale and rotation switches, the fixed points
// and the vectors with their covariances.
TStringList engineText(const TGPSDM& dm, const std::vector<std::string>& fixed, bool estimate) {
  // The engine's first line is a, b and σ0 = √26 mm. The fourth line switches scale and rotation
  // estimation on or off. The fixed points come after the blank lines, then one line per vector.
  TStringList t = {"5,1," + fmtFloatShort(std::sqrt(26.0)), "", "", estimate ? "1,1" : "0,0", "", ""};
  const auto at = truePositions();
  for (const std::string& f : fixed) {
    const coor_3 c = at.at(f);
    t.push_back(f + "," + fmtFloatShort(c.x) + "," + fmtFloatShort(c.y) + "," + fmtFloatShort(c.z));
  }
  const Table& v = dm.ADO_vct;
  for (std::size_t r = 0; r < v.rowCount(); ++r) {
    std::string line = v.asString(r, "this") + "," + v.asString(r, "that");
    for (const char* f : {"DX", "DY", "DZ", "Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"})
      line += "," + fmtFloatShort(*v.asFloat(r, f));
    t.push_back(line + "," + v.asString(r, "sessn"));
  }
  return t;
}

TEST(GpsAdjust, WindowAndEngineGiveTheSamePoints) {
  struct Case {
    std::vector<std::string> fixed;
    bool estimate;
    // 3 per unknown point plus extra parameters. G1,G4: 4 points, 12, and no scale or rotation
    // with only two fixed points. G1,G4,G6: 3 points plus scale and three rotations, 13. G2 alone:
    // 5 points, 15.
    int redundancyUnknowns;  // 3u + p
  };
  for (const Case& c :
       {Case{{"G1", "G4"}, true, 12}, Case{{"G1", "G4", "G6"}, true, 13}, Case{{"G2"}, false, 15}}) {
    GpsProject p = project(c.fixed);
    p.options.figureScaleResolutionParam = c.estimate;
    bool ok = false;
    const MsgLines lines = adjustGpsNetwork(p, &ok);
    ASSERT_TRUE(ok);
    // Scale and rotation lines appear only when the window actually estimated them, which is the
    // 13-unknown case.
    EXPECT_EQ(hasLine(lines, "尺度缩放k=", MsgColor::Normal), c.redundancyUnknowns == 13);
    EXPECT_EQ(hasLine(lines, "旋转角:εx=", MsgColor::Normal), c.redundancyUnknowns == 13);
    // The engine's switches are set to what the window decided, not to what was requested.
    GpsNetwork3D net(engineText(p.dm, c.fixed, c.redundancyUnknowns == 13));
    net.adjust();
    ASSERT_GT(net.adjustStatus, 0);
    // 11 vectors × 3 components = 33 observations; the freedoms are 33 minus the unknowns.
    EXPECT_EQ(net.freedoms, 33 - c.redundancyUnknowns);
    const auto got = adjustedXYZ(p.dm);
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_3 e = net.point(i);
      const coor_3 w = got.at(net.netPnts[static_cast<std::size_t>(i)]);
      EXPECT_NEAR(w.x, e.x, 1e-4);
      EXPECT_NEAR(w.y, e.y, 1e-4);
      EXPECT_NEAR(w.z, e.z, 1e-4);
    }
    // The tolerance has an absolute and a relative part, so small and large posterior values are
    // both compared fairly.
    EXPECT_NEAR(p.dm.net.sigma0Posterior, net.postUnitWeight, 1e-6 + 1e-6 * net.postUnitWeight);
  }
}

// The window's "质量控制" works on the model of its own adjustment: its figures are the engine's on the
// same vectors, and its pairs on the Gauss plane have the engine's relative ellipses in the horizon
// of each pair (the plane's scale near the central meridian is 1 + 1e-4 at most).
TEST(GpsQuality, WindowFiguresAreTheEnginesAndPairsAgreeOnThePlane) {
  GpsProject p = project({"G1", "G4"});
  bool ok = false;
  // Before any adjustment, the quality command answers only with its please-adjust-first line.
  EXPECT_EQ(gpsQualityCommand(p.dm, false, {}).front().text, "请先平差！");
  adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  // G2–NOPE names a point outside the network and must be reported, not paired.
  const NetworkQuality window = gpsNetworkQuality(p.dm, false, {}, {{"G2", "G6"}, {"G2", "NOPE"}});
  GpsNetwork3D net(engineText(p.dm, {"G1", "G4"}, false));
  net.adjust();
  ASSERT_GT(net.adjustStatus, 0);
  const NetworkQuality engine = networkQuality(net, {}, {{"G2", "G6"}});
  // One row per vector component: 11 × 3 = 33.
  ASSERT_EQ(window.figures.rows.size(), 33u);
  ASSERT_EQ(engine.figures.rows.size(), 33u);
  double sum = 0.0;
  for (std::size_t i = 0; i < 33; ++i) {
    const ObservationQuality &w = window.figures.rows[i], &e = engine.figures.rows[i];
    sum += w.redundancy;
    EXPECT_NEAR(w.redundancy, e.redundancy, 1e-9) << i;
    EXPECT_NEAR(w.w, e.w, 1e-4 * std::abs(e.w) + 1e-6) << i;
    EXPECT_NEAR(w.mdb, e.mdb, 1e-6 * e.mdb) << i;
    EXPECT_EQ(window.observations[i], engine.observations[i]);
  }
  // Redundancy numbers sum to the freedoms: 33 − 12 = 21.
  EXPECT_NEAR(sum, 21.0, 1e-9);
  // Every vector joins a pair with an unknown point (G1-G4 is not observed), then the pair asked for.
  ASSERT_EQ(window.pairs.size(), engine.pairs.size());
  // The 11 observed vectors plus the requested G2–G6 make 12 pairs.
  ASSERT_EQ(window.pairs.size(), 12u);
  EXPECT_EQ(window.unknownPairPoints, std::vector<std::string>{"NOPE"});
  // Pairs are matched regardless of direction through minmax. A pair the engine lacks is reported,
  // then compared with itself so the loop can go on.
  auto engineOf = [&](const PairPrecision& w) -> const PairPrecision& {
    for (const PairPrecision& e : engine.pairs)
      if (std::minmax(e.from, e.to) == std::minmax(w.from, w.to)) return e;
    ADD_FAILURE() << w.from << "-" << w.to;
    return w;
  };
  for (std::size_t i = 0; i < window.pairs.size(); ++i) {
    const RelativePrecision &w = window.pairs[i].precision, &e = engineOf(window.pairs[i]).precision;
    EXPECT_NEAR(w.ellipse.E, e.ellipse.E, 1e-3 * e.ellipse.E) << i;
    EXPECT_NEAR(w.ellipse.F, e.ellipse.F, 1e-3 * e.ellipse.F) << i;
    EXPECT_NEAR(w.distanceSigma, e.distanceSigma, 1e-3 * e.distanceSigma) << i;
    // The ratio gets twice the ellipse tolerance.
    EXPECT_NEAR(w.ratio, e.ratio, 2e-3 * e.ratio) << i;
  }
  EXPECT_FALSE(window.pairs.back().observed);
  const TStringList report = qualityReportLines(window);
  EXPECT_NE(std::find(report.begin(), report.end(), "点对中的点NOPE不在网中。"), report.end());
}

// Numerical Jacobian (rows of f's components, columns X, Y, Z) by central differences.
template <class F>
std::vector<std::array<double, 3>> numericJacobian(F f, coor_3 at, int rows) {
  // f returns two components, so rows must not exceed 2.
  std::vector<std::array<double, 3>> J(static_cast<std::size_t>(rows));
  // Central differences over ±0.5 m. The truncation error is second order in h, small against the
  // 1% tolerance used below.
  const double h = 0.5;  // m
  for (int c = 0; c < 3; ++c) {
    coor_3 a = at, b = at;
    (c == 0 ? a.x : c == 1 ? a.y : a.z) += h;
    (c == 0 ? b.x : c == 1 ? b.y : b.z) -= h;
    const std::array<double, 2> fa = f(a), fb = f(b);
    for (int r = 0; r < rows; ++r)
      J[std::size_t(r)][std::size_t(c)] = (fa[std::size_t(r)] - fb[std::size_t(r)]) / (2 * h);
  }
  return J;
}

// Checks that the stored geodetic and Gauss covariances equal J·Q·Jᵀ, built from the geocentric 3
// × 3 blocks and numerical Jacobians.
TEST(GpsAdjust, PropagatedCovariancesMatchNumericalDifferentiation) {
  GpsProject p = project({"G1", "G4"});
  bool ok = false;
  adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  const GpsNetState& n = p.dm.net;
  ASSERT_TRUE(n.gaussPropagated);
  const TEllipse& e = p.dm.ellipse;
  const double L0 = p.dm.centerLongitude, Y0 = p.dm.gridY0;
  auto toBL = [&](coor_3 x) {
    const coor_3 b = e.XYZ2BLH(x);
    return std::array<double, 2>{b.x, b.y};
  };
  auto toXY = [&](coor_3 x) {
    const coor_3 b = e.XYZ2BLH(x);
    const coor_2 g = e.BL2xy({b.x, b.y}, L0, Y0);
    return std::array<double, 2>{g.x, g.y};
  };
  // Diagonal blocks of two points and the block between them.
  for (const auto& [a, b] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{0, 3}}) {
    // positionBlock gives the 3 × 3 block row-major, read as Q[3c + d].
    const std::array<double, 9> Q = n.positionBlock(a, b);
    for (int form = 0; form < 2; ++form) {
      const auto Ja = form == 0 ? numericJacobian(toBL, n.positions[std::size_t(a)], 2)
                                : numericJacobian(toXY, n.positions[std::size_t(a)], 2);
      const auto Jb = form == 0 ? numericJacobian(toBL, n.positions[std::size_t(b)], 2)
                                : numericJacobian(toXY, n.positions[std::size_t(b)], 2);
      for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) {
          double want = 0;
          for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
              want += Ja[std::size_t(r)][std::size_t(c)] * Q[std::size_t(3 * c + d)] *
                      Jb[std::size_t(s)][std::size_t(d)];
          // Each point takes two rows in the propagated matrices, so point a's component r is
          // index 2a + r.
          const double got = form == 0 ? n.geodeticCovariance(2 * a + r, 2 * b + s)
                                       : n.gaussCovariance(2 * a + r, 2 * b + s);
          // 1% relative tolerance. The tiny absolute term keeps a zero expected value from
          // demanding an exact zero.
          EXPECT_NEAR(got, want, 0.01 * std::abs(want) + 1e-30)
              << "form " << form << " points " << a << "," << b;
        }
    }
  }
  // The Gauss table's point error is the propagated one.
  for (std::size_t r = 0; r < p.dm.ado_gxy.rowCount(); ++r) {
    const std::string name = p.dm.ado_gxy.asString(r, "pntName");
    if (name != "G2") continue;
    // G2 is taken as the first propagated point, indices 0 and 1. Mp is in mm, hence 1000·√(qxx +
    // qyy).
    const double q = n.gaussCovariance(0, 0) + n.gaussCovariance(1, 1);
    EXPECT_NEAR(p.dm.ado_gxy.asFloat(r, "Mp").value_or(0), 1000 * std::sqrt(q), 0.01);
  }
}

TEST(GpsAdjust, InconsistentFixedPointFailsTheTestAndTheBlunderCheckPointsAtIt) {
  // G6 is fixed 5, −4 and 6 cm off its true position. With scale and rotation off, nothing absorbs
  // the offset, so it shows in the residuals.
  GpsProject p = project({"G1", "G4", "G6"}, {0.05, -0.04, 0.06});
  p.options.figureScaleResolutionParam = false;
  p.options.blunderCheck = true;
  bool ok = false;
  const MsgLines lines = adjustGpsNetwork(p, &ok);
  EXPECT_TRUE(hasLine(lines, "95%置信区间(", MsgColor::Red));
  bool failedText = false;
  for (const MsgLine& l : lines) failedText = failedText || l.text.find("未通过！") != std::string::npos;
  EXPECT_TRUE(failedText);
  EXPECT_TRUE(hasLine(lines, "共有", MsgColor::Red));
  const Table& v = p.dm.ADO_vct;
  int marked = 0;
  for (std::size_t r = 0; r < v.rowCount(); ++r) {
    // Every vector marked × in v3 must touch G6.
    if (v.asString(r, "v3") != "×") continue;
    ++marked;
    EXPECT_TRUE(v.asString(r, "this") == "G6" || v.asString(r, "that") == "G6")
        << v.asString(r, "this") << "-" << v.asString(r, "that");
  }
  EXPECT_GT(marked, 0);
}

TEST(GpsAdjust, BlunderLimitIsKTimesTheChordError) {
  TGPSDM dm;
  // Two 1000 m vectors, 600 and 800 m in plan. Only Vdz is set: −15.2 and −15.4 mm, just either
  // side of the 15.30 mm limit.
  for (double v : {15.2, 15.4}) {
    const std::size_t r = dm.ADO_vct.append();
    dm.ADO_vct.setValue(r, "this", Value{std::string("A")});
    dm.ADO_vct.setValue(r, "that", Value{std::string("B")});
    dm.ADO_vct.setValue(r, "DX", Value{600.0});
    dm.ADO_vct.setValue(r, "DY", Value{800.0});
    dm.ADO_vct.setValue(r, "DZ", Value{0.0});
    dm.ADO_vct.setValue(r, "Vdz", Value{-v});
    dm.ADO_vct.setValue(r, "sessn", Value{std::string("S1")});
  }
  // 3·√(5² + 1²) = 15.30 mm on a 1000 m vector.
  const MsgLines out = checkVectorBlunders(dm, 5, 1, 3);
  EXPECT_EQ(dm.ADO_vct.asString(0, "v3"), "");
  EXPECT_EQ(dm.ADO_vct.asString(1, "v3"), "×");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "共有1条基线向量的改正数超出3倍中误差,有粗差存在！");
  // The line lists a running number, both ends and the session.
  EXPECT_EQ(out[1].text, "1 A , B , S1");
}

TEST(GpsAdjust, PlaneAdjustmentOnProjectedFixedPoints) {
  GpsProject p = project({"G1"});
  // netmethod 1 selects the plane adjustment.
  p.options.netmethod = 1;
  p.options.figureScaleResolutionParam = true;
  // Two plane fixed points at their own projected coordinates: no rotation, no scale.
  p.dm.createEllipse(false);
  const auto at = truePositions();
  // Two 2D fixed points are placed exactly on their projected positions, so the estimated scale
  // and rotation should be near zero.
  for (const char* name : {"G3", "G4"}) {
    const coor_3 b = p.dm.ellipse.XYZ2BLH(at.at(name));
    const coor_2 xy = p.dm.ellipse.BL2xy({b.x, b.y}, p.dm.centerLongitude, p.dm.gridY0);
    const std::size_t r = p.dm.ADO_knwnpnt.append();
    p.dm.ADO_knwnpnt.setValue(r, "descr", Value{std::string(kSheetFixed2D)});
    p.dm.ADO_knwnpnt.setValue(r, "pName", Value{std::string(name)});
    p.dm.ADO_knwnpnt.setValue(r, "X", Value{xy.x});
    p.dm.ADO_knwnpnt.setValue(r, "Y", Value{xy.y});
  }
  bool ok = false;
  const MsgLines lines = adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(hasLine(lines, "二维平面平差完成！", MsgColor::Normal));
  EXPECT_TRUE(hasLine(lines, "平面控制点数：6个,已知/未知:2/4", MsgColor::Normal));
  EXPECT_TRUE(hasLine(lines, "尺度缩放dk=", MsgColor::Normal));
  const Table& c = p.dm.ADO_cxy;
  ASSERT_EQ(c.rowCount(), 6u);
  EXPECT_EQ(c.asString(4, "pntName"), "G3");  // fixed points last, in sheet order
  for (std::size_t r = 0; r < 4; ++r) {
    const coor_3 b = p.dm.ellipse.XYZ2BLH(at.at(c.asString(r, "pntName")));
    const coor_2 xy = p.dm.ellipse.BL2xy({b.x, b.y}, p.dm.centerLongitude, p.dm.gridY0);
    // 2 cm tolerance on the projected coordinates of the four adjusted points.
    EXPECT_NEAR(*c.asFloat(r, "x"), xy.x, 0.02);
    EXPECT_NEAR(*c.asFloat(r, "y"), xy.y, 0.02);
    EXPECT_GT(c.asFloat(r, "Mp").value_or(0), 0);
  }
  // Each of the 11 vectors gives one plane vector and one distance/azimuth row.
  EXPECT_EQ(p.dm.ado_vct2d.rowCount(), 11u);
  EXPECT_EQ(p.dm.ADO_cDA.rowCount(), 11u);
  EXPECT_GT(p.dm.ADO_cDA.asFloat(0, "derr").value_or(0), 0);
  // "质量控制" of the plane way: 22 rows, 10 unknowns, and each pair's distance error is the
  // side's "Ms(mm)" of the distance table.
  const NetworkQuality q = gpsNetworkQuality(p.dm, true);
  // 11 vectors × 2 plane components = 22 rows. The redundancy sum 22 − 10 = 12 shows 10 unknowns.
  ASSERT_EQ(q.figures.rows.size(), 22u);
  double sum = 0.0;
  for (const ObservationQuality& o : q.figures.rows) sum += o.redundancy;
  EXPECT_NEAR(sum, 12.0, 1e-9);
  // An observation's label begins with start-end of the plane vector.
  EXPECT_EQ(q.observations[0].substr(0, q.observations[0].find(",Dx=")),
            p.dm.ado_vct2d.asString(0, "this") + "-" + p.dm.ado_vct2d.asString(0, "that"));
  const Table& da = p.dm.ADO_cDA;
  int matched = 0;
  for (const PairPrecision& pair : q.pairs)
    for (std::size_t r = 0; r < da.rowCount(); ++r)
      if (std::minmax(da.asString(r, "this"), da.asString(r, "that")) == std::minmax(pair.from, pair.to)) {
        // 0.051 allows for derr being held to 0.01 mm while the pair's figure is computed in full.
        EXPECT_NEAR(pair.precision.distanceSigma, *da.asFloat(r, "derr"), 0.051)
            << pair.from << "-" << pair.to;
        ++matched;
      }
  EXPECT_GT(matched, 5);
}

TEST(GpsAdjust, ResultFileReportAndFreeComparison) {
  GpsProject p = project({"G1", "G4"});
  bool ok = false;
  adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  EXPECT_GT(p.dm.ADO_gDA.asFloat(0, "derr").value_or(0), 0);
  // K is the relative-precision denominator, so values above 1000 mean better than 1/1000.
  EXPECT_GT(p.dm.ADO_gDA.asFloat(0, "K").value_or(0), 1000);
  const std::string dir = testing::TempDir();
  const std::string file = dir + "/gps_result.dat";
  std::string error;
  ASSERT_TRUE(saveGpsNetResult(p, file, &error)) << error;
  const auto back = readNetData(file, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->names.size(), 6u);
  // Rows and columns go two per point, so 6 points give a 12 × 12 matrix. Row and column 11 belong
  // to a fixed point and hold zero.
  EXPECT_NEAR(back->covariance[0][0], p.dm.net.gaussCovariance(0, 0), 1e-12);
  EXPECT_NEAR(back->covariance[1][6], p.dm.net.gaussCovariance(1, 6), 1e-12);
  EXPECT_EQ(back->covariance[11][11], 0.0);  // fixed point

  const std::string docx = dir + "/gps_report.docx";
  writeGpsReport(p, docx, {}, &ok);
  ASSERT_TRUE(ok);
  const auto texts = docxParagraphTexts(docx);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "网平差信息"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "高斯平面坐标表"), texts.end());
  // The adjustment's quality follows its information.
  EXPECT_LT(std::find(texts.begin(), texts.end(), "网平差信息"),
            std::find(texts.begin(), texts.end(), "质量控制"));
  EXPECT_LT(std::find(texts.begin(), texts.end(), "质量控制"),
            std::find(texts.begin(), texts.end(), "高斯平面坐标表"));

  const MsgLines cmp = compareConstrainedWithFree(p);
  // After the comparison the residual captions carry the d prefix.
  EXPECT_EQ(p.dm.ADO_vct.field("Vdx").caption, "dVdx(mm)");
  EXPECT_TRUE(hasLine(cmp, "没有超限!", MsgColor::Green) || hasLine(cmp, "共有", MsgColor::Red));
  // The fixed points are back in the sheet.
  int fixedRows = 0;
  for (std::size_t r = 0; r < p.dm.ADO_knwnpnt.rowCount(); ++r)
    fixedRows += p.dm.ADO_knwnpnt.asString(r, "descr") == kSheetFixed3D &&
                 !p.dm.ADO_knwnpnt.asString(r, "pName").empty();
  EXPECT_EQ(fixedRows, 2);
}

// The number held by cell `ref` of a worksheet's XML ("C2"); nothing for a text or missing cell.
std::optional<double> cellNumber(const std::string& xml, const std::string& ref) {
  // Matches the start of the cell tag by its reference.
  const std::size_t at = xml.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = xml.find("</c>", at), tag = xml.find('>', at), v = xml.find("<v>", at);
  // A shared-string cell (t="s"), or a cell with no <v> before its </c>, gives no number.
  if (end == std::string::npos || v > end || xml.substr(at, tag - at).find("t=\"s\"") != std::string::npos)
    return std::nullopt;
  // v + 3 skips the three characters of "<v>".
  return std::stod(xml.substr(v + 3, xml.find("</v>", v) - v - 3));
}

TEST(GpsAdjust, ExcelReportHoldsTheTablesAsNumbersAndTheInformationInADocument) {
  GpsProject p = project({"G1", "G4"});
  bool ok = false;
  adjustGpsNetwork(p, &ok);
  ASSERT_TRUE(ok);
  const std::string xlsx = testing::TempDir() + "/gps_report.xlsx";
  const MsgLines said = writeGpsReport(p, xlsx, {}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(said.size(), 2u);
  // An Excel report writes the information to a Word document of the same name beside it.
  EXPECT_EQ(said[1].text, "报告已输出到 " + testing::TempDir() + "/gps_report.docx");
  const auto workbook = readZipEntry(xlsx, "xl/workbook.xml");
  ASSERT_TRUE(workbook);
  // The default tables that hold rows, in order; the unchecked loops and repeats are left out.
  std::size_t at = 0;
  for (const char* sheet :
       {"已知参数表", "三维基线向量表", "地心坐标表", "高斯平面坐标表", "高斯平面距离方位表"}) {
    // Each sheet name is searched after the previous one's position, which checks the order.
    const std::size_t found = workbook->find(sheet, at);
    EXPECT_NE(found, std::string::npos) << sheet;
    at = found == std::string::npos ? at : found;
  }
  // The information text goes to the document, not to a sheet.
  EXPECT_EQ(workbook->find("网平差信息"), std::string::npos);
  const auto geocentric = readZipEntry(xlsx, "xl/worksheets/sheet3.xml");
  const auto gauss = readZipEntry(xlsx, "xl/worksheets/sheet4.xml");
  ASSERT_TRUE(geocentric && gauss);
  const Table& xyz = p.dm.ADO_XYZ;
  const Table& gxy = p.dm.ado_gxy;
  const std::size_t last = xyz.rowCount() - 1;
  // Row 1 holds the headers, so table row r is sheet row r + 2. Column C is X and column E is Z.
  EXPECT_NEAR(cellNumber(*geocentric, "C" + std::to_string(last + 2)).value_or(0), *xyz.asFloat(last, "X"),
              1e-4);
  EXPECT_NEAR(cellNumber(*geocentric, "E" + std::to_string(last + 2)).value_or(0), *xyz.asFloat(last, "Z"),
              1e-4);
  EXPECT_NEAR(cellNumber(*gauss, "D3").value_or(0), *gxy.asFloat(1, "y"), 1e-4);
  // Numbers go out as the grid shows them ("0.0" for Ms), and 1/K as text.
  const auto distances = readZipEntry(xlsx, "xl/worksheets/sheet5.xml");
  const auto strings = readZipEntry(xlsx, "xl/sharedStrings.xml");
  ASSERT_TRUE(distances && strings);
  const Table& da = p.dm.ADO_gDA;
  int rounded = 0;
  for (std::size_t r = 0; r < da.rowCount(); ++r) {
    const double ms = da.asFloat(r, "derr").value_or(0);  // kept to 0.01 mm, shown to 0.1 mm
    // Values already at 0.1 mm tell nothing about rounding and are skipped.
    if (ms == roundTo(1, ms)) continue;
    EXPECT_EQ(cellNumber(*distances, "E" + std::to_string(r + 2)), roundTo(1, ms)) << r;
    ++rounded;
  }
  EXPECT_GT(rounded, 0);
  // K goes out as a "1/" string with no decimals, in the shared strings, not as a number.
  EXPECT_EQ(cellNumber(*distances, "H2"), std::nullopt);  // K
  EXPECT_NE(strings->find(">" + p.dm.ADO_gDA.displayText(0, p.dm.ADO_gDA.fieldIndex("K")) + "<"),
            std::string::npos);
  EXPECT_EQ(p.dm.ADO_gDA.displayText(0, p.dm.ADO_gDA.fieldIndex("K")),
            "1/" + fmtFixed(*p.dm.ADO_gDA.asFloat(0, "K"), 0));
  const auto texts = docxParagraphTexts(testing::TempDir() + "/gps_report.docx");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "网平差信息"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "GPS三维向量网平差，"), texts.end());
}

// "BL": the B, L vectors of the six points (from the geocentric vectors, as the "BLH" import
// computes them) adjusted on G1 and G4, geocentric on the sheet, give the true B, L in ADO_BLH.
TEST(GpsAdjust, GeodeticVectorRouteWritesTheAdjustedLatitudesAndLongitudes) {
  GpsProject p = project({"G1", "G4"});
  TGPSDM& dm = p.dm;
  dm.createEllipse(true);
  const auto at = truePositions();
  TStringList vctLines;
  for (const auto& [a, b] : kVectors) {
    const coor_3 pa = at.at(a), pb = at.at(b);
    // Each line holds the vector, unit variances with no covariances, session S1, a 3, and the
    // start point's geocentric coordinates.
    vctLines.push_back(std::string(a) + "," + b + "," + fmtFixed(pb.x - pa.x, 4) + "," +
                       fmtFixed(pb.y - pa.y, 4) + "," + fmtFixed(pb.z - pa.z, 4) +
                       ",0.1,0.1,0.1,0,0,0,S1,3," + fmtFixed(pa.x, 4) + "," + fmtFixed(pa.y, 4) + "," +
                       fmtFixed(pa.z, 4));
  }
  appendBLHVectors(dm, vctLines);
  ASSERT_EQ(dm.ADO_BLHvct.rowCount(), std::size(kVectors));
  const TStringList text = gpsBLObservationText(p);
  // The fourth text line leaves scale and rotation off for this route.
  EXPECT_EQ(text[3], "0,0");
  bool ok = false;
  const MsgLines lines = runGpsBLAdjustment(p, &ok);
  ASSERT_TRUE(ok) << (lines.empty() ? "" : lines.back().text);
  ASSERT_EQ(dm.ADO_BLH.rowCount(), 6u);
  const TEllipse& e = dm.ellipse;
  for (std::size_t r = 0; r < dm.ADO_BLH.rowCount(); ++r) {
    const std::string name = dm.ADO_BLH.asString(r, "pntName");
    const coor_3 blh = e.XYZ2BLH(at.at(name));
    // 1e-9 rad is 6 mm on the ground.
    EXPECT_NEAR(dmsToRad(*dm.ADO_BLH.asFloat(r, "B")), blh.x, 1e-9) << name;
    EXPECT_NEAR(dmsToRad(*dm.ADO_BLH.asFloat(r, "L")), blh.y, 1e-9) << name;
  }
}

TEST(GpsAdjust, UnreachedPointsAreNamedAndStopTheGeocentricWay) {
  GpsProject p = project({"G1", "G4"});
  // A vector whose ends join no fixed point, so neither end can be reached.
  const std::size_t r = p.dm.ADO_vct.append();
  p.dm.ADO_vct.setValue(r, "this", Value{std::string("X1")});
  p.dm.ADO_vct.setValue(r, "that", Value{std::string("X2")});
  for (const char* f : {"DX", "DY", "DZ"}) p.dm.ADO_vct.setValue(r, f, Value{10.0});
  for (const char* f : {"Dxx", "Dyy", "Dzz"}) p.dm.ADO_vct.setValue(r, f, Value{0.1});
  bool ok = true;
  const MsgLines lines = adjustGpsNetwork(p, &ok);
  EXPECT_FALSE(ok);
  ASSERT_GE(lines.size(), 3u);
  // The incomplete-network line comes first, followed by each unreached name.
  EXPECT_EQ(lines[0].text, kNetworkIncomplete);
  EXPECT_EQ(lines[1].text, "X1");
  EXPECT_EQ(lines[2].text, "X2");
}

// The vector table as text lines, the first vector turned round.
TStringList vectorText(const Table& t) {
  TStringList lines;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    // Row 0 is written end to start with its components negated, which tests replacement in the
    // opposite direction.
    const double sign = r == 0 ? -1 : 1;
    std::string line = r == 0 ? t.asString(r, "that") + "," + t.asString(r, "this")
                              : t.asString(r, "this") + "," + t.asString(r, "that");
    // Four decimals for components and six for covariances.
    for (const char* f : {"DX", "DY", "DZ"}) line += "," + fmtFixed(sign * *t.asFloat(r, f), 4);
    for (const char* f : {"Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"})
      line += "," + fmtFixed(*t.asFloat(r, f), 6);
    lines.push_back(line + "," + t.asString(r, "sessn"));
  }
  return lines;
}

std::size_t firstLine(const MsgLines& lines, const std::string& start) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text.rfind(start, 0) == 0) return i;
  // Returns the size when no line matches, so a later comparison against size also checks that the
  // line exists.
  return lines.size();
}

TEST(GpsUpdate, ReplacesVectorsInEitherDirectionThenChecksAndAdjustsInOrder) {
  GpsProject p = project({"G1", "G4"});
  TStringList lines = vectorText(p.dm.ADO_vct);
  // A copy of G1–G3 under session S3 is a new vector, and it also makes the repeated line.
  lines.push_back(lines[1]);  // G1-G3 observed again in another session
  lines.back().replace(lines.back().rfind(',') + 1, std::string::npos, "S3");
  bool ok = false;
  const MsgLines updated = updateVectorTable(p, lines, "test", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(p.dm.ADO_vct.rowCount(), 12u);
  // The 11 existing vectors are replaced and the S3 copy is added, giving 12 rows.
  EXPECT_EQ(updated.back().text, "更新到表1条新基线，替换11条。");
  EXPECT_EQ(p.dm.ADO_vct.asString(0, "this"), "G2");  // the replaced row takes the new direction
  EXPECT_FALSE(p.dm.VctPntsSorted);

  p.options.LoopCount = "4";  // one independent loop of this network needs four vectors
  // Default steps: the test expects the repeat check, then the loop check, then the adjustment, in
  // that order of messages.
  const MsgLines all = runGpsUpdateSteps(p, {}, &ok);
  EXPECT_TRUE(ok);
  // The one repeated baseline, G1–G3, gives one row.
  EXPECT_EQ(p.dm.ADO_rptLine.rowCount(), 1u);
  EXPECT_GT(p.dm.ADO_closure.rowCount(), 0u);
  EXPECT_TRUE(p.dm.net.adjusted3D);
  const std::size_t repeats = firstLine(all, "共有"), loops = firstLine(all, "Wx"),
                    adjusted = firstLine(all, "GPS三维向量网平差完成！");
  EXPECT_LT(repeats, loops);
  EXPECT_LT(loops, adjusted);
  EXPECT_LT(adjusted, all.size());

  // Unticked checks leave their tables alone.
  GpsProject q = project({"G1", "G4"});
  // Only the third step, the adjustment, is ticked.
  runGpsUpdateSteps(q, {false, false, true}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(q.dm.ADO_rptLine.empty());
  EXPECT_TRUE(q.dm.ADO_closure.empty());
  EXPECT_EQ(q.dm.ADO_XYZ.rowCount(), 6u);
}

}  // namespace
}  // namespace orvik
