/*
 * Dense row-major matrices (twoarray) and vectors (onearray), with products, transpose, a
 * Gauss–Jordan inverse, the weighted forms AᵀPA, ANAᵀ and vᵀPv, block copies and joins, and χ²
 * quantiles for bounds on σ. matMultiply uses a scatter product over compressed rows when either
 * factor is more than half zeros, and the plain triple loop otherwise. Both add each entry's
 * products in ascending inner index. Several operations clip silently to the overlap of sizes,
 * while others throw invalid_argument when an input is too short.
 */
#include "base/matrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvik {

// Every row must have the first row's length, and an empty list gives a 0×0 matrix.
twoarray::twoarray(std::initializer_list<std::initializer_list<double>> rows) {
  rows_ = rows.size();
  cols_ = rows_ == 0 ? 0 : rows.begin()->size();
  data_.reserve(rows_ * cols_);
  for (const auto& r : rows) {
    if (r.size() != cols_) throw std::invalid_argument("twoarray: rows of different length");
    data_.insert(data_.end(), r.begin(), r.end());
  }
}

void twoarray::resize(std::size_t rows, std::size_t cols) {
  // With the column count unchanged, the row-major data only grows or shrinks at its end, with new
  // entries set to 0. Otherwise rows are copied into a new buffer keeping the top-left overlap;
  // for example, 2×3 to 2×2 keeps columns 0 and 1.
  if (cols == cols_) {
    data_.resize(rows * cols, 0.0);
    rows_ = rows;
    return;
  }
  std::vector<double> d(rows * cols, 0.0);
  const std::size_t r = std::min(rows, rows_), c = std::min(cols, cols_);
  for (std::size_t i = 0; i < r; ++i)
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(i * cols_), c,
                d.begin() + static_cast<std::ptrdiff_t>(i * cols));
  data_ = std::move(d);
  rows_ = rows;
  cols_ = cols;
}

std::vector<CompressedRow> matCompress(const twoarray& a) {
  std::vector<CompressedRow> out(a.rows());
  for (std::size_t i = 0; i < a.rows(); ++i) {
    const double* row = a[i];
    for (std::size_t j = 0; j < a.cols(); ++j) {
      if (row[j] != 0.0) {
        // Indexes are pushed in ascending column order, which sparseDot's merge relies on.
        out[i].index.push_back(j);
        out[i].value.push_back(row[j]);
      }
    }
  }
  return out;
}

double sparseDot(const CompressedRow& a, const CompressedRow& b) {
  double sum = 0.0;
  std::size_t i = 0, j = 0;
  // Merges two ascending index lists; only indexes present in both add a product.
  while (i < a.index.size() && j < b.index.size()) {
    if (a.index[i] < b.index[j]) {
      ++i;
    } else if (a.index[i] > b.index[j]) {
      ++j;
    } else {
      sum += a.value[i] * b.value[j];
      ++i;
      ++j;
    }
  }
  return sum;
}

twoarray matMultiplyDense(const twoarray& a, const twoarray& b) {
  const std::size_t r = a.rows(), k = a.cols(), m = b.cols();
  // B may have more rows than A has columns; rows from k on are ignored.
  if (b.rows() < k) throw std::invalid_argument("matMultiply: inner sizes differ");
  // C[i][j] = Σₖ A[i][k]·B[k][j], each sum taken in ascending k from 0. The loops run i, k, j so
  // that B is read along its rows; every entry still receives the same products in the same order.
  twoarray c(r, m);
  for (std::size_t i = 0; i < r; ++i) {
    const double* ai = a[i];
    double* ci = c[i];
    for (std::size_t t = 0; t < k; ++t) {
      const double f = ai[t];
      const double* bt = b[t];
      for (std::size_t j = 0; j < m; ++j) ci[j] += f * bt[j];
    }
  }
  return c;
}

