/*
 * Fits coordinate transformations on common points and applies them. Each fit builds observation
 * rows with addFitRow into a LinearModel over a few unknowns and solves them through solveFit. The
 * plane similarity repeats this on linearised rows until the corrections vanish; the other fits
 * solve once. Fits return parameters in fixed layouts that the matching apply functions and
 * spatialTransformReport read by row index, so a change of layout must reach all three. The
 * spatial fits first reject point sets that spansAPlane finds collinear.
 */
#include "geodesy/transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <stdexcept>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "engine/least_squares.h"

namespace orvik {

namespace {

constexpr int kSimilarityMaxPasses = 21;
constexpr double kPpm = 1e6;

bool isBursa(char model) { return model == 'B' || model == 'b'; }
bool isBadekas(char model) { return model == 'M' || model == 'm'; }

// Whether the first n points span a plane: the rotations of the spatial models are not
// determined by points on one line, and the rounding of a singular normal matrix would otherwise
// pass for a solution.
bool spansAPlane(const std::vector<coor_3>& pts, std::size_t n) {
  // Computes the centroid, then the unit direction u to the point farthest from it; each point's
  // distance from the line through the centroid along u is |d × u|. Three points on one line give
  // 0 and so false. The bound is relative to the farthest distance, so it does not depend on the
  // coordinate unit.
  if (n < 3) return false;
  coor_3 c;
  for (std::size_t i = 0; i < n; ++i) c = {c.x + pts[i].x, c.y + pts[i].y, c.z + pts[i].z};
  const double dn = static_cast<double>(n);
  c = {c.x / dn, c.y / dn, c.z / dn};
  double far = 0.0;
  coor_3 u;
  for (std::size_t i = 0; i < n; ++i) {
    const coor_3 d{pts[i].x - c.x, pts[i].y - c.y, pts[i].z - c.z};
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > far) {
      far = len;
      u = {d.x / len, d.y / len, d.z / len};
    }
  }
  if (far == 0.0) return false;
  double off = 0.0;  // largest distance from the line through the centroid along u
  for (std::size_t i = 0; i < n; ++i) {
    const coor_3 d{pts[i].x - c.x, pts[i].y - c.y, pts[i].z - c.z};
    const coor_3 x{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
    off = std::max(off, std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z));
  }
  return off > 1e-9 * far;
}

// Solves the rows of a fit: normal equations of the handful of parameters, nothing of the size of
// the observations. The sparse core rather than the dense reference: its pivots are judged per
// unknown, so a unit-scale condition beside normal equations of coordinates in the millions is
// not mistaken for a rank defect. Returns false when the parameters are not determined.
bool solveFit(const LinearModel& model, LeastSquaresResult& result) {
  SparseLeastSquares solver;
  result = solver.solve(model);
  return result.ok();
}

// One row Σ coef·x = reduced with equal weight, the unknowns taken in order where coef is not 0.
void addFitRow(LinearModel& model, std::initializer_list<double> coef, double reduced, double weight = 1.0) {
  // At most eight coefficients fit. Zero coefficients are left out but still advance the column,
  // so {1, 0, −y, 0} gives unknowns 0 and 2, and only 0 when y is 0.
  std::array<int, 8> index{};
  std::array<double, 8> value{};
  std::size_t k = 0, column = 0;
  for (double c : coef) {
    if (c != 0.0) {
      index[k] = static_cast<int>(column);
      value[k++] = c;
    }
    ++column;
  }
  model.addRow(std::span(index.data(), k), std::span(value.data(), k), reduced, weight);
}

}  // namespace

// dy comes before dx among the arguments.
coor_2 applySimilarity2D(const coor_2& p, double U, double S, double dy, double dx) {
  return {U * p.x - S * p.y + dx, S * p.x + U * p.y + dy};
}

