/*
 * Turns the state of the four network adjustments (levelling, 3-D GPS, 2-D GPS and plane) into
 * message lines. Each networkReport starts with its problemLines, adds the network's own summary,
 * and ends with appendSolutionLines. That call gives robust-estimation lines when a robust run
 * left firstVariances, then the status and statistics from adjustmentStatistics. The
 * describeObservation overloads map a row of the equation system back to readable observation
 * text, which is used in the robust list and in the plane failure detail.
 */
#include "projects/networks/network_reports.h"

#include "base/angles.h"
#include "base/matrix.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {

// Indexed by the robust scheme number; robustReport maps any number outside 0..kRobustSchemes-1 to
// 0.
const char* const kRobustSchemeNames[kRobustSchemes] = {"等价方差-协方差法", "丹麦法", "Huber函数法",
                                                        "IGG方案", "残差和最小法"};

// The angle is normalised first, and a value equal to 2π is printed as 0, so a full circle never
// shows as 360°.
std::string dmsText(double rad) {
  const double r = normRad(rad);
  return fmtFixed(radToDms(r == 2.0 * kPi ? 0.0 : r), 6);
}

// "比例缩放参数", "旋转参数" or both: the GPS networks' extra unknowns.
std::string parametersText(bool scale, bool rotation) {
  // Both flags give both names joined by "、"; otherwise the scale name is used when scale is set,
  // and the rotation name in every other case.
  if (scale && rotation) return "比例缩放参数、旋转参数";
  return scale ? "比例缩放参数" : "旋转参数";
}

// The problem lines every network shares; `pointsHead` heads the points left without values.
TStringList commonProblemLines(const TNetAdjust& net, const std::string& pointsHead) {
  const NetworkProblem& p = net.problem;
  TStringList out;
  // textFormat and none add nothing here; the plane overload of problemLines lists textFormat
  // problems itself. Input errors show their line number only when it is positive.
  switch (p.kind) {
    case NetworkProblemKind::inputErrors:
      out.push_back("观测数据有" + std::to_string(net.inputProblems.size()) + "处错误:");
      for (const InputProblem& i : net.inputProblems)
        out.push_back(i.line > 0 ? "第" + std::to_string(i.line) + "行:" + i.message : i.message);
      break;
    case NetworkProblemKind::pointsWithoutValues:
      out.push_back(pointsHead);
      out.insert(out.end(), p.points.begin(), p.points.end());
      break;
    case NetworkProblemKind::noKnownPoint:
      out.push_back("没有已知点坐标，起算数据不足。");
      break;
    case NetworkProblemKind::oneKnownPointNoAzimuth:
      out.push_back("只有一个已知坐标，没有已知方位，起算数据不足。");
      break;
    case NetworkProblemKind::undeterminedUnknown:
      out.push_back("基线向量不能确定以下未知数：");
      // A named point takes precedence over the parameter text, and only the first point is shown.
      out.push_back(p.points.empty() ? parametersText(p.scaleUndetermined, p.rotationUndetermined)
                                     : p.points.front());
      break;
    case NetworkProblemKind::textFormat:
    case NetworkProblemKind::none:
      break;
  }
  return out;
}

// The robust lines (when a robust adjustment ran), then the status and the statistics.
template <class Net>
void appendSolutionLines(TStringList& out, const Net& net, const std::string& failureDetail = "") {
  // Redundancy numbers are asked for only when the adjustment succeeded and a solver exists;
  // otherwise the vector is empty and robustReport leaves out ri.
  if (!net.firstVariances.empty()) {
    const std::vector<double> r =
        net.adjustStatus > 0 && net.solver ? net.solver->redundancyNumbers() : std::vector<double>();
    RobustIterations it;
    it.count = net.robustIterations;
    it.limitHit = net.robustIterationLimitHit;
    const TStringList lines =
        robustReport(net.robustSettings(), it, net.variances, net.firstVariances, net.solution.residuals, r,
                     [&net](int row) { return describeObservation(net, row); });
    out.insert(out.end(), lines.begin(), lines.end());
  }
  const TStringList statistics = adjustmentStatistics(net, failureDetail);
  out.insert(out.end(), statistics.begin(), statistics.end());
}

void appendGpsLines(TStringList& out, const GpsNetworkBase& net, const char* rootForm,
                    const std::string& vectorLine) {
  out.push_back("网精度：" + fmtFixed(net.networkA, 2) + "mm + " + fmtFixed(net.networkB, 2) + "ppm");
  out.push_back(std::string("弦长误差计算方式：") + (net.distanceErrorForm == 0 ? rootForm : "A+BS"));
  out.push_back("控制点总数:" + std::to_string(net.pntSum) +
                " = 已知点总数:" + std::to_string(net.pntSum - net.unknownPointSum) +
                " + 未知点总数:" + std::to_string(net.unknownPointSum));
  out.push_back(vectorLine);
  if (net.estimateScale || net.estimateRotations)
    out.push_back("平差时加上未知数" + parametersText(net.estimateScale, net.estimateRotations));
}

}  // namespace

