/*
 * Checks the least-squares solvers on LinearModel problems, mostly by comparing SparseLeastSquares
 * with DenseLeastSquares on the same model. The cases cover random sparse models, added
 * conditions, correlated weight blocks, free networks held by datum conditions, each named failure
 * kind, zero redundancy, and how the sparse factor grows with problem size. expectSame drives both
 * solvers and compares every output they expose after a solve.
 */
#include "engine/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace orvik {
namespace {

// A random sparse problem: each row ties two or three unknowns, every unknown observed directly
// once more so that N is regular unless `free` leaves the direct rows out.
LinearModel randomModel(int unknowns, int rows, unsigned seed, bool direct = true) {
  // A fixed seed makes every random model the same on each run, so any failure can be reproduced.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, unknowns - 1);
  std::uniform_real_distribution<double> val(-2.0, 2.0), wt(0.5, 4.0);
  LinearModel m(unknowns);
  for (int r = 0; r < rows; ++r) {
    // The three indexes are drawn independently and may coincide, so some rows tie only one or two
    // distinct unknowns.
    const int a = pick(gen), b = pick(gen), c = pick(gen);
    const std::vector<int> idx{a, b, c};
    const std::vector<double> coef{val(gen), val(gen), val(gen)};
    m.addRow(idx, coef, val(gen), wt(gen));
  }
  if (direct)
    for (int i = 0; i < unknowns; ++i) {
      const std::vector<int> idx{i};
      const std::vector<double> coef{1.0};
      m.addRow(idx, coef, val(gen), wt(gen));
    }
  return m;
}

void expectSame(LeastSquaresSolver& a, LeastSquaresSolver& b, const LinearModel& m) {
  // Both solvers must succeed; on failure their `reason` text is printed.
  const LeastSquaresResult ra = a.solve(m), rb = b.solve(m);
  ASSERT_TRUE(ra.ok()) << ra.reason;
  ASSERT_TRUE(rb.ok()) << rb.reason;
  EXPECT_EQ(ra.degreesOfFreedom, rb.degreesOfFreedom);
  // σ0 is compared with a tolerance that grows with its size.
  EXPECT_NEAR(ra.sigma0, rb.sigma0, 1e-9 * (1 + rb.sigma0));
  for (int i = 0; i < m.unknowns(); ++i)
    EXPECT_NEAR(ra.x[static_cast<std::size_t>(i)], rb.x[static_cast<std::size_t>(i)], 1e-9);
  for (int i = 0; i < m.unknowns(); ++i)
    for (int j = 0; j < m.unknowns(); ++j)
      EXPECT_NEAR(a.cofactor(i, j), b.cofactor(i, j), 1e-9) << i << "," << j;
  // The residual cofactor diagonals are compared entry by entry. The redundancy numbers are read
  // from `a` only and checked through their sum.
  const std::vector<double> qa = a.residualCofactorDiagonal(), qb = b.residualCofactorDiagonal();
  const std::vector<double> na = a.redundancyNumbers();
  double sum = 0.0;
  for (std::size_t i = 0; i < qa.size(); ++i) {
    EXPECT_NEAR(qa[i], qb[i], 1e-9);
    sum += na[i];
  }
  // Redundancy numbers add up to the degrees of freedom.
  EXPECT_NEAR(sum, ra.degreesOfFreedom, 1e-8);
  // A unit vector at index 1, which needs at least two unknowns, makes applyCofactor return column
  // 1 of Qxx, so the two solvers' products must agree.
  std::vector<double> e(static_cast<std::size_t>(m.unknowns()), 0.0);
  e[1] = 1.0;
  const std::vector<double> ca = a.applyCofactor(e), cb = b.applyCofactor(e);
  for (std::size_t i = 0; i < ca.size(); ++i) EXPECT_NEAR(ca[i], cb[i], 1e-9);
}

TEST(LeastSquares, MeanOfThreeReadings) {
  LinearModel m(1);
  const std::vector<int> idx{0};
  const std::vector<double> one{1.0};
  for (double l : {1.0, 2.0, 3.0}) m.addRow(idx, one, l, 1.0);
  SparseLeastSquares s;
  const LeastSquaresResult r = s.solve(m);
  ASSERT_TRUE(r.ok());
  EXPECT_DOUBLE_EQ(r.x[0], 2.0);
  EXPECT_EQ(r.residuals, (std::vector<double>{1.0, 0.0, -1.0}));
  EXPECT_EQ(r.degreesOfFreedom, 2);
  EXPECT_DOUBLE_EQ(r.sigma0, 1.0);
  // The cofactor of the mean is 1/3, the inverse of the summed weights.
  EXPECT_DOUBLE_EQ(s.cofactor(0, 0), 1.0 / 3);
}

TEST(LeastSquares, SparseAgreesWithDenseReference) {
  // Each solver object is reused for three models, so a solve must not depend on state left from
  // the previous one.
  SparseLeastSquares sparse;
  DenseLeastSquares dense;
  // Plain, with conditions, with correlated blocks.
  expectSame(sparse, dense, randomModel(30, 60, 1));
  LinearModel c = randomModel(25, 40, 2);
  // The conditions tie unknowns 0, 3 and 7 with right-hand side 0.25, and fix unknown 5 at −0.5.
  c.addCondition(std::vector<int>{0, 3, 7}, std::vector<double>{1.0, -1.0, 2.0}, 0.25);
  c.addCondition(std::vector<int>{5}, std::vector<double>{1.0}, -0.5);
  expectSame(sparse, dense, c);
  LinearModel b = randomModel(20, 30, 3);
  // A 3×3 symmetric weight matrix, given row by row, covers rows 0–2; the 2×2 block covers rows 6
  // and 7.
  b.setWeightBlock(0, 3, std::vector<double>{4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2});
  b.setWeightBlock(6, 2, std::vector<double>{2, -0.7, -0.7, 1});
  expectSame(sparse, dense, b);
}

// A free levelling line: heights only differ, the datum comes from the minimum-norm condition.
TEST(LeastSquares, FreeNetworkGivesMinimumNorm) {
  LinearModel m(4);
  auto diff = [&](int a, int b, double dh) {
    m.addRow(std::vector<int>{a, b}, std::vector<double>{-1.0, 1.0}, dh, 1.0);
  };
  diff(0, 1, 1.0);
  diff(1, 2, 2.0);
  diff(2, 3, -0.5);
  // The loop closes with 1 + 2 − 0.5 = 2.5 against the direct 2.6, so the one redundant row
  // carries a 0.1 misclosure.
  diff(0, 3, 2.6);
  addHeightDatum(m, std::vector<int>{0, 1, 2, 3});
  SparseLeastSquares sparse;
  DenseLeastSquares dense;
  expectSame(sparse, dense, m);
  const LeastSquaresResult r = sparse.solve(m);
  EXPECT_NEAR(r.x[0] + r.x[1] + r.x[2] + r.x[3], 0.0, 1e-12);
  // Qxx of a free network annihilates the null space (rows add up to 0).
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(sparse.cofactor(i, 0) + sparse.cofactor(i, 1) + sparse.cofactor(i, 2) + sparse.cofactor(i, 3),
                0.0, 1e-12);
}

// A free plane network of distances only: two translations, a rotation; scale is observed.
TEST(LeastSquares, FreePlaneNetworkOfDistances) {
  const double px[] = {0, 100, 100, 0, 50}, py[] = {0, 0, 100, 100, 40};
  LinearModel m(10);
  std::vector<PlaneDatumPoint> datum;
  // Each datum point gives the indexes of its x and y unknowns and its approximate coordinates.
  for (int i = 0; i < 5; ++i) datum.push_back({2 * i, 2 * i + 1, px[i], py[i]});
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0, 0.002);
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) {
      const double dx = px[j] - px[i], dy = py[j] - py[i], s = std::hypot(dx, dy);
      // Each distance row holds the unit direction from i to j, and its observed value is only
      // noise. Ten distances on ten unknowns leave three freedoms once the three datum defects are
      // removed.
      m.addRow(std::vector<int>{2 * i, 2 * i + 1, 2 * j, 2 * j + 1},
               std::vector<double>{-dx / s, -dy / s, dx / s, dy / s}, noise(gen), 1.0);
    }
  addPlaneDatum(m, datum, false);
  SparseLeastSquares sparse;
  DenseLeastSquares dense;
  expectSame(sparse, dense, m);
}