onearray fitSimilarity2D(std::vector<coor_2>& source, const std::vector<coor_2>& target,
                         const onearray& weights, bool freeScale) {
  const std::size_t n = std::min(source.size(), target.size());
  if (n < 2 || weights.size() < n) return {};

  // Start values: the exact transformation of the first two pairs.
  const coor_2 ds{source[1].x - source[0].x, source[1].y - source[0].y};
  const coor_2 dt{target[1].x - target[0].x, target[1].y - target[0].y};
  const double d2 = ds.x * ds.x + ds.y * ds.y;
  if (d2 == 0.0) return {};
  double U = (ds.x * dt.x + ds.y * dt.y) / d2;
  double S = (ds.x * dt.y - ds.y * dt.x) / d2;
  double dx = target[0].x - (U * source[0].x - S * source[0].y);
  double dy = target[0].y - (S * source[0].x + U * source[0].y);
  double sigma0 = 0.0;

  // With two points the start values are already exact, so no adjustment runs, σ̂0 stays 0 and
  // source is left untouched.
  if (n >= 3) {
    double vpv = 0.0;
    for (int pass = 0; pass < kSimilarityMaxPasses; ++pass) {
      // Unknowns: corrections to S, U, dx, dy.
      LinearModel rows(4);
      for (std::size_t i = 0; i < n; ++i) {
        // A point without weight takes no part in the fit.
        if (!(weights[i] > 0.0)) continue;
        const coor_2 c = applySimilarity2D(source[i], U, S, dy, dx);
        // The columns are the partial derivatives of applySimilarity2D with respect to S, U, dx,
        // dy: x′ gives −y, x, 1, 0 and y′ gives x, y, 0, 1. The reduced value is observed minus
        // computed.
        addFitRow(rows, {-source[i].y, source[i].x, 1.0, 0.0}, target[i].x - c.x, weights[i]);
        addFitRow(rows, {source[i].x, source[i].y, 0.0, 1.0}, target[i].y - c.y, weights[i]);
      }
      // Linearised unit-scale condition S² + U² = 1.
      if (!freeScale) {
        const std::array<int, 2> index{0, 1};
        const std::array<double, 2> coef{2 * S, 2 * U};
        // Comes from S² + U² = 1 at the corrected values with second-order terms dropped: 2S·dS +
        // 2U·dU = 1 − S² − U².
        rows.addCondition(index, coef, 1.0 - S * S - U * U);
      }
      LeastSquaresResult fit;
      if (!solveFit(rows, fit)) return {};
      const std::vector<double>& corr = fit.x;
      vpv = fit.weightedSquareSum;

      const double kOld = std::hypot(S, U), aOld = std::asin(S / kOld);
      S += corr[0];
      U += corr[1];
      dx += corr[2];
      dy += corr[3];
      const double kNew = std::hypot(S, U), aNew = std::asin(S / kNew);
      // Convergence needs the scale to move at most 1e-12, the rotation at most 1e-5″ (206265″ per
      // radian) and each shift at most 1e-5 m. After 21 passes without that, the last values are
      // kept.
      const bool converged = std::fabs(kNew - kOld) <= 1e-12 &&
                             std::fabs(std::asin(std::sin(aOld - aNew))) * 206265.0 <= 1e-5 &&
                             std::fabs(corr[2]) <= 1e-5 && std::fabs(corr[3]) <= 1e-5;
      if (converged) break;
    }
    // 2n observations less four unknowns gives σ̂0 = √(vpv / (2n − 4)); n also counts points of
    // weight 0.
    sigma0 = std::sqrt(vpv / 2.0 / static_cast<double>(n - 2));
    // Runs over every element of source, including any beyond the n paired ones.
    for (coor_2& p : source) p = applySimilarity2D(p, U, S, dy, dx);
  }

  const double k = std::hypot(S, U);
  double alpha = std::atan2(S, U);
  // atan2 gives values in [−π, π]; this moves −π to π. A k of 1.000002 is reported as a scale
  // change of 2 ppm.
  if (alpha <= -kPi) alpha += 2 * kPi;
  return {dx, dy, alpha, (k - 1.0) * kPpm, sigma0};
}