// Statuses below kNotAdjusted that have no name of their own count as a computation error. Any
// other status, such as a successful one, gives an empty string.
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

TStringList adjustmentStatistics(const TadjustingData& a, const std::string& failureDetail) {
  TStringList out;
  // An unadjusted or failed status, followed by the failure detail, heads the statistics.
  if (a.adjustStatus < 1) {
    out.push_back(statusText(a.adjustStatus));
    if (!failureDetail.empty()) out.push_back(failureDetail);
  }
  // For example, 20 observations minus 8 unknowns plus 2 conditions gives 14 degrees of freedom.
  out.push_back("观测值总数:" + std::to_string(a.surveySum) + " - 未知数总数:" + std::to_string(a.unknwnsum) +
                " + 条件总数:" + std::to_string(a.conditionSum) + " = 自由度:" + std::to_string(a.freedoms));
  if (a.freedoms < 0) out.push_back("自由度小于零：观测值与条件不足以确定全部未知数，无法评定精度。");
  // [pvv] is recovered as σ0² × f; for example, σ0 0.8 with f = 14 gives 8.9600.
  out.push_back("平差后[pvv]=" + fmtFixed(a.postUnitWeight * a.postUnitWeight * a.freedoms, 4));
  out.push_back("验前/验后单位权中误差：" + fmtFixed(a.priorUnitWeight, 4) + " / " +
                fmtFixed(a.postUnitWeight, 4) + "(" + a.ErrUnit + ")");
  out.push_back("验后单位权中误差落在置信水平为95%的置信区间(" + fmtFixed(a.MoL, 3) + "," +
                fmtFixed(a.MoR, 3) + ")" + (a.unitWeightTestPassed() ? "内。" : "外。"));
  return out;
}

TStringList robustReport(const RobustSettings& settings, const RobustIterations& iterations,
                         const std::vector<double>& variances, const std::vector<double>& firstVariances,
                         const std::vector<double>& residuals, const std::vector<double>& redundancy,
                         const std::function<std::string(int)>& describe) {
  // An observation counts as changed when its variance differs from its first variance by exact
  // comparison. Lines are numbered from 1, and V and ri are appended only while those vectors are
  // long enough.
  TStringList changed;
  for (std::size_t i = 0; i < firstVariances.size() && i < variances.size(); ++i) {
    if (variances[i] == firstVariances[i]) continue;
    std::string line = std::to_string(changed.size() + 1) + " " + describe(static_cast<int>(i));
    if (i < residuals.size()) line += ",V=" + fmtFixed(residuals[i], 2);
    if (i < redundancy.size()) line += ",ri=" + fmtFixed(redundancy[i], 3);
    changed.push_back(line);
  }
  const int scheme = settings.scheme >= 0 && settings.scheme < kRobustSchemes ? settings.scheme : 0;
  const std::string head = std::string("按") + kRobustSchemeNames[scheme] + "稳健估计(粗差剔除阀值：" +
                           fmtFixed(settings.k, 2) + "),";
  TStringList out;
  if (changed.empty()) {
    out.push_back(head + "没有发现粗差！");
  } else {
    out.push_back(head + "对" + std::to_string(changed.size()) + "个可能存在粗差的观测值进行了方差修正:");
    out.insert(out.end(), changed.begin(), changed.end());
  }
  // The limit note follows the list, so the outliers found so far are still shown.
  if (iterations.limitHit)
    out.push_back("稳健估计迭代" + std::to_string(kMaxRobustIterations) +
                  "次后仍未收敛，已停止迭代，结果仅供参考。");
  return out;
}

// Each row is one height-difference segment; a row out of range gives "".
std::string describeObservation(const TlevelNetAdjust& net, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= net.hdata.size()) return "";
  const hdata_& seg = net.hdata[static_cast<std::size_t>(row)];
  return net.netPnts[static_cast<std::size_t>(seg.this_)] + "-" +
         net.netPnts[static_cast<std::size_t>(seg.that)] + ",dh=" + fmtFixed(seg.dh, 5);
}

std::string describeVectorComponent(const std::string& from, const std::string& to,
                                    const std::string& component, double metres) {
  return from + "-" + to + "," + component + "=" + fmtFixed(metres, 4);
}