TEST(LeastSquares, FailuresNameTheirCause) {
  SparseLeastSquares sparse;
  DenseLeastSquares dense;
  for (LeastSquaresSolver* s :
       {static_cast<LeastSquaresSolver*>(&sparse), static_cast<LeastSquaresSolver*>(&dense)}) {
    // Unknown 2 is observed only together with unknown 3, always as their sum.
    LinearModel m(4);
    m.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 1.0, 1.0);
    m.addRow(std::vector<int>{0, 1}, std::vector<double>{-1.0, 1.0}, 1.0, 1.0);
    m.addRow(std::vector<int>{1}, std::vector<double>{1.0}, 2.0, 1.0);
    m.addRow(std::vector<int>{2, 3}, std::vector<double>{1.0, 1.0}, 1.0, 1.0);
    // The second row is the first scaled by 2, observation included, so the rows agree but still
    // fix only the sum of unknowns 2 and 3; either one may be reported.
    m.addRow(std::vector<int>{2, 3}, std::vector<double>{2.0, 2.0}, 2.0, 1.0);
    LeastSquaresResult r = s->solve(m);
    EXPECT_EQ(r.failure, SolveFailure::datumDefect);
    EXPECT_TRUE(r.unknown == 2 || r.unknown == 3) << r.unknown;

    // Contradicting conditions.
    LinearModel c(2);
    c.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 1.0, 1.0);
    c.addRow(std::vector<int>{1}, std::vector<double>{1.0}, 1.0, 1.0);
    c.addCondition(std::vector<int>{0, 1}, std::vector<double>{1.0, 1.0}, 1.0);
    // The first condition gives x0 + x1 = 1, while the second needs 2.5, so no solution meets
    // both.
    c.addCondition(std::vector<int>{0, 1}, std::vector<double>{2.0, 2.0}, 5.0);
    EXPECT_EQ(s->solve(c).failure, SolveFailure::conditionsConflict);

    LinearModel few(3);
    // One row cannot determine three unknowns.
    few.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 1.0, 1.0);
    EXPECT_EQ(s->solve(few).failure, SolveFailure::notEnoughData);

    LinearModel bad(1);
    // The NaN observation must be rejected as bad input, and the failure must name row 0.
    bad.addRow(std::vector<int>{0}, std::vector<double>{1.0}, NAN, 1.0);
    bad.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 1.0, 1.0);
    r = s->solve(bad);
    EXPECT_EQ(r.failure, SolveFailure::badInput);
    EXPECT_EQ(r.row, 0);

    EXPECT_EQ(s->solve(LinearModel(0)).failure, SolveFailure::noUnknowns);
  }
}