bool fitStableDatum2D(std::vector<coor_2>& second, const std::vector<coor_2>& first, onearray& stable,
                      bool withScale) {
  const std::size_t n = first.size();
  if (n == 0 || second.size() < n || stable.size() < n) return false;
  std::size_t count = 0, only = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (stable[i] == 1.0) {
      ++count;
      only = i;
    }

  if (count == 1) {
    // The shift that puts second onto first at the single stable point.
    const coor_2 shift{first[only].x - second[only].x, first[only].y - second[only].y};
    for (std::size_t j = 0; j < n; ++j)
      second[j] = {second[j].x + shift.x - first[j].x, second[j].y + shift.y - first[j].y};
    if (stable.size() < 3) stable.resize(3);
    stable[0] = shift.x;
    stable[1] = shift.y;
    stable[2] = 0.0;
    return true;
  }

  const std::size_t u = withScale ? 4 : 3, m = 2 * n;
  onearray p(m, 1.0);
  // When points are flagged, each entry becomes the weight of both coordinates of its point, so
  // unflagged entries of 0 drop out; with none flagged every weight stays 1.
  if (count > 0)
    for (std::size_t i = 0; i < n; ++i) p[2 * i] = p[2 * i + 1] = stable[i];

  // The design matrix on coordinates reduced to their mean: the same fit, without the loss of
  // digits that kilometre-sized coordinates cause in the normal matrix.
  double xc = 0.0, yc = 0.0;
  for (const coor_2& c : first) {
    xc += c.x;
    yc += c.y;
  }
  xc /= static_cast<double>(n);
  yc /= static_cast<double>(n);
  // This runs before anything is written, so a failure leaves second and stable as they were.
  for (double w : p)
    if (!std::isfinite(w)) return false;
  // A point without weight takes no part in the fit but keeps its remaining difference.
  LinearModel model(static_cast<int>(u));
  for (std::size_t i = 0; i < n; ++i) {
    if (!(p[2 * i] > 0.0)) continue;
    const double x = first[i].x - xc, y = first[i].y - yc;
    // Unknowns Δx, Δy, ε, k: dx = Δx − ε·y + k·x and dy = Δy + ε·x + k·y, with x and y reduced to
    // the mean of all n first points.
    addFitRow(model, {1.0, 0.0, -y, withScale ? x : 0.0}, second[i].x - first[i].x, p[2 * i]);
    addFitRow(model, {0.0, 1.0, x, withScale ? y : 0.0}, second[i].y - first[i].y, p[2 * i + 1]);
  }
  LeastSquaresResult fit;
  if (!solveFit(model, fit)) return false;
  const std::vector<double>& prm = fit.x;
  // The differences that remain: (I − H)·l = l − E·parameters, point by point.
  std::vector<coor_2> d(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = first[i].x - xc, y = first[i].y - yc;
    const double k = withScale ? prm[3] : 0.0;
    d[i] = {second[i].x - first[i].x - (prm[0] - prm[2] * y + k * x),
            second[i].y - first[i].y - (prm[1] + prm[2] * x + k * y)};
    if (!std::isfinite(d[i].x) || !std::isfinite(d[i].y)) return false;
  }

  const double eps = prm[2], k = withScale ? prm[3] : 0.0;
  // Moves the shifts from the mean back to the origin: Δx − ε(y − yc) + k(x − xc) = (Δx + ε·yc −
  // k·xc) − ε·y + k·x, and likewise for y.
  const double shiftX = prm[0] + eps * yc - k * xc;
  const double shiftY = prm[1] - eps * xc - k * yc;
  for (std::size_t i = 0; i < n; ++i) second[i] = d[i];
  if (withScale)
    stable = {shiftX, shiftY, eps, k, 0.0};
  else
    stable = {shiftX, shiftY, eps, 0.0};
  return true;
}