twoarray matMultiplySparse(const twoarray& a, const twoarray& b) {
  const std::size_t r = a.rows(), k = a.cols(), m = b.cols();
  if (b.rows() < k) throw std::invalid_argument("matMultiply: inner sizes differ");
  // Entry (i, j) is sparseDot of row i of A and column j of B. It is accumulated row by row of B
  // (scatter) rather than by one merge per entry: each entry still receives exactly the products
  // of the indexes nonzero in both, in ascending index order, so the sums are the same to the
  // last bit, at a cost that follows the nonzeros instead of r·m merges.
  const auto ra = matCompress(a);
  // B is trimmed to k rows only when it is taller, so rb can be indexed by every column of A.
  const auto rb = matCompress(b.rows() == k ? b : matBlock(b, 0, k, m, 0));
  twoarray c(r, m);
  for (std::size_t i = 0; i < r; ++i) {
    double* ci = c[i];
    for (std::size_t t = 0; t < ra[i].index.size(); ++t) {
      const double av = ra[i].value[t];
      const CompressedRow& bk = rb[ra[i].index[t]];
      for (std::size_t s = 0; s < bk.index.size(); ++s) ci[bk.index[s]] += av * bk.value[s];
    }
  }
  return c;
}

twoarray matMultiply(const twoarray& a, const twoarray& b) {
  // More than half exact zeros in either factor selects the scatter product.
  if (matZeroRatio(a) > 0.5 || matZeroRatio(b) > 0.5) return matMultiplySparse(a, b);
  return matMultiplyDense(a, b);
}

twoarray matTranspose(const twoarray& a) {
  if (a.empty()) return a;
  twoarray t(a.cols(), a.rows());
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) t[j][i] = a[i][j];
  return t;
}

// Gauss–Jordan on [M | I]. Forward elimination makes the left half unit upper triangular, back
// elimination clears above the diagonal, and the right half is then the inverse. A non-square
// input gives an empty matrix and false.
std::pair<twoarray, bool> matInverse(const twoarray& m) {
  const std::size_t n = m.rows();
  if (m.cols() != n) return {twoarray(), false};
  const std::size_t w = 2 * n;
  twoarray W(n, w);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(m[i], n, W[i]);
    W[i][n + i] = 1.0;
  }
  for (std::size_t j = 0; j < n; ++j) {
    double* rj = W[j];
    // A zero pivot is repaired by adding the first lower row with a nonzero entry in column j,
    // rather than by swapping rows; if there is none, the matrix is singular. Only an exact zero
    // counts here.
    if (rj[j] == 0.0) {
      std::size_t k = j + 1;
      while (k < n && W[k][j] == 0.0) ++k;
      if (k == n) return {twoarray(), false};
      const double* rk = W[k];
      for (std::size_t c = j; c < w; ++c) rj[c] += rk[c];
    }
    if (rj[j] != 1.0) {
      const double d = rj[j];
      // Columns before j are already zero in this row, so scaling starts at j.
      for (std::size_t c = j; c < w; ++c) rj[c] /= d;
    }
    for (std::size_t k = j + 1; k < n; ++k) {
      double* rk = W[k];
      const double f = rk[j];
      if (f == 0.0) continue;
      for (std::size_t c = j; c < w; ++c) rk[c] -= f * rj[c];
    }
  }
  // c runs from n−1 down to 1. Row c has a unit diagonal, so subtracting f times it clears column
  // c in every row above. Column 0 has nothing above its diagonal.
  for (std::size_t c = n; c-- > 1;) {
    const double* rc = W[c];
    for (std::size_t l = 0; l < c; ++l) {
      double* rl = W[l];
      const double f = rl[c];
      if (f == 0.0) continue;
      for (std::size_t t = c; t < w; ++t) rl[t] -= f * rc[t];
    }
  }
  return {matBlock(W, 0, n, n, n), true};
}

