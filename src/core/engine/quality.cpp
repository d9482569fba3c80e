/*
 * Tests each observation of a least-squares adjustment for a gross error and measures how far such
 * an error could move the points. For each row, it builds the weighted residual, the diagonal of
 * P·Qvv·P and the row of Bᵀ·P that a bias acts through, treating each correlated weight block as a
 * whole. observationQuality turns these into the normalised residual w, the minimal detectable
 * bias and its largest effect on a point. iterativeSnooping repeats solve and test, rebuilds the
 * model from the original without each flagged row, and maps row numbers back. relativePrecision
 * gives the ellipse and distance precision between two points.
 */
#include "engine/quality.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvik {

namespace {
constexpr double kPi = 3.14159265358979323846;
using Dense = Eigen::MatrixXd;

// b.weight is read as a b.size×b.size row-major array; the Map is copied into the column-major
// Dense that is returned.
Dense blockWeight(const LinearModel::WeightBlock& b) {
  return Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      b.weight.data(), b.size, b.size);
}

// The sparse vector Σ coef·row over some rows of the model (indexes may repeat; they are summed
// where the cofactors are used).
struct SparseVector {
  std::vector<int> index;
  std::vector<double> coef;
  // For a block row i, add is called once per row k of its block with factor W(i,k), which builds
  // the i-th row of W·B.
  void add(const LinearModel& m, int row, double factor) {
    const auto ri = m.rowIndex(row);
    const auto rc = m.rowCoef(row);
    for (std::size_t k = 0; k < ri.size(); ++k) {
      index.push_back(ri[k]);
      coef.push_back(rc[k] * factor);
    }
  }
};

// For every row: (P·v)ᵢ, (P·Qvv·P)ᵢᵢ and the row of Bᵀ·P that a bias in it acts through.
struct WeightedRow {
  double weightedResidual = 0.0;
  double weightedCofactor = 0.0;
  SparseVector effect;
};

std::vector<WeightedRow> weightedRows(const LinearModel& m, LeastSquaresSolver& solver,
                                      const std::vector<double>& v) {
  std::vector<WeightedRow> out(static_cast<std::size_t>(m.rows()));
  for (int r = 0; r < m.rows(); ++r) {
    // Block rows are skipped here and filled by the block loop below.
    if (m.blockOf(r) >= 0) continue;
    WeightedRow& w = out[static_cast<std::size_t>(r)];
    const double p = m.weight(r);
    const double bqb = solver.cofactorOf(m.rowIndex(r), m.rowCoef(r), m.rowIndex(r), m.rowCoef(r));
    w.weightedResidual = p * v[static_cast<std::size_t>(r)];
    // This equals p − p²·bqb; with p = 4 and bqb = 0.1 it gives 16·(0.25 − 0.1) = 2.4.
    w.weightedCofactor = p * p * (1.0 / p - bqb);
    w.effect.add(m, r, p);
  }
  for (const LinearModel::WeightBlock& b : m.blocks()) {
    const Dense W = blockWeight(b);
    // P·Qvv·P = W − W·B·Qxx·Bᵀ·W over the block's rows.
    Dense bqb(b.size, b.size);
    // Only the lower triangle is asked of the solver; symmetry fills the rest.
    for (int i = 0; i < b.size; ++i)
      for (int j = 0; j <= i; ++j)
        bqb(i, j) = bqb(j, i) = solver.cofactorOf(m.rowIndex(b.first + i), m.rowCoef(b.first + i),
                                                  m.rowIndex(b.first + j), m.rowCoef(b.first + j));
    const Dense pqp = W - W * bqb * W;
    Eigen::VectorXd vb(b.size);
    for (int i = 0; i < b.size; ++i) vb(i) = v[static_cast<std::size_t>(b.first + i)];
    const Eigen::VectorXd pv = W * vb;
    for (int i = 0; i < b.size; ++i) {
      WeightedRow& w = out[static_cast<std::size_t>(b.first + i)];
      w.weightedResidual = pv(i);
      w.weightedCofactor = pqp(i, i);
      for (int k = 0; k < b.size; ++k) w.effect.add(m, b.first + k, W(i, k));
    }
  }
  return out;
}

}  // namespace