twoarray fitSevenParam(const std::vector<coor_3>& source, const std::vector<coor_3>& target, char model) {
  const bool badekas = isBadekas(model);
  if (!badekas && !isBursa(model)) return {};
  const std::size_t n = std::min(source.size(), target.size());
  if (!spansAPlane(source, n)) return {};
  coor_3 pr;
  // Molodensky-Badekas rotates and scales about the mean of the source points. For Bursa-Wolf, pr
  // stays at the origin, so both models share the rows below.
  if (badekas) {
    for (std::size_t i = 0; i < n; ++i) {
      pr.x += source[i].x;
      pr.y += source[i].y;
      pr.z += source[i].z;
    }
    pr = {pr.x / static_cast<double>(n), pr.y / static_cast<double>(n), pr.z / static_cast<double>(n)};
  }
  LinearModel rows(7);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = source[i].x - pr.x, y = source[i].y - pr.y, z = source[i].z - pr.z;
    // Unknowns are k, εX, εY, εZ, ΔX, ΔY, ΔZ. Dividing by kPpm and kRho makes the solution come
    // out in ppm and arc seconds. The reduced value target − source − pr matches the form
    // applySevenParam evaluates.
    addFitRow(rows, {x / kPpm, 0.0, -z / kRho, y / kRho, 1.0, 0.0, 0.0}, target[i].x - source[i].x - pr.x);
    addFitRow(rows, {y / kPpm, z / kRho, 0.0, -x / kRho, 0.0, 1.0, 0.0}, target[i].y - source[i].y - pr.y);
    addFitRow(rows, {z / kPpm, -y / kRho, x / kRho, 0.0, 0.0, 0.0, 1.0}, target[i].z - source[i].z - pr.z);
  }
  LeastSquaresResult fit;
  if (!solveFit(rows, fit)) return {};
  // Rows 0–6 hold the parameters and rows 7–9 the centre for Badekas; σ̂0 is always in the last
  // row.
  twoarray out(badekas ? 11 : 8, 1);
  for (std::size_t i = 0; i < 7; ++i) out[i][0] = fit.x[i];
  if (badekas) {
    out[7][0] = pr.x;
    out[8][0] = pr.y;
    out[9][0] = pr.z;
  }
  out[out.rows() - 1][0] = fit.sigma0;
  return out;
}

coor_3 applySevenParam(const coor_3& p, const twoarray& params, char model) {
  const bool badekas = isBadekas(model);
  if (!badekas && !isBursa(model)) throw std::invalid_argument("unknown seven-parameter model");
  // σ̂0 is not read, so 7 rows suffice for Bursa-Wolf and 10 for Badekas.
  if (params.rows() < (badekas ? 10u : 7u) || params.cols() < 1)
    throw std::invalid_argument("too few seven-parameter values");
  const double k = params[0][0], ex = params[1][0], ey = params[2][0], ez = params[3][0];
  const coor_3 c = badekas ? coor_3{params[7][0], params[8][0], params[9][0]} : coor_3{};
  const double x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
  return {p.x + x * k / kPpm - z * ey / kRho + y * ez / kRho + params[4][0] + c.x,
          p.y + y * k / kPpm + z * ex / kRho - x * ez / kRho + params[5][0] + c.y,
          p.z + z * k / kPpm - y * ex / kRho + x * ey / kRho + params[6][0] + c.z};
}

twoarray fitFourParam3D(const std::vector<coor_3>& source, const std::vector<coor_3>& target) {
  const std::size_t n = std::min(source.size(), target.size());
  if (!spansAPlane(source, n)) return {};
  LinearModel model(4);
  // Each point is taken relative to the first of its own system, which removes the shifts: n
  // points give 3(n − 1) rows for the four unknowns.
  for (std::size_t i = 1; i < n; ++i) {
    const coor_3 u{source[i].x - source[0].x, source[i].y - source[0].y, source[i].z - source[0].z};
    const coor_3 w{target[i].x - target[0].x, target[i].y - target[0].y, target[i].z - target[0].z};
    addFitRow(model, {u.x / kPpm, 0.0, -u.z / kRho, u.y / kRho}, w.x - u.x);
    addFitRow(model, {u.y / kPpm, u.z / kRho, 0.0, -u.x / kRho}, w.y - u.y);
    addFitRow(model, {u.z / kPpm, -u.y / kRho, u.x / kRho, 0.0}, w.z - u.z);
  }
  LeastSquaresResult fit;
  if (!solveFit(model, fit)) return {};
  twoarray out(5, 1);
  for (std::size_t i = 0; i < 4; ++i) out[i][0] = fit.x[i];
  out[4][0] = fit.sigma0;
  return out;
}