twoarray matAddSub(const twoarray& a, const twoarray& b, bool plus) {
  // Only the overlapping rows and columns are used, and no size error is raised.
  const std::size_t r = std::min(a.rows(), b.rows()), c = std::min(a.cols(), b.cols());
  twoarray out(r, c);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) out[i][j] = plus ? a[i][j] + b[i][j] : a[i][j] - b[i][j];
  return out;
}

onearray vecAddSub(const onearray& a, const onearray& b, bool plus) {
  // Entries of b past a's length are ignored.
  if (b.size() < a.size()) throw std::invalid_argument("vecAddSub: second vector too short");
  onearray out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = plus ? a[i] + b[i] : a[i] - b[i];
  return out;
}

twoarray matScale(const twoarray& a, double s) {
  twoarray out = a;
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) out[i][j] *= s;
  return out;
}

twoarray matIdentity(std::size_t n) {
  twoarray out(n, n);
  for (std::size_t i = 0; i < n; ++i) out[i][i] = 1.0;
  return out;
}

double matTrace(const twoarray& a) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rows() && i < a.cols(); ++i) sum += a[i][i];
  return sum;
}

// Counts exact zeros over all entries. An empty matrix gives 0, so an empty factor alone never
// selects the sparse path.
double matZeroRatio(const twoarray& a) {
  if (a.rows() == 0 || a.cols() == 0) return 0.0;
  const auto& d = a.data();
  const auto zeros = std::count(d.begin(), d.end(), 0.0);
  return static_cast<double>(zeros) / static_cast<double>(a.rows()) / static_cast<double>(a.cols());
}

twoarray matBlock(const twoarray& m, std::size_t r0, std::size_t nr, std::size_t nc, std::size_t c0) {
  twoarray out(nr, nc);
  // The parameters run r0, rows, columns, c0, and parts beyond m stay 0. matBlock(W, 0, n, n, n)
  // in matInverse takes columns n…2n−1.
  for (std::size_t i = 0; i < nr && r0 + i < m.rows(); ++i)
    for (std::size_t j = 0; j < nc && c0 + j < m.cols(); ++j) out[i][j] = m[r0 + i][c0 + j];
  return out;
}

twoarray matPaste(const twoarray& a, const twoarray& b, std::size_t r0, std::size_t c0) {
  twoarray out = a;
  // Parts of b that fall past a's edges are dropped.
  for (std::size_t i = 0; i < b.rows() && r0 + i < a.rows(); ++i)
    for (std::size_t j = 0; j < b.cols() && c0 + j < a.cols(); ++j) out[r0 + i][c0 + j] = b[i][j];
  return out;
}

twoarray matJoin(const twoarray& a, const twoarray& b, int mode) {
  // An empty operand returns the other one unchanged, whatever the mode, before the mode is
  // checked.
  if (a.empty()) return b;
  if (b.empty()) return a;
  twoarray out;
  // Mode 1 stacks b below a, mode 2 places it to the right, and mode 3 places it diagonally;
  // places left unfilled are 0.
  switch (mode) {
    case 1:
      out = twoarray(a.rows() + b.rows(), std::max(a.cols(), b.cols()));
      return matPaste(matPaste(out, a, 0, 0), b, a.rows(), 0);
    case 2:
      out = twoarray(std::max(a.rows(), b.rows()), a.cols() + b.cols());
      return matPaste(matPaste(out, a, 0, 0), b, 0, a.cols());
    case 3:
      out = twoarray(a.rows() + b.rows(), a.cols() + b.cols());
      return matPaste(matPaste(out, a, 0, 0), b, a.rows(), a.cols());
    default:
      throw std::invalid_argument("matJoin: mode must be 1, 2 or 3");
  }
}

onearray matVector(const twoarray& a, const onearray& v) {
  if (v.size() < a.cols()) throw std::invalid_argument("matVector: vector too short");
  onearray out(a.rows(), 0.0);
  for (std::size_t i = 0; i < a.rows(); ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < a.cols(); ++j) sum += a[i][j] * v[j];
    out[i] = sum;
  }
  return out;
}

