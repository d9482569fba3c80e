/*
 * Turns the GPS window's adjustment results into table values. Solver cofactors are carried from
 * geocentric positions to latitude and longitude, then to Gauss coordinates, through per-point
 * Jacobians stored in GpsNetState. geocentricToGeodetic(dm, true) must run before
 * geodeticToGauss(dm, true), because it fills those Jacobians and sets geodeticPropagated, and
 * gaussPropagated copies that flag. The same helpers give point errors, side errors, relative
 * ellipses and angle errors for the distance and angle tables. The file also checks baseline
 * residuals, writes the text fed to the 3D and BL engines (and the BL results back into the
 * tables), and saves the plane coordinates with their full cofactor matrix.
 */
#include "projects/gps/gps_results.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "base/angles.h"
#include "engine/gps_net_adjust.h"
#include "engine/least_squares.h"
#include "engine/plane_precision.h"
#include "projects/gps/gps_adjust.h"
#include "projects/networks/network_reports.h"
#include "shell/net_result_file.h"

namespace orvik {

// ---------------------------------------------------------------------------------------------
// Covariances of the last solution

double GpsSolution::covariance(int i, int j) const {
  // Indices belonging to points past the unknown ones, negative indices, or a missing solver all
  // give zero. For example, with dim 3 and 2 unknown points, indices 0–5 are read and index 6
  // gives 0.0. Values are cofactors scaled by factor.
  if (!solver || i / dim >= unknownPoints || j / dim >= unknownPoints || i < 0 || j < 0) return 0.0;
  return solver->cofactor(i, j) * factor;
}

// Gives the 3 × 3 cross block of points a and b, row-major: element (r, c) is the covariance of
// component r of a with component c of b.
std::array<double, 9> GpsNetState::positionBlock(int a, int b) const {
  std::array<double, 9> q{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      q[static_cast<std::size_t>(3 * r + c)] = solution3D.covariance(3 * a + r, 3 * b + c);
  return q;
}

namespace {

// ∂(B, L)/∂(X, Y, Z)·Qab·(∂(B, L)/∂(X, Y, Z))ᵀ of points a and b.
std::array<double, 4> geodeticBlock(const GpsNetState& n, int a, int b) {
  std::array<double, 4> out{};
  // Without propagation the block stays all zero, so every geodetic and Gauss precision derived
  // from it is zero too.
  if (!n.geodeticPropagated) return out;
  const std::array<double, 9> q = n.positionBlock(a, b);
  const auto& ja = n.toGeodetic[static_cast<std::size_t>(a)];
  const auto& jb = n.toGeodetic[static_cast<std::size_t>(b)];
  // Computes Ja·Q·Jbᵀ. Ja and Jb are the 2 × 3 row-major Jacobians of each point, so element (r,
  // s) sums ja[r][c]·q[c][d]·jb[s][d] over c and d.
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s) {
      double v = 0;
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d)
          v += ja[static_cast<std::size_t>(3 * r + c)] * q[static_cast<std::size_t>(3 * c + d)] *
               jb[static_cast<std::size_t>(3 * s + d)];
      out[static_cast<std::size_t>(2 * r + s)] = v;
    }
  return out;
}

std::array<double, 4> gaussBlock(const GpsNetState& n, int a, int b) {
  std::array<double, 4> out{};
  // gaussPropagated is set only from geodeticPropagated, so a Gauss block is never built on a zero
  // geodetic block.
  if (!n.gaussPropagated) return out;
  // This chains the second 2 × 2 Jacobian onto the geodetic block, giving
  // J_gauss·J_geo·Q·(J_gauss·J_geo)ᵀ for each side.
  const std::array<double, 4> q = geodeticBlock(n, a, b);
  const auto& ja = n.toGauss[static_cast<std::size_t>(a)];
  const auto& jb = n.toGauss[static_cast<std::size_t>(b)];
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s) {
      double v = 0;
      for (int c = 0; c < 2; ++c)
        for (int d = 0; d < 2; ++d)
          v += ja[static_cast<std::size_t>(2 * r + c)] * q[static_cast<std::size_t>(2 * c + d)] *
               jb[static_cast<std::size_t>(2 * s + d)];
      out[static_cast<std::size_t>(2 * r + s)] = v;
    }
  return out;
}

}  // namespace

double GpsNetState::geodeticCovariance(int i, int j) const {
  // A flat index i means point i / 2 and component i % 2. For example, (5, 2) reads block(2, 1) at
  // element 2, which is row 1, column 0.
  return geodeticBlock(*this, i / 2, j / 2)[static_cast<std::size_t>(2 * (i % 2) + j % 2)];
}

double GpsNetState::gaussCovariance(int i, int j) const {
  return gaussBlock(*this, i / 2, j / 2)[static_cast<std::size_t>(2 * (i % 2) + j % 2)];
}