std::string describeObservation(const GpsNetwork3D& net, int row) {
  // Each vector gives three rows. For example, row 7 is vector 2 (7/3) and component DY (7%3 = 1).
  if (row < 0 || static_cast<std::size_t>(row) >= 3 * net.vectors.size()) return "";
  const GpsVector3D& v = net.vectors[static_cast<std::size_t>(row) / 3];
  static const char* const kComponent[] = {"DX", "DY", "DZ"};
  const double d[3] = {v.dx, v.dy, v.dz};
  const int c = row % 3;
  return describeVectorComponent(net.netPnts[static_cast<std::size_t>(v.from)],
                                 net.netPnts[static_cast<std::size_t>(v.to)], kComponent[c], d[c]);
}

std::string describeObservation(const GpsNetwork2D& net, int row) {
  // Each vector gives two rows: even rows are DB and odd rows are DL, converted from degrees to
  // DMS for display.
  if (row < 0 || static_cast<std::size_t>(row) >= 2 * net.vectors.size()) return "";
  const GpsVector2D& v = net.vectors[static_cast<std::size_t>(row) / 2];
  const bool latitude = row % 2 == 0;
  return net.netPnts[static_cast<std::size_t>(v.from)] + "-" + net.netPnts[static_cast<std::size_t>(v.to)] +
         (latitude ? ",DB=" : ",DL=") + fmtFixed(degToDms(latitude ? v.dB : v.dL), 6);
}

std::string describeObservation(const TplaneNetAdjust& net, int row) {
  return describePlaneObservation(net.equationObservations(), net.netPnts, row);
}

TStringList problemLines(const TlevelNetAdjust& net) {
  return commonProblemLines(net, "有" + std::to_string(net.problem.points.size()) + "个点没有高程:");
}

TStringList problemLines(const GpsNetwork3D& net) {
  return commonProblemLines(
      net, "共有" + std::to_string(net.problem.points.size()) + "个点不能计算出近似三维坐标：");
}

TStringList problemLines(const GpsNetwork2D& net) {
  return commonProblemLines(
      net, "共有" + std::to_string(net.problem.points.size()) + "个点不能计算出近似二维坐标：");
}

// A text-format problem lists the text problems instead of the common lines.
TStringList problemLines(const TplaneNetAdjust& net) {
  if (net.problem.kind == NetworkProblemKind::textFormat) {
    TStringList out{"观测数据格式有" + std::to_string(net.textProblems.size()) + "处问题:"};
    out.insert(out.end(), net.textProblems.begin(), net.textProblems.end());
    return out;
  }
  return commonProblemLines(net, "有不能计算出近似坐标的点:");
}

TStringList networkReport(const TlevelNetAdjust& net) {
  TStringList out = problemLines(net);
  out.push_back("控制点总数:" + std::to_string(net.pntSum) + "= 未知点数:" + std::to_string(net.unknwnsum) +
                " + 已知点数:" + std::to_string(net.pntSum - net.unknwnsum));
  out.push_back("高差测段总数：" + std::to_string(net.hdata.size()));
  static const char* const kWeight[] = {"1/n(测站数)", "1/S(测段距离)", "1/(S×S)(测段距离平方)"};
  static const char* const kData[] = {"原始高差数据", "往返高差加权平均值", "往返高差均值"};
  // A weight type of 3 or more is shown as 1/S, and a data type of 3 or more as the original data.
  out.push_back(std::string("平差定权方式:") + kWeight[net.weightType < 3 ? net.weightType : 1]);
  out.push_back(std::string("参与平差的观测数据采用:") + kData[net.useDataType < 3 ? net.useDataType : 0]);
  // precisionType works as a switch: -1 means forward/back pairs, 0 means closures, and any other
  // value is a specified value.
  std::string how = "指定值";
  if (net.precisionType == -1.0) how = "用往返高差计算每公里高差中误差";
  if (net.precisionType == 0.0) how = "用闭合差计算每公里高差中误差";
  out.push_back("验前单位权中误差采用方式:" + how);
  appendSolutionLines(out, net);
  return out;
}

TStringList networkReport(const GpsNetwork3D& net) {
  TStringList out = problemLines(net);
  appendGpsLines(out, net, "√[A×A+BS×BS]",
                 "三维基线向量观测数量:" + std::to_string(net.vectors.size()) + "条");
  appendSolutionLines(out, net);
  return out;
}

TStringList networkReport(const GpsNetwork2D& net) {
  TStringList out = problemLines(net);
  // The 2-D report has always shown this text with its closing bracket.
  appendGpsLines(out, net, "√[A×A+BS×BS])",
                 "二维基线向量观测数量:" + std::to_string(net.vectors.size()) + "条");
  appendSolutionLines(out, net);
  return out;
}