double normalQuantile(double p) {
  // Any p outside (0, 1), including NaN, gives NaN.
  if (!(p > 0.0 && p < 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // Rational approximation (relative error below 1.2e-9), then one Halley step on the normal
  // distribution function for full double precision.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double low = 0.02425;
  double x;
  // The tails use q = √(−2 ln p) on the nearer side; the upper tail is the lower formula applied
  // to 1 − p and negated by symmetry.
  if (p < low) {
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else if (p <= 1.0 - low) {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  } else {
    const double q = std::sqrt(-2.0 * std::log(1.0 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  // e is Φ(x) − p computed through erfc, and u is e/φ(x); the update x − u/(1 + x·u/2) is one
  // Halley step.
  const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
  const double u = e * std::sqrt(2.0 * kPi) * std::exp(x * x / 2.0);
  return x - u / (1.0 + x * u / 2.0);
}

TestFactors testFactors(const QualitySettings& s) {
  TestFactors f;
  // With alpha0 = 0.001, critical ≈ 3.29; with beta0 = 0.80 the second quantile adds ≈ 0.84, so
  // delta0 ≈ 4.13.
  f.critical = normalQuantile(1.0 - s.alpha0 / 2.0);
  f.delta0 = f.critical + normalQuantile(s.beta0);
  return f;
}

QualityReport observationQuality(const LinearModel& m, LeastSquaresSolver& solver,
                                 const LeastSquaresResult& result, double priorSigma0,
                                 const QualitySettings& settings, const PointUnknowns* points) {
  QualityReport q;
  q.factors = testFactors(settings);
  q.rows.resize(static_cast<std::size_t>(m.rows()));
  const std::vector<double> r = solver.redundancyNumbers();
  const std::vector<WeightedRow> rows = weightedRows(m, solver, result.residuals);
  // Only a row whose |w| exceeds the critical value can be flagged, and of those the largest. On a
  // tie the earlier row stays flagged.
  double largest = q.factors.critical;
  for (int i = 0; i < m.rows(); ++i) {
    ObservationQuality& o = q.rows[static_cast<std::size_t>(i)];
    const WeightedRow& w = rows[static_cast<std::size_t>(i)];
    o.redundancy = r[static_cast<std::size_t>(i)];
    // Rows skipped here keep only their redundancy; their w, mdb and external effect stay at their
    // defaults, and they cannot be flagged.
    if (o.redundancy < kUncheckedRedundancy || !(w.weightedCofactor > 0.0)) continue;
    const double s = priorSigma0 * std::sqrt(w.weightedCofactor);
    o.w = w.weightedResidual / s;
    // With priorSigma0 = 1, weightedCofactor = 2.4 and delta0 = 4.13, mdb ≈ 4.13/1.549 ≈ 2.67.
    o.mdb = q.factors.delta0 * priorSigma0 / std::sqrt(w.weightedCofactor);
    if (std::fabs(o.w) > largest) {
      largest = std::fabs(o.w);
      q.flagged = i;
    }
    if (points == nullptr) continue;
    // rhs is Bᵀ·P for a unit bias in this row, with repeated indexes summed; applyCofactor turns
    // it into the shift of every unknown.
    std::vector<double> rhs(static_cast<std::size_t>(m.unknowns()), 0.0);
    for (std::size_t k = 0; k < w.effect.index.size(); ++k)
      rhs[static_cast<std::size_t>(w.effect.index[k])] += w.effect.coef[k];
    const std::vector<double> dx = solver.applyCofactor(rhs);
    o.externalEffect = 0.0;
    for (std::size_t p = 0; p < points->size(); ++p) {
      double sq = 0.0;
      // Unknowns below 0 are not estimated and are skipped. The effect is the largest point shift
      // for a bias of size mdb; externalPoint changes only when some shift exceeds 0.
      for (int u : (*points)[p])
        if (u >= 0) sq += dx[static_cast<std::size_t>(u)] * dx[static_cast<std::size_t>(u)];
      const double shift = std::sqrt(sq) * o.mdb;
      if (shift > o.externalEffect) {
        o.externalEffect = shift;
        o.externalPoint = static_cast<int>(p);
      }
    }
  }
  return q;
}

// Builds a fresh model rather than editing m, so rows after an excluded one move down. Indexes
// that are out of range are ignored.
LinearModel modelWithoutRows(const LinearModel& m, const std::vector<int>& excluded) {
  std::vector<char> out(static_cast<std::size_t>(m.rows()), 0);
  for (int r : excluded)
    if (r >= 0 && r < m.rows()) out[static_cast<std::size_t>(r)] = 1;
  LinearModel n(m.unknowns());
  auto copyRow = [&](int r, double weight) {
    return n.addRow(m.rowIndex(r), m.rowCoef(r), m.reduced(r), weight);
  };
  for (int r = 0; r < m.rows();) {
    const int b = m.blockOf(r);
    if (b < 0) {
      if (!out[static_cast<std::size_t>(r)]) copyRow(r, m.weight(r));
      ++r;
      continue;
    }
    // A group: what remains keeps the covariance of its rows.
    const LinearModel::WeightBlock& wb = m.blocks()[static_cast<std::size_t>(b)];
    std::vector<int> kept;
    for (int k = 0; k < wb.size; ++k)
      if (!out[static_cast<std::size_t>(wb.first + k)]) kept.push_back(k);
    if (!kept.empty()) {
      // The remaining rows of a correlated group keep the covariance submatrix, not the weight
      // submatrix, so the weight is inverted, cut and inverted back.
      const Dense C = blockWeight(wb).inverse();
      Dense Ck(kept.size(), kept.size());
      for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = 0; j < kept.size(); ++j)
          Ck(Eigen::Index(i), Eigen::Index(j)) = C(kept[i], kept[j]);
      const Dense Wk = Ck.inverse();
      int first = -1;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        // Each kept row gets 1/variance as its own weight. With two or more kept rows,
        // setWeightBlock then installs the full Wk from the first copied row, which relies on
        // addRow placing them consecutively.
        const int row = copyRow(wb.first + kept[i], 1.0 / Ck(Eigen::Index(i), Eigen::Index(i)));
        if (first < 0) first = row;
      }
      if (kept.size() > 1) {
        std::vector<double> w(kept.size() * kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
          for (std::size_t j = 0; j < kept.size(); ++j)
            w[i * kept.size() + j] = Wk(Eigen::Index(i), Eigen::Index(j));
        n.setWeightBlock(first, static_cast<int>(kept.size()), w);
      }
    }
    r = wb.first + wb.size;
  }
  // Conditions are copied unchanged.
  for (int c = 0; c < m.conditions(); ++c)
    n.addCondition(m.conditionIndex(c), m.conditionCoef(c), m.conditionValue(c));
  return n;
}

// Each round solves afresh with the same prior σ0 and settings. It stops when nothing is flagged,
// when maxSteps rows are already dropped, or at one degree of freedom or fewer. A failed solve
// sets failed and keeps the steps found so far.
SnoopingResult iterativeSnooping(const LinearModel& model, double priorSigma0,
                                 const QualitySettings& settings, int maxSteps) {
  SnoopingResult out;
  std::vector<int> excluded;
  std::vector<int> original(static_cast<std::size_t>(model.rows()));
  std::iota(original.begin(), original.end(), 0);
  LinearModel current = model;
  for (;;) {
    SparseLeastSquares solver;
    const LeastSquaresResult res = solver.solve(current);
    if (!res.ok()) {
      out.failed = true;
      return out;
    }
    out.sigma0 = res.sigma0;
    const QualityReport q = observationQuality(current, solver, res, priorSigma0, settings);
    if (q.flagged < 0 || int(out.steps.size()) >= maxSteps || res.degreesOfFreedom <= 1) return out;
    // original maps rows of current back to model. With model rows 0–4 and row 1 excluded,
    // original is 0, 2, 3, 4, so a flag at current row 2 is model row 3.
    const int row = original[static_cast<std::size_t>(q.flagged)];
    out.steps.push_back({row, q.rows[static_cast<std::size_t>(q.flagged)].w, res.sigma0});
    excluded.push_back(row);
    std::sort(excluded.begin(), excluded.end());
    // Always rebuilt from the given model, so every excluded row refers to the same numbering.
    current = modelWithoutRows(model, excluded);
    original.clear();
    for (int r = 0; r < model.rows(); ++r)
      if (!std::binary_search(excluded.begin(), excluded.end(), r)) original.push_back(r);
  }
}

RelativePrecision relativePrecision(LeastSquaresSolver& solver, std::array<int, 2> p, std::array<int, 2> q,
                                    std::array<double, 2> pxy, std::array<double, 2> qxy, double sigma0) {
  // Cofactors of the difference q − p.
  auto qq = [&](std::array<int, 2> a, std::array<int, 2> b, int i, int j) {
    // A negative unknown index marks a coordinate without cofactors, which contributes 0.
    return a[std::size_t(i)] < 0 || b[std::size_t(j)] < 0
               ? 0.0
               : solver.cofactor(a[std::size_t(i)], b[std::size_t(j)]);
  };
  // d is the 2×2 cofactor of q − p in row-major order: xx, xy, yx, yy.
  std::array<double, 4> d{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      d[std::size_t(2 * i + j)] = qq(q, q, i, j) + qq(p, p, i, j) - qq(p, q, i, j) - qq(q, p, i, j);
  return relativePrecision(d, pxy, qxy, sigma0);
}

RelativePrecision relativePrecision(const std::array<double, 4>& d, std::array<double, 2> pxy,
                                    std::array<double, 2> qxy, double sigma0) {
  // The two off-diagonal terms are averaged; errorEllipse takes its cofactors in the order xy, yy,
  // xx.
  const double cxy = (d[1] + d[2]) / 2.0;
  RelativePrecision r;
  r.ellipse = errorEllipse(sigma0, cxy, d[3], d[0]);
  const double dx = qxy[0] - pxy[0], dy = qxy[1] - pxy[1];
  r.distance = std::hypot(dx, dy);
  if (r.distance > 0.0) {
    const double cx = dx / r.distance, cy = dy / r.distance;
    // Variance along the unit direction: for dx = 3 and dy = 4, the distance is 5, cx = 0.6 and cy
    // = 0.8.
    const double var = cx * cx * d[0] + 2.0 * cx * cy * cxy + cy * cy * d[3];
    r.distanceSigma = sigma0 * std::sqrt(std::max(0.0, var));
  }
  // ratio stays 0 when the distance σ is 0, as for coinciding points or two points without
  // cofactors.
  r.ratio = r.distanceSigma > 0.0 ? r.distance / r.distanceSigma : 0.0;
  return r;
}

}  // namespace orvik