namespace {

// Every name lookup in this file matches on this key, so two spellings with the same key count as
// one point.
std::string nameKey(const std::string& s) { return upperCase(trim(s)); }

// Positions in a list of point names by name, found without a pass over the list; −1 when absent.
class NameIndex {
 public:
  explicit NameIndex(const TStringList& list) {
    // If a key appears twice, emplace keeps the first position.
    for (std::size_t i = 0; i < list.size(); ++i) index_.emplace(nameKey(list[i]), static_cast<int>(i));
  }
  int operator()(const std::string& name) const {
    const auto it = index_.find(nameKey(name));
    return it == index_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<std::string, int> index_;
};

// The rows of a point table by pntName; rowFor appends a row for a name not there yet.
class PointRows {
 public:
  explicit PointRows(Table& t) : t_(t) {
    // When pntName repeats in the table, the first row is the one used.
    for (std::size_t r = 0; r < t.rowCount(); ++r) index_.emplace(nameKey(t.asString(r, "pntName")), r);
  }
  std::size_t rowFor(const std::string& name, bool& appended) {
    // The current row count is offered as the new row's position. The index takes it only when the
    // key is new, and then a row is appended with the name written as given. appended tells the
    // caller to fill the cells that only new rows need.
    const auto [it, added] = index_.emplace(nameKey(name), t_.rowCount());
    appended = added;
    if (added) {
      t_.append();
      t_.setValue(it->second, "pntName", Value{name});
    }
    return it->second;
  }

