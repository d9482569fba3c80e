/*
 * Runs the GPS network adjustment. checkNetwork3D validates the sheet and vector table, orders the
 * points with fixed ones last, and carries approximate positions along the vectors.
 * adjustNetwork3D or adjustNetwork2D then builds a weighted linear model in centimetres, solves
 * it, and writes coordinates, precisions and residuals back to the tables. They share state
 * through dm.net and dm.adjustingInfo, so checkNetwork3D must run first, and the plane adjustment
 * projects the positions it left. adjustGpsNetwork drives the sequence from the project options;
 * adjustGpsNetworkFree runs it with the active fixed rows removed.
 */
#include "projects/gps/gps_adjust.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "base/angles.h"
#include "base/matrix.h"
#include "engine/least_squares.h"
#include "engine/plane_precision.h"
#include "projects/gps/gps_results.h"

namespace orvik {

namespace {

// Positions are in metres, but every model row and unknown is in centimetres; this factor converts
// both ways.
constexpr double kCmPerM = 100.0;
constexpr double kSecondsPerRadian = 206265.0;  // the rotation unknowns are in these arc seconds

// Point names compare trimmed and upper-cased, so " p1" and "P1" are one point.
std::string nameKey(const std::string& s) { return upperCase(trim(s)); }

// Rows of the parameter sheet of one kind, in table order.
std::vector<std::size_t> sheetRows(const TGPSDM& dm, const char* kind) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < dm.ADO_knwnpnt.rowCount(); ++r)
    if (trim(dm.ADO_knwnpnt.asString(r, "descr")) == kind) rows.push_back(r);
  return rows;
}

void setRounded(Table& t, std::size_t r, const char* field, double v, int decimals) {
  t.setValue(r, field, Value{roundTo(decimals, v)});
}

// Inverse of a small symmetric positive definite matrix (row by row); false when it is not one.
bool invertSymmetric(std::vector<double>& a, int n) {
  std::vector<double> inv(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) inv[static_cast<std::size_t>(i * n + i)] = 1.0;
  auto at = [n](std::vector<double>& m, int i, int j) -> double& {
    return m[static_cast<std::size_t>(i * n + j)];
  };
  // Gauss–Jordan elimination without row exchange, so each pivot must stay positive and finite.
  // Example: [[4,2],[2,2]] scales row 0 by 1/4, clears column 0, then column 1, leaving inv =
  // [[0.5,−0.5],[−0.5,1]]. On false, a is left partly reduced, and both callers then abandon the
  // run.
  for (int c = 0; c < n; ++c) {
    const double pivot = at(a, c, c);
    if (!(pivot > 0) || !std::isfinite(pivot)) return false;
    for (int j = 0; j < n; ++j) {
      at(a, c, j) /= pivot;
      at(inv, c, j) /= pivot;
    }
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      const double f = at(a, i, c);
      for (int j = 0; j < n; ++j) {
        at(a, i, j) -= f * at(a, c, j);
        at(inv, i, j) -= f * at(inv, c, j);
      }
    }
  }
  a = std::move(inv);
  return true;
}

// The text of a sheet cell as the sheet shows it.
std::string sheetText(const TGPSDM& dm, std::size_t row, const char* field) {
  return dm.ADO_knwnpnt.asText(row, dm.ADO_knwnpnt.fieldIndex(field));
}

// Solves the model and reports a failure in the window's words.
bool solveModel(const LinearModel& model, LeastSquaresSolver& solver, const TStringList& points, int dim,
                int unknownPoints, LeastSquaresResult& result, MsgLines& shown) {
  // result.unknown names a column the solver could not determine. Columns below dim·unknownPoints
  // belong to point unknown/dim (with dim 3, column 7 is point 2), and higher ones to the scale
  // and rotations; a negative index adds no detail.
  result = solver.solve(model);
  if (result.ok()) return true;
  std::string what;
  if (result.unknown >= 0 && result.unknown < dim * unknownPoints)
    what = "：点" + points[static_cast<std::size_t>(result.unknown / dim)] + "的坐标不能确定";
  else if (result.unknown >= dim * unknownPoints)
    what = "：缩放与旋转参数不能确定";
  addAlarm(shown, "法方程不能求解，无法平差" + what, MsgColor::Red);
  return false;
}

// σ̂0 and the χ² bounds with the window's rule for a redundancy below 1.
struct Redundancy {
  int r = 0;
  bool enough = true;
};
Redundancy redundancyOf(int observations, int unknowns, MsgLines& shown) {
  // Example: 10 vectors (30 rows) against 9 point unknowns plus 4 extras give r = 17. 3 rows
  // against 3 unknowns give 0, which is reported and then treated as 1, so σ̂0 = √(vᵀPv / r) never
  // divides by zero.
  Redundancy red{observations - unknowns, true};
  if (red.r < 1) {
    addMsg(shown, kNotEnoughRedundancy, MsgColor::Red);
    red.r = 1;
    red.enough = false;
  }
  return red;
}

// The rows of one vector of `dim` components (cm): component c reads x[end] − x[start] plus the
// scale (column 3u or 2u, coefficient from the component) and rotations (the columns after it, one
// coefficient row per component) = observed − computed. Only unknown points have columns.
void addVectorRows(LinearModel& model, int dim, int start, int end, int unknownPoints, const double* observed,
                   const double* computed, bool withExtras,
                   const std::vector<std::vector<double>>& rotation) {
  // Fixed points (index ≥ u) get no column, so their coordinates act as constants. Each row is
  // added with weight 1, and the caller then sets the real weight block over the rows just added.
  const int u = unknownPoints;
  for (int c = 0; c < dim; ++c) {
    std::vector<int> idx;
    std::vector<double> coef;
    if (start < u) {
      idx.push_back(dim * start + c);
      coef.push_back(-1.0);
    }
    if (end < u) {
      idx.push_back(dim * end + c);
      coef.push_back(1.0);
    }
    if (withExtras) {
      idx.push_back(dim * u);
      // Scale coefficient in cm per ppm: a DX of 10 000 m gives 1.
      coef.push_back(observed[c] * kCmPerM / 1e6);
      const std::vector<double>& r = rotation[static_cast<std::size_t>(c)];
      for (std::size_t e = 0; e < r.size(); ++e) {
        idx.push_back(dim * u + 1 + static_cast<int>(e));
        // Rotation coefficient in cm per arc second: 10 000 m × 100 / 206 265 ≈ 4.85.
        coef.push_back(r[e] * kCmPerM / kSecondsPerRadian);
      }
    }
    model.addRow(idx, coef, (observed[c] - computed[c]) * kCmPerM, 1.0);
  }
}

