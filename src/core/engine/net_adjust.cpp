#include "engine/net_adjust.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/input_check.h"
#include "base/text_helpers.h"

namespace orvik {

PointLookup::PointLookup(const TStringList& names) {
  for (std::size_t i = 0; i < names.size(); ++i) map_.emplace(upperCase(names[i]), static_cast<int>(i));
}

int PointLookup::operator()(const std::string& name) const {
  const auto it = map_.find(upperCase(name));
  return it == map_.end() ? -1 : it->second;
}

void TNetAdjust::addSurveyData(const TStringList& data) {
  // Full-width commas and digits from a Chinese input method read as their ASCII forms.
  for (const std::string& line : data) surveydata.push_back(normaliseInputLine(line));
}

int TNetAdjust::pointIndex(std::string_view name) const {
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    if (sameText(netPnts[i], name)) return static_cast<int>(i);
  return -1;
}

int TNetAdjust::orderPoints(const TStringList& known) {
  auto less = [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; };
  TStringList copy = known;
  std::stable_sort(netPnts.begin(), netPnts.end(), less);
  std::stable_sort(copy.begin(), copy.end(), less);
  // A known point that no observation uses is ignored.
  std::erase_if(copy, [this](const std::string& k) { return pointIndex(k) < 0; });
  std::erase_if(netPnts, [&copy](const std::string& p) {
    return std::any_of(copy.begin(), copy.end(), [&p](const std::string& k) { return sameText(k, p); });
  });
  const int unknown = static_cast<int>(netPnts.size());
  netPnts.insert(netPnts.end(), copy.begin(), copy.end());
  pntSum = static_cast<int>(netPnts.size());
  return unknown;
}

void TNetAdjust::prepareAdjust() {
  prepared = false;
  problem = {};
  adjustStatus = kNotAdjusted;
  if (!continueWith("读取观测数据")) return;
  collectPoints();
  readObservations();
  if (adjustStatus < 0) return;
  if (!continueWith("计算近似值")) return;
  if (computeApproximateCoordinates() < 1) {
    adjustStatus = kNotAdjusted;
    needBuildDt = true;
    buildModel();
    needBuildDt = false;
    prepared = true;
  } else {
    adjustStatus = kNotEnoughData;
    prepared = false;
  }
}

namespace {

constexpr double kMaxModelVarianceGrowth = 1e8;
constexpr double kNoRedundancy = 1e-10;

struct RobustFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

RobustUpdate robustUpdate(int scheme, const RobustResidual& r, double variance, double firstVariance) {
  double f = 1.0;
  switch (scheme) {
    case 0:
      if (r.w >= r.k) f = r.w * r.w;
      return {variance * f, f != 1.0};
    case 1:
      if (r.a > r.c) f = std::exp(1.0 - (r.a / r.c) * (r.a / r.c));
      if (f == 0.0) f = 0.1;
      return {variance / f, f != 1.0};
    case 2:
      if (r.a > r.c) f = r.c / r.a;
      return {variance / f, f != 1.0};
    case 3:
      if (r.a > 3.0 * r.s0) {
        f = 0.000001;
      } else if (r.a >= 1.5 * r.s0) {
        f = 1.5 * r.s0 / r.a;
      }
      return {variance / f, f != 1.0};
    default:
      // The residual is taken in units of σ0: a factor in metres would make σ̂0 of the next
      // iteration depend on the unit and end the iterations before the solution settles.
      f = r.a == 0.0 ? 0.00000001 : r.a / (r.sigma0 > 0 ? r.sigma0 : 1.0);
      return {firstVariance * f, r.a > r.c};
  }
}

void TNetAdjust::applyWeights(double sigma0) {
  const double s2 = sigma0 * sigma0;
  for (int r = 0; r < model.rows(); ++r)
    if (model.blockOf(r) < 0) model.setWeight(r, s2 / variances[static_cast<std::size_t>(r)]);
  for (const CorrelatedRows& g : correlatedRows) {
    Eigen::MatrixXd c(g.size, g.size);
    for (int i = 0; i < g.size; ++i)
      for (int j = 0; j < g.size; ++j)
        c(i, j) = g.correlation[static_cast<std::size_t>(i * g.size + j)] *
                  std::sqrt(variances[static_cast<std::size_t>(g.first + i)] *
                            variances[static_cast<std::size_t>(g.first + j)]);
    const Eigen::MatrixXd w = s2 * c.inverse();
    std::vector<double> flat(static_cast<std::size_t>(g.size * g.size));
    for (int i = 0; i < g.size; ++i)
      for (int j = 0; j < g.size; ++j) flat[static_cast<std::size_t>(i * g.size + j)] = w(i, j);
    const int b = model.blockOf(g.first);
    if (b >= 0)
      model.block(b).weight = flat;
    else
      model.setWeightBlock(g.first, g.size, flat);
  }
}

RobustIterations iterateRobustly(std::vector<double>& variances, const std::vector<double>& firstVariances,
                                 const RobustSettings& settings, std::vector<double> initialState,
                                 const std::function<bool(RobustSolution&)>& solve) {
  RobustIterations it;
  const std::size_t n = variances.size();
  const double k = settings.k, sigma0 = settings.priorSigma0;
  std::vector<double> before = std::move(initialState), changePrev;
  RobustSolution sol;
  try {
    while (true) {
      if (it.count == kMaxRobustIterations) {
        it.limitHit = true;
        break;
      }
      ++it.count;
      if (!solve(sol)) {
        it.failed = true;
        break;
      }
      const std::vector<double>& qvv = sol.residualCofactors;
      const std::vector<double>& v = sol.residuals;
      if (qvv.size() != n || v.size() != n) throw RobustFault("no residual cofactors");
      const double s0 = sol.sigma0;
      const double c = k * std::max(s0, sigma0);

      // What this iteration changed in the solution, in the units of the limit; the iterations
      // end when two in a row change it alike.
      std::vector<double> change(sol.state.size());
      for (std::size_t i = 0; i < change.size(); ++i)
        change[i] = sol.state[i] - (i < before.size() ? before[i] : 0.0);
      before = sol.state;
      if (!changePrev.empty() && changePrev.size() == change.size()) {
        bool settled = true;
        for (std::size_t i = 0; i < change.size() && settled; ++i)
          settled = std::fabs(changePrev[i] - change[i]) < settings.limit;
        if (settled) break;
      }
      changePrev = change;

      bool unchanged = true;
      for (std::size_t i = 0; i < n; ++i) {
        // The residual in units of σ0 (|v|·√p with the first weight): directions in seconds and
        // distances in millimetres, or segments of different length, only compare with one
        // threshold c = k·σ̂0 once each is scaled by its own precision. With equal weights this is |v|.
        const double a = std::fabs(v[i]) * sigma0 / std::sqrt(firstVariances[i]);
        double w = 0.0;
        if (settings.scheme == 0) {
          // An observation without redundancy (a spur point reached by one observation) has no
          // residual to test; its cofactor is zero up to rounding and may come out negative.
          if (qvv[i] * sigma0 * sigma0 / variances[i] < kNoRedundancy) continue;
          w = std::fabs(v[i]) / (std::sqrt(qvv[i]) * s0);
          if (!std::isfinite(w)) throw RobustFault("standardized residual undefined");
        }
        const RobustUpdate up =
            robustUpdate(settings.scheme, {a, w, c, s0, k, sigma0}, variances[i], firstVariances[i]);
        if (up.changed) unchanged = false;
        // Dividing the current variance again in every iteration lets a blunder's variance grow
        // without end. The solver takes a pivot below 1e-10 of its diagonal for an undetermined
        // unknown, so the growth stops at 1e8 (already removing the observation) lest a
        // down-weighted observation look like a missing one; equivalent variances with k < 1 would
        // likewise shrink a variance without end, so that scheme never goes below the first one.
        const double lowest = settings.scheme == 0 ? firstVariances[i] : 0.0;
        variances[i] = std::clamp(up.variance, lowest, firstVariances[i] * kMaxModelVarianceGrowth);
      }
      if (unchanged) break;
    }
  } catch (const std::exception&) {
    it.failed = true;
  }
  return it;
}

namespace {
std::vector<double> flat(const twoarray& a) {
  std::vector<double> v;
  v.reserve(a.rows() * a.cols());
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) v.push_back(a[i][j]);
  return v;
}
}  // namespace

void TNetAdjust::robustIterate(double bTime) {
  firstVariances = variances;
  if (bTime > 0) blunderTimes = bTime;
  const RobustSettings settings = robustSettings();
  bool solveFailed = false;
  const RobustIterations it =
      iterateRobustly(variances, firstVariances, settings, flat(robustState()), [&](RobustSolution& s) {
        if (!continueWith("稳健估计迭代", robustIterations++, kMaxRobustIterations)) {
          solveFailed = true;
          return false;
        }
        adjust();
        if (adjustStatus < 0) {
          solveFailed = true;
          return false;
        }
        s.state = flat(robustState());
        s.residuals = solution.residuals;
        s.residualCofactors = solver->residualCofactorDiagonal();
        s.sigma0 = postUnitWeight;
        return true;
      });
  robustIterations = it.count;
  robustIterationLimitHit = it.limitHit;
  // A failed solution keeps its own status; a fault of the re-weighting itself fails the run.
  if (it.failed && !solveFailed) adjustStatus = kComputationFailed;
}

void TNetAdjust::adjustRobust(double bTime, double /*bMaxVal*/) {
  robustIterations = 0;
  robustIterationLimitHit = false;
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  robustIterate(bTime);
}

void TNetAdjust::stopWith(NetworkProblemKind kind, TStringList points) {
  problem = NetworkProblem{kind, std::move(points)};
  adjustStatus = kNotEnoughData;
}

void TNetAdjust::reportInputProblems() {
  if (!inputProblems.empty()) stopWith(NetworkProblemKind::inputErrors);
}

}  // namespace orvik
