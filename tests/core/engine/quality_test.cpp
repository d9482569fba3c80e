// Redundancy, standardised residuals, data snooping, reliability and relative precision against a
// dense computation written here, and on the reference networks.
#include "engine/quality.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/text_helpers.h"
#include "engine/level_net_adjust.h"
#include "engine/plane_net_adjust.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

TEST(QualityFactors, NormalQuantilesAndTheNoncentrality) {
  struct Case {
    double p, z;
  };
  for (const Case c : {Case{0.5, 0.0}, Case{0.8, 0.8416212335729143}, Case{0.975, 1.959963984540054},
                       Case{0.9995, 3.290526731491926}, Case{1e-10, -6.361340902404056}})
    EXPECT_NEAR(normalQuantile(c.p), c.z, 1e-12) << c.p;
  EXPECT_TRUE(std::isnan(normalQuantile(0.0)));
  // α0 = 0.1 %, β0 = 80 %: the critical value 3.29 and λ0 = 17.07.
  const TestFactors f = testFactors({});
  EXPECT_NEAR(f.critical, 3.290526731491926, 1e-12);
  EXPECT_NEAR(f.delta0 * f.delta0, 17.0746468051895, 1e-9);
}

// A small network of two-dimensional points in a linear model: rows between every point pair,
// single weights, one correlated group of three rows, the first point held by conditions.
struct SmallModel {
  static constexpr int kPoints = 6;
  LinearModel model{2 * kPoints};
  Eigen::MatrixXd B, P;
  Eigen::VectorXd l;
  SmallModel() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto add = [&](int p, int q, double weight) {
      const double c = u(rng), s = u(rng);
      const std::array<int, 4> idx{2 * p, 2 * p + 1, 2 * q, 2 * q + 1};
      const std::array<double, 4> coef{-c, -s, c, s};
      model.addRow(idx, coef, 0.01 * u(rng), weight);
    };
    // Every pair twice, in two random directions.
    for (int p = 0; p < kPoints; ++p)
      for (int q = p + 1; q < kPoints; ++q)
        for (int twice = 0; twice < 2; ++twice) add(p, q, 1.0 + 0.5 * (p + q));
    const int first = model.rows();
    add(1, 4, 1.0);
    add(1, 4, 1.0);
    add(2, 5, 1.0);
    const std::vector<double> w{4.0, 1.0, 0.5, 1.0, 3.0, 0.2, 0.5, 0.2, 2.0};
    model.setWeightBlock(first, 3, w);
    for (int k = 0; k < 2; ++k) {
      const std::array<int, 1> i{k};
      const std::array<double, 1> c{1.0};
      model.addCondition(i, c, 0.0);
    }
    // The same as dense arrays, the conditions as heavy observations left out: the two held
    // unknowns are removed instead.
    B = Eigen::MatrixXd::Zero(model.rows(), model.unknowns() - 2);
    P = Eigen::MatrixXd::Zero(model.rows(), model.rows());
    l.resize(model.rows());
    for (int r = 0; r < model.rows(); ++r) {
      for (std::size_t k = 0; k < model.rowIndex(r).size(); ++k)
        if (model.rowIndex(r)[k] >= 2) B(r, model.rowIndex(r)[k] - 2) += model.rowCoef(r)[k];
      l(r) = model.reduced(r);
      if (model.blockOf(r) < 0) P(r, r) = model.weight(r);
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) P(first + i, first + j) = w[std::size_t(3 * i + j)];
  }
};

TEST(Quality, AgreesWithADenseComputation) {
  SmallModel s;
  SparseLeastSquares solver;
  const LeastSquaresResult res = solver.solve(s.model);
  ASSERT_TRUE(res.ok()) << res.reason;
  std::vector<std::vector<int>> points;
  for (int p = 0; p < SmallModel::kPoints; ++p) points.push_back({2 * p, 2 * p + 1});
  const double prior = 0.7;
  const QualityReport q = observationQuality(s.model, solver, res, prior, {}, &points);

  const Eigen::MatrixXd N = s.B.transpose() * s.P * s.B;
  const Eigen::MatrixXd Qxx = N.inverse();
  const Eigen::VectorXd x = Qxx * s.B.transpose() * s.P * s.l;
  const Eigen::VectorXd v = s.B * x - s.l;
  const Eigen::MatrixXd Qvv = s.P.inverse() - s.B * Qxx * s.B.transpose();
  const Eigen::MatrixXd R = Qvv * s.P, PQP = s.P * Qvv * s.P;
  const Eigen::VectorXd Pv = s.P * v;
  const TestFactors f = testFactors({});
  double sum = 0.0;
  for (int i = 0; i < s.model.rows(); ++i) {
    SCOPED_TRACE(i);
    const ObservationQuality& o = q.rows[std::size_t(i)];
    sum += o.redundancy;
    EXPECT_NEAR(o.redundancy, R(i, i), 1e-9);
    EXPECT_NEAR(o.w, Pv(i) / (prior * std::sqrt(PQP(i, i))), 1e-9);
    const double mdb = f.delta0 * prior / std::sqrt(PQP(i, i));
    EXPECT_NEAR(o.mdb, mdb, 1e-9 * mdb);
    // The bias's effect on the unknowns, the largest point shift.
    const Eigen::VectorXd dx = Qxx * s.B.transpose() * s.P.col(i) * mdb;
    double largest = 0.0;
    int at = 0;  // the held point does not move
    for (int p = 1; p < SmallModel::kPoints; ++p) {
      const double shift = std::hypot(dx(2 * p - 2), dx(2 * p - 1));
      if (shift > largest) largest = shift, at = p;
    }
    EXPECT_NEAR(o.externalEffect, largest, 1e-9 * largest);
    EXPECT_EQ(o.externalPoint, at);
  }
  EXPECT_NEAR(sum, res.degreesOfFreedom, 1e-9);

  // The relative precision of points 2 and 4 (not observed together) and 1 and 2.
  for (const auto& [p, q2] : {std::pair{2, 4}, std::pair{1, 2}}) {
    const std::array<double, 2> pxy{100.0, 50.0}, qxy{130.0, 90.0};
    const RelativePrecision r =
        relativePrecision(solver, {2 * p, 2 * p + 1}, {2 * q2, 2 * q2 + 1}, pxy, qxy, prior);
    Eigen::MatrixXd D = Eigen::MatrixXd::Zero(2, Qxx.cols());
    D(0, 2 * q2 - 2) = D(1, 2 * q2 - 1) = 1.0;
    D(0, 2 * p - 2) = D(1, 2 * p - 1) = -1.0;
    const Eigen::Matrix2d Qd = D * Qxx * D.transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> es(Qd);
    EXPECT_NEAR(r.ellipse.E, prior * std::sqrt(es.eigenvalues()(1)), 1e-12);
    EXPECT_NEAR(r.ellipse.F, prior * std::sqrt(es.eigenvalues()(0)), 1e-12);
    const Eigen::Vector2d major = es.eigenvectors().col(1);
    EXPECT_NEAR(std::cos(r.ellipse.T) * major(1) - std::sin(r.ellipse.T) * major(0), 0.0, 1e-9);
    const Eigen::Vector2d dir(30.0 / 50.0, 40.0 / 50.0);
    EXPECT_NEAR(r.distanceSigma, prior * std::sqrt(dir.dot(Qd * dir)), 1e-12);
    EXPECT_NEAR(r.ratio, 50.0 / r.distanceSigma, 1e-6);
  }
}