// Lines that go both to the window and into the report in adjustingInfo.
void showAndAppend(TGPSDM& dm, MsgLines& shown, const std::string& line) {
  addMsg(shown, line);
  dm.adjustingInfo.push_back(line);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The check before an adjustment

GpsNetworkCheck checkNetwork3D(TGPSDM& dm, const std::string& startText) {
  GpsNetworkCheck check;
  GpsNetState& n = dm.net;
  // ADO_XYZ is rebuilt from scratch: fixed points first, then the adjusted points that
  // adjustNetwork3D appends.
  dm.ADO_XYZ.clearFilter();
  dm.ADO_XYZ.clear();
  // Fixed points of the sheet, in table order (loadFixed3D).
  TStringList fixedNames;
  std::vector<coor_3> fixedAt;
  const TEllipse wgs84(1984);
  const std::vector<std::size_t> fixedRows = sheetRows(dm, kSheetFixed3D);
  for (std::size_t k = 0; k < fixedRows.size(); ++k) {
    const std::size_t r = fixedRows[k];
    const std::string name = nameKey(dm.ADO_knwnpnt.asString(r, "pName"));
    // Empty names and repeats are skipped, so the first sheet row of a name wins.
    if (name.empty() || std::find(fixedNames.begin(), fixedNames.end(), name) != fixedNames.end()) continue;
    const auto x = dm.ADO_knwnpnt.asFloat(r, "X"), y = dm.ADO_knwnpnt.asFloat(r, "Y"),
               z = dm.ADO_knwnpnt.asFloat(r, "Z");
    if (!x || !y || !z || !std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*z)) {
      check.inputErrors.push_back("参数表第" + std::to_string(r + 1) + "行：固定点" + name + "的X、Y、Z不全");
      continue;
    }
    coor_3 p{*x, *y, *z};
    // Small X and Y are latitude and longitude (d.mmss) with ellipsoidal height on WGS 84.
    if (std::abs(p.x) < 360 && std::abs(p.y) < 360) p = wgs84.BLH2XYZ({dmsToRad(p.x), dmsToRad(p.y), p.z});
    fixedNames.push_back(name);
    fixedAt.push_back(p);
    const std::size_t row = dm.ADO_XYZ.append();
    // Numbered as listed, so that the adjusted points (k + j + 1) follow on.
    dm.ADO_XYZ.setValue(row, "num", Value{static_cast<long long>(fixedNames.size())});
    dm.ADO_XYZ.setValue(row, "pntName", Value{name});
    dm.ADO_XYZ.setValue(row, "X", Value{p.x});
    dm.ADO_XYZ.setValue(row, "Y", Value{p.y});
    dm.ADO_XYZ.setValue(row, "Z", Value{p.z});
  }
  // Recorded before the assumed start point may be added below, so that noFixedPoint can tell a
  // sheet point from that one.
  n.sheetHadFixed3D = !fixedNames.empty();

  // The vector rows that can be used.
  Table& vt = dm.ADO_vct;
  vt.clearFilter();
  std::vector<std::size_t> usable;
  // Rows with an empty start or end, equal names, or a missing component or main variance become
  // input errors and are left out; the cross covariances may be empty.
  for (std::size_t r = 0; r < vt.rowCount(); ++r) {
    const std::string a = nameKey(vt.asString(r, "this")), b = nameKey(vt.asString(r, "that"));
    const std::string where = "基线表第" + std::to_string(r + 1) + "行" + a + "-" + b + "：";
    if (a.empty() || b.empty() || a == b) {
      check.inputErrors.push_back(where + "起点与终点不能为空或相同");
      continue;
    }
    bool numbers = true;
    for (const char* f : {"DX", "DY", "DZ", "Dxx", "Dyy", "Dzz"}) {
      const auto v = vt.asFloat(r, f);
      numbers = numbers && v && std::isfinite(*v);
    }
    if (!numbers) {
      check.inputErrors.push_back(where + "基线分量或方差不全");
      continue;
    }
    usable.push_back(r);
  }
  if (usable.empty()) check.inputErrors.push_back("基线表中没有可用的基线向量");
  // Any input error stops here, before points, vectors or the vector table are changed.
  if (!check.inputErrors.empty()) return check;

  if (fixedNames.empty()) {
    // The network hangs on the start of its first vector.
    const std::string first = nameKey(vt.asString(usable.front(), "this"));
    // startText "X,Y,Z" places the start point; fewer than three fields leave it at the origin.
    const TStringList f = splitTrimmed(trim(startText), ",");
    coor_3 p{};
    if (f.size() >= 3) p = {textToFloat(f[0]), textToFloat(f[1]), textToFloat(f[2])};
    fixedNames.push_back(first);
    fixedAt.push_back(p);
    const std::size_t row = dm.ADO_XYZ.append();
    dm.ADO_XYZ.setValue(row, "num", Value{1LL});
    dm.ADO_XYZ.setValue(row, "pntName", Value{first});
    dm.ADO_XYZ.setValue(row, "X", Value{p.x});
    dm.ADO_XYZ.setValue(row, "Y", Value{p.y});
    dm.ADO_XYZ.setValue(row, "Z", Value{p.z});
  }
  n.fixed3D = static_cast<int>(fixedNames.size());

  // Point list: the vectors' names sorted, fixed points moved to the end in the order read.
  std::set<std::string> names;
  for (std::size_t r : usable) {
    names.insert(nameKey(vt.asString(r, "this")));
    names.insert(nameKey(vt.asString(r, "that")));
  }
  n.points3D.clear();
  for (const std::string& s : names)
    if (std::find(fixedNames.begin(), fixedNames.end(), s) == fixedNames.end()) n.points3D.push_back(s);
  const int unknownPoints = static_cast<int>(n.points3D.size());
  n.points3D.insert(n.points3D.end(), fixedNames.begin(), fixedNames.end());
  std::unordered_map<std::string, int> index;
  for (std::size_t i = 0; i < n.points3D.size(); ++i) index[n.points3D[i]] = static_cast<int>(i);

  // Every start before its end in the list; empty sessions filled.
  std::set<std::string> sessionsUsed;
  // Swapping the names and negating DX, DY, DZ leaves the covariance unchanged. A blank session
  // gets the lowest unused S number: with S1 and S3 taken, blanks become S2, then S4.
  for (std::size_t r = 0; r < vt.rowCount(); ++r) sessionsUsed.insert(nameKey(vt.asString(r, "sessn")));
  int nextSession = 1;
  for (std::size_t r : usable) {
    const std::string a = vt.asString(r, "this"), b = vt.asString(r, "that");
    // After this, every usable vector's start index is below its end index; equal indices cannot
    // occur, since equal names were rejected.
    if (index[nameKey(a)] > index[nameKey(b)]) {
      vt.setValue(r, "this", Value{b});
      vt.setValue(r, "that", Value{a});
      for (const char* f : {"DX", "DY", "DZ"}) vt.setValue(r, f, Value{-*vt.asFloat(r, f)});
    }
    if (trim(vt.asString(r, "sessn")).empty()) {
      while (sessionsUsed.count("S" + std::to_string(nextSession))) ++nextSession;
      const std::string s = "S" + std::to_string(nextSession++);
      sessionsUsed.insert(s);
      vt.setValue(r, "sessn", Value{s});
    }
  }
  dm.VctPntsSorted = true;

  // The vector array.
  n.vectors3D.clear();
  for (std::size_t r : usable) {
    GpsVectorRecord v;
    v.row = r;
    v.start = index[nameKey(vt.asString(r, "this"))];
    v.end = index[nameKey(vt.asString(r, "that"))];
    const char* comps[] = {"DX", "DY", "DZ"};
    // The deltas passed the numeric check above; empty cross covariances read as 0.
    for (int c = 0; c < 3; ++c) v.delta[static_cast<std::size_t>(c)] = *vt.asFloat(r, comps[c]);
    const char* covs[] = {"Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"};
    for (int c = 0; c < 6; ++c)
      v.covariance[static_cast<std::size_t>(c)] = vt.asFloat(r, covs[c]).value_or(0.0);
    // Session and status are cut to the widths 5 and 1 the table gives them.
    v.session = trim(vt.asString(r, "sessn")).substr(0, 5);
    v.status = trim(vt.asString(r, "status")).substr(0, 1);
    n.vectors3D.push_back(v);
  }

  // Approximate positions carried along the vectors (approxCoords3D).
  const std::size_t N = n.points3D.size();
  n.positions.assign(N, coor_3{});
  std::vector<bool> placed(N, false);
  for (std::size_t k = 0; k < fixedNames.size(); ++k) {
    n.positions[static_cast<std::size_t>(unknownPoints) + k] = fixedAt[k];
    placed[static_cast<std::size_t>(unknownPoints) + k] = true;
  }
  int unplaced = unknownPoints;
  // Passes repeat until one places nothing. Each vector with exactly one placed end fixes the
  // other by adding or subtracting its delta: fixed C at the origin and A→C with delta (1, 2, 3)
  // give A = (−1, −2, −3). The first path found decides the approximate position.
  for (bool moved = true; moved && unplaced > 0;) {
    moved = false;
    for (const GpsVectorRecord& v : n.vectors3D) {
      const auto s = static_cast<std::size_t>(v.start), e = static_cast<std::size_t>(v.end);
      if (placed[s] == placed[e]) continue;
      const double sign = placed[s] ? 1.0 : -1.0;
      const std::size_t from = placed[s] ? s : e, to = placed[s] ? e : s;
      n.positions[to] = {n.positions[from].x + sign * v.delta[0], n.positions[from].y + sign * v.delta[1],
                         n.positions[from].z + sign * v.delta[2]};
      placed[to] = true;
      --unplaced;
      moved = true;
    }
  }
  // Points no vector path reaches from a fixed point are reported, and their positions stay at the
  // origin.
  for (int j = 0; j < unknownPoints; ++j)
    if (!placed[static_cast<std::size_t>(j)])
      check.unreached.push_back(n.points3D[static_cast<std::size_t>(j)]);
  // True only when the network is complete but hangs on the assumed start point alone.
  check.noFixedPoint = check.unreached.empty() && !n.sheetHadFixed3D;
  return check;
}