 private:
  Table& t_;
  std::unordered_map<std::string, std::size_t> index_;
};

void setRounded(Table& t, std::size_t r, const char* field, double v, int decimals) {
  t.setValue(r, field, Value{roundTo(decimals, v)});
}

// Plane cofactors (mm²) of the Gauss or independent coordinates, block by block with a cache: the
// precision helpers ask for the same 2 × 2 blocks many times.
struct PlaneCofactors {
  const GpsNetState& net;
  bool gauss;
  // The cache is mutable so that the const operator() can fill it. Each (a, b) point pair is
  // computed once per PlaneCofactors object.
  mutable std::map<std::pair<int, int>, std::array<double, 4>> cache;
  std::array<double, 4> block(int a, int b) const {
    std::array<double, 4> q{};
    if (gauss) {
      // Gauss blocks come in m² and are scaled by 1e6 to mm². Independent-system blocks are taken
      // from solution2D unscaled.
      q = gaussBlock(net, a, b);
      for (double& x : q) x *= 1e6;
    } else {
      for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s)
          q[static_cast<std::size_t>(2 * r + s)] = net.solution2D.covariance(2 * a + r, 2 * b + s);
    }
    return q;
  }
  double operator()(long i, long j) const {
    const auto a = static_cast<int>(i / 2), b = static_cast<int>(j / 2);
    auto it = cache.find({a, b});
    if (it == cache.end()) it = cache.emplace(std::make_pair(a, b), block(a, b)).first;
    // Example: (3, 4) reads block(1, 2), element 2·1 + 0 = 2.
    return it->second[static_cast<std::size_t>(2 * (i % 2) + j % 2)];
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

void geocentricToGeodetic(TGPSDM& dm, bool withPrecision) {
  dm.createEllipse(true);
  GpsNetState& n = dm.net;
  if (withPrecision) {
    // Resetting to the size of points3D drops values from an earlier run. Points not found in the
    // table keep zero values.
    n.geodetic.assign(n.points3D.size(), coor_2{});
    n.toGeodetic.assign(n.points3D.size(), {});
  }
  const NameIndex points(n.points3D);
  PointRows blhRows(dm.ADO_BLH);
  for (std::size_t r = 0; r < dm.ADO_XYZ.rowCount(); ++r) {
    const auto x = dm.ADO_XYZ.asFloat(r, "X"), y = dm.ADO_XYZ.asFloat(r, "Y"), z = dm.ADO_XYZ.asFloat(r, "Z");
    // A row with an empty coordinate, or one whose conversion is not finite, leaves its BLH row
    // untouched.
    if (!x || !y || !z) continue;
    const coor_3 blh = dm.ellipse.XYZ2BLH({*x, *y, *z});
    if (!std::isfinite(blh.x) || !std::isfinite(blh.y) || !std::isfinite(blh.z)) continue;
    const std::string name = dm.ADO_XYZ.asString(r, "pntName");
    bool appended = false;
    const std::size_t b = blhRows.rowFor(name, appended);
    // num is copied only into new rows; existing rows keep their number.
    if (appended) dm.ADO_BLH.setValue(b, "num", dm.ADO_XYZ.value(r, "num"));
    // B and L are stored as d.mmss with 10 decimals. H uses the table's coordinate decimals.
    setRounded(dm.ADO_BLH, b, "B", radToDms(blh.x), 10);
    setRounded(dm.ADO_BLH, b, "L", radToDms(blh.y), 10);
    setRounded(dm.ADO_BLH, b, "H", blh.z, kGpsCoordinateDecimals);
    if (!withPrecision) continue;
    // Only points of the 3D solution get unrounded B, L and a Jacobian. Other rows get coordinates
    // only.
    const int j = points(name);
    if (j < 0) continue;
    const auto sj = static_cast<std::size_t>(j);
    n.geodetic[sj] = {blh.x, blh.y};
    // The Jacobian is taken at the solution's position, not at the rounded table values.
    const twoarray jac = dm.ellipse.ErrFactorXYZ2BLH(n.positions[sj]);
    for (std::size_t a = 0; a < 2; ++a)
      for (std::size_t c = 0; c < 3; ++c) n.toGeodetic[sj][3 * a + c] = jac[a][c];
  }
  // Propagation counts as done only when there is a valid 3D solution to propagate.
  if (withPrecision) n.geodeticPropagated = n.solution3D.valid();
}

void geodeticToGeocentric(TGPSDM& dm) {
  dm.createEllipse(true);
  PointRows xyzRows(dm.ADO_XYZ);
  for (std::size_t r = 0; r < dm.ADO_BLH.rowCount(); ++r) {
    const auto B = dm.ADO_BLH.asFloat(r, "B"), L = dm.ADO_BLH.asFloat(r, "L");
    if (!B || !L) continue;
    // An empty H is taken as 0.
    const double H = dm.ADO_BLH.asFloat(r, "H").value_or(0.0);
    const coor_3 xyz = dm.ellipse.BLH2XYZ({dmsToRad(*B), dmsToRad(*L), H});
    bool appended = false;
    const std::size_t x = xyzRows.rowFor(dm.ADO_BLH.asString(r, "pntName"), appended);
    if (appended) dm.ADO_XYZ.setValue(x, "num", dm.ADO_BLH.value(r, "num"));
    setRounded(dm.ADO_XYZ, x, "X", xyz.x, kGpsCoordinateDecimals);
    setRounded(dm.ADO_XYZ, x, "Y", xyz.y, kGpsCoordinateDecimals);
    setRounded(dm.ADO_XYZ, x, "Z", xyz.z, kGpsCoordinateDecimals);
  }
}

namespace {

// Point errors and ellipses of the Gauss table after its first k rows (outXYError).
void writeGaussErrors(TGPSDM& dm) {
  const GpsNetState& n = dm.net;
  Table& t = dm.ado_gxy;
  const NameIndex points(n.points3D);
  // The first fixed3D rows are skipped, so their error cells stay as they are.
  for (std::size_t r = static_cast<std::size_t>(n.fixed3D); r < t.rowCount(); ++r) {
    const int j = points(t.asString(r, "pntName"));
    if (j < 0) continue;
    const std::array<double, 4> q = gaussBlock(n, j, j);
    // Negative diagonals are clamped before the square roots. The factor 1000 turns m into mm.
    // Example: qxx = 4e-6 and qyy = 9e-6 give Mx 2.00, My 3.00 and Mp √13e-6·1000 = 3.61.
    const double qxx = std::max(0.0, q[0]), qyy = std::max(0.0, q[3]), qxy = q[1];
    setRounded(t, r, "Mx", 1000 * std::sqrt(qxx), 2);
    setRounded(t, r, "My", 1000 * std::sqrt(qyy), 2);
    setRounded(t, r, "Mp", 1000 * std::sqrt(qxx + qyy), 2);
    const ErrorEllipse e = errorEllipse(1.0, qxy, qyy, qxx);
    setRounded(t, r, "E", 1000 * e.E, 2);
    setRounded(t, r, "F", 1000 * e.F, 2);
    setRounded(t, r, "T", radToDms(e.T), 4);
  }
}

}  // namespace

void geodeticToGauss(TGPSDM& dm, bool withPrecision) {
  dm.createEllipse(true);
  GpsNetState& n = dm.net;
  if (withPrecision) {
    n.gauss.assign(n.points3D.size(), coor_2{});
    n.toGauss.assign(n.points3D.size(), {});
  }
  const NameIndex points(n.points3D);
  PointRows gaussRows(dm.ado_gxy);
  for (std::size_t r = 0; r < dm.ADO_BLH.rowCount(); ++r) {
    const auto B = dm.ADO_BLH.asFloat(r, "B"), L = dm.ADO_BLH.asFloat(r, "L");
    if (!B || !L) continue;
    const std::string name = dm.ADO_BLH.asString(r, "pntName");
    // After an adjustment the unrounded latitude and longitude of the geodetic step.
    const int j = withPrecision ? points(name) : -1;
    const auto sj = static_cast<std::size_t>(j);
    // sj is used only when j ≥ 0. The unrounded B and L are taken only when geodetic propagation
    // happened; otherwise the table's d.mmss values are converted.
    const coor_2 bl = j >= 0 && n.geodeticPropagated ? n.geodetic[sj] : coor_2{dmsToRad(*B), dmsToRad(*L)};
    const coor_2 xy = dm.ellipse.BL2xy(bl, dm.centerLongitude, dm.gridY0);
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) continue;
    bool appended = false;
    const std::size_t g = gaussRows.rowFor(name, appended);
    // Unlike the other conversions, num is rewritten on every row as the 1-based BLH row position.
    dm.ado_gxy.setValue(g, "num", Value{static_cast<long long>(r + 1)});
    setRounded(dm.ado_gxy, g, "x", xy.x, kGpsCoordinateDecimals);
    setRounded(dm.ado_gxy, g, "y", xy.y, kGpsCoordinateDecimals);
    if (j < 0) continue;
    n.gauss[sj] = xy;
    const twoarray jac = dm.ellipse.ErrFactorBL2xy(bl, dm.centerLongitude);
    for (std::size_t a = 0; a < 2; ++a)
      for (std::size_t c = 0; c < 2; ++c) n.toGauss[sj][2 * a + c] = jac[a][c];
  }
  if (withPrecision) {
    // The Gauss error cells are written only after the Jacobians of this pass are stored.
    n.gaussPropagated = n.geodeticPropagated;
    writeGaussErrors(dm);
  }
}

void gaussToGeodetic(TGPSDM& dm) {
  dm.createEllipse(true);
  PointRows blhRows(dm.ADO_BLH);
  for (std::size_t r = 0; r < dm.ado_gxy.rowCount(); ++r) {
    const auto x = dm.ado_gxy.asFloat(r, "x"), y = dm.ado_gxy.asFloat(r, "y");
    if (!x || !y) continue;
    // xy2BL takes the same central meridian and false easting as BL2xy, so the two functions
    // reverse each other's direction.
    const coor_2 bl = dm.ellipse.xy2BL({*x, *y}, dm.centerLongitude, dm.gridY0);
    if (!std::isfinite(bl.x) || !std::isfinite(bl.y)) continue;
    bool appended = false;
    const std::size_t b = blhRows.rowFor(dm.ado_gxy.asString(r, "pntName"), appended);
    if (appended) dm.ADO_BLH.setValue(b, "num", dm.ado_gxy.value(r, "num"));
    setRounded(dm.ADO_BLH, b, "B", radToDms(bl.x), 10);
    setRounded(dm.ADO_BLH, b, "L", radToDms(bl.y), 10);
  }
}

MsgLines changeProjectionZone(TGPSDM& dm, const std::string& meridian, const std::string& height) {
  MsgLines out;
  const auto m = parseFloat(meridian), h = parseFloat(height);
  // If either text fails to parse, nothing has been changed yet.
  if (!m || !h) {
    addMsg(out, "中央经线(dms)与投影大地高(m)须为数值", MsgColor::Red);
    return out;
  }
  // Going down: Gauss coordinates become B, L and then XYZ in the current zone. The new meridian
  // and height go into the plane-system sheet row. The way back to BLH and Gauss then runs with
  // createEllipse called again.
  dm.ADO_BLH.clear();
  gaussToGeodetic(dm);
  dm.ADO_XYZ.clear();
  geodeticToGeocentric(dm);
  if (const auto r = dm.sheetRow(kSheetPlaneSystem)) {
    dm.ADO_knwnpnt.setValue(*r, "X", Value{*m});
    dm.ADO_knwnpnt.setValue(*r, "Y", Value{*h});
  }
  geocentricToGeodetic(dm, false);
  geodeticToGauss(dm, false);
  // The stored Jacobians belong to the old zone and the way back ran without precision, so both
  // flags are cleared. The covariance functions then give zero.
  dm.net.geodeticPropagated = dm.net.gaussPropagated = false;
  addMsg(out, "投影换带完成，大地坐标表、高斯坐标表中的坐标属于以下坐标系：");
  addMsg(out, "中央子午线经度:" + meridian + ",  投影面大地高:" + height + "m.");
  return out;
}

// ---------------------------------------------------------------------------------------------
// Distances, azimuths and angles

void copyPointPairs(TGPSDM& dm, bool gauss) {
  // Gauss picks its pairs from the 3D vector table, the independent system from ado_vct2d.
  Table& target = gauss ? dm.ADO_gDA : dm.ADO_cDA;
  const Table& source = gauss ? dm.ADO_vct : dm.ado_vct2d;
  target.clearFilter();
  target.clear();
  std::map<std::pair<std::string, std::string>, bool> seen;
  for (std::size_t r = 0; r < source.rowCount(); ++r) {
    const std::string a = nameKey(source.asString(r, "this")), b = nameKey(source.asString(r, "that"));
    // Blank ends are skipped, and a repeated pair is skipped only in the same direction: A–B and
    // B–A both stay. Names are stored as keys, not as typed.
    if (a.empty() || b.empty() || !seen.emplace(std::make_pair(a, b), true).second) continue;
    const std::size_t t = target.append();
    // num is the 1-based row position.
    target.setValue(t, "num", Value{static_cast<long long>(t + 1)});
    target.setValue(t, "this", Value{a});
    target.setValue(t, "that", Value{b});
  }
}

void relabelDistanceErrors(Table& t, bool relative) {
  // The same three columns hold side errors, or, when relative is set, the relative ellipse E, F
  // and T.
  t.field("derr").caption = relative ? "E(mm)" : "Ms(mm)";
  t.field("aerr").caption = relative ? "F(mm)" : "Ma(\")";
  t.field("ppm").caption = relative ? "T(d.m)" : "ppm";
}

namespace {

struct PlaneFrame {
  const Table& coordinates;
  const TStringList& points;
  int unknownPoints;
  // Holds x then y of each point, in the order of the points list. Only entries that the
  // coordinate vector reaches are filled.
  twoarray coor;  // 2N × 1, m
};

PlaneFrame planeFrame(const TGPSDM& dm, bool gauss) {
  const GpsNetState& n = dm.net;
  const TStringList& pts = gauss ? n.points3D : n.points2D;
  twoarray c(2 * pts.size(), 1);
  const std::vector<coor_2>& xy = gauss ? n.gauss : n.plane;
  for (std::size_t i = 0; i < pts.size() && i < xy.size(); ++i) {
    c[2 * i][0] = xy[i].x;
    c[2 * i + 1][0] = xy[i].y;
  }
  return {gauss ? dm.ado_gxy : dm.ADO_cxy, pts,
          gauss ? n.solution3D.unknownPoints : n.solution2D.unknownPoints, std::move(c)};
}

// The x, y of every named row of a coordinate table, by name.
std::unordered_map<std::string, coor_2> coordinatesByName(const Table& t) {
  std::unordered_map<std::string, coor_2> xy;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, "x"), y = t.asFloat(r, "y");
    // Rows missing x or y are left out; for a repeated name the first row wins.
    if (x && y) xy.emplace(nameKey(t.asString(r, "pntName")), coor_2{*x, *y});
  }
  return xy;
}

bool precisionAvailable(const GpsNetState& n, bool gauss) {
  // Gauss precision needs propagation through both Jacobians, while the independent system reads
  // solution2D directly.
  return gauss ? n.gaussPropagated : n.solution2D.valid();
}

}  // namespace