TStringList networkReport(const TplaneNetAdjust& net) {
  TStringList out = problemLines(net);
  out.push_back("控制点总数:" + std::to_string(net.pntSum) +
                " = 未知点数:" + std::to_string(net.sumunknownpoint) +
                " + 已知点数:" + std::to_string(net.pntSum - net.sumunknownpoint));
  out.push_back("方向观测测站数:" + std::to_string(net.sumbear) +
                ",方向观测总数:" + std::to_string(net.sumdirection));
  out.push_back("距离观测总数:" + std::to_string(net.sumdistance) +
                (net.sumknowndist > 0 ? ",已知距离总数:" + std::to_string(net.sumknowndist) : std::string()));
  // The azimuth line is written only when azimuths were observed or known.
  if (net.sumazimuth + net.sumknownazim > 0) {
    std::string l;
    if (net.sumazimuth > 0) l = "方位观测总数：" + std::to_string(net.sumazimuth);
    if (net.sumknownazim > 0)
      l += (l.empty() ? "" : ",") + std::string("已知方位总数:") + std::to_string(net.sumknownazim);
    if (!l.empty()) out.push_back(l);
  }
  // Distance weighting is reported only when distances were observed.
  if (net.sumdistance > 0)
    out.push_back(std::string("距离定权方式:") + (net.distWeightType == 0 ? "√[A×A+BS×BS])" : "A+BS") +
                  (net.distAverage ? ",往返观测距离先平差" : ""));
  // The same switch as in the levelling report: -1 means the nominal distance error, 0 means the
  // direction error, and anything else is a specified value.
  const char* how = net.priorPrecisionType == -1.0
                        ? "距离标称误差(1km)"
                        : (net.priorPrecisionType == 0.0 ? "方向观测中误差" : "指定值");
  out.push_back(std::string("先验权中误差按") + how + "确定。");
  if (net.HelmertIterate)
    out.push_back("边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为" +
                  fmtFixed(net.maxHelmertIterateValue, 2) + "%,方向观测值方差σ2ll=" +
                  fmtFixed(net.segma_L, 4) + "，距离观测值方差σ2ss=" + fmtFixed(net.segma_S, 4));
  // The convergence warning applies only to a result that was actually produced.
  if (net.adjustStatus > 0 && net.convergence != PlaneConvergence::converged)
    out.push_back(notConvergedText(net.convergence));
  appendSolutionLines(out, net, planeFailureDetail(net));
  return out;
}

std::string describePlaneObservation(const PlaneObservations& observations,
                                     const std::vector<std::string>& names, int row) {
  using Kind = PlaneEquationSource::Kind;
  // equationSource maps the equation row back to its observation. Directions and azimuths are
  // printed in DMS, and distances with four decimals.
  const PlaneEquationSource source = equationSource(observations, row);
  if (source.kind == Kind::none) return "未知数据";
  const std::string line =
      names[static_cast<std::size_t>(source.from)] + "→" + names[static_cast<std::size_t>(source.to)];
  if (source.kind == Kind::direction) return line + "的方向值:" + dmsText(source.value);
  if (source.kind == Kind::distance) return line + "的距离:" + fmtFixed(source.value, 4);
  return line + "的方位:" + dmsText(source.value);
}

std::string undeterminedUnknownText(const std::string& pointName, bool orientation) {
  return orientation ? "测站" + pointName + "的定向角无法由观测值确定"
                     : "点" + pointName + "的坐标无法由观测值确定";
}

std::string coincidentPointsText(const std::string& a, const std::string& b) {
  return a + "与" + b + "的坐标相同，无法平差！";
}

std::string notConvergedText(PlaneConvergence convergence) {
  switch (convergence) {
    case PlaneConvergence::coordinatesNotConverged:
      return "坐标迭代未收敛，平差结果仅供参考！";
    case PlaneConvergence::matchingNotConverged:
      return "边角权匹配未收敛，平差结果仅供参考！";
    case PlaneConvergence::converged:
      break;
  }
  return {};
}

std::string planeFailureDetail(const TplaneNetAdjust& net) {
  // Only a computation failure has a detail. A coincident pair takes precedence over an
  // undetermined point, which takes precedence over a failing row, and every point index is
  // checked against netPnts before its name is read.
  if (net.adjustStatus != kComputationFailed) return {};
  const PlaneSolveFailure& f = net.solveFailure;
  auto name = [&net](int p) { return net.netPnts[static_cast<std::size_t>(p)]; };
  auto valid = [&net](int p) { return p >= 0 && static_cast<std::size_t>(p) < net.netPnts.size(); };
  if (valid(f.coincidentA) && valid(f.coincidentB))
    return coincidentPointsText(name(f.coincidentA), name(f.coincidentB));
  if (valid(f.point)) return undeterminedUnknownText(name(f.point), f.orientation);
  if (f.row >= 0) return "出错的观测值:" + describeObservation(net, f.row);
  return {};
}

}  // namespace orvik