// ---------------------------------------------------------------------------------------------
// Statistics lines

void addSigmaCheckLines(TGPSDM& dm, double lowBound, double highBound, double sigmaPosterior,
                        double sigmaPrior, MsgLines& shown) {
  const NetworkPrecision& np = dm.GPSNetPrecise;
  showAndAppend(
      dm, shown,
      "单位权中误差Mo:验前／验后=" + fmtFixed(sigmaPrior, 3) + "/" + fmtFixed(sigmaPosterior, 3) + "cm");
  // Both σ values are in cm. The a-posteriori chord precision scales a and b by σ̂/σ, so 0.765 /
  // 0.51 = 1.5 gives 7.5 mm + 1.5 ppm from 5 mm + 1 ppm. A zero prior σ keeps the ratio at 1.
  const double ratio = sigmaPrior > 0 ? sigmaPosterior / sigmaPrior : 1.0;
  showAndAppend(dm, shown,
                "GPS弦长精度: 验前 " + fmtFixed(np.a, 2) + "mm + " + fmtFixed(np.b, 2) + "ppm ／ 验后 " +
                    fmtFixed(np.a * ratio, 2) + "mm + " + fmtFixed(np.b * ratio, 2) + "ppm");
  // The bounds are printed low to high whatever order they arrive in. The pass or fail line goes
  // to the window only, not into adjustingInfo.
  const std::string range = "95%置信区间(" + fmtFixed(std::min(lowBound, highBound), 2) + "," +
                            fmtFixed(std::max(lowBound, highBound), 2) + "),检验";
  if (inRange(sigmaPosterior, lowBound, highBound))
    addMsg(shown, range + "通过！", MsgColor::Green);
  else
    addMsg(shown, range + "未通过！", MsgColor::Red);
}