void pairDistancesAzimuths(TGPSDM& dm, bool gauss, bool withPrecision, bool relative) {
  Table& t = gauss ? dm.ADO_gDA : dm.ADO_cDA;
  relabelDistanceErrors(t, relative);
  const PlaneFrame f = planeFrame(dm, gauss);
  // When precision is unavailable the error cells are left as they were.
  withPrecision = withPrecision && precisionAvailable(dm.net, gauss);
  const PlaneCofactors q{dm.net, gauss, {}};
  // The lookup takes flat 2N indices and returns mm², which sideError, relativeEllipse and
  // angleError read.
  const CofactorLookup lookup = [&q](long i, long j) { return q(i, j); };
  const std::unordered_map<std::string, coor_2> xy = coordinatesByName(f.coordinates);
  const NameIndex points(f.points);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string a = nameKey(t.asString(r, "this")), b = nameKey(t.asString(r, "that"));
    const auto pa = xy.find(a), pb = xy.find(b);
    if (pa == xy.end() || pb == xy.end()) continue;
    // The distance and azimuth come from the table's rounded coordinates, not from the solution
    // vector.
    const auto [s, alpha] = inverseProblem(pa->second, pb->second);
    setRounded(t, r, "dist", s, kGpsCoordinateDecimals);
    setRounded(t, r, "azim", radToDms(alpha), 8);
    if (!withPrecision) continue;
    const int i = points(a), j = points(b);
    if (i < 0 || j < 0) continue;
    if (!relative) {
      const SideError e = sideError(i, j, lookup, f.unknownPoints, 1.0, f.coor);
      setRounded(t, r, "derr", e.distanceMm, 2);
      setRounded(t, r, "aerr", e.azimuthSec, 2);
      if (e.distanceMm > 0) {
        // K is the 1:K ratio s / Ms in metres. Example: s = 1200 m and Ms = 6 mm give K 200000 and
        // ppm 0.006 / 1200·1e6 = 5.00.
        t.setValue(r, "K", Value{std::round(s / (e.distanceMm / 1000))});
        setRounded(t, r, "ppm", e.distanceMm / 1000 / s * 1e6, 2);
      } else {
        // A zero side error leaves K and ppm empty rather than dividing by zero.
        t.setValue(r, "K", Value{});
        t.setValue(r, "ppm", Value{});
      }
    } else {
      // For the relative ellipse K is emptied, and the ppm column holds T as d.mmss with 4
      // decimals.
      const ErrorEllipse e = relativeEllipse(i, j, lookup, f.unknownPoints);
      setRounded(t, r, "derr", e.E, 2);
      setRounded(t, r, "aerr", e.F, 2);
      t.setValue(r, "K", Value{});
      setRounded(t, r, "ppm", radToDms(e.T), 4);
    }
  }
}

