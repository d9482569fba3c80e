/*
 * Tests the dense matrix type and its operations: inversion with a success flag, multiplication
 * that switches between a dense and a compressed sparse path by the share of zero entries,
 * joining, block and paste operations, shape handling of mismatched operands, and chi-square
 * quantiles with the sigma bounds built from them. Products are compared exactly, so both
 * multiplication paths must add the same terms in the same order.
 */
#include "base/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvik {
namespace {

void expectNear(const twoarray& a, const twoarray& b, double tol) {
  ASSERT_EQ(a.rows(), b.rows());
  ASSERT_EQ(a.cols(), b.cols());
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

twoarray randomMatrix(std::size_t r, std::size_t c, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-2.0, 2.0);
  twoarray m(r, c);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) m[i][j] = d(gen);
  return m;
}

TEST(MatInverse, SmallCases) {
  // matInverse returns the inverse together with a success flag.
  auto [one, ok1] = matInverse(twoarray{{4}});
  ASSERT_TRUE(ok1);
  EXPECT_EQ(one, (twoarray{{0.25}}));

  // A zero pivot is repaired by adding the next row with a nonzero entry.
  auto [swap, ok2] = matInverse(twoarray{{0, 1}, {1, 0}});
  ASSERT_TRUE(ok2);
  EXPECT_EQ(swap, (twoarray{{0, 1}, {1, 0}}));

  auto [sing, ok3] = matInverse(twoarray{{1, 2}, {2, 4}});
  EXPECT_FALSE(ok3);
  // A singular input gives an empty matrix, not a partial result.
  EXPECT_TRUE(sing.empty());

  auto [zero, ok4] = matInverse(twoarray{{0, 0}, {0, 0}});
  EXPECT_FALSE(ok4);
  EXPECT_TRUE(zero.empty());
}

TEST(MatInverse, ProductWithInverseIsIdentity) {
  // A normal matrix as the adjustment forms it: symmetric positive definite.
  const twoarray a = randomMatrix(12, 8, 3);
  const twoarray n = matMultiply(matTranspose(a), a);
  auto [inv, ok] = matInverse(n);
  ASSERT_TRUE(ok);
  expectNear(matMultiply(n, inv), matIdentity(8), 1e-10);
  // The input is left as it was.
  EXPECT_EQ(n, matMultiply(matTranspose(a), a));
}

TEST(MatMultiply, BothPathsGiveIdenticalSums) {
  twoarray a = randomMatrix(6, 4, 11);
  const twoarray b = randomMatrix(4, 5, 12);
  // Exactly half of A's entries zero: the dense path.
  for (std::size_t k = 0; k < 12; ++k) a[k / 4][k % 4] = 0.0;
  // The 12 zeroed entries are half of the 24, the boundary that still takes the dense path.
  ASSERT_DOUBLE_EQ(matZeroRatio(a), 0.5);
  const twoarray dense = matMultiply(a, b);
  EXPECT_EQ(dense, matMultiplyDense(a, b));
  EXPECT_EQ(dense, matMultiplySparse(a, b));
  // One more zero: the compressed path, and still the same bits.
  a[5][3] = 0.0;
  ASSERT_GT(matZeroRatio(a), 0.5);
  EXPECT_EQ(matMultiply(a, b), matMultiplySparse(a, b));
  EXPECT_EQ(matMultiplySparse(a, b), matMultiplyDense(a, b));
}

TEST(MatMultiply, SparseDotMergesIndexLists) {
  // Each compressed row keeps the column indices of its nonzero entries in ascending order.
  const auto rows = matCompress(twoarray{{0, 2, 0, 3, 5}, {1, 4, 0, 0, 2}});
  EXPECT_EQ(rows[0].index, (std::vector<std::size_t>{1, 3, 4}));
  // Only columns 1 and 4 appear in both index lists, so the dot product is 2·4 + 5·2.
  EXPECT_DOUBLE_EQ(sparseDot(rows[0], rows[1]), 2 * 4 + 5 * 2);
}

TEST(MatJoin, ModesAndEmptySides) {
  const twoarray a{{1, 2}};
  const twoarray b{{3}, {4}};
  // Mode 1 stacks rows, mode 2 puts the matrices side by side and mode 3 places them
  // block-diagonally, with zeros filling the gaps in each.
  EXPECT_EQ(matJoin(a, b, 1), (twoarray{{1, 2}, {3, 0}, {4, 0}}));
  EXPECT_EQ(matJoin(a, b, 2), (twoarray{{1, 2, 3}, {0, 0, 4}}));
  EXPECT_EQ(matJoin(a, b, 3), (twoarray{{1, 2, 0}, {0, 0, 3}, {0, 0, 4}}));
  for (int mode = 1; mode <= 3; ++mode) {
    EXPECT_EQ(matJoin(twoarray(), b, mode), b);
    EXPECT_EQ(matJoin(a, twoarray(), mode), a);
  }
}