// ---------------------------------------------------------------------------------------------
// The geocentric adjustment

bool adjustNetwork3D(TGPSDM& dm, bool estimate, double sigma0, MsgLines& shown) {
  GpsNetState& n = dm.net;
  const int k = n.fixed3D;
  const int N = static_cast<int>(n.points3D.size());
  const int u = N - k;
  // The scale and three rotations are estimated only with estimate set and more than two fixed
  // points; they take the columns after the 3u point columns.
  const int p = (k > 2 && estimate) ? 4 : 0;
  const auto nv = static_cast<int>(n.vectors3D.size());
  n.solution3D = {};
  n.lastRunFailed = false;
  // No unknown at all means nothing to solve.
  if (3 * u + p == 0) {
    addMsg(shown, "没有待定点，无需平差", MsgColor::Red);
    n.lastRunFailed = true;
    return false;
  }
  auto model = std::make_shared<LinearModel>(3 * u + p);
  for (const GpsVectorRecord& v : n.vectors3D) {
    const double* d = v.delta.data();
    // Row c gives the coefficients of component c for the x, y, z rotations, built from the
    // observed delta in cross-product form.
    const std::vector<std::vector<double>> rotation = {
        {0.0, -d[2], d[1]}, {d[2], 0.0, -d[0]}, {-d[1], d[0], 0.0}};
    const coor_3& ps = n.positions[static_cast<std::size_t>(v.start)];
    const coor_3& pe = n.positions[static_cast<std::size_t>(v.end)];
    // Taken from the approximate positions of checkNetwork3D, so the unknowns are corrections to
    // those.
    const double computed[3] = {pe.x - ps.x, pe.y - ps.y, pe.z - ps.z};
    const int first = model->rows();
    addVectorRows(*model, 3, v.start, v.end, u, d, computed, p == 4, rotation);
    const auto& q = v.covariance;
    // The six stored values expand to the full symmetric 3 × 3 (xx, yy, zz, xy, xz, yz); dividing
    // by σ0² before inverting gives weights P = σ0² D⁻¹.
    std::vector<double> w = {q[0], q[3], q[4], q[3], q[1], q[5], q[4], q[5], q[2]};
    for (double& x : w) x /= sigma0 * sigma0;
    if (!invertSymmetric(w, 3)) {
      addAlarm(shown,
               "基线" + n.points3D[static_cast<std::size_t>(v.start)] + "-" +
                   n.points3D[static_cast<std::size_t>(v.end)] + "(第" + std::to_string(v.row + 1) +
                   "行)的协方差阵不正定，无法平差",
               MsgColor::Red);
      n.lastRunFailed = true;
      return false;
    }
    model->setWeightBlock(first, 3, w);
  }
  auto solver = std::make_shared<SparseLeastSquares>();
  LeastSquaresResult res;
  if (!solveModel(*model, *solver, n.points3D, 3, u, res, shown)) {
    n.lastRunFailed = true;
    return false;
  }
  // Three observation rows per vector.
  const Redundancy red = redundancyOf(3 * nv, 3 * u + p, shown);
  const auto [s1, s2] = chiSquareSigmaBounds(red.r, sigma0);
  // Example: vᵀPv = 4.5 with r = 18 gives σ̂0 = 0.5 cm.
  const double sigmaPost = std::sqrt(res.weightedSquareSum / red.r);
  n.sigma0Posterior = sigmaPost;
  // A forced redundancy still writes results, but marks the run failed and makes the return value
  // false.
  n.lastRunFailed = !red.enough;

  addMsg(shown, "GPS三维向量网平差完成！");
  showAndAppend(
      dm, shown,
      "控制点数：" + std::to_string(N) + "个,已知/未知:" + std::to_string(k) + "/" + std::to_string(u));
  showAndAppend(dm, shown, "基线观测数量:" + std::to_string(nv));
  addSigmaCheckLines(dm, s1, s2, sigmaPost, sigma0, shown);
  const auto X = [&](int i) { return res.x[static_cast<std::size_t>(i)]; };
  if (p == 4) {
    // X(3u) reads in ppm and the rotations in arc seconds because of the coefficients
    // addVectorRows used.
    showAndAppend(dm, shown, "尺度缩放k=" + fmtFixed(X(3 * u), 5) + "ppm");
    showAndAppend(dm, shown,
                  "旋转角:εx=" + fmtFixed(X(3 * u + 1), 3) + "\", εy=" + fmtFixed(X(3 * u + 2), 3) +
                      "\", εz=" + fmtFixed(X(3 * u + 3), 3) + "\"");
  }
  // The variance factor is stored in m²: σ̂0 = 0.5 cm gives 2.5e-5.
  n.solution3D = {model,         solver, 3,     u, (sigmaPost / kCmPerM) * (sigmaPost / kCmPerM),
                  res.residuals, red.r,  sigma0};
  for (int j = 0; j < u; ++j) {
    coor_3& pos = n.positions[static_cast<std::size_t>(j)];
    // Corrections are in cm, hence the division by 100: X = 1.23 moves the coordinate by 0.0123 m.
    pos.x = roundTo(kGpsCoordinateDecimals, pos.x + X(3 * j) / kCmPerM);
    pos.y = roundTo(kGpsCoordinateDecimals, pos.y + X(3 * j + 1) / kCmPerM);
    pos.z = roundTo(kGpsCoordinateDecimals, pos.z + X(3 * j + 2) / kCmPerM);
  }
  Table& xyz = dm.ADO_XYZ;
  for (int j = 0; j < u; ++j) {
    const std::size_t r = xyz.append();
    const coor_3& pos = n.positions[static_cast<std::size_t>(j)];
    // Numbered on after the k fixed rows that checkNetwork3D wrote.
    xyz.setValue(r, "num", Value{static_cast<long long>(k + j + 1)});
    xyz.setValue(r, "pntName", Value{n.points3D[static_cast<std::size_t>(j)]});
    xyz.setValue(r, "X", Value{pos.x});
    xyz.setValue(r, "Y", Value{pos.y});
    xyz.setValue(r, "Z", Value{pos.z});
    const std::array<double, 9> q = n.positionBlock(j, j);
    // mx, my, mz are 1000 times the square roots of the block's diagonal, with negative diagonals
    // counted as 0; mp combines the three.
    const double mx = 1000 * std::sqrt(std::max(0.0, q[0])), my = 1000 * std::sqrt(std::max(0.0, q[4])),
                 mz = 1000 * std::sqrt(std::max(0.0, q[8]));
    setRounded(xyz, r, "mx", mx, 2);
    setRounded(xyz, r, "my", my, 2);
    setRounded(xyz, r, "mz", mz, 2);
    setRounded(xyz, r, "mp", std::sqrt(mx * mx + my * my + mz * mz), 2);
  }
  Table& vt = dm.ADO_vct;
  const char* labels[] = {"Vdx", "Vdy", "Vdz"};
  for (int c = 0; c < 3; ++c) vt.field(labels[c]).caption = std::string(labels[c]) + "(mm)";
  // Residuals come in cm, so ×10 gives mm. They are written by v.row and land on the original
  // vector rows even when rows before them were skipped.
  for (std::size_t i = 0; i < n.vectors3D.size(); ++i)
    for (int c = 0; c < 3; ++c)
      setRounded(vt, n.vectors3D[i].row, labels[c], 10.0 * res.residuals[3 * i + static_cast<std::size_t>(c)],
                 kGpsResidualDecimals);
  return red.enough;
}