void pairAngles(TGPSDM& dm, bool gauss, bool withPrecision) {
  Table& t = dm.ADO_angle;
  const PlaneFrame f = planeFrame(dm, gauss);
  withPrecision = withPrecision && precisionAvailable(dm.net, gauss);
  const PlaneCofactors q{dm.net, gauss, {}};
  const CofactorLookup lookup = [&q](long i, long j) { return q(i, j); };
  const std::unordered_map<std::string, coor_2> xy = coordinatesByName(f.coordinates);
  const NameIndex points(f.points);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string back = t.asString(r, "back"), stn = t.asString(r, "stn"), fore = t.asString(r, "fore");
    const auto pb = xy.find(nameKey(back)), ps = xy.find(nameKey(stn)), pf = xy.find(nameKey(fore));
    if (pb == xy.end() || ps == xy.end() || pf == xy.end()) continue;
    // The angle is the azimuth to fore minus the azimuth to back. Example: 100° to fore and 30° to
    // back give 70°.
    const double angle = normRad(inverseProblem(ps->second, pf->second).second -
                                 inverseProblem(ps->second, pb->second).second);
    setRounded(t, r, "angle", radToDms(angle), 8);
    if (!withPrecision) continue;
    const int is = points(stn), ib = points(back), iff = points(fore);
    if (is < 0 || ib < 0 || iff < 0) continue;
    // The point order passed is station, fore, back, which matches the angle's sense.
    setRounded(t, r, "ma", angleError(is, iff, ib, lookup, f.unknownPoints, 1.0, f.coor), 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Residual checks

MsgLines checkVectorBlunders(TGPSDM& dm, double a, double b, double k) {
  Table& t = dm.ADO_vct;
  TStringList found;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const double dx = t.asFloat(r, "DX").value_or(0), dy = t.asFloat(r, "DY").value_or(0),
                 dz = t.asFloat(r, "DZ").value_or(0);
    // S is the vector's length in metres, from the observed components. Missing components count
    // as 0.
    const double S = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The limit is k·√(a² + (b·S/1000)²). Example: a 5, b 1, S 10000, k 3 gives 3·√(25 + 100) ≈
    // 33.54.
    const double limit = k * std::sqrt(a * a + (b * S / 1000) * (b * S / 1000));
    bool beyond = false;
    for (const char* f : {"Vdx", "Vdy", "Vdz"})
      beyond = beyond || std::abs(t.asFloat(r, f).value_or(0)) > limit;
    if (beyond) {
      // The × mark is set on rows beyond the limit and cleared on all others, so marks from an
      // earlier check do not stay. found numbers its lines from 1.
      t.setValue(r, "v3", Value{std::string("×")});
      found.push_back(std::to_string(found.size() + 1) + " " + t.asString(r, "this") + " , " +
                      t.asString(r, "that") + " , " + t.asString(r, "sessn"));
    } else {
      t.setValue(r, "v3", Value{});
    }
  }
  const std::string kText = fmtFloatShort(k);
  MsgLines out;
  const bool clean = found.empty();
  const std::string heading = clean ? "基线向量的改正数都没有超出" + kText + "倍中误差,没有发现粗差！"
                                    : "共有" + std::to_string(found.size()) + "条基线向量的改正数超出" +
                                          kText + "倍中误差,有粗差存在！";
  if (clean) {
    addMsg(out, heading, MsgColor::Green);
  } else {
    addAlarm(out, heading, MsgColor::Red);
    for (const std::string& s : found) addMsg(out, s, MsgColor::Red);
  }
  return out;
}

MsgLines compareConstrainedWithFree(GpsProject& p) {
  TGPSDM& dm = p.dm;
  MsgLines out;
  addMsg(out, "检查约束与无约束平差后同名基线向量改正数较差是否超限(2倍弦长中误差),");
  addMsg(out, "请确认当前基线向量表格数据是三维约束平差后的结果数据!");
  struct Kept {
    std::string from, to, session;
    double v[3];
  };
  std::vector<Kept> kept;
  Table& vt = dm.ADO_vct;
  // The current residuals, taken as the constrained ones, are kept by key before the free run
  // overwrites the table.
  for (std::size_t r = 0; r < vt.rowCount(); ++r)
    kept.push_back({nameKey(vt.asString(r, "this")),
                    nameKey(vt.asString(r, "that")),
                    nameKey(vt.asString(r, "sessn")),
                    {vt.asFloat(r, "Vdx").value_or(0), vt.asFloat(r, "Vdy").value_or(0),
                     vt.asFloat(r, "Vdz").value_or(0)}});
  const int method = p.options.netmethod;
  // The free run is forced to netmethod 0, and the caller's method is restored right after,
  // whatever the outcome.
  p.options.netmethod = 0;
  bool freeOk = false;
  adjustGpsNetworkFree(p, &freeOk, true);
  p.options.netmethod = method;
  const char* fields[] = {"Vdx", "Vdy", "Vdz"};
  // The residual columns are relabelled because they will hold differences.
  for (const char* f : fields) vt.field(f).caption = std::string("d") + f + "(mm)";
  const NetworkPrecision& np = dm.GPSNetPrecise;
  int beyond = 0;
  for (const Kept& k : kept) {
    std::optional<std::size_t> row;
    double sign = 1;
    // The same direction is searched first. Only if it is not found is the reversed pair tried,
    // with the sign turned.
    for (std::size_t r = 0; r < vt.rowCount() && !row; ++r)
      if (nameKey(vt.asString(r, "this")) == k.from && nameKey(vt.asString(r, "that")) == k.to &&
          nameKey(vt.asString(r, "sessn")) == k.session)
        row = r;
    for (std::size_t r = 0; r < vt.rowCount() && !row; ++r)
      if (nameKey(vt.asString(r, "this")) == k.to && nameKey(vt.asString(r, "that")) == k.from &&
          nameKey(vt.asString(r, "sessn")) == k.session) {
        row = r;
        sign = -1;
      }
    // Baselines missing from the new table are skipped and not counted.
    if (!row) continue;
    const double dx = vt.asFloat(*row, "DX").value_or(0), dy = vt.asFloat(*row, "DY").value_or(0),
                 dz = vt.asFloat(*row, "DZ").value_or(0);
    const double S = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The limit is twice the chord error from the network's a and b, computed as in
    // checkVectorBlunders with k = 2.
    const double limit = 2 * std::sqrt(np.a * np.a + (np.b * S / 1000) * (np.b * S / 1000));
    bool over = false;
    for (int c = 0; c < 3; ++c) {
      const double now = vt.asFloat(*row, fields[c]).value_or(0);
      // Kept − new in the kept direction; a turned row holds the new residual negated.
      const double diff = sign > 0 ? k.v[c] - now : now + k.v[c];
      vt.setValue(*row, fields[c], Value{roundTo(kGpsResidualDecimals, diff)});
      over = over || std::abs(diff) > limit;
    }
    if (over) {
      addMsg(out,
             vt.asString(*row, "this") + " - " + vt.asString(*row, "that") + " " +
                 vt.asString(*row, "sessn") + ", 超限!",
             MsgColor::Red);
      ++beyond;
    }
  }
  if (beyond > 0)
    addAlarm(out, "共有" + std::to_string(beyond) + "条超限!", MsgColor::Red);
  else
    addMsg(out, "没有超限!", MsgColor::Green);
  // The comparison is still reported when the free run failed, followed by this warning.
  if (!freeOk) addMsg(out, "无约束平差未能正常完成", MsgColor::Red);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The engine route

namespace {

// Line 1 of both engine texts: the X and Y texts of the sheet's first row, and its Z text when given.
std::string precisionLine(const Table& s) {
  // An empty sheet gives the line "5,1".
  if (s.empty()) return "5,1";
  auto text = [&](const char* f) { return trim(s.asText(0, s.fieldIndex(f))); };
  std::string first = text("X") + "," + text("Y");
  // Z is added only when its text is not empty, so two or three values can be written.
  if (!text("Z").empty()) first += "," + text("Z");
  return first;
}

// The run information of an engine network, then its points (pointLine) or its problems; red when it
// failed.
template <typename Network, typename PointLine>
MsgLines engineRunLines(const Network& net, const PointLine& pointLine, bool* ok) {
  TStringList info = networkReport(net);
  // A run counts as failed when adjustStatus is not positive. Its problem lines are then listed
  // instead of points, all in red.
  const bool success = net.adjustStatus > 0;
  if (!success) {
    const TStringList problems = problemLines(net);
    info.insert(info.end(), problems.begin(), problems.end());
  } else {
    for (int i = 0; i < net.pntSum; ++i) info.push_back(pointLine(i));
  }
  MsgLines out;
  for (const std::string& l : info) addMsg(out, l, success ? MsgColor::Normal : MsgColor::Red);
  if (ok) *ok = success;
  return out;
}

}  // namespace

TStringList gpsEngineObservationText(const GpsProject& p) {
  const TGPSDM& dm = p.dm;
  const Table& s = dm.ADO_knwnpnt;
  auto text = [&](std::size_t r, const char* f) { return trim(s.asText(r, s.fieldIndex(f))); };
  TStringList lines;
  lines.push_back(precisionLine(s));
  lines.push_back("椭球参数");
  lines.push_back("平面坐标系参数");
  // Both estimate lines carry the same flag pair.
  const std::string estimate = p.options.figureScaleResolutionParam ? "1,1" : "0,0";
  lines.push_back(estimate);
  lines.push_back(estimate);
  lines.push_back("1,1");
  // Fixed-point rows after the fourth; rows without a name or a Z (plane rows) mean nothing to
  // the geocentric engine and are left out rather than reported as bad lines.
  for (std::size_t r = 4; r < s.rowCount(); ++r) {
    const std::string name = trim(s.asString(r, "pName"));
    if (name.empty() || text(r, "Z").empty() || trim(s.asString(r, "descr")) != kSheetFixed3D) continue;
    lines.push_back(name + "," + text(r, "X") + "," + text(r, "Y") + "," + text(r, "Z"));
  }
  const Table& v = dm.ADO_vct;
  for (std::size_t r = 0; r < v.rowCount(); ++r) {
    std::string line = v.asString(r, "this") + "," + v.asString(r, "that");
    // Each vector line is this, that, the three components, six covariance terms and the session.
    // Empty cells are written as 0.
    for (const char* f : {"DX", "DY", "DZ", "Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"})
      line += "," + fmtFloatShort(v.asFloat(r, f).value_or(0.0));
    lines.push_back(line + "," + v.asString(r, "sessn"));
  }
  return lines;
}

MsgLines runGpsEngineAdjustment(GpsProject& p, bool robust, bool* ok) {
  GpsNetwork3D net(gpsEngineObservationText(p));
  // The blunder method is clamped to 0–3. The threshold falls back to 1.9 when its text does not
  // parse.
  net.blunderType = static_cast<std::uint8_t>(std::clamp(p.options.blunderMethod, 0, 3));
  const double threshold = parseFloat(p.options.blunderTime).value_or(1.9);
  net.maxBLDVdiff = parseFloat(p.options.convergentValue).value_or(0.1) / 10.0;  // mm → cm
  if (robust)
    net.adjustRobust(threshold);
  else
    net.adjust();
  return engineRunLines(
      net,
      [&](int i) {
        const coor_3 c = net.point(i);
        return net.netPnts[static_cast<std::size_t>(i)] + "," + fmtFixed(c.x, 4) + "," + fmtFixed(c.y, 4) +
               "," + fmtFixed(c.z, 4);
      },
      ok);
}

TStringList gpsBLObservationText(GpsProject& p) {
  TGPSDM& dm = p.dm;
  dm.createEllipse(true);
  const Table& s = dm.ADO_knwnpnt;
  // The BL text has one estimate line, not the three of the geocentric text.
  TStringList lines{precisionLine(s), "椭球参数", "平面坐标系参数", "0,0"};
  for (std::size_t r = 4; r < s.rowCount(); ++r) {
    const std::string name = trim(s.asString(r, "pName"));
    if (name.empty() || trim(s.asString(r, "descr")) != kSheetFixed3D) continue;
    const auto x = s.asFloat(r, "X"), y = s.asFloat(r, "Y"), z = s.asFloat(r, "Z");
    if (!x || !y) continue;
    // Small X and Y are already B and L in d.mmss; a geocentric point is taken to B and L on the
    // ellipsoid the B, L vectors were computed on, instead of being read as angles.
    if (std::abs(*x) < 360 && std::abs(*y) < 360) {
      lines.push_back(name + "," + fmtFloatShort(*x) + "," + fmtFloatShort(*y));
    } else if (z) {
      const coor_3 blh = dm.ellipse.XYZ2BLH({*x, *y, *z});
      lines.push_back(name + "," + fmtFixed(radToDms(blh.x), 10) + "," + fmtFixed(radToDms(blh.y), 10));
    }
  }
  const Table& v = dm.ADO_BLHvct;
  for (std::size_t r = 0; r < v.rowCount(); ++r) {
    std::string line = v.asString(r, "this") + "," + v.asString(r, "that");
    // Each BL vector line is this, that, two components, three covariance terms and the session.
    for (const char* f : {"DX", "DY", "Dxx", "Dyy", "Dxy"})
      line += "," + fmtFloatShort(v.asFloat(r, f).value_or(0.0));
    lines.push_back(line + "," + v.asString(r, "sessn"));
  }
  return lines;
}

MsgLines runGpsBLAdjustment(GpsProject& p, bool* ok) {
  // An empty BL vector table stops before any engine run, with ok set false.
  if (p.dm.ADO_BLHvct.empty()) {
    MsgLines none;
    addMsg(none, "BL基线表中没有基线向量，请先用“导入到表”的“BLH”导入", MsgColor::Red);
    if (ok) *ok = false;
    return none;
  }
  GpsNetwork2D net(gpsBLObservationText(p));
  net.adjust();
  bool success = false;
  MsgLines out = engineRunLines(
      net,
      [&](int i) {
        const coor_2 bl = net.point(i);
        const std::string& name = net.netPnts[static_cast<std::size_t>(i)];
        // The engine gives degrees, which are written as d.mmss.
        return name + "," + fmtFixed(degToDms(bl.x), 10) + "," + fmtFixed(degToDms(bl.y), 10);
      },
      &success);
  // The BLH table changes only after a successful run. The filter is cleared first, and a new
  // row's num is its 1-based position after the append.
  if (success) {
    Table& t = p.dm.ADO_BLH;
    t.clearFilter();
    PointRows rows(t);
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_2 bl = net.point(i);
      bool appended = false;
      const std::size_t r = rows.rowFor(net.netPnts[static_cast<std::size_t>(i)], appended);
      if (appended) t.setValue(r, "num", Value{static_cast<long long>(t.rowCount())});
      setRounded(t, r, "B", degToDms(bl.x), 10);
      setRounded(t, r, "L", degToDms(bl.y), 10);
    }
  }
  if (ok) *ok = success;
  return out;
}

// ---------------------------------------------------------------------------------------------
// The network result file

std::string netResultTitle(const GpsProject& p) {
  // netmethod 1 means the independent system; any other value means Gauss.
  return std::string("保存网平差结果坐标与协方差数据") + (p.options.netmethod == 1 ? "(独立" : "(高斯") +
         "坐标系)";
}

bool saveGpsNetResult(const GpsProject& p, const std::string& fname, std::string* error) {
  const GpsNetState& n = p.dm.net;
  const bool plane = p.options.netmethod == 1;
  // The independent system needs a valid 2D solution, and Gauss needs the propagated Gauss blocks.
  if (plane ? !n.solution2D.valid() : !n.gaussPropagated) {
    if (error) *error = plane ? "没有二维平差结果可以保存" : "没有高斯平面坐标的平差结果可以保存";
    return false;
  }
  const TStringList& pts = plane ? n.points2D : n.points3D;
  const std::vector<coor_2>& xy = plane ? n.plane : n.gauss;
  std::vector<double> x, y;
  for (const coor_2& c : xy) {
    x.push_back(c.x);
    y.push_back(c.y);
  }
  // The file holds the whole matrix; it is filled block by block from the solver.
  const std::size_t w = 2 * pts.size();
  // Only blocks of the first u points are filled. Rows and columns of the remaining points stay
  // zero.
  std::vector<std::vector<double>> q(w, std::vector<double>(w, 0.0));
  const PlaneCofactors cof{n, !plane, {}};
  const int u = plane ? n.solution2D.unknownPoints : n.solution3D.unknownPoints;
  for (int a = 0; a < u; ++a)
    for (int b = 0; b < u; ++b) {
      const std::array<double, 4> block = cof.block(a, b);
      for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 2; ++c)
          q[2 * std::size_t(a) + r][2 * std::size_t(b) + c] = block[2 * r + c] * 1e-6;  // mm² → m²
    }
  // The variance factor is written as 1.0, since the cofactors already carry the solution's
  // factor.
  return saveNetData(fname, pts, x, y, q, 1.0, error);
}

}  // namespace orvik
