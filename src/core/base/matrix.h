// Dense matrices of doubles and the handful of operations least-squares work needs.
//
// A twoarray is stored row by row in one contiguous block; m[i][j] addresses row i, column j.
// Every operation returns a new matrix and leaves its arguments alone.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace orvik {

using onearray = std::vector<double>;
using oneArrayInt = std::vector<int>;

class twoarray {
 public:
  twoarray() = default;
  // A rows × cols matrix of zeros.
  twoarray(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), data_(rows * cols, 0.0) {}
  // Row by row from nested lists; every row must have the length of the first.
  twoarray(std::initializer_list<std::initializer_list<double>> rows);

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  bool empty() const { return rows_ == 0; }

  double* operator[](std::size_t i) { return data_.data() + i * cols_; }
  const double* operator[](std::size_t i) const { return data_.data() + i * cols_; }

  // Resizes to rows × cols; cells that existed keep their values, new cells are 0.
  void resize(std::size_t rows, std::size_t cols);
  void clear() { resize(0, 0); }

  const std::vector<double>& data() const { return data_; }

  friend bool operator==(const twoarray& a, const twoarray& b) = default;

 private:
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::vector<double> data_;
};

using twoarrayInt = std::vector<oneArrayInt>;

// One row of a matrix with its exact zeros left out: the nonzero values and their column
// indexes in ascending order.
struct CompressedRow {
  std::vector<std::size_t> index;
  std::vector<double> value;
};

std::vector<CompressedRow> matCompress(const twoarray& a);
// Sum of a[k]·b[k] over the indexes present in both rows, in ascending index order.
double sparseDot(const CompressedRow& a, const CompressedRow& b);

// A·B. When more than half of the entries of either factor are exactly zero the product is
// formed from compressed rows; both paths add the same products in the same order.
twoarray matMultiply(const twoarray& a, const twoarray& b);
// The plain triple loop, whatever the zeros (for benchmarks and tests of the two paths).
twoarray matMultiplyDense(const twoarray& a, const twoarray& b);
// The compressed-row product, whatever the zeros.
twoarray matMultiplySparse(const twoarray& a, const twoarray& b);

twoarray matTranspose(const twoarray& a);

// Gauss-Jordan inverse without row exchange. On a singular matrix the result is empty and
// the flag false. Only an exact zero counts as a zero pivot.
std::pair<twoarray, bool> matInverse(const twoarray& m);

// A+B (plus) or A−B over the smaller row count × the smaller column count.
twoarray matAddSub(const twoarray& a, const twoarray& b, bool plus);
// a±b over the length of a (b must be at least as long).
onearray vecAddSub(const onearray& a, const onearray& b, bool plus);
twoarray matScale(const twoarray& a, double s);
twoarray matIdentity(std::size_t n);
double matTrace(const twoarray& a);
// Share of entries that are exactly zero; 0 for an empty matrix.
double matZeroRatio(const twoarray& a);
// Rows r0…r0+nr−1, columns c0…c0+nc−1 of m (cells outside m read as 0).
twoarray matBlock(const twoarray& m, std::size_t r0, std::size_t nr, std::size_t nc, std::size_t c0);
// A copy of a with b written from (r0, c0), clipped to a's extent.
twoarray matPaste(const twoarray& a, const twoarray& b, std::size_t r0, std::size_t c0);
// mode 1: b below a; mode 2: b right of a; mode 3: block diagonal. An empty side gives the other.
twoarray matJoin(const twoarray& a, const twoarray& b, int mode);
// A·v for a vector v of length cols(A).
onearray matVector(const twoarray& a, const onearray& v);
// Aᵀ·diag(p).
twoarray matAtDiag(const twoarray& a, const onearray& p);
// Aᵀ·diag(p)·A.
twoarray matAtPA(const twoarray& a, const onearray& p);
// A·N·Aᵀ.
twoarray matANAt(const twoarray& a, const twoarray& n);
// Σ v[i]²·p[i] over the length of v.
double weightedSquareSum(const onearray& v, const onearray& p);

// χ² quantiles with 2.5 % below (Low) and 97.5 % below (High) for f degrees of freedom:
// a three-decimal table up to 45, Fisher's approximation above; 0 for f ≤ 0.
double chiSquareLow(int f);
double chiSquareHigh(int f);
// (upper, lower) bounds of the 95 % interval of a standard deviation sigma estimated with
// f degrees of freedom; (0, 0) when f ≤ 0.
std::pair<double, double> chiSquareSigmaBounds(int f, double sigma);

// min(a,b) ≤ x ≤ max(a,b).
bool inRange(double x, double a, double b);

}  // namespace orvik