// ---------------------------------------------------------------------------------------------
// The plane adjustment

namespace {

// A vector reduced to the plane: its projected difference turned by da, with its 2 × 2 covariance.
struct PlaneVector {
  int start = 0, end = 0;  // in points2D
  double dx = 0, dy = 0;
  double qxx = 0, qyy = 0, qxy = 0;  // cm² (the 3-D table's unit)
};

// Rebuilds ado_vct2d with one row per 3-D vector, in the same order as the returned list. Each
// vector runs from its approximate start to start + delta. Both ends are projected with false
// easting 0 and the difference is turned by da. The covariance is propagated through the XYZ→BL
// and BL→xy Jacobians at the end point and the turn R. points2D must already be set, as index2
// maps names into it.
std::vector<PlaneVector> planeVectors(TGPSDM& dm, double da) {
  GpsNetState& n = dm.net;
  std::unordered_map<std::string, int> index2;
  for (std::size_t i = 0; i < n.points2D.size(); ++i) index2[n.points2D[i]] = static_cast<int>(i);
  Table& t = dm.ado_vct2d;
  t.clearFilter();
  t.clear();
  std::vector<PlaneVector> out;
  const double c = std::cos(da), s = std::sin(da);
  for (std::size_t i = 0; i < n.vectors3D.size(); ++i) {
    const GpsVectorRecord& v = n.vectors3D[i];
    const coor_3 from = n.positions[static_cast<std::size_t>(v.start)];
    const coor_3 to{from.x + v.delta[0], from.y + v.delta[1], from.z + v.delta[2]};
    const twoarray j1 = dm.ellipse.ErrFactorXYZ2BLH(to);
    const coor_3 blTo = dm.ellipse.XYZ2BLH(to), blFrom = dm.ellipse.XYZ2BLH(from);
    const twoarray j2 = dm.ellipse.ErrFactorBL2xy({blTo.x, blTo.y}, dm.centerLongitude);
    const coor_2 pf = dm.ellipse.BL2xy({blFrom.x, blFrom.y}, dm.centerLongitude, 0.0);
    const coor_2 pt = dm.ellipse.BL2xy({blTo.x, blTo.y}, dm.centerLongitude, 0.0);
    const double dx = pt.x - pf.x, dy = pt.y - pf.y;
    PlaneVector pv;
    pv.start = index2[n.points3D[static_cast<std::size_t>(v.start)]];
    pv.end = index2[n.points3D[static_cast<std::size_t>(v.end)]];
    // Turns the projected difference by da with the same formula used for the starting plane
    // coordinates.
    pv.dx = c * dx + s * dy;
    pv.dy = -s * dx + c * dy;
    // G = R·J2·J1 (2 × 3); Q2 = G·D·Gᵀ.
    const double R[2][2] = {{c, s}, {-s, c}};
    double G[2][3] = {};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 3; ++b)
        for (int m = 0; m < 2; ++m)
          for (int l = 0; l < 2; ++l)
            G[a][b] += R[a][m] * j2[std::size_t(m)][std::size_t(l)] * j1[std::size_t(l)][std::size_t(b)];
    const auto& q = v.covariance;
    const double D[3][3] = {{q[0], q[3], q[4]}, {q[3], q[1], q[5]}, {q[4], q[5], q[2]}};
    double Q[2][2] = {};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int l = 0; l < 3; ++l)
          for (int m = 0; m < 3; ++m) Q[a][b] += G[a][l] * D[l][m] * G[b][m];
    pv.qxx = Q[0][0];
    pv.qyy = Q[1][1];
    pv.qxy = Q[0][1];
    out.push_back(pv);
    const std::size_t r = t.append();
    const Table& vt = dm.ADO_vct;
    // Rows are numbered from 1 and copy names, session and status from the vector's original row.
    t.setValue(r, "num", Value{static_cast<long long>(i + 1)});
    t.setValue(r, "this", Value{vt.asString(v.row, "this")});
    t.setValue(r, "that", Value{vt.asString(v.row, "that")});
    t.setValue(r, "DX", Value{pv.dx});
    t.setValue(r, "DY", Value{pv.dy});
    t.setValue(r, "S", Value{std::hypot(pv.dx, pv.dy)});
    t.setValue(r, "Dxx", Value{pv.qxx});
    t.setValue(r, "Dyy", Value{pv.qyy});
    t.setValue(r, "Dxy", Value{pv.qxy});
    t.setValue(r, "sessn", Value{vt.asString(v.row, "sessn")});
    t.setValue(r, "status", Value{vt.asString(v.row, "status")});
  }
  return out;
}

}  // namespace

