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
  collectPoints();
  readObservations();
  if (adjustStatus < 0) {
    prepared = false;
    return;
  }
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

void TNetAdjust::beginProblemBlock(const std::string& head) {
  runInfoIndexLast = static_cast<int>(runInfo.size()) - 1;
  runInfo.push_back(head);
  runInfoIndexStart = static_cast<int>(runInfo.size()) - 1;
  runInfoIndexEnd = runInfoIndexStart;
}

void TNetAdjust::addProblemLine(const std::string& line) {
  runInfo.push_back(line);
  runInfoIndexEnd = static_cast<int>(runInfo.size()) - 1;
}

namespace {
const char* const kRobustSchemeNames[] = {"等价方差-协方差法", "丹麦法", "Huber函数法", "IGG方案",
                                          "残差和最小法"};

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

void TNetAdjust::robustIterate(double bTime) {
  const std::size_t n = variances.size();
  firstVariances = variances;
  if (bTime > 0) blunderTimes = bTime;
  const double k = blunderTimes;
  try {
    twoarray changePrev;
    while (true) {
      if (robustIterations == kMaxRobustIterations) {
        robustIterationLimitHit = true;
        break;
      }
      ++robustIterations;
      const twoarray before = robustState();
      adjust();
      if (adjustStatus < 0) break;
      const std::vector<double> qvv = solver->residualCofactorDiagonal();
      const std::vector<double>& v = solution.residuals;
      if (qvv.size() != n || v.size() != n) throw RobustFault("no residual cofactors");
      const double s0 = postUnitWeight;
      const double c = k * std::max(s0, priorUnitWeight);

      // What this iteration changed in the solution, in the units of maxBLDVdiff; the iterations
      // end when two in a row change it alike.
      const twoarray change = matAddSub(robustState(), before, false);
      if (!changePrev.empty() && changePrev.rows() == change.rows()) {
        bool settled = true;
        for (std::size_t i = 0; i < change.rows() && settled; ++i)
          settled = std::fabs(changePrev[i][0] - change[i][0]) < maxBLDVdiff;
        if (settled) break;
      }
      changePrev = change;

      bool unchanged = true;
      for (std::size_t i = 0; i < n; ++i) {
        // The residual in units of σ0 (|v|·√p with the first weight): directions in seconds and
        // distances in millimetres, or segments of different length, only compare with one
        // threshold c = k·σ̂0 once each is scaled by its own precision. With equal weights this is |v|.
        const double a = std::fabs(v[i]) * priorUnitWeight / std::sqrt(firstVariances[i]);
        double w = 0.0;
        if (blunderType == 0) {
          // An observation without redundancy (a spur point reached by one observation) has no
          // residual to test; its cofactor is zero up to rounding and may come out negative.
          if (qvv[i] * priorUnitWeight * priorUnitWeight / variances[i] < kNoRedundancy) continue;
          w = std::fabs(v[i]) / (std::sqrt(qvv[i]) * s0);
          if (!std::isfinite(w)) throw RobustFault("standardized residual undefined");
        }
        const RobustUpdate up =
            robustUpdate(blunderType, {a, w, c, s0, k, priorUnitWeight}, variances[i], firstVariances[i]);
        if (up.changed) unchanged = false;
        // Dividing the current variance again in every iteration lets a blunder's variance grow
        // without end. The solver takes a pivot below 1e-10 of its diagonal for an undetermined
        // unknown, so the growth stops at 1e8 (already removing the observation) lest a
        // down-weighted observation look like a missing one; equivalent variances with k < 1 would
        // likewise shrink a variance without end, so that scheme never goes below the first one.
        const double lowest = blunderType == 0 ? firstVariances[i] : 0.0;
        variances[i] = std::clamp(up.variance, lowest, firstVariances[i] * kMaxModelVarianceGrowth);
      }
      if (unchanged) break;
    }
  } catch (const std::exception&) {
    adjustStatus = kComputationFailed;
  }
}

void TNetAdjust::adjustRobust(double bTime, double /*bMaxVal*/) {
  robustIterations = 0;
  robustIterationLimitHit = false;
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  robustIterate(bTime);
}

void TNetAdjust::robustInfo() {
  if (firstVariances.empty()) return;
  const std::vector<double> r =
      adjustStatus > 0 && solver ? solver->redundancyNumbers() : std::vector<double>();
  const std::vector<double>& v = solution.residuals;
  TStringList changed;
  for (std::size_t i = 0; i < firstVariances.size() && i < variances.size(); ++i) {
    if (variances[i] == firstVariances[i]) continue;
    std::string line = std::to_string(changed.size() + 1) + " " + describeObservation(static_cast<int>(i));
    if (i < v.size()) line += ",V=" + fmtFixed(v[i], 2);
    if (i < r.size()) line += ",ri=" + fmtFixed(r[i], 3);
    changed.push_back(line);
  }
  robustHeadAndLines(changed);
}

void TNetAdjust::robustHeadAndLines(const TStringList& changed) {
  const std::string head = std::string("按") + kRobustSchemeNames[blunderType < 5 ? blunderType : 0] +
                           "稳健估计(粗差剔除阀值：" + fmtFixed(blunderTimes, 2) + "),";
  if (changed.empty()) {
    appendInfo(head + "没有发现粗差！");
  } else {
    appendInfo(head + "对" + std::to_string(changed.size()) + "个可能存在粗差的观测值进行了方差修正:");
    runInfo.insert(runInfo.end(), changed.begin(), changed.end());
  }
  if (robustIterationLimitHit)
    appendInfo("稳健估计迭代" + std::to_string(kMaxRobustIterations) +
               "次后仍未收敛，已停止迭代，结果仅供参考。");
}

void TNetAdjust::reportInputProblems() {
  if (inputProblems.empty()) return;
  beginProblemBlock("观测数据有" + std::to_string(inputProblems.size()) + "处错误:");
  for (const InputProblem& p : inputProblems)
    addProblemLine(p.line > 0 ? "第" + std::to_string(p.line) + "行:" + p.message : p.message);
  adjustStatus = kNotEnoughData;
}

void TNetAdjust::outinfo() {
  robustInfo();
  TadjustingData::outinfo();
}

}  // namespace orvik