// A blunder of 5 σ in one row of a well-checked model is the one snooping flags; with two, the
// iterations find both and stop.
TEST(Quality, SnoopingFindsTheBlunders) {
  SmallModel s;
  for (int r = 0; r < s.model.rows(); ++r) s.model.setReduced(r, 0.0);
  auto sigmaOf = [&](int row) { return 1.0 / std::sqrt(s.model.weight(row)); };
  LinearModel one = s.model;
  one.setReduced(3, 5.0 * 3.0 * sigmaOf(3));  // 5 σ of w after the share the others absorb
  SparseLeastSquares solver;
  const LeastSquaresResult res = solver.solve(one);
  ASSERT_TRUE(res.ok());
  const QualityReport q = observationQuality(one, solver, res, 1.0, {});
  EXPECT_EQ(q.flagged, 3);

  LinearModel two = one;
  two.setReduced(9, -6.0 * 3.0 * sigmaOf(9));
  const SnoopingResult sn = iterativeSnooping(two, 1.0, {}, 10);
  ASSERT_FALSE(sn.failed);
  ASSERT_EQ(sn.steps.size(), 2u);
  EXPECT_EQ(std::min(sn.steps[0].row, sn.steps[1].row), 3);
  EXPECT_EQ(std::max(sn.steps[0].row, sn.steps[1].row), 9);
  EXPECT_NEAR(sn.sigma0, 0.0, 1e-9);  // the rest fits exactly
}

// Leaving out a row of a correlated group keeps the covariance of the rest.
TEST(Quality, ARowLeavesItsGroupWithTheCovarianceOfTheRest) {
  SmallModel s;
  const int first = s.model.blocks().front().first;
  const LinearModel m = modelWithoutRows(s.model, {first + 1});
  ASSERT_EQ(m.rows(), s.model.rows() - 1);
  ASSERT_EQ(m.blocks().size(), 1u);
  const Eigen::Matrix3d W = s.P.block(first, first, 3, 3);
  const Eigen::Matrix3d C = W.inverse();
  Eigen::Matrix2d Ck;
  Ck << C(0, 0), C(0, 2), C(2, 0), C(2, 2);
  const Eigen::Matrix2d Wk = Ck.inverse();
  const auto& b = m.blocks().front();
  EXPECT_EQ(b.first, first);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(b.weight[std::size_t(2 * i + j)], Wk(i, j), 1e-12);
  EXPECT_EQ(m.conditions(), s.model.conditions());
}

TStringList readLines(const fs::path& p) {
  std::ifstream in(p);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// On every levelling and plane reference network the redundancy numbers add up to the degrees of
// freedom, and each lies in [0, 1].
TEST(Quality, RedundancyAddsUpToTheDegreesOfFreedomOnTheReferenceNetworks) {
  const fs::path dir(ORVIK_REFERENCE_DIR);
  ASSERT_TRUE(fs::is_directory(dir)) << "no reference networks at " << dir;
  int checked = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".IN1" && ext != ".IN2") continue;
    SCOPED_TRACE(e.path().filename().string());
    std::unique_ptr<TNetAdjust> net;
    if (ext == ".IN1")
      net = std::make_unique<TlevelNetAdjust>(readLines(e.path()));
    else
      net = std::make_unique<TplaneNetAdjust>(readLines(e.path()));
    net->adjust();
    if (net->adjustStatus != 1) continue;  // the two networks no approximation places
    const QualityReport q = observationQuality(net->model, *net->solver, net->solution, 1.0, {});
    double sum = 0.0;
    for (const ObservationQuality& o : q.rows) {
      sum += o.redundancy;
      EXPECT_GE(o.redundancy, -1e-9);
      EXPECT_LE(o.redundancy, 1.0 + 1e-9);
    }
    EXPECT_NEAR(sum, net->solution.degreesOfFreedom, 1e-6 * std::max(1, net->solution.degreesOfFreedom));
    ++checked;
  }
  EXPECT_GE(checked, 35);
}

}  // namespace
}  // namespace orvik