// Fills ado_vct2d for a given turn without adjusting; the returned vectors are not kept.
void reduceVectorsToPlane(TGPSDM& dm, double da) { planeVectors(dm, da); }

bool adjustNetwork2D(TGPSDM& dm, bool heightModel, bool estimate, double sigma0, MsgLines& shown) {
  GpsNetState& n = dm.net;
  n.solution2D = {};
  n.lastRunFailed = false;
  // Plane fixed points, read from the last sheet row to the first.
  std::set<std::string> names(n.points3D.begin(), n.points3D.end());
  TStringList fixedNames;
  std::vector<coor_2> fixedXY;
  const std::vector<std::size_t> rows = sheetRows(dm, kSheetFixed2D);
  // Reading backwards and inserting at the front keeps table order while letting the last row of a
  // repeated name win.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::string name = nameKey(dm.ADO_knwnpnt.asString(*it, "pName"));
    if (name.empty() || !names.count(name) ||
        std::find(fixedNames.begin(), fixedNames.end(), name) != fixedNames.end())
      continue;
    const auto x = dm.ADO_knwnpnt.asFloat(*it, "X"), y = dm.ADO_knwnpnt.asFloat(*it, "Y");
    if (!x || !y) {
      addMsg(shown, "参数表第" + std::to_string(*it + 1) + "行：平面固定点" + name + "的X、Y不全",
             MsgColor::Red);
      continue;
    }
    fixedNames.insert(fixedNames.begin(), name);
    fixedXY.insert(fixedXY.begin(), coor_2{*x, *y});
  }
  // Projected coordinates of every point from the geocentric positions.
  dm.createEllipse(heightModel);
  std::unordered_map<std::string, coor_2> projected;
  for (std::size_t i = 0; i < n.points3D.size(); ++i) {
    const coor_3 blh = dm.ellipse.XYZ2BLH(n.positions[i]);
    coor_2 xy = dm.ellipse.BL2xy({blh.x, blh.y}, dm.centerLongitude, dm.gridY0);
    // A projection that fails puts the point at the origin.
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) xy = {};
    projected[n.points3D[i]] = xy;
  }
  // Without plane fixed points, the last point of points3D is held at its projected position; that
  // is a 3-D fixed point or the assumed start.
  if (fixedNames.empty()) {
    fixedNames.push_back(n.points3D.back());
    fixedXY.push_back(projected[n.points3D.back()]);
  }
  const int k2 = static_cast<int>(fixedNames.size());
  n.points2D.clear();
  for (const std::string& s : names)
    if (std::find(fixedNames.begin(), fixedNames.end(), s) == fixedNames.end()) n.points2D.push_back(s);
  const int u = static_cast<int>(n.points2D.size());
  n.points2D.insert(n.points2D.end(), fixedNames.begin(), fixedNames.end());
  n.fixed2D = k2;
  const int N = u + k2;

  // da is the given azimuth between the last two fixed points minus the same azimuth between their
  // projections, so given 45°00'00" against projected 44°59'50" gives 10". With one fixed point it
  // stays 0.
  double da = 0;
  const coor_2 givenK = fixedXY.back(), projK = projected[fixedNames.back()];
  if (k2 >= 2) {
    const std::string& before = fixedNames[static_cast<std::size_t>(k2 - 2)];
    da = inverseProblem(givenK, fixedXY[static_cast<std::size_t>(k2 - 2)]).second -
         inverseProblem(projK, projected[before]).second;
  }
  // Starting plane coordinates: each unknown's projected offset from the last fixed point, turned
  // by da and hung on that point's given coordinates.
  const double c = std::cos(da), s = std::sin(da);
  n.plane.assign(static_cast<std::size_t>(N), coor_2{});
  for (int j = 0; j < u; ++j) {
    const coor_2 pj = projected[n.points2D[static_cast<std::size_t>(j)]];
    const double ex = pj.x - projK.x, ey = pj.y - projK.y;
    n.plane[static_cast<std::size_t>(j)] = {givenK.x + c * ex + s * ey, givenK.y - s * ex + c * ey};
  }
  for (int k = 0; k < k2; ++k)
    n.plane[static_cast<std::size_t>(u + k)] = fixedXY[static_cast<std::size_t>(k)];

  const std::vector<PlaneVector> vectors = planeVectors(dm, da);
  const auto nv = static_cast<int>(vectors.size());
  // Scale and rotation need estimate and at least two fixed points.
  const int p = (k2 > 1 && estimate) ? 2 : 0;
  if (2 * u + p == 0) {
    addMsg(shown, "没有待定点，无需平差", MsgColor::Red);
    n.lastRunFailed = true;
    return false;
  }
  auto model = std::make_shared<LinearModel>(2 * u + p);
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const PlaneVector& v = vectors[i];
    const coor_2 ps = n.plane[static_cast<std::size_t>(v.start)],
                 pe = n.plane[static_cast<std::size_t>(v.end)];
    const double d[2] = {v.dx, v.dy};
    const double computed[2] = {pe.x - ps.x, pe.y - ps.y};
    const int first = model->rows();
    // Plane rotation coefficients: dy for the x row and −dx for the y row.
    addVectorRows(*model, 2, v.start, v.end, u, d, computed, p == 2, {{v.dy}, {-v.dx}});
    std::vector<double> w = {v.qxx, v.qxy, v.qxy, v.qyy};
    if (!invertSymmetric(w, 2)) {
      addAlarm(shown, "二维基线第" + std::to_string(i + 1) + "行的协方差阵不正定，无法平差", MsgColor::Red);
      n.lastRunFailed = true;
      return false;
    }
    // Inverted first and then multiplied by σ0², this gives the same P = σ0² Q⁻¹ as the 3-D model.
    for (double& x : w) x *= sigma0 * sigma0;
    model->setWeightBlock(first, 2, w);
  }
  auto solver = std::make_shared<SparseLeastSquares>();
  LeastSquaresResult res;
  if (!solveModel(*model, *solver, n.points2D, 2, u, res, shown)) {
    n.lastRunFailed = true;
    return false;
  }
  const Redundancy red = redundancyOf(2 * nv, 2 * u + p, shown);
  const auto [s1, s2] = chiSquareSigmaBounds(red.r, sigma0);
  const double sigmaPost = std::sqrt(res.weightedSquareSum / red.r);
  n.sigma0Posterior = sigmaPost;
  n.lastRunFailed = !red.enough;
  // The factor (10·σ̂0)² is in mm², so 0.5 cm gives 25.
  n.solution2D = {model, solver, 2, u, (10 * sigmaPost) * (10 * sigmaPost), res.residuals, red.r, sigma0};

  addMsg(shown, "二维平面平差完成！");
  showAndAppend(
      dm, shown,
      "平面控制点数：" + std::to_string(N) + "个,已知/未知:" + std::to_string(k2) + "/" + std::to_string(u));
  showAndAppend(dm, shown, "基线观测数量:" + std::to_string(nv));
  addSigmaCheckLines(dm, s1, s2, sigmaPost, sigma0, shown);
  const auto X = [&](int i) { return res.x[static_cast<std::size_t>(i)]; };
  if (p == 2) {
    // The printed rotation adds da back to the estimated turn, in d.mmss. Up to 0.01, the d.mmss
    // value times 10 000 is shown as seconds, e.g. 0.0012 gives 12".
    const double a = radToDms(X(2 * u + 1) / kRho + da);
    showAndAppend(dm, shown,
                  "尺度缩放dk=" + fmtFixed(X(2 * u), 4) + "ppm,旋转角dα" +
                      (a <= 0.01 ? "=" + fmtFixed(a * 10000, 5) + "\"" : "(d.ms)=" + fmtFixed(a, 8)));
  }
  for (int j = 0; j < u; ++j) {
    coor_2& pos = n.plane[static_cast<std::size_t>(j)];
    pos.x = roundTo(kGpsCoordinateDecimals, pos.x + X(2 * j) / kCmPerM);
    pos.y = roundTo(kGpsCoordinateDecimals, pos.y + X(2 * j + 1) / kCmPerM);
  }
  Table& t2 = dm.ado_vct2d;
  // Row i of ado_vct2d is vector i, because planeVectors rebuilt the table in that order.
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    setRounded(t2, i, "Vdx", 10.0 * res.residuals[2 * i], kGpsResidualDecimals);
    setRounded(t2, i, "Vdy", 10.0 * res.residuals[2 * i + 1], kGpsResidualDecimals);
  }
  Table& cxy = dm.ADO_cxy;
  cxy.clearFilter();
  cxy.clear();
  // Every point is listed, fixed ones last; only unknowns (j < u) get precisions and ellipse
  // values.
  for (int j = 0; j < N; ++j) {
    const std::size_t r = cxy.append();
    cxy.setValue(r, "num", Value{static_cast<long long>(j + 1)});
    cxy.setValue(r, "pntName", Value{n.points2D[static_cast<std::size_t>(j)]});
    cxy.setValue(r, "x", Value{n.plane[static_cast<std::size_t>(j)].x});
    cxy.setValue(r, "y", Value{n.plane[static_cast<std::size_t>(j)].y});
    if (j >= u) continue;
    const double qxx = n.solution2D.covariance(2 * j, 2 * j),
                 qyy = n.solution2D.covariance(2 * j + 1, 2 * j + 1),
                 qxy = n.solution2D.covariance(2 * j, 2 * j + 1);
    setRounded(cxy, r, "Mx", std::sqrt(std::max(0.0, qxx)), 2);
    setRounded(cxy, r, "My", std::sqrt(std::max(0.0, qyy)), 2);
    setRounded(cxy, r, "Mp", std::sqrt(std::max(0.0, qxx + qyy)), 2);
    const ErrorEllipse e = errorEllipse(1.0, qxy, qyy, qxx);
    setRounded(cxy, r, "E", e.E, 2);
    setRounded(cxy, r, "F", e.F, 2);
    // T is stored in d.mmss with four decimals.
    setRounded(cxy, r, "T", radToDms(e.T), 4);
  }
  return red.enough;
}

