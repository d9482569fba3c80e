/*
 * Checks estimateVarianceComponents against a dense reference computation that is written out here
 * in full. A seeded random model is solved by either the dense or the sparse least-squares solver.
 * Its residuals are then passed both to the routine under test and to denseComponents, and the
 * per-group variance factors must agree to a relative 1e-9. The parameterised suite pairs the
 * simplified and strict methods with two-group and three-group splits of the 24 rows. A separate
 * test requires groups without redundancy to be reported as not usable.
 */
#include "engine/variance_components.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <memory>
#include <random>
#include <vector>

namespace orvik {
namespace {

// A small network-like model: 6 unknowns, 24 rows of two or three unknowns each, weights that
// differ between the row groups as directions and distances do.
LinearModel smallNetwork() {
  // The fixed seed makes every test case build the same 24 rows, so the solver, the routine under
  // test and the reference all see one model.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_real_distribution<double> val(-2.0, 2.0), wt(0.5, 4.0);
  LinearModel m(6);
  for (int r = 0; r < 24; ++r) {
    // The picked index may equal r % 6 or (r + 1) % 6. The reference adds such repeated
    // coefficients into one matrix entry with +=.
    const std::vector<int> idx{r % 6, pick(gen), (r + 1) % 6};
    const std::vector<double> coef{val(gen), val(gen), val(gen)};
    // Rows 0–11 get weights in [0.5, 4) and rows 12–23 get weights in [4.5, 36). The two-group
    // split {0,12},{12,12} follows exactly this boundary.
    m.addRow(idx, coef, val(gen), (r < 12 ? 1.0 : 9.0) * wt(gen));
  }
  return m;
}

// The components the textbook way: dense N⁻¹, group normal matrices Nᵢ and their traces.
std::vector<double> denseComponents(const LinearModel& m, const std::vector<double>& v,
                                    const std::vector<RowGroup>& groups, VarianceComponentMethod method) {
  // Builds the full n×u design matrix B (24×6 here) and the weight vector p from the model's
  // sparse rows.
  const int u = m.unknowns(), n = m.rows();
  Eigen::MatrixXd B = Eigen::MatrixXd::Zero(n, u);
  Eigen::VectorXd p(n);
  for (int r = 0; r < n; ++r) {
    // Uses += so that an index repeated within a row adds its coefficients together.
    for (std::size_t k = 0; k < m.rowIndex(r).size(); ++k) B(r, m.rowIndex(r)[k]) += m.rowCoef(r)[k];
    p(r) = m.weight(r);
  }
  // Q = N⁻¹ through an explicit inverse. This needs N = BᵀPB to be regular and is only reasonable
  // because u is 6.
  const Eigen::MatrixXd Q = (B.transpose() * p.asDiagonal() * B).inverse();
  const std::size_t k = groups.size();
  std::vector<Eigen::MatrixXd> QN;
  Eigen::VectorXd w(static_cast<Eigen::Index>(k));
  for (std::size_t i = 0; i < k; ++i) {
    const auto Bi = B.middleRows(groups[i].first, groups[i].count);
    const auto pi = p.segment(groups[i].first, groups[i].count);
    // N⁻¹Nᵢ uses the rows of group i only. When the groups cover every row exactly once, the Nᵢ
    // add up to N, so the traces add up to u = 6.
    QN.push_back(Q * Bi.transpose() * pi.asDiagonal() * Bi);
    double s = 0;
    for (int r = groups[i].first; r < groups[i].first + groups[i].count; ++r)
      s += p(r) * v[std::size_t(r)] * v[std::size_t(r)];
    w(static_cast<Eigen::Index>(i)) = s;
  }
  std::vector<double> out;
  // With two groups of 12 rows the two redundancies add up to 24 − 6 = 18, the total redundancy.
  if (method == VarianceComponentMethod::simplified) {
    // Redundancy of group i: nᵢ − tr(N⁻¹Nᵢ).
    for (std::size_t i = 0; i < k; ++i)
      out.push_back(w(static_cast<Eigen::Index>(i)) / (groups[i].count - QN[i].trace()));
    return out;
  }
  // Strict method: S(i,j) = tr(N⁻¹NᵢN⁻¹Nⱼ), plus nᵢ − 2·tr(N⁻¹Nᵢ) on the diagonal. The components
  // σ² solve S·σ² = w.
  Eigen::MatrixXd S(k, k);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j)
      S(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
          (QN[i] * QN[j]).trace() + (i == j ? groups[i].count - 2 * QN[i].trace() : 0.0);
  // Full-pivot LU solves the small k×k system without assuming that S is symmetric positive
  // definite.
  const Eigen::VectorXd s = S.fullPivLu().solve(w);
  return {s.data(), s.data() + s.size()};
}

// One suite parameter. dense selects DenseLeastSquares over SparseLeastSquares, and groups gives
// the row ranges as {first, count}.
struct Case {
  VarianceComponentMethod method;
  bool dense;
  std::vector<RowGroup> groups;
};

class VarianceComponentsTest : public ::testing::TestWithParam<Case> {};

TEST_P(VarianceComponentsTest, AgreeWithTheDenseTextbookComputation) {
  const Case& c = GetParam();
  const LinearModel m = smallNetwork();
  std::unique_ptr<LeastSquaresSolver> solver;
  if (c.dense)
    solver = std::make_unique<DenseLeastSquares>();
  else
    solver = std::make_unique<SparseLeastSquares>();
  const LeastSquaresResult res = solver->solve(m);
  ASSERT_TRUE(res.ok()) << res.reason;
  // Both sides receive the same residuals, so any difference comes only from how the components
  // are formed.
  const VarianceComponents got = estimateVarianceComponents(m, *solver, res.residuals, c.groups, c.method);
  const std::vector<double> want = denseComponents(m, res.residuals, c.groups, c.method);
  ASSERT_EQ(got.sigma2.size(), want.size());
  EXPECT_TRUE(got.usable());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got.sigma2[i], want[i], 1e-9 * (1 + want[i])) << i;
}

// Both splits cover rows 0–23 without overlap. The three-group split at rows 8 and 16 cuts across
// the weight boundary at row 12.
const std::vector<RowGroup> kTwoGroups{{0, 12}, {12, 12}};
const std::vector<RowGroup> kThreeGroups{{0, 8}, {8, 8}, {16, 8}};

// Five combinations. Only the strict method with two groups is also run on the dense solver.
INSTANTIATE_TEST_SUITE_P(Methods, VarianceComponentsTest,
                         ::testing::Values(Case{VarianceComponentMethod::simplified, false, kTwoGroups},
                                           Case{VarianceComponentMethod::strict, false, kTwoGroups},
                                           Case{VarianceComponentMethod::strict, true, kTwoGroups},
                                           Case{VarianceComponentMethod::simplified, false, kThreeGroups},
                                           Case{VarianceComponentMethod::strict, false, kThreeGroups}));

// Three rows for three unknowns leave a total redundancy n − u = 0. Each group's nᵢ − tr(N⁻¹Nᵢ) is
// therefore zero, and both methods must report the result as not usable.
TEST(VarianceComponents, GroupWithoutRedundancyIsNotUsable) {
  // Three unknowns observed once each: no redundancy anywhere.
  LinearModel m(3);
  // Row i observes unknown i alone with value 0.5·i, so the rows are 0, 0.5 and 1.0. The groups
  // {0,1} and {1,2} hold row 0 and rows 1–2.
  for (int i = 0; i < 3; ++i) m.addRow(std::vector<int>{i}, std::vector<double>{1.0}, 0.5 * i, 1.0);
  SparseLeastSquares solver;
  const LeastSquaresResult res = solver.solve(m);
  ASSERT_TRUE(res.ok()) << res.reason;
  const std::vector<RowGroup> groups{{0, 1}, {1, 2}};
  for (auto method : {VarianceComponentMethod::simplified, VarianceComponentMethod::strict})
    EXPECT_FALSE(estimateVarianceComponents(m, solver, res.residuals, groups, method).usable());
}

}  // namespace
}  // namespace orvik
