/*
 * Estimates one variance component per group of consecutive model rows from a least-squares model
 * the solver has already solved. Every group is bounds-checked first, and one bad group turns
 * every component into −1. The simplified method divides each group's weighted residual squares by
 * its summed redundancy numbers. The strict method pushes each row's coefficients through the
 * solver's cofactor matrix to collect the traces, builds the small system S·σ² = w and hands it to
 * solveSmall.
 */
#include "engine/variance_components.h"

#include <cmath>
#include <cstddef>

namespace orvik {

namespace {

// Σ p·v² over the group's rows, i.e. vᵢᵀPᵢvᵢ with a diagonal weight matrix; it serves as wᵢ in
// both methods.
double weightedSquares(const LinearModel& model, std::span<const double> v, const RowGroup& g) {
  double s = 0.0;
  for (int r = g.first; r < g.first + g.count; ++r)
    s += model.weight(r) * v[std::size_t(r)] * v[std::size_t(r)];
  return s;
}

// Dot product of a sparse row (index/coef pairs) with a dense vector; with x = Q·bₐᵀ it gives one
// entry bᵣ·Q·bₐᵀ.
double rowDot(const LinearModel& model, int row, const std::vector<double>& x) {
  const std::span<const int> index = model.rowIndex(row);
  const std::span<const double> coef = model.rowCoef(row);
  double s = 0.0;
  for (std::size_t k = 0; k < index.size(); ++k) s += coef[k] * x[std::size_t(index[k])];
  return s;
}

// S·σ = w for the small symmetric system of the strict estimate; two groups by Cramer's rule,
// more by elimination with partial pivoting.
std::vector<double> solveSmall(std::vector<double> S, std::vector<double> w) {
  const std::size_t k = w.size();
  if (k == 1) return {w[0] / S[0]};
  if (k == 2) {
    const double s11 = S[0], s12 = S[1], s22 = S[3];
    // Only S[1] is read off the diagonal because S is symmetric; a zero determinant yields
    // non-finite components, which usable() rejects.
    const double det = s11 * s22 - s12 * s12;
    return {(s22 * w[0] - s12 * w[1]) / det, (s11 * w[1] - s12 * w[0]) / det};
  }
  // Forward elimination: for each column the row with the largest magnitude below the diagonal is
  // swapped up, together with its w entry, before the rows beneath are cleared.
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < k; ++r)
      if (std::abs(S[r * k + c]) > std::abs(S[p * k + c])) p = r;
    if (p != c) {
      for (std::size_t j = 0; j < k; ++j) std::swap(S[p * k + j], S[c * k + j]);
      std::swap(w[p], w[c]);
    }
    for (std::size_t r = c + 1; r < k; ++r) {
      const double f = S[r * k + c] / S[c * k + c];
      for (std::size_t j = c; j < k; ++j) S[r * k + j] -= f * S[c * k + j];
      w[r] -= f * w[c];
    }
  }
  std::vector<double> x(k, 0.0);
  // Back substitution from the last row up; the `c-- > 0` test lets the unsigned index reach 0
  // without wrapping.
  for (std::size_t c = k; c-- > 0;) {
    double s = w[c];
    for (std::size_t j = c + 1; j < k; ++j) s -= S[c * k + j] * x[j];
    x[c] = s / S[c * k + c];
  }
  return x;
}

}  // namespace

bool VarianceComponents::usable() const {
  if (sigma2.empty()) return false;
  for (double s : sigma2)
    if (!std::isfinite(s) || s <= 0) return false;
  return true;
}

VarianceComponents estimateVarianceComponents(const LinearModel& model, LeastSquaresSolver& solver,
                                              std::span<const double> residuals,
                                              std::span<const RowGroup> groups,
                                              VarianceComponentMethod method) {
  VarianceComponents out;
  const std::size_t k = groups.size();
  // No groups: sigma2 stays empty, so usable() reports false.
  if (k == 0) return out;
  for (const RowGroup& g : groups)
    if (g.first < 0 || g.count < 0 || std::size_t(g.first + g.count) > residuals.size() ||
        g.first + g.count > model.rows()) {
      // A group outside the residuals or the model rows marks all k components −1 rather than only
      // the bad one.
      out.sigma2.assign(k, -1.0);
      return out;
    }

  if (method == VarianceComponentMethod::simplified) {
    const std::vector<double> redundancy = solver.redundancyNumbers();
    for (const RowGroup& g : groups) {
      double r = 0.0;
      for (int i = g.first; i < g.first + g.count; ++i) r += redundancy[std::size_t(i)];
      const double vpv = weightedSquares(model, residuals, g);
      // A group with zero summed redundancy has no estimable component and gets −1.
      out.sigma2.push_back(r > 0 ? vpv / r : -1.0);
    }
    return out;
  }

  // tr(N⁻¹Nᵢ) = Σ pₐ·bₐ·Q·bₐᵀ over the group's rows a; tr(N⁻¹Nᵢ·N⁻¹Nⱼ) = Σ pₐ·p_b·(bₐ·Q·b_bᵀ)² over
  // a in group i and b in group j. Each pair of groups is summed once, from its first group.
  std::vector<double> trace(k, 0.0), pairTrace(k * k, 0.0);
  std::vector<double> b(std::size_t(model.unknowns()), 0.0);
  for (std::size_t gi = 0; gi < k; ++gi) {
    for (int a = groups[gi].first; a < groups[gi].first + groups[gi].count; ++a) {
      const std::span<const int> index = model.rowIndex(a);
      const std::span<const double> coef = model.rowCoef(a);
      for (std::size_t m = 0; m < index.size(); ++m) b[std::size_t(index[m])] += coef[m];
      const std::vector<double> column = solver.applyCofactor(b);
      for (int i : index) b[std::size_t(i)] = 0.0;
      const double pa = model.weight(a);
      // pₐ·bₐ·Q·bₐᵀ, this row's share of tr(N⁻¹Nᵢ).
      trace[gi] += pa * rowDot(model, a, column);
      for (std::size_t gj = gi; gj < k; ++gj)
        for (int c = groups[gj].first; c < groups[gj].first + groups[gj].count; ++c) {
          const double q = rowDot(model, c, column);
          pairTrace[gi * k + gj] += pa * model.weight(c) * q * q;
        }
    }
  }
  std::vector<double> S(k * k, 0.0), w(k, 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    w[i] = weightedSquares(model, residuals, groups[i]);
    // With one group holding n rows and traces t and T this is n − 2t + T, the header's Sᵢᵢ.
    S[i * k + i] = double(groups[i].count) - 2 * trace[i] + pairTrace[i * k + i];
    for (std::size_t j = i + 1; j < k; ++j) S[i * k + j] = S[j * k + i] = pairTrace[i * k + j];
  }
  out.sigma2 = solveSmall(std::move(S), std::move(w));
  return out;
}

}  // namespace orvik