// ---------------------------------------------------------------------------------------------
// "处理"

namespace {

void appendSystemLines(TGPSDM& dm) {
  // Report lines quote the ellipsoid and plane-system cells as shown; a missing row adds no line.
  const auto e = dm.sheetRow(kSheetEllipsoid), s = dm.sheetRow(kSheetPlaneSystem);
  if (e)
    dm.adjustingInfo.push_back("采用 " + dm.ADO_knwnpnt.asString(*e, "pName") +
                               " 椭球, a=" + sheetText(dm, *e, "X") + "m, f=1/" + sheetText(dm, *e, "Y") +
                               " 平均纬度(d.ms):" + sheetText(dm, *e, "Z"));
  if (s)
    dm.adjustingInfo.push_back("坐标系为 " + dm.ADO_knwnpnt.asString(*s, "pName") +
                               ", 中央子午线经度(d.ms)=" + sheetText(dm, *s, "X") + " ，投影面大地高为 " +
                               sheetText(dm, *s, "Y") + "m， " + "Y坐标加常数为 " + sheetText(dm, *s, "Z") +
                               "m");
}

void showIncomplete(MsgLines& shown, const TStringList& names) {
  addAlarm(shown, kNetworkIncomplete, MsgColor::Red);
  for (const std::string& s : names) addMsg(shown, s, MsgColor::Red);
}

}  // namespace