twoarray matAtDiag(const twoarray& a, const onearray& p) {
  if (p.size() < a.rows()) throw std::invalid_argument("matAtDiag: weight vector too short");
  twoarray out = matTranspose(a);
  // Column j of Aᵀ is scaled by p[j], giving AᵀP for the diagonal weight matrix whose diagonal is
  // p.
  for (std::size_t i = 0; i < out.rows(); ++i)
    for (std::size_t j = 0; j < out.cols(); ++j) out[i][j] *= p[j];
  return out;
}

twoarray matAtPA(const twoarray& a, const onearray& p) { return matMultiply(matAtDiag(a, p), a); }

twoarray matANAt(const twoarray& a, const twoarray& n) {
  return matMultiply(matMultiply(a, n), matTranspose(a));
}

double weightedSquareSum(const onearray& v, const onearray& p) {
  if (p.size() < v.size()) throw std::invalid_argument("weightedSquareSum: weight vector too short");
  double sum = 0.0;
  // vᵀPv with diagonal weights; weights past v's length are ignored.
  for (std::size_t i = 0; i < v.size(); ++i) sum += v[i] * v[i] * p[i];
  return sum;
}

namespace {
// χ² quantiles for 1…45 degrees of freedom, 2.5 % and 97.5 %.
constexpr double kChiLow[45] = {0.001,  0.051,  0.216,  0.484,  0.831,  1.237,  1.690,  2.180,  2.700,
                                3.247,  3.816,  4.404,  5.009,  5.629,  6.262,  6.908,  7.564,  8.231,
                                8.907,  9.591,  10.283, 10.982, 11.689, 12.401, 13.120, 13.844, 14.573,
                                15.308, 16.047, 16.791, 17.539, 18.291, 19.047, 19.806, 20.569, 21.336,
                                22.106, 22.878, 23.654, 24.433, 25.215, 25.999, 26.785, 27.575, 28.366};
constexpr double kChiHigh[45] = {5.024,  7.378,  9.348,  11.143, 12.833, 14.449, 16.013, 17.535, 19.023,
                                 20.483, 21.920, 23.337, 24.736, 26.119, 27.488, 28.845, 30.191, 31.526,
                                 32.852, 34.170, 35.479, 36.781, 38.076, 39.364, 40.646, 41.923, 43.194,
                                 44.461, 45.722, 46.979, 48.232, 49.480, 50.725, 51.966, 53.203, 54.437,
                                 55.668, 56.896, 58.120, 59.342, 60.561, 61.777, 62.990, 64.201, 65.410};
constexpr double kZ975 = 1.96;
}  // namespace

double chiSquareLow(int f) {
  if (f <= 0) return 0.0;
  if (f <= 45) return kChiLow[f - 1];
  // Above 45 degrees of freedom, the quantile is ((√(2f−1) ∓ 1.96)²)/2. For f = 50, √99 − 1.96 ≈
  // 7.99, giving a low quantile of about 31.9.
  const double r = std::sqrt(2.0 * f - 1.0) - kZ975;
  return r * r / 2.0;
}

double chiSquareHigh(int f) {
  if (f <= 0) return 0.0;
  if (f <= 45) return kChiHigh[f - 1];
  const double r = std::sqrt(2.0 * f - 1.0) + kZ975;
  return r * r / 2.0;
}

std::pair<double, double> chiSquareSigmaBounds(int f, double sigma) {
  // With no degrees of freedom there is no interval to give.
  if (f <= 0) return {0.0, 0.0};
  // The pair is σ·√(χ²₉₇.₅/f) first, then σ·√(χ²₂.₅/f): f = 10 and σ = 1 give about 1.431 and
  // 0.570.
  return {sigma * std::sqrt(chiSquareHigh(f) / f), sigma * std::sqrt(chiSquareLow(f) / f)};
}

// Inclusive at both ends, with a and b in either order.
bool inRange(double x, double a, double b) { return std::min(a, b) <= x && x <= std::max(a, b); }

}  // namespace orvik