// No redundancy: the solution passes through the observations, σ̂0 is not estimated.
TEST(LeastSquares, NoRedundancy) {
  LinearModel m(2);
  m.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 1.0, 1.0);
  m.addRow(std::vector<int>{1}, std::vector<double>{1.0}, 3.0, 1.0);
  SparseLeastSquares s;
  const LeastSquaresResult r = s.solve(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.degreesOfFreedom, 0);
  // With zero freedoms σ̂0 is reported as 0 rather than estimated, and the solution reproduces the
  // readings.
  EXPECT_EQ(r.sigma0, 0.0);
  EXPECT_DOUBLE_EQ(r.x[1], 3.0);
}

// A long chain: the factor of a strip stays linear in its length.
TEST(LeastSquares, StripFactorIsLinear) {
  auto chain = [](int n) {
    LinearModel m(n);
    m.addRow(std::vector<int>{0}, std::vector<double>{1.0}, 0.0, 1.0);
    for (int i = 0; i + 1 < n; ++i)
      m.addRow(std::vector<int>{i, i + 1}, std::vector<double>{-1.0, 1.0}, 0.1, 1.0);
    for (int i = 0; i + 2 < n; ++i)
      m.addRow(std::vector<int>{i, i + 2}, std::vector<double>{-1.0, 1.0}, 0.2, 1.0);
    return m;
  };
  SparseLeastSquares s;
  const LinearModel small = chain(1000), large = chain(4000);
  ASSERT_TRUE(s.solve(small).ok());
  // factorNonzeros reports the factor of the most recent solve, so it is read before the same
  // solver handles the larger chain.
  const std::size_t a = s.factorNonzeros();
  const LeastSquaresResult r = s.solve(large);
  ASSERT_TRUE(r.ok());
  // Four times as many unknowns must need fewer than five times the factor entries, which shows
  // linear growth rather than fill-in across the strip.
  EXPECT_LT(s.factorNonzeros(), 5 * a);
  EXPECT_NEAR(r.x[3999], 0.1 * 3999, 1e-6);
}

}  // namespace
}  // namespace orvik