// Clears adjustingInfo, reads the precision, runs the check, then takes one of two paths chosen by
// options.netmethod: 0 adjusts in 3-D and may go on to geodetic and Gauss coordinates, blunder
// checks and pair tables, while any other value adjusts in the plane. finish writes *ok, drops the
// window lines when quiet, and always appends the adjustingInfo lines.
MsgLines adjustGpsNetwork(GpsProject& p, bool* ok, bool quiet) {
  TGPSDM& dm = p.dm;
  MsgLines shown;
  bool success = false;
  dm.adjustingInfo.clear();
  const NetworkPrecision np = dm.netPrecision();
  dm.EllipseAMethod = p.options.ellipselongRadius;
  // The sheet's σ0 is in mm; the model works in cm.
  const double sigma0 = np.sigma0 / 10.0;
  const GpsNetworkCheck check = checkNetwork3D(dm);
  auto finish = [&] {
    if (ok) *ok = success;
    if (quiet) shown.clear();
    for (const std::string& line : dm.adjustingInfo) addMsg(shown, line);
    return shown;
  };
  if (!check.inputErrors.empty()) {
    for (const std::string& e : check.inputErrors) addMsg(shown, e, MsgColor::Red);
    return finish();
  }
  if (p.options.netmethod == 0) {
    // The 3-D path refuses an incomplete network; the plane path below warns and carries on.
    if (!check.unreached.empty()) {
      showIncomplete(shown, check.unreached);
      return finish();
    }
    // With only the assumed start as datum, Gauss output is switched off in the project options
    // themselves.
    if (check.noFixedPoint) p.options.toGausCoordinate = false;
    dm.adjustingInfo.push_back("GPS三维向量网平差，");
    success = adjustNetwork3D(dm, p.options.figureScaleResolutionParam, sigma0, shown);
    // Without a solution the run ends here; a solution with forced redundancy continues, with
    // success false.
    if (!dm.net.solution3D.valid()) return finish();
    appendSystemLines(dm);
    dm.net.geodeticPropagated = dm.net.gaussPropagated = false;
    if (p.options.toGausCoordinate) {
      dm.ADO_BLH.clear();
      geocentricToGeodetic(dm, true);
      dm.ado_gxy.clear();
      dm.adjustingInfo.push_back("三维平差完成后，转换到高斯平面坐标系。");
      geodeticToGauss(dm, true);
    }
    dm.net.adjusted3D = true;
    if (p.options.blunderCheck) {
      const MsgLines b =
          checkVectorBlunders(dm, textToFloat(p.options.fixedError), textToFloat(p.options.scaleError),
                              textToFloat(p.options.maxBlunder));
      shown.insert(shown.end(), b.begin(), b.end());
    }
    copyPointPairs(dm, true);
    dm.ADO_gDA.clearFilter();
    if (p.options.toGausCoordinate) {
      pairDistancesAzimuths(dm, true, true, p.options.gaussRelativeErrors);
      pairAngles(dm, true, true);
    }
  } else {
    // The plane path returns without an error line when there is no fixed point.
    if (check.noFixedPoint) return finish();
    if (!check.unreached.empty()) showIncomplete(shown, check.unreached);
    dm.adjustingInfo.push_back("GPS二维向量网平差，");
    appendSystemLines(dm);
    success = adjustNetwork2D(dm, p.options.useHMode, p.options.figureScaleResolutionParam, sigma0, shown);
    if (!dm.net.solution2D.valid()) return finish();
    dm.net.adjusted2D = true;
    copyPointPairs(dm, false);
    dm.ADO_cDA.clearFilter();
    pairDistancesAzimuths(dm, false, true, p.options.planeRelativeErrors);
    pairAngles(dm, false, true);
  }
  return finish();
}

MsgLines adjustGpsNetworkFree(GpsProject& p, bool* ok, bool quiet) {
  // Free adjustment: the fixed rows of the active kind (2-D for netmethod 1, else 3-D) are cut
  // from the sheet, the normal adjustment runs without them, and they are appended again with
  // their cell values. They come back at the end of the sheet, not in their old places.
  const char* kind = p.options.netmethod == 1 ? kSheetFixed2D : kSheetFixed3D;
  struct Kept {
    Value name, x, y, z;
  };
  std::vector<Kept> kept;
  Table& sheet = p.dm.ADO_knwnpnt;
  sheet.clearFilter();
  sheet.deleteRows([&](std::size_t r) {
    if (trim(sheet.asString(r, "descr")) != kind) return false;
    kept.push_back({sheet.value(r, "pName"), sheet.value(r, "X"), sheet.value(r, "Y"), sheet.value(r, "Z")});
    return true;
  });
  MsgLines out = adjustGpsNetwork(p, ok, quiet);
  for (const Kept& k : kept) {
    const std::size_t r = sheet.append();
    sheet.setValue(r, "descr", Value{std::string(kind)});
    sheet.setValue(r, "pName", k.name);
    sheet.setValue(r, "X", k.x);
    sheet.setValue(r, "Y", k.y);
    sheet.setValue(r, "Z", k.z);
  }
  return out;
}

}  // namespace orvik
