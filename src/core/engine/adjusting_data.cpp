#include "engine/adjusting_data.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/text_helpers.h"

namespace orvik {

namespace {
// Raised inside the solution when a number stops being finite; it ends the solution with status −1.
struct ArithmeticFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void requireFinite(const twoarray& m, const char* what) {
  for (double v : m.data())
    if (!std::isfinite(v)) throw ArithmeticFault(what);
}
}  // namespace

TadjustingData::TadjustingData() = default;

TadjustingData::TadjustingData(const twoarray& bb, const twoarray& ll) : Bt(bb), Lt(ll) { equalWeight(); }

void TadjustingData::equalWeight() {
  surveySum = static_cast<int>(Bt.rows());
  Pt = matIdentity(Bt.rows());
}

void TadjustingData::buildWeight(double sigma) {
  const double s = sigma * sigma;
  if (relativeD) {
    auto [inv, ok] = matInverse(Dt);
    Pt = ok ? matScale(inv, s) : twoarray();
    return;
  }
  const std::size_t n = Dt.rows();
  Pt = twoarray(n, n);
  for (std::size_t i = 0; i < n; ++i) Pt[i][i] = s / Dt[i][i];
}

void TadjustingData::adjustData() {
  try {
    adjustStatus = kNotAdjusted;
    const std::size_t u = Bt.cols(), c = At.rows(), n = Lt.rows();
    unknwnsum = static_cast<int>(u);
    conditionSum = static_cast<int>(c);
    surveySum = static_cast<int>(n);
    freedoms = surveySum + conditionSum - unknwnsum;
    if (Bt.empty() || u == 0) throw ArithmeticFault("no design matrix");
    if (Bt.rows() != n || Pt.rows() != n || Pt.cols() != n) throw ArithmeticFault("sizes do not match");
    // More unknowns than observations and conditions: the bordered normal matrix is singular
    // whatever the rounding makes of its pivots, so no solution is reported.
    if (freedoms < 0) throw ArithmeticFault("negative degrees of freedom");

    const twoarray BtP = matMultiply(matTranspose(Bt), Pt);
    twoarray W = matMultiply(BtP, Lt);
    twoarray N = matMultiply(BtP, Bt);
    const bool regularize = conditionsFixDatum && c > 0;
    if (regularize) {
      // The toolkit's inverse exchanges no rows and would divide by a rounding residue of the
      // singular N. Adding k·AᵀA to N and k·Aᵀ·Wa to its right side changes neither the solution
      // nor its cofactors, since A·x = Wa holds exactly, but makes N regular.
      const twoarray AtT = matTranspose(At);
      const twoarray AtA = matMultiply(AtT, At);
      double nMax = 0.0, aMax = 0.0;
      for (std::size_t i = 0; i < u; ++i) {
        nMax = std::max(nMax, N[i][i]);
        aMax = std::max(aMax, AtA[i][i]);
      }
      const double k = aMax > 0 ? std::max(nMax, 1.0) / aMax : 0.0;
      N = matAddSub(N, matScale(AtA, k), true);
      W = matAddSub(W, matScale(matMultiply(AtT, Wa), k), true);
    }
    const twoarray K = matJoin(matJoin(N, At, 1), matTranspose(At), 2);
    auto [Q, ok] = matInverse(K);
    if (!ok) throw ArithmeticFault("singular normal matrix");
    requireFinite(Q, "inverse not finite");
    const twoarray S = matMultiply(Q, matJoin(W, Wa, 1));
    Nt = matBlock(Q, 0, u, u, 0);
    Xt = matBlock(S, 0, u, 1, 0);
    if (regularize) {
      // Conditions that contradict each other leave the bordered matrix singular; rounding can
      // hide that from the inverse, but not from the conditions, which the solution then misses.
      const twoarray miss = matAddSub(matMultiply(At, Xt), Wa, false);
      for (std::size_t i = 0; i < c; ++i)
        if (!(std::abs(miss[i][0]) <= 1e-3 + 1e-9 * std::abs(Wa[i][0])))
          throw ArithmeticFault("conditions not met");
    }
    Vt = matAddSub(matMultiply(Bt, Xt), Lt, false);
    requireFinite(Vt, "residuals not finite");
    if (freedoms > 0) {
      const twoarray vpv = matMultiply(matMultiply(matTranspose(Vt), Pt), Vt);
      postUnitWeight = std::sqrt(vpv[0][0] / freedoms);
    } else {
      postUnitWeight = priorUnitWeight;
    }
    if (!std::isfinite(postUnitWeight)) throw ArithmeticFault("unit weight not finite");
    adjustStatus = kAdjusted;
  } catch (const std::exception&) {
    adjustStatus = kComputationFailed;
    postUnitWeight = 0.0;
  }
  postChiTest();
}

void TadjustingData::solveModel() {
  adjustStatus = kNotAdjusted;
  if (useDenseSolver)
    solver = std::make_shared<DenseLeastSquares>();
  else
    solver = std::make_shared<SparseLeastSquares>();
  solution = solver->solve(model);
  unknwnsum = model.unknowns();
  conditionSum = model.conditions();
  surveySum = model.rows();
  freedoms = surveySum + conditionSum - unknwnsum;
  if (solution.ok()) {
    postUnitWeight = freedoms > 0 ? solution.sigma0 : priorUnitWeight;
    adjustStatus = kAdjusted;
  } else {
    postUnitWeight = 0.0;
    adjustStatus = kComputationFailed;
  }
  postChiTest();
}

coor_2 TadjustingData::postChiTest() {
  const int f = freedoms;
  const double s0 = priorUnitWeight;
  if (f <= 0) {
    MoL = 0.0;
    MoR = 0.0;
  } else {
    MoR = s0 * std::sqrt(f / chiSquareLow(f));
    MoL = s0 * std::sqrt(f / chiSquareHigh(f));
  }
  return {MoL, MoR};
}

twoarray TadjustingData::Qtxx() const { return adjustStatus > 0 ? Nt : twoarray(); }

twoarray TadjustingData::Qtlla() const {
  if (adjustStatus <= 0) return {};
  return matANAt(Bt, Nt);
}

twoarray TadjustingData::Qtvv() const {
  if (adjustStatus <= 0) return {};
  auto [Pinv, ok] = matInverse(Pt);
  if (!ok) return {};
  return matAddSub(Pinv, Qtlla(), false);
}

twoarray TadjustingData::Qtrr() const {
  if (adjustStatus <= 0) return {};
  const twoarray qvv = Qtvv();
  if (qvv.empty()) return {};
  return matMultiply(qvv, Pt);
}

twoarray TadjustingData::Qtff(const twoarray& ff) const {
  if (adjustStatus <= 0) return {};
  return matANAt(ff, Nt);
}

std::string statusText(int status) {
  switch (status) {
    case kNotAdjusted:
      return "未平差";
    case kComputationFailed:
      return "平差计算错误";
    case kInterrupted:
      return "平差时中断";
    case kNotEnoughData:
      return "数据不足无法计算";
    default:
      return status < kNotAdjusted ? "平差计算错误" : "";
  }
}

void TadjustingData::addStatusLine() {
  if (adjustStatus < 1) appendInfo(statusText(adjustStatus));
}

void TadjustingData::outinfo() {
  addStatusLine();
  appendInfo("观测值总数:" + std::to_string(surveySum) + " - 未知数总数:" + std::to_string(unknwnsum) +
             " + 条件总数:" + std::to_string(conditionSum) + " = 自由度:" + std::to_string(freedoms));
  if (freedoms < 0) appendInfo("自由度小于零：观测值与条件不足以确定全部未知数，无法评定精度。");
  appendInfo("平差后[pvv]=" + fmtFixed(postUnitWeight * postUnitWeight * freedoms, 4));
  appendInfo("验前/验后单位权中误差：" + fmtFixed(priorUnitWeight, 4) + " / " + fmtFixed(postUnitWeight, 4) +
             "(" + ErrUnit + ")");
  appendInfo("验后单位权中误差落在置信水平为95%的置信区间(" + fmtFixed(MoL, 3) + "," + fmtFixed(MoR, 3) +
             ")" + (inRange(postUnitWeight, MoR, MoL) ? "内。" : "外。"));
}

}  // namespace orvik
