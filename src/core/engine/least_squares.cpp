/*
 * Collects a linear least-squares model and solves it by normal equations, using either a sparse
 * LDLᵀ factor or a dense bordered matrix. The model holds observation rows with single weights or
 * full weight blocks, plus exact linear conditions. A caller fills LinearModel with addRow,
 * setWeightBlock and addCondition, then passes it to solve. solve checks the input, forms BᵀPB and
 * BᵀPl, and returns x, residuals, vᵀPv and σ̂0, or a failure naming the unknown, row or condition
 * concerned. Each solver keeps a pointer to the model and its factor, so later cofactor, residual
 * and redundancy queries answer for the last solve and need that model unchanged.
 */
#include "engine/least_squares.h"

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace orvik {

// ---------------------------------------------------------------------------------------------
// LinearModel

void LinearModel::reset(int unknowns) { *this = LinearModel(unknowns); }

// Appends one observation row to flat storage: its indices and coefficients go onto the shared
// arrays and rowStart_ gains the row's end. Counts and indices are checked before anything is
// stored, so a rejected row leaves the model as it was. The single weight is read only while the
// row stays outside a weight block. Returns the new row's number.
int LinearModel::addRow(std::span<const int> index, std::span<const double> coef, double reduced,
                        double weight) {
  if (index.size() != coef.size()) throw std::invalid_argument("row: index and coefficient counts differ");
  for (int i : index)
    if (i < 0 || i >= unknowns_) throw std::out_of_range("row: unknown index out of range");
  rowIndex_.insert(rowIndex_.end(), index.begin(), index.end());
  rowCoef_.insert(rowCoef_.end(), coef.begin(), coef.end());
  // End of this row, which is also where the next row begins; slice reads both.
  rowStart_.push_back(rowIndex_.size());
  reduced_.push_back(reduced);
  weight_.push_back(weight);
  rowBlock_.push_back(-1);
  return rows() - 1;
}

// Puts rows first … first+size−1 under one full weight matrix, given row by row as size × size
// values. The rows must already exist and may not belong to another block. Example: first 6, size
// 3 covers rows 6, 7 and 8 with nine weights. All checks come before the block is stored.
void LinearModel::setWeightBlock(int first, int size, std::span<const double> weight) {
  if (first < 0 || size < 1 || first + size > rows())
    throw std::out_of_range("weight block outside the rows");
  if (weight.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
    throw std::invalid_argument("weight block: size × size values expected");
  for (int r = first; r < first + size; ++r)
    if (rowBlock_[static_cast<std::size_t>(r)] >= 0)
      throw std::invalid_argument("row already in a weight block");
  const int b = static_cast<int>(blocks_.size());
  blocks_.push_back({first, size, std::vector<double>(weight.begin(), weight.end())});
  // Each row records its block number, which blockOf returns and which marks the row as taken for
  // later calls.
  for (int r = first; r < first + size; ++r) rowBlock_[static_cast<std::size_t>(r)] = b;
}

// An exact condition Σ coef·x[index] = value, stored flat like the rows. Each condition adds one
// degree of freedom and is enforced through the solvers' bordered systems.
int LinearModel::addCondition(std::span<const int> index, std::span<const double> coef, double value) {
  if (index.size() != coef.size())
    throw std::invalid_argument("condition: index and coefficient counts differ");
  for (int i : index)
    if (i < 0 || i >= unknowns_) throw std::out_of_range("condition: unknown index out of range");
  conditionIndex_.insert(conditionIndex_.end(), index.begin(), index.end());
  conditionCoef_.insert(conditionCoef_.end(), coef.begin(), coef.end());
  conditionStart_.push_back(conditionIndex_.size());
  conditionValue_.push_back(value);
  return conditions() - 1;
}

namespace {
// Entries start[i] … start[i+1]−1 of a flat vector.
template <class T>
std::span<const T> slice(const std::vector<T>& v, const std::vector<std::size_t>& start, int i) {
  const auto k = static_cast<std::size_t>(i);
  // start must hold one more entry than there are items: the entry pushed after each item is its
  // end, and the entry before it is its beginning.
  return {v.data() + start[k], start[k + 1] - start[k]};
}
}  // namespace

std::span<const int> LinearModel::rowIndex(int row) const { return slice(rowIndex_, rowStart_, row); }
std::span<const double> LinearModel::rowCoef(int row) const { return slice(rowCoef_, rowStart_, row); }
std::span<const int> LinearModel::conditionIndex(int c) const {
  return slice(conditionIndex_, conditionStart_, c);
}
std::span<const double> LinearModel::conditionCoef(int c) const {
  return slice(conditionCoef_, conditionStart_, c);
}
// −1 for a row with its own weight, otherwise the index into blocks().
int LinearModel::blockOf(int row) const { return rowBlock_[static_cast<std::size_t>(row)]; }

namespace {
// Sparse dot product of one row with x. The indices were range-checked on insertion, so x needs at
// least unknowns() entries.
double rowDot(std::span<const int> index, std::span<const double> coef, std::span<const double> x) {
  double s = 0.0;
  for (std::size_t k = 0; k < index.size(); ++k) s += coef[k] * x[static_cast<std::size_t>(index[k])];
  return s;
}
}  // namespace

// v = B·x − l for each row; these are the residuals that finish stores and weightedSquareSum
// squares.
std::vector<double> LinearModel::residuals(std::span<const double> x) const {
  std::vector<double> v(static_cast<std::size_t>(rows()));
  for (int r = 0; r < rows(); ++r)
    v[static_cast<std::size_t>(r)] = rowDot(rowIndex(r), rowCoef(r), x) - reduced(r);
  return v;
}

// vᵀPv: rows with their own weight add p·v², and each block adds its full quadratic form over its
// rows, so every row counts once whichever way it is weighted.
double LinearModel::weightedSquareSum(std::span<const double> v) const {
  double s = 0.0;
  for (int r = 0; r < rows(); ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (rowBlock_[i] < 0) s += weight_[i] * v[i] * v[i];
  }
  for (const WeightBlock& b : blocks_)
    for (int i = 0; i < b.size; ++i)
      for (int j = 0; j < b.size; ++j)
        s += v[static_cast<std::size_t>(b.first + i)] * b.weight[static_cast<std::size_t>(i * b.size + j)] *
             v[static_cast<std::size_t>(b.first + j)];
  return s;
}

// ---------------------------------------------------------------------------------------------
// What both solvers share: checking the input, forming BᵀPB and BᵀPl, finishing the result.

namespace {

using DenseMatrix = Eigen::MatrixXd;
using DenseVector = Eigen::VectorXd;

// The weight matrix of a block, read in place.
Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> weightMatrix(
    const LinearModel::WeightBlock& b) {
  // Block values are stored row by row, so a row-major map reads them without a copy. The map is
  // valid only while the block lives.
  return {b.weight.data(), b.size, b.size};
}

using Triplet = Eigen::Triplet<double>;

// A result carrying only the failure kind, its text and, where known, the unknown or observation
// concerned; counts and solution keep their defaults.
LeastSquaresResult failed(SolveFailure f, std::string reason, int unknown = -1, int row = -1) {
  LeastSquaresResult r;
  r.failure = f;
  r.reason = std::move(reason);
  r.unknown = unknown;
  r.row = row;
  return r;
}

// Checks what can be checked before a solution; returns a failure or a result holding the counts.
LeastSquaresResult checkModel(const LinearModel& m) {
  LeastSquaresResult r;
  r.observations = m.rows();
  r.unknowns = m.unknowns();
  r.conditions = m.conditions();
  // Example: 10 rows and 2 conditions against 11 unknowns leave 1 degree of freedom. A negative
  // count is rejected below; zero still solves, with σ̂0 set to 0.
  r.degreesOfFreedom = r.observations + r.conditions - r.unknowns;
  if (m.unknowns() <= 0) return failed(SolveFailure::noUnknowns, "no unknowns");
  if (r.degreesOfFreedom < 0)
    return failed(SolveFailure::notEnoughData, "fewer observations and conditions than unknowns");
  for (int i = 0; i < m.rows(); ++i) {
    bool ok = std::isfinite(m.reduced(i));
    for (double c : m.rowCoef(i)) ok = ok && std::isfinite(c);
    // Rows inside a block are not judged by their own weight; the block is tested as a whole
    // below.
    if (m.blockOf(i) < 0) ok = ok && std::isfinite(m.weight(i)) && m.weight(i) > 0.0;
    if (!ok)
      return failed(SolveFailure::badInput, "observation " + std::to_string(i) + " is not usable", -1, i);
  }
  for (const LinearModel::WeightBlock& b : m.blocks()) {
    const auto w = weightMatrix(b);
    // A Cholesky factor exists only for a positive definite matrix, so a failed factorization
    // rejects singular or indefinite blocks; non-finite values are rejected as well.
    Eigen::LLT<DenseMatrix> llt(w);
    if (!w.allFinite() || llt.info() != Eigen::Success)
      return failed(SolveFailure::badInput,
                    "weight block at observation " + std::to_string(b.first) + " is not positive definite",
                    -1, b.first);
  }
  for (int c = 0; c < m.conditions(); ++c) {
    bool ok = std::isfinite(m.conditionValue(c));
    for (double v : m.conditionCoef(c)) ok = ok && std::isfinite(v);
    if (!ok) return failed(SolveFailure::badInput, "condition " + std::to_string(c) + " is not finite");
  }
  return r;
}

// Lower triangle of N = BᵀPB as triplets (duplicates to be summed) and W = BᵀPl.
void normalEquations(const LinearModel& m, std::vector<Triplet>& lower, std::vector<double>& w) {
  // w is reset to zero for every unknown and the triplets are cleared, so reused buffers are fine.
  w.assign(static_cast<std::size_t>(m.unknowns()), 0.0);
  lower.clear();
  // Adds p·ca[a]·cb[b] only where the first unknown is not below the second, i.e. the lower
  // triangle with its diagonal. The upper half is restored later through the self-adjoint views.
  auto addPair = [&](std::span<const int> ia, std::span<const double> ca, std::span<const int> ib,
                     std::span<const double> cb, double p) {
    for (std::size_t a = 0; a < ia.size(); ++a)
      for (std::size_t b = 0; b < ib.size(); ++b)
        if (ia[a] >= ib[b]) lower.emplace_back(ia[a], ib[b], p * ca[a] * cb[b]);
  };
  for (int r = 0; r < m.rows(); ++r) {
    if (m.blockOf(r) >= 0) continue;
    const auto idx = m.rowIndex(r);
    const auto coef = m.rowCoef(r);
    const double p = m.weight(r);
    // Example: a row with coefficient 1 at unknown 3, −1 at unknown 5 and weight 4 adds 4 at
    // (3,3), 4 at (5,5) and −4 at (5,3).
    addPair(idx, coef, idx, coef, p);
    for (std::size_t a = 0; a < idx.size(); ++a)
      w[static_cast<std::size_t>(idx[a])] += p * coef[a] * m.reduced(r);
  }
  // Every ordered pair of a block's rows (i, j) contributes with weight P[i][j]. Since both (i, j)
  // and (j, i) run, each lower entry gets the terms of both orders, as the full product BᵀPB
  // needs.
  for (const LinearModel::WeightBlock& b : m.blocks())
    for (int i = 0; i < b.size; ++i)
      for (int j = 0; j < b.size; ++j) {
        const double p = b.weight[static_cast<std::size_t>(i * b.size + j)];
        const int ri = b.first + i, rj = b.first + j;
        // A block's rows couple all their unknowns in the pattern, also where the weight is zero:
        // the residual cofactors of the block then lie on the factor's pattern, and are found by
        // the selected inversion instead of a column solve each.
        addPair(m.rowIndex(ri), m.rowCoef(ri), m.rowIndex(rj), m.rowCoef(rj), p);
        // Zero weights add nothing to W, but the pattern entries just added are kept.
        if (p == 0.0) continue;
        const auto idx = m.rowIndex(ri);
        const auto coef = m.rowCoef(ri);
        for (std::size_t a = 0; a < idx.size(); ++a)
          w[static_cast<std::size_t>(idx[a])] += p * coef[a] * m.reduced(rj);
      }
}

// Residuals, vᵀPv and σ̂0 of a solution x.
bool finish(const LinearModel& m, std::vector<double> x, LeastSquaresResult& r) {
  // Returns false for a non-finite solution; both solvers turn that into a notFinite failure.
  for (double v : x)
    if (!std::isfinite(v)) return false;
  r.residuals = m.residuals(x);
  r.x = std::move(x);
  r.weightedSquareSum = m.weightedSquareSum(r.residuals);
  if (!std::isfinite(r.weightedSquareSum)) return false;
  // σ̂0 = √(vᵀPv / f), with a slightly negative sum from rounding taken as 0, and σ̂0 = 0 when f =
  // 0. Example: vᵀPv = 8 and f = 2 give σ̂0 = 2.
  r.sigma0 =
      r.degreesOfFreedom > 0 ? std::sqrt(std::max(0.0, r.weightedSquareSum) / r.degreesOfFreedom) : 0.0;
  return true;
}

// The conditions must hold for the solution; contradicting conditions leave the bordered system
// singular, and rounding can hide that from the factor but not from the conditions.
int firstConditionMissed(const LinearModel& m, std::span<const double> x) {
  for (int c = 0; c < m.conditions(); ++c) {
    const auto idx = m.conditionIndex(c);
    const auto coef = m.conditionCoef(c);
    // The tolerance follows the size of the terms: |value| + Σ|coef·x|, floored at 1e-3. Example:
    // x1 + x2 = 0 with x1 = 500 and x2 = −500 gives scale 1000 and allows a miss of up to 1e-5.
    double scale = std::abs(m.conditionValue(c));
    for (std::size_t k = 0; k < idx.size(); ++k)
      scale += std::abs(coef[k] * x[static_cast<std::size_t>(idx[k])]);
    const double miss = rowDot(idx, coef, x) - m.conditionValue(c);
    // Written as !(… <= …) so that a NaN miss also counts. The first failing condition is
    // returned, or −1 when all hold.
    if (!(std::abs(miss) <= 1e-8 * std::max(scale, 1e-3))) return c;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared cofactor questions

std::vector<double> LeastSquaresSolver::cofactorBlock(std::span<const int> unknowns) {
  // Qxx restricted to the listed unknowns, k × k row by row. Only the lower half is queried and
  // then mirrored, which halves the cofactor calls. The solver must already have solved a model.
  const std::size_t k = unknowns.size();
  std::vector<double> q(k * k);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j <= i; ++j) q[i * k + j] = q[j * k + i] = cofactor(unknowns[i], unknowns[j]);
  return q;
}

double LeastSquaresSolver::cofactorOf(std::span<const int> fi, std::span<const double> fc,
                                      std::span<const int> gi, std::span<const double> gc) {
  // f·Qxx·gᵀ for two sparse coefficient rows, one cofactor per pair of entries; with f = g it is
  // the cofactor of the row's adjusted value.
  double s = 0.0;
  for (std::size_t a = 0; a < fi.size(); ++a)
    for (std::size_t b = 0; b < gi.size(); ++b) s += fc[a] * gc[b] * cofactor(fi[a], gi[b]);
  return s;
}

namespace {
// Qvv of the rows of one weight block: W⁻¹ − B·Qxx·Bᵀ over those rows.
DenseMatrix residualCofactorBlock(LeastSquaresSolver& solver, const LinearModel& m,
                                  const LinearModel::WeightBlock& b) {
  // Starts from the block's cofactor matrix W⁻¹ and subtracts, for each pair of its rows, the
  // cofactor of their adjusted values.
  DenseMatrix q = weightMatrix(b).inverse();
  for (int i = 0; i < b.size; ++i)
    for (int j = 0; j < b.size; ++j) {
      const int ri = b.first + i, rj = b.first + j;
      q(i, j) -= solver.cofactorOf(m.rowIndex(ri), m.rowCoef(ri), m.rowIndex(rj), m.rowCoef(rj));
    }
  return q;
}
}  // namespace

// Rows with a single weight: 1/p − b·Qxx·bᵀ; rows of a block from the block's Qvv.
std::vector<double> LeastSquaresSolver::residualCofactorDiagonal() {
  // The model of the last solve; it must still be alive and unchanged.
  const LinearModel& m = *model_;
  std::vector<double> q(static_cast<std::size_t>(m.rows()));
  for (int r = 0; r < m.rows(); ++r)
    if (m.blockOf(r) < 0)
      q[static_cast<std::size_t>(r)] =
          1.0 / m.weight(r) - cofactorOf(m.rowIndex(r), m.rowCoef(r), m.rowIndex(r), m.rowCoef(r));
  for (const LinearModel::WeightBlock& b : m.blocks()) {
    const DenseMatrix qb = residualCofactorBlock(*this, m, b);
    // Only the diagonal of each block's Qvv is kept, one value per row.
    for (int i = 0; i < b.size; ++i) q[static_cast<std::size_t>(b.first + i)] = qb(i, i);
  }
  return q;
}

// diag(Qvv·P), the part of each observation left in its residual. For a row with its own weight
// this is 1 − p·b·Qxx·bᵀ; for block rows it is the diagonal of the block's Qvv times W. Example: p
// = 4 and b·Qxx·bᵀ = 0.1 give 0.6.
std::vector<double> LeastSquaresSolver::redundancyNumbers() {
  const LinearModel& m = *model_;
  std::vector<double> r(static_cast<std::size_t>(m.rows()));
  for (int i = 0; i < m.rows(); ++i)
    if (m.blockOf(i) < 0)
      r[static_cast<std::size_t>(i)] =
          1.0 - m.weight(i) * cofactorOf(m.rowIndex(i), m.rowCoef(i), m.rowIndex(i), m.rowCoef(i));
  for (const LinearModel::WeightBlock& b : m.blocks()) {
    const DenseMatrix rb = residualCofactorBlock(*this, m, b) * weightMatrix(b);
    for (int i = 0; i < b.size; ++i) r[static_cast<std::size_t>(b.first + i)] = rb(i, i);
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Sparse solver

struct SparseLeastSquares::Impl {
  int n = 0;               // unknowns
  std::vector<int> newOf;  // permuted position of an unknown
  std::vector<int> oldOf;  // unknown at a permuted position
  // Strictly lower factor L by columns (rows ascending within a column), and D.
  std::vector<int> Lp, Li;
  std::vector<double> Lx, D;
  // Columns of U = [E, Aᵀ] in permuted order: E holds √h·e_k for every pivot k that had to be
  // replaced (a datum defect the conditions must remove), Aᵀ the conditions.
  int defects = 0;
  // U, Y and G are filled only when there are replaced pivots or conditions. Otherwise they stay
  // empty and cofactor and applyCofactor skip their correction term.
  DenseMatrix U;  // n × m
  DenseMatrix Y;  // M⁻¹·U, n × m
  DenseMatrix G;  // Y·S⁻¹, n × m
  // Selected inverse of M on the pattern of L, computed on the first cofactor question.
  bool haveSelected = false;
  // Zx runs parallel to Lx entry by entry on the same pattern; Zd holds the diagonal of M⁻¹.
  std::vector<double> Zx, Zd;
  // The last column of M⁻¹ solved for an entry outside the pattern.
  int cachedColumn = -1;
  std::vector<double> cached;

  // Three sweeps for M = L·D·Lᵀ with unit-diagonal L: forward by columns, pushing each finished
  // b[j] down its column; division by D; then backward over the same columns, read as rows of Lᵀ.
  // Zero entries skip their column in the forward sweep, which helps sparse right sides such as
  // unit vectors.
  void solveInPlace(std::vector<double>& b) const {  // M⁻¹·b, b in permuted order
    for (int j = 0; j < n; ++j) {
      const double bj = b[static_cast<std::size_t>(j)];
      if (bj == 0.0) continue;
      for (int p = Lp[static_cast<std::size_t>(j)]; p < Lp[static_cast<std::size_t>(j) + 1]; ++p)
        b[static_cast<std::size_t>(Li[static_cast<std::size_t>(p)])] -= Lx[static_cast<std::size_t>(p)] * bj;
    }
    for (int j = 0; j < n; ++j) b[static_cast<std::size_t>(j)] /= D[static_cast<std::size_t>(j)];
    for (int j = n - 1; j >= 0; --j) {
      double s = b[static_cast<std::size_t>(j)];
      for (int p = Lp[static_cast<std::size_t>(j)]; p < Lp[static_cast<std::size_t>(j) + 1]; ++p)
        s -= Lx[static_cast<std::size_t>(p)] * b[static_cast<std::size_t>(Li[static_cast<std::size_t>(p)])];
      b[static_cast<std::size_t>(j)] = s;
    }
  }

  // Position of entry (row, col), row > col, in column col of L; −1 when outside the pattern.
  int find(int row, int col) const {
    // The binary search relies on ascending rows in each column, which the numeric factorization
    // gives by appending row k in increasing order.
    const auto first = Li.begin() + Lp[static_cast<std::size_t>(col)];
    const auto last = Li.begin() + Lp[static_cast<std::size_t>(col) + 1];
    const auto it = std::lower_bound(first, last, row);
    return (it != last && *it == row) ? static_cast<int>(it - Li.begin()) : -1;
  }

  // Takahashi's equations: Z = M⁻¹ on the pattern of L, from the last column to the first.
  // Column j needs Z[i][k] for every pair i, k of its rows; the filled pattern is closed, so for
  // k < i that entry lies in column k of Z, whose rows (sorted like j's) are walked alongside.
  void selectedInverse() {
    Zx.assign(Lx.size(), 0.0);
    Zd.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> sum;
    // Column j uses Z[i][j] = −Σ_k Z[i][k]·L[k][j] over the rows k of column j, and Z[j][j] =
    // 1/D[j] − Σ_i L[i][j]·Z[i][j]. Every Z entry needed lies in a later column that is already
    // done.
    for (int j = n - 1; j >= 0; --j) {
      const int p0 = Lp[static_cast<std::size_t>(j)], p1 = Lp[static_cast<std::size_t>(j) + 1];
      const int m = p1 - p0;
      sum.assign(static_cast<std::size_t>(m), 0.0);
      // For row k of column j, the diagonal term Z[k][k] feeds sum[b]. Each later row i > k meets
      // Z[i][k], which feeds sum[a] as Z[i][k]·L[k][j] and sum[b] through its mirror
      // Z[k][i]·L[i][j].
      for (int b = 0; b < m; ++b) {
        const int k = Li[static_cast<std::size_t>(p0 + b)];
        const double lk = Lx[static_cast<std::size_t>(p0 + b)];
        sum[static_cast<std::size_t>(b)] += Zd[static_cast<std::size_t>(k)] * lk;
        // q walks column k of Z forward only, since the rows i met increase with a.
        int q = Lp[static_cast<std::size_t>(k)];
        const int qEnd = Lp[static_cast<std::size_t>(k) + 1];
        for (int a = b + 1; a < m; ++a) {
          const int i = Li[static_cast<std::size_t>(p0 + a)];
          while (q < qEnd && Li[static_cast<std::size_t>(q)] < i) ++q;
          const double z = Zx[static_cast<std::size_t>(q)];  // Z[i][k]: present, the pattern is closed
          sum[static_cast<std::size_t>(a)] += z * lk;
          sum[static_cast<std::size_t>(b)] += z * Lx[static_cast<std::size_t>(p0 + a)];
        }
      }
      // With Zx set to −sum, adding sum·L here equals subtracting L·Z[i][j] from 1/D[j].
      double d = 1.0 / D[static_cast<std::size_t>(j)];
      for (int a = 0; a < m; ++a) {
        Zx[static_cast<std::size_t>(p0 + a)] = -sum[static_cast<std::size_t>(a)];
        d += sum[static_cast<std::size_t>(a)] * Lx[static_cast<std::size_t>(p0 + a)];
      }
      Zd[static_cast<std::size_t>(j)] = d;
    }
    haveSelected = true;
  }

  // Diagonal entries and entries on L's pattern come from the selected inverse. Any other entry
  // costs one full solve of column b, which is cached so further entries of that column are free.
  // Example: asking (7, 2), (9, 2) and (4, 2) outside the pattern solves column 2 once.
  double inverseEntry(int a, int b) {  // (M⁻¹)[a][b], permuted positions
    if (!haveSelected) selectedInverse();
    if (a == b) return Zd[static_cast<std::size_t>(a)];
    const int q = a > b ? find(a, b) : find(b, a);
    if (q >= 0) return Zx[static_cast<std::size_t>(q)];
    if (cachedColumn != b) {
      cached.assign(static_cast<std::size_t>(n), 0.0);
      cached[static_cast<std::size_t>(b)] = 1.0;
      solveInPlace(cached);
      cachedColumn = b;
    }
    return cached[static_cast<std::size_t>(a)];
  }
};

SparseLeastSquares::SparseLeastSquares() : impl_(std::make_unique<Impl>()) {}
SparseLeastSquares::~SparseLeastSquares() = default;

// Entries of L below the diagonal plus the n entries of D.
std::size_t SparseLeastSquares::factorNonzeros() const { return impl_->Lx.size() + impl_->D.size(); }

// Factors the permuted normal matrix as LDLᵀ. Unknowns the observations leave free get a spring so
// the factor exists, and a small dense bordered system then removes the springs and imposes the
// conditions. Each call starts from an empty Impl, dropping older factors and cached columns, and
// stores m for later cofactor queries.
LeastSquaresResult SparseLeastSquares::solve(const LinearModel& m) {
  model_ = &m;
  *impl_ = Impl{};
  Impl& f = *impl_;
  LeastSquaresResult res = checkModel(m);
  if (!res.ok()) return res;
  const int n = m.unknowns();
  f.n = n;

  std::vector<Triplet> lower;
  std::vector<double> w;
  normalEquations(m, lower, w);

  // N once as a compressed lower triangle (duplicates summed), its full symmetric pattern for the
  // fill-reducing order, then the permuted upper triangle the factorization reads by columns.
  Eigen::SparseMatrix<double> upper(n, n);
  {
    Eigen::SparseMatrix<double> nLower(n, n);
    nLower.setFromTriplets(lower.begin(), lower.end());
    // Swapping with an empty vector frees the triplets' memory before ordering and factorization.
    std::vector<Triplet>().swap(lower);
    const Eigen::SparseMatrix<double> symmetric = nLower.selfadjointView<Eigen::Lower>();
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order;
    Eigen::AMDOrdering<int> amd;
    amd(symmetric, order);  // order.indices()[new position] = unknown
    f.oldOf.assign(order.indices().data(), order.indices().data() + n);
    f.newOf.assign(static_cast<std::size_t>(n), 0);
    // newOf is the inverse of oldOf: newOf[oldOf[k]] = k.
    for (int k = 0; k < n; ++k) f.newOf[static_cast<std::size_t>(f.oldOf[static_cast<std::size_t>(k)])] = k;
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> toNew(n);
    for (int i = 0; i < n; ++i) toNew.indices()[i] = f.newOf[static_cast<std::size_t>(i)];
    // twistedBy moves unknown i to position newOf[i]. Only the upper triangle of the permuted
    // matrix is stored; its column k is row k of the lower triangle, which is what the up-looking
    // factor reads.
    upper.selfadjointView<Eigen::Upper>() = nLower.selfadjointView<Eigen::Lower>().twistedBy(toNew);
    upper.makeCompressed();
  }
  const int* Ap = upper.outerIndexPtr();
  const int* Ai = upper.innerIndexPtr();
  const double* Ax = upper.valuePtr();

  // LDLᵀ, up-looking: elimination tree and column counts, then row by row.
  std::vector<int> parent(static_cast<std::size_t>(n)), flag(static_cast<std::size_t>(n)),
      lnz(static_cast<std::size_t>(n), 0);
  // For each column k, every entry i < k is followed up the elimination tree to a node already
  // marked for k. Each node on the path gets a nonzero in row k of L, counted in lnz[i], and a
  // node without a parent takes k as its parent.
  for (int k = 0; k < n; ++k) {
    parent[static_cast<std::size_t>(k)] = -1;
    flag[static_cast<std::size_t>(k)] = k;
    for (int p = Ap[k]; p < Ap[k + 1]; ++p) {
      for (int i = Ai[p]; i < k && flag[static_cast<std::size_t>(i)] != k;
           i = parent[static_cast<std::size_t>(i)]) {
        if (parent[static_cast<std::size_t>(i)] == -1) parent[static_cast<std::size_t>(i)] = k;
        ++lnz[static_cast<std::size_t>(i)];
        flag[static_cast<std::size_t>(i)] = k;
      }
    }
  }
  // Column pointers of L from the counts: column k occupies Lp[k] … Lp[k+1]−1.
  f.Lp.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 0; k < n; ++k)
    f.Lp[static_cast<std::size_t>(k) + 1] =
        f.Lp[static_cast<std::size_t>(k)] + lnz[static_cast<std::size_t>(k)];
  const auto nnz = static_cast<std::size_t>(f.Lp[static_cast<std::size_t>(n)]);
  f.Li.assign(nnz, 0);
  f.Lx.assign(nnz, 0.0);
  f.D.assign(static_cast<std::size_t>(n), 0.0);
  std::vector<double> y(static_cast<std::size_t>(n), 0.0);
  std::vector<int> pattern(static_cast<std::size_t>(n));
  std::vector<int> replaced;  // permuted positions whose pivot vanished
  std::vector<double> replacedBy;
  // lnz is reused as the current fill of each column during the numeric pass.
  std::fill(lnz.begin(), lnz.end(), 0);
  double largestDiagonal = 0.0;
  // Largest diagonal of N, used as the spring when a pivot's own diagonal is not positive.
  for (int k = 0; k < n; ++k)
    for (int p = Ap[k]; p < Ap[k + 1]; ++p)
      if (Ai[p] == k) largestDiagonal = std::max(largestDiagonal, Ax[p]);
  constexpr double kPivotTolerance = 1e-10;
  // Row k of L: scatter column k of the upper triangle into y, find the row's nonzero pattern by
  // walking the tree from each entry, then eliminate in the order left in pattern[top … n−1].
  for (int k = 0; k < n; ++k) {
    int top = n;
    flag[static_cast<std::size_t>(k)] = k;
    double diagonal = 0.0;
    for (int p = Ap[k]; p < Ap[k + 1]; ++p) {
      int i = Ai[p];
      y[static_cast<std::size_t>(i)] += Ax[p];
      // diagonal keeps N's own permuted entry (k, k) as the yardstick for the pivot test.
      if (i == k) diagonal += Ax[p];
      int len = 0;
      for (; flag[static_cast<std::size_t>(i)] != k; i = parent[static_cast<std::size_t>(i)]) {
        pattern[static_cast<std::size_t>(len++)] = i;
        flag[static_cast<std::size_t>(i)] = k;
      }
      while (len > 0) pattern[static_cast<std::size_t>(--top)] = pattern[static_cast<std::size_t>(--len)];
    }
    double d = y[static_cast<std::size_t>(k)];
    y[static_cast<std::size_t>(k)] = 0.0;
    // For each column i in the pattern, y[i] first updates the later entries of that column.
    // Divided by D[i] it becomes L's entry, and its product with y[i] is taken off the pivot.
    for (; top < n; ++top) {
      const int i = pattern[static_cast<std::size_t>(top)];
      const double yi = y[static_cast<std::size_t>(i)];
      y[static_cast<std::size_t>(i)] = 0.0;
      const int p2 = f.Lp[static_cast<std::size_t>(i)] + lnz[static_cast<std::size_t>(i)];
      int p = f.Lp[static_cast<std::size_t>(i)];
      for (; p < p2; ++p)
        y[static_cast<std::size_t>(f.Li[static_cast<std::size_t>(p)])] -=
            f.Lx[static_cast<std::size_t>(p)] * yi;
      const double lki = yi / f.D[static_cast<std::size_t>(i)];
      d -= lki * yi;
      // p now points just past column i's filled part, so row k is appended there and rows stay
      // ascending.
      f.Li[static_cast<std::size_t>(p)] = k;
      f.Lx[static_cast<std::size_t>(p)] = lki;
      ++lnz[static_cast<std::size_t>(i)];
    }
    if (!std::isfinite(d))
      return failed(SolveFailure::notFinite, "normal equations not finite",
                    f.oldOf[static_cast<std::size_t>(k)]);
    // A pivot that vanishes (relative to its diagonal) is an unknown the observations leave
    // undetermined. It is held by a stiff spring of its own size; the spring is taken out again
    // through the bordered system below, where the conditions must then determine it.
    if (!(d > kPivotTolerance * diagonal) || diagonal <= 0.0) {
      // Example: diagonal 4 and pivot 2e-12 fall below 1e-10·4, so the pivot becomes 4 + 2e-12 and
      // position k is recorded with h = 4. A zero or negative diagonal takes the largest diagonal,
      // at least 1.
      const double h = diagonal > 0.0 ? diagonal : std::max(largestDiagonal, 1.0);
      replaced.push_back(k);
      replacedBy.push_back(h);
      d += h;
    }
    f.D[static_cast<std::size_t>(k)] = d;
  }

  // Bordered part: U = [E, Aᵀ] (permuted), Y = M⁻¹·U, S = T − UᵀY with T = diag(I, 0).
  f.defects = static_cast<int>(replaced.size());
  const int c = m.conditions();
  const int mu = f.defects + c;
  // With springs but no conditions, nothing can remove the springs again, so the first free
  // unknown is reported at once, in the caller's numbering.
  if (f.defects > 0 && c == 0) {
    const int unknown = f.oldOf[static_cast<std::size_t>(replaced.front())];
    return failed(SolveFailure::datumDefect, "unknown " + std::to_string(unknown) + " is not determined",
                  unknown);
  }
  std::vector<double> rhs(static_cast<std::size_t>(n));
  // W in factor order: rhs[newOf[i]] = w[i].
  for (int i = 0; i < n; ++i)
    rhs[static_cast<std::size_t>(f.newOf[static_cast<std::size_t>(i)])] = w[static_cast<std::size_t>(i)];
  f.solveInPlace(rhs);  // y = M⁻¹·W
  std::vector<double> xp = rhs;
  if (mu > 0) {
    // The first defects columns of U are √h·e_k, so their U·Uᵀ rebuilds the springs; the remaining
    // columns hold the condition coefficients at permuted positions.
    f.U = DenseMatrix::Zero(n, mu);
    for (int k = 0; k < f.defects; ++k)
      f.U(replaced[static_cast<std::size_t>(k)], k) = std::sqrt(replacedBy[static_cast<std::size_t>(k)]);
    for (int j = 0; j < c; ++j) {
      const auto idx = m.conditionIndex(j);
      const auto coef = m.conditionCoef(j);
      for (std::size_t k = 0; k < idx.size(); ++k)
        f.U(f.newOf[static_cast<std::size_t>(idx[k])], f.defects + j) += coef[k];
    }
    f.Y.resize(n, mu);
    std::vector<double> col(static_cast<std::size_t>(n));
    // Y = M⁻¹·U, one solve per column.
    for (int j = 0; j < mu; ++j) {
      for (int i = 0; i < n; ++i) col[static_cast<std::size_t>(i)] = f.U(i, j);
      f.solveInPlace(col);
      for (int i = 0; i < n; ++i) f.Y(i, j) = col[static_cast<std::size_t>(i)];
    }
    DenseMatrix S = -(f.U.transpose() * f.Y);
    for (int k = 0; k < f.defects; ++k) S(k, k) += 1.0;
    // Scale the condition rows to unit size so that one threshold judges the whole of S.
    DenseVector scale = DenseVector::Ones(mu);
    // Condition rows are scaled by 1/√|S_jj|, and zero diagonals are left at 1; the spring part
    // needs no scaling.
    for (int j = f.defects; j < mu; ++j) scale(j) = S(j, j) != 0.0 ? 1.0 / std::sqrt(std::abs(S(j, j))) : 1.0;
    const DenseMatrix Ss = scale.asDiagonal() * S * scale.asDiagonal();
    Eigen::FullPivLU<DenseMatrix> lu(Ss);
    lu.setThreshold(1e-9);
    if (!lu.isInvertible() || !Ss.allFinite()) {
      if (f.defects > 0) {
        const int unknown = f.oldOf[static_cast<std::size_t>(replaced.front())];
        return failed(SolveFailure::datumDefect, "unknown " + std::to_string(unknown) + " is not determined",
                      unknown);
      }
      return failed(SolveFailure::conditionsConflict, "the conditions contradict each other");
    }
    // D_s·(D_s·S·D_s)⁻¹·D_s is S⁻¹ itself; the scaling served only the rank test.
    const DenseMatrix Sinv = scale.asDiagonal() * lu.inverse() * scale.asDiagonal();
    // Kept for cofactors: the map from W to x here is M⁻¹ + Y·S⁻¹·Yᵀ, and cofactor and
    // applyCofactor use it as Qxx.
    f.G = f.Y * Sinv;
    DenseVector r = DenseVector::Zero(mu);
    for (int j = 0; j < c; ++j) r(f.defects + j) = m.conditionValue(j);
    r -= f.U.transpose() * Eigen::Map<const DenseVector>(rhs.data(), n);
    const DenseVector t = Sinv * r;
    // x = y − Y·t gives A·x = c and Eᵀx = −t on the spring part. Then M·x − E·Eᵀx = W − Aᵀ·t_A, so
    // the springs cancel and x solves N with the conditions.
    const DenseVector corr = f.Y * t;
    for (int i = 0; i < n; ++i) xp[static_cast<std::size_t>(i)] -= corr(i);
  }
  // Back to the caller's numbering: x[i] = xp[newOf[i]].
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = xp[static_cast<std::size_t>(f.newOf[static_cast<std::size_t>(i)])];
  // Checked on the conditions themselves, because a nearly singular S may pass the LU test and
  // still miss them.
  if (c > 0) {
    const int missed = firstConditionMissed(m, x);
    if (missed >= 0)
      return failed(SolveFailure::conditionsConflict, "condition " + std::to_string(missed) + " is not met");
  }
  if (!finish(m, std::move(x), res)) return failed(SolveFailure::notFinite, "solution not finite");
  return res;
}

// Entry (i, j) of Qxx: the M⁻¹ entry at the permuted positions, plus row a of G times row b of Y
// when a bordered part exists.
double SparseLeastSquares::cofactor(int i, int j) {
  Impl& f = *impl_;
  const int a = f.newOf[static_cast<std::size_t>(i)], b = f.newOf[static_cast<std::size_t>(j)];
  double q = f.inverseEntry(a, b);
  if (f.G.cols() > 0) q += f.G.row(a).dot(f.Y.row(b));
  return q;
}

// Qxx·rhs with one solve: permute in, apply M⁻¹, add G·(Yᵀ·b), permute out; no selected inverse is
// needed.
std::vector<double> SparseLeastSquares::applyCofactor(std::span<const double> rhs) {
  Impl& f = *impl_;
  std::vector<double> b(static_cast<std::size_t>(f.n));
  for (int i = 0; i < f.n; ++i)
    b[static_cast<std::size_t>(f.newOf[static_cast<std::size_t>(i)])] = rhs[static_cast<std::size_t>(i)];
  std::vector<double> y = b;
  f.solveInPlace(y);
  if (f.G.cols() > 0) {
    const DenseVector t = f.Y.transpose() * Eigen::Map<const DenseVector>(b.data(), f.n);
    const DenseVector corr = f.G * t;
    for (int i = 0; i < f.n; ++i) y[static_cast<std::size_t>(i)] += corr(i);
  }
  std::vector<double> out(static_cast<std::size_t>(f.n));
  for (int i = 0; i < f.n; ++i)
    out[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(f.newOf[static_cast<std::size_t>(i)])];
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dense reference solver

struct DenseLeastSquares::Impl {
  DenseMatrix Q;  // inverse of the bordered normal matrix
  int n = 0;
};

DenseLeastSquares::DenseLeastSquares() : impl_(std::make_unique<Impl>()) {}
DenseLeastSquares::~DenseLeastSquares() = default;

// Builds the full bordered matrix K = [N Aᵀ; A 0] of size n + c with right side [W; values]. It
// inverts K once after equilibration and keeps the inverse for cofactors.
LeastSquaresResult DenseLeastSquares::solve(const LinearModel& m) {
  model_ = &m;
  *impl_ = Impl{};
  LeastSquaresResult res = checkModel(m);
  if (!res.ok()) return res;
  const int n = m.unknowns(), c = m.conditions();
  std::vector<Triplet> lower;
  std::vector<double> w;
  normalEquations(m, lower, w);
  DenseMatrix K = DenseMatrix::Zero(n + c, n + c);
  // The triplets hold N's lower triangle with duplicates; each is summed into place and mirrored,
  // diagonal entries once.
  for (const Triplet& e : lower) {
    K(e.row(), e.col()) += e.value();
    if (e.row() != e.col()) K(e.col(), e.row()) += e.value();
  }
  DenseVector r(n + c);
  for (int i = 0; i < n; ++i) r(i) = w[static_cast<std::size_t>(i)];
  for (int j = 0; j < c; ++j) {
    const auto idx = m.conditionIndex(j);
    const auto coef = m.conditionCoef(j);
    for (std::size_t k = 0; k < idx.size(); ++k) {
      K(n + j, idx[k]) += coef[k];
      K(idx[k], n + j) += coef[k];
    }
    r(n + j) = m.conditionValue(j);
  }
  if (!K.allFinite()) return failed(SolveFailure::notFinite, "normal equations not finite");
  // Equilibrate so that the rank decision does not depend on the units of the unknowns.
  // The unknowns are scaled to a unit diagonal, then each condition row to a largest entry of 1
  // in those scaled unknowns (a condition on large coordinates must not look like a rank defect).
  DenseVector s(n + c);
  // Example: K(i,i) = 1e8 gives s = 1e-4 and a scaled diagonal of 1; a zero diagonal is left
  // unscaled.
  for (int i = 0; i < n; ++i) s(i) = K(i, i) > 0.0 ? 1.0 / std::sqrt(K(i, i)) : 1.0;
  for (int j = 0; j < c; ++j) {
    // Largest |K(n+j,k)|·s(k) over the unknowns. Example: unit coefficients on unknowns with s =
    // 1e-4 and 1e-3 give 1e-3, so s(n+j) = 1000.
    const double largest = (K.row(n + j).head(n).transpose().cwiseAbs().cwiseProduct(s.head(n))).maxCoeff();
    s(n + j) = largest > 0.0 ? 1.0 / largest : 1.0;
  }
  const DenseMatrix Ks = s.asDiagonal() * K * s.asDiagonal();
  Eigen::FullPivLU<DenseMatrix> lu(Ks);
  lu.setThreshold(1e-10);
  if (!lu.isInvertible()) {
    // The kernel shows which unknown the observations leave free.
    const DenseMatrix kernel = lu.kernel();
    int unknown = -1;
    if (kernel.cols() > 0) {
      Eigen::Index at = 0;
      // The unknown with the largest share of the first kernel vector is named. If that vector has
      // no part on the unknowns, only the multipliers are free and the conditions are at fault.
      kernel.col(0).head(n).cwiseAbs().maxCoeff(&at);
      unknown = static_cast<int>(at);
    }
    if (unknown >= 0 && kernel.col(0).head(n).cwiseAbs().maxCoeff() > 0.0)
      return failed(SolveFailure::datumDefect, "unknown " + std::to_string(unknown) + " is not determined",
                    unknown);
    return failed(SolveFailure::conditionsConflict, "the conditions contradict each other");
  }
  // s·(s·K·s)⁻¹·s is K⁻¹. Its top-left n × n block is Qxx, and Q·[W; values] gives x followed by
  // the multipliers.
  impl_->Q = s.asDiagonal() * lu.inverse() * s.asDiagonal();
  impl_->n = n;
  const DenseVector sol = impl_->Q * r;
  std::vector<double> x(sol.data(), sol.data() + n);
  if (c > 0) {
    const int missed = firstConditionMissed(m, x);
    if (missed >= 0)
      return failed(SolveFailure::conditionsConflict, "condition " + std::to_string(missed) + " is not met");
  }
  if (!finish(m, std::move(x), res)) return failed(SolveFailure::notFinite, "solution not finite");
  return res;
}

// Any entry of the inverse bordered matrix; for i, j < n it is Qxx.
double DenseLeastSquares::cofactor(int i, int j) { return impl_->Q(i, j); }

// Qxx·rhs from the stored inverse, with the multipliers left out.
std::vector<double> DenseLeastSquares::applyCofactor(std::span<const double> rhs) {
  const int n = impl_->n;
  const DenseVector y = impl_->Q.topLeftCorner(n, n) * Eigen::Map<const DenseVector>(rhs.data(), n);
  return {y.data(), y.data() + n};
}

// ---------------------------------------------------------------------------------------------
// Datum conditions of free networks

void addHeightDatum(LinearModel& model, std::span<const int> heightUnknowns) {
  // Holds the sum of the listed height unknowns at 0, which removes a common shift of all heights.
  const std::vector<double> ones(heightUnknowns.size(), 1.0);
  model.addCondition(heightUnknowns, ones, 0.0);
}

// Minimum conditions over the listed points: no common shift in x or y, no rotation about the
// centroid and, with scale, no common stretch. Each is a sum over the points' unknowns equal to 0.
// An empty list adds nothing.
void addPlaneDatum(LinearModel& model, std::span<const PlaneDatumPoint> points, bool scale) {
  if (points.empty()) return;
  double cx = 0.0, cy = 0.0;
  for (const PlaneDatumPoint& p : points) {
    cx += p.x;
    cy += p.y;
  }
  cx /= static_cast<double>(points.size());
  cy /= static_cast<double>(points.size());
  // Coordinates reduced to the centroid and scaled to about 1, for a well-conditioned border.
  double spread = 0.0;
  for (const PlaneDatumPoint& p : points) spread = std::max({spread, std::abs(p.x - cx), std::abs(p.y - cy)});
  if (spread <= 0.0) spread = 1.0;
  std::vector<int> idx;
  std::vector<double> tx, ty, rot, sc;
  for (const PlaneDatumPoint& p : points) {
    const double x = (p.x - cx) / spread, y = (p.y - cy) / spread;
    idx.push_back(p.xUnknown);
    idx.push_back(p.yUnknown);
    tx.insert(tx.end(), {1.0, 0.0});
    ty.insert(ty.end(), {0.0, 1.0});
    // The rotation row uses each point's (−y, x), the displacement of a small turn about the
    // centroid, and the scale row uses (x, y), a radial stretch. For the example above the
    // rotation coefficients are (0, −1) and (0, 1).
    rot.insert(rot.end(), {-y, x});
    sc.insert(sc.end(), {x, y});
  }
  model.addCondition(idx, tx, 0.0);
  model.addCondition(idx, ty, 0.0);
  model.addCondition(idx, rot, 0.0);
  if (scale) model.addCondition(idx, sc, 0.0);
}

}  // namespace orvik