coor_3 applyFourParam3D(const coor_3& p, const coor_3& base1, const coor_3& base2, const twoarray& params) {
  if (params.rows() < 4 || params.cols() < 1) throw std::invalid_argument("too few four-parameter values");
  const double k = params[0][0], ex = params[1][0], ey = params[2][0], ez = params[3][0];
  const double x = p.x - base1.x, y = p.y - base1.y, z = p.z - base1.z;
  // The parameters relate differences from the first points of the fit, so base1 and base2 must be
  // those points for the result to follow the fit.
  return {base2.x + x + x * k / kPpm - z * ey / kRho + y * ez / kRho,
          base2.y + y + y * k / kPpm + z * ex / kRho - x * ez / kRho,
          base2.z + z + z * k / kPpm - y * ex / kRho + x * ey / kRho};
}

SpatialFit fitSpatialTransform(const std::vector<coor_3>& source, const std::vector<coor_3>& target,
                               int paramsum, char model) {
  // Any count other than 7 or 4 throws. An unknown model letter with 7 is not caught here; it
  // makes fitSevenParam return empty and so ends in kTransformFitFailed.
  if (paramsum != 7 && paramsum != 4) throw std::invalid_argument("the parameter count is 7 or 4");
  SpatialFit fit;
  if (std::min(source.size(), target.size()) < 3) {
    fit.message = kTooFewCommonPoints;
    return fit;
  }
  fit.params = paramsum == 7 ? fitSevenParam(source, target, model) : fitFourParam3D(source, target);
  if (fit.params.empty()) fit.message = kTransformFitFailed;
  return fit;
}

std::vector<std::string> spatialTransformReport(const twoarray& params, int paramsum, char model) {
  std::vector<std::string> out;
  const bool seven = paramsum == 7, badekas = seven && isBadekas(model);
  // need is the row count of the matching fit layout, with σ̂0 in its last row: 11, 8 or 5 rows
  // put it at row 10, 7 or 4.
  const std::size_t need = seven ? (badekas ? 11 : 8) : 5;
  if (params.rows() < need || params.cols() < 1) return out;
  out.push_back(!seven    ? "4参数转换结果:"
                : badekas ? "莫洛金斯基模型7参数转换结果："
                          : "布尔莎模型7参数转换结果：");
  out.push_back("尺度：" + fmtFixed(params[0][0], 9) + "(ppm)");
  out.push_back("εX：" + fmtFixed(params[1][0], 9) + "\"");
  out.push_back("εY：" + fmtFixed(params[2][0], 9) + "\"");
  out.push_back("εZ：" + fmtFixed(params[3][0], 9) + "\"");
  if (seven) {
    out.push_back("ΔX：" + fmtFixed(params[4][0], 9));
    out.push_back("ΔY：" + fmtFixed(params[5][0], 9));
    out.push_back("ΔZ：" + fmtFixed(params[6][0], 9));
  }
  out.push_back("单位权中误差：" + fmtFixed(params[need - 1][0], 4) + "m");
  if (badekas) {
    out.push_back("旋转中心(网重心)坐标：");
    out.push_back("Xr=" + fmtFixed(params[7][0], 4));
    out.push_back("Yr=" + fmtFixed(params[8][0], 4));
    out.push_back("Zr=" + fmtFixed(params[9][0], 4));
  }
  return out;
}

}  // namespace orvik