TEST(MatrixOps, ShapesAndSmallOperations) {
  const twoarray a{{1, 2, 3}, {4, 5, 6}};
  const twoarray b{{1, 1}, {1, 1}, {1, 1}};
  // Operands of different shape combine over their common rows and columns only: 2×3 with 3×2
  // gives 2×2.
  EXPECT_EQ(matAddSub(a, b, true), (twoarray{{2, 3}, {5, 6}}));
  EXPECT_EQ(matAddSub(a, b, false), (twoarray{{0, 1}, {3, 4}}));
  EXPECT_EQ(matTranspose(a), (twoarray{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_TRUE(matTranspose(twoarray()).empty());
  EXPECT_EQ(matBlock(a, 0, 2, 2, 1), (twoarray{{2, 3}, {5, 6}}));
  // The pasted block is clipped where it runs past the target's edge.
  EXPECT_EQ(matPaste(a, twoarray{{9, 9}, {9, 9}}, 1, 2), (twoarray{{1, 2, 3}, {4, 5, 9}}));
  EXPECT_EQ(matScale(a, 2), (twoarray{{2, 4, 6}, {8, 10, 12}}));
  // On a non-square matrix the trace sums the shorter diagonal, 1 + 5.
  EXPECT_DOUBLE_EQ(matTrace(a), 6.0);
  EXPECT_EQ(matVector(a, {1, 0, -1}), (onearray{-2, -2}));
  // The vectors combine over the shorter length.
  EXPECT_EQ(vecAddSub({1, 2}, {3, 4, 5}, false), (onearray{-2, -2}));
  // 1²·3 + 2²·0.5 = 5.
  EXPECT_DOUBLE_EQ(weightedSquareSum({1, 2}, {3, 0.5}), 5.0);
  EXPECT_DOUBLE_EQ(matZeroRatio(twoarray{{0, 1}, {0, 0}}), 0.75);

  const onearray p{2, 3};
  const twoarray c{{1, 2}, {3, 4}};
  // The expected values match Cᵀ·diag(p): Cᵀ is [[1,3],[2,4]] and its columns are scaled by 2 and
  // 3.
  EXPECT_EQ(matAtDiag(c, p), (twoarray{{2, 9}, {4, 12}}));
  EXPECT_EQ(matAtPA(c, p), matMultiply(matMultiply(matTranspose(c), twoarray{{2, 0}, {0, 3}}), c));
  EXPECT_EQ(matANAt(c, matIdentity(2)), matMultiply(c, matTranspose(c)));

  twoarray r{{1, 2}, {3, 4}};
  r.resize(3, 3);
  // Growing keeps the old entries and zero-fills the new ones.
  EXPECT_EQ(r, (twoarray{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
  // The bounds may come in either order.
  EXPECT_TRUE(inRange(2, 3, 1));
  EXPECT_TRUE(inRange(3, 3, 1));
  EXPECT_FALSE(inRange(3.0001, 1, 3));
}

TEST(ChiSquare, TableFormulaAndBounds) {
  EXPECT_DOUBLE_EQ(chiSquareLow(10), 3.247);
  EXPECT_DOUBLE_EQ(chiSquareHigh(10), 20.483);
  EXPECT_DOUBLE_EQ(chiSquareLow(1), 0.001);
  EXPECT_DOUBLE_EQ(chiSquareHigh(45), 65.410);
  const double r = std::sqrt(91.0);
  // Past the table's 45 degrees of freedom the quantiles come from (√(2n−1) ± 1.96)²/2, here with
  // √91 for n = 46.
  EXPECT_DOUBLE_EQ(chiSquareLow(46), (r - 1.96) * (r - 1.96) / 2);
  EXPECT_DOUBLE_EQ(chiSquareHigh(46), (r + 1.96) * (r + 1.96) / 2);
  // Fisher's approximation stays within 1.5 % of the exact quantiles (29.160, 66.617).
  EXPECT_NEAR(chiSquareLow(46), 29.160, 29.160 * 0.015);
  EXPECT_NEAR(chiSquareHigh(46), 66.617, 66.617 * 0.015);
  // Nonpositive degrees of freedom give 0.
  EXPECT_EQ(chiSquareLow(-1), 0.0);
  EXPECT_EQ(chiSquareHigh(0), 0.0);

  const auto [upper, lower] = chiSquareSigmaBounds(10, 1.0);
  // The upper bound takes the high quantile: √(χ²/n) with χ² = 20.483 and n = 10.
  EXPECT_DOUBLE_EQ(upper, std::sqrt(20.483 / 10));
  EXPECT_DOUBLE_EQ(lower, std::sqrt(3.247 / 10));
  EXPECT_EQ(chiSquareSigmaBounds(0, 1.0), std::make_pair(0.0, 0.0));
  EXPECT_EQ(chiSquareSigmaBounds(-2, 1.0), std::make_pair(0.0, 0.0));
}

}  // namespace
}  // namespace orvik
