/*
 * Scans the plane network's observation text into one station record per point, computes
 * approximate coordinates, runs the least-squares adjustment and writes its results into the
 * window's tables. All state lives in dm.net: networkScan resets it, computeApproxCoords fills the
 * coordinates, windowAdjust counts observations, sets the prior precision and distance weight
 * factor, then solves, optionally with variance matching or robust re-weighting, and keeps the
 * model, solver and residuals. adjustNetPath chains these steps and then calls fillResultTables,
 * networkSummary and the side computation, which read what windowAdjust stored. saveNetResult and
 * planeWindowQuality return nothing useful unless the adjusted flag and the solver are set.
 */
#include "projects/plane/window_adjust.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/angles.h"
#include "base/input_check.h"
#include "engine/net_adjust.h"
#include "engine/plane_adjustment.h"
#include "engine/plane_geometry.h"
#include "engine/plane_net_adjust.h"
#include "engine/plane_precision.h"
#include "engine/plane_text.h"
#include "engine/rigid_placement.h"
#include "engine/variance_components.h"
#include "projects/networks/network_reports.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/plane_questions.h"
#include "shell/net_result_file.h"

namespace orvik {

namespace {

// Neither iteration limit may keep a run going for ever, whatever the settings hold.
constexpr int kMaxIterationLimit = 10000;

// Messages shown only while "显示处理过程" is checked.
class Process {
 public:
  // Holds a reference to out, so the MsgLines must outlive this object; with on false every call
  // is dropped.
  Process(MsgLines& out, bool on) : out_(out), on_(on) {}
  void operator()(const std::string& text) const {
    if (on_) addMsg(out_, text);
  }
  bool on() const { return on_; }

 private:
  MsgLines& out_;
  bool on_;
};

// ---------------------------------------------------------------------------------------------
// Equations.

// The observations of Net as the adjustment takes them: one direction set per point with
// directions, then the distances and the azimuths of the records, points in order (an error of 0
// makes a value fixed).
PlaneObservations planeObservations(const PlaneNetState& n) {
  // The three loops fix the row order of the adjustment: all directions, then distances, then
  // azimuths. The weigh callback in windowAdjust and the slicing of P and V into Pl, Ps and Pa
  // depend on this order.
  PlaneObservations o;
  const auto ix = indexNet(n.Net);
  for (int i = 0; i < n.sumpoint; ++i) {
    const tstation& s = n.Net[std::size_t(i)];
    // Only points with direction readings get a set; the target indices come from indexNet, and
    // the readings and sigmas are taken in aim_L order.
    if (!s.aim_L.empty()) o.directionSets.push_back({i, ix[std::size_t(i)].aim_L, s.L, s.ml});
  }
  for (int i = 0; i < n.sumpoint; ++i) {
    const tstation& s = n.Net[std::size_t(i)];
    for (std::size_t k = 0; k < s.aim.size(); ++k)
      if (observed(s.lines[k].distance))
        o.distances.push_back({i, ix[std::size_t(i)].aim[k], s.lines[k].distance, s.ms[k], s.ms[k] == 0});
  }
  for (int i = 0; i < n.sumpoint; ++i) {
    const tstation& s = n.Net[std::size_t(i)];
    for (std::size_t k = 0; k < s.aim.size(); ++k)
      if (observed(s.lines[k].azimuth))
        o.azimuths.push_back({i, ix[std::size_t(i)].aim[k], s.lines[k].azimuth, s.mz[k], s.mz[k] == 0});
  }
  return o;
}

// Fixed values get no weighted row in windowAdjust, so after this filter the i-th element lines up
// with the i-th distance or azimuth residual.
std::vector<PlaneLineObservation> observedOnly(const std::vector<PlaneLineObservation>& v) {
  std::vector<PlaneLineObservation> out;
  std::copy_if(v.begin(), v.end(), std::back_inserter(out), [](const auto& o) { return !o.fixed; });
  return out;
}

// Takes coordinates of points still without them from ADO_approxiatecoor. Returns how many
// points remain.
int takeInputCoords(TPDM& dm) {
  PlaneNetState& n = dm.net;
  TStringList still;
  // Only the lists change: sumunknownpoint and each point's index stay as they are, so a point
  // taken here is still adjusted, starting from the table's values.
  for (const std::string& u : n.unknownpoint) {
    const int i = pointNumber(u);
    // An index outside the network is neither kept in still nor moved to knownpoint.
    if (i < 0 || i >= n.sumpoint) continue;
    const auto row = dm.ADO_approxiatecoor.find("name", Value{n.netpoint[std::size_t(i)]});
    const auto X = row ? dm.ADO_approxiatecoor.asFloat(*row, "X") : std::nullopt;
    const auto Y = row ? dm.ADO_approxiatecoor.asFloat(*row, "Y") : std::nullopt;
    // A missing row, an empty or unreadable cell, or an infinite value leaves the point without
    // coordinates.
    if (!X || !Y || !std::isfinite(*X) || !std::isfinite(*Y)) {
      still.push_back(u);
      continue;
    }
    n.approxiatecoor[std::size_t(i)] = {*X, *Y};
    n.knownpoint.push_back(u);
  }
  n.unknownpoint = still;
  return static_cast<int>(still.size());
}

// The value is stored as text with d fixed decimals, e.g. 12.3456789 with d = 4 becomes "12.3457".
void setNum(Table& t, std::size_t row, const char* field, double v, int d) {
  t.setText(row, field, fmtFixed(v, d));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// The plane window reads the text leniently: what it cannot read counts as 0 with a note.
PlaneTextRules windowTextRules(const PlaneOptions& o) {
  // Methodology 1 is the linear model Ms=A+BS, as the summary labels it.
  PlaneTextRules r = PlaneTextRules::lenient();
  r.linearDistanceError = o.methodOfErrorForDist == 1;
  return r;
}

std::string joinPointNumbers(const std::vector<int>& points) {
  std::string s;
  // Example: {3, 7} gives "3,7"; an empty list gives "".
  for (std::size_t i = 0; i < points.size(); ++i) s += (i ? "," : "") + std::to_string(points[i]);
  return s;
}

// The line "显示处理过程" writes for a step of the approximate coordinates.
std::string approxProcessText(const PlaneNetwork& n, const ApproxProcessEvent& e) {
  // Events carrying fewer points than a message uses print an empty name rather than reading out
  // of range.
  auto name = [&n, &e](std::size_t k) {
    return k < e.points.size() ? n.netpoint[std::size_t(e.points[k])] : std::string();
  };
  const std::string pair = name(0) + "-" + name(1);
  switch (e.step) {
    case ApproxProcessStep::networkPoints:
      return "网点:" + joinTexts(n.netpoint, ",");
    case ApproxProcessStep::nearAzimuthPass:
      return "近方位=";
    case ApproxProcessStep::knownSides:
      return "计算已知点间方位,已知点：(序号)" + joinPointNumbers(e.points);
    case ApproxProcessStep::knownAzimuth:
      return "填写已知点间方位" + pair;
    case ApproxProcessStep::knownDistance:
      return "填写已知点间距离" + pair;
    case ApproxProcessStep::reverseAzimuth:
      return "填写反方位：" + pair;
    case ApproxProcessStep::stationAzimuth:
      return "站内求方位：" + pair;
    case ApproxProcessStep::polarPoint:
      return "方位距离计算点：" + name(0);
    case ApproxProcessStep::farAzimuthPass:
      return "远方位=";
    case ApproxProcessStep::farAzimuthChain:
      return "远方位链路:" + joinPointNumbers(e.points);
    case ApproxProcessStep::farAzimuthComputed:
      return "远方位计算:" + joinPointNumbers(e.points);
    case ApproxProcessStep::azimuthIntersectionPass:
      return "方位交会=";
    case ApproxProcessStep::azimuthIntersectionPoint:
      return "方向交会点:" + name(0);
    case ApproxProcessStep::distanceIntersectionPass:
      return "距离交会=";
    case ApproxProcessStep::distanceIntersectionPoint:
      return "距离交会点:" + name(0);
    case ApproxProcessStep::distanceAndAnglePass:
      return "自由边角=";
    case ApproxProcessStep::resectionPass:
      return "自由设站=";
    case ApproxProcessStep::resectionPoint:
      return "自由设站点:" + name(0);
  }
  // Reached only for a step value outside the listed enumerators.
  return {};
}

void addFinding(MsgLines& out, const PlaneTextFinding& f) {
  const std::string no = "第" + std::to_string(f.line) + "行";
  std::string why;
  switch (f.fault) {
    case PlaneTextFault::numberReadAsZero:
      why = "数值无法识别,按0计:";
      break;
    case PlaneTextFault::targetIsStation:
      why = "照准点与测站相同,已忽略:";
      break;
    case PlaneTextFault::directionSigmaNotPositive:
      why = "方向误差不大于0,按先验精度计:";
      break;
    case PlaneTextFault::distanceNotPositive:
      why = "距离不大于0,已忽略:";
      break;
    default:  // the lenient reading finds nothing else
      why = "数据无法识别,已忽略:";
      break;
  }
  addMsg(out, no + why + f.text, MsgColor::Red);
}

}  // namespace

void networkScan(TPDM& dm, TStringList& text, const PlaneOptions& o, bool combine, MsgLines& out) {
  PlaneNetState& n = dm.net;
  // The state is reset before reading, so a failed or empty scan still leaves scanned set and
  // every count at zero.
  n = PlaneNetState{};
  n.scanned = true;
  const Process proc(out, o.showProcess);

  const PlaneText read = readPlaneText(text, windowTextRules(o));
  // The caller's text is replaced by the lines the reader kept, so later steps see the normalised
  // text.
  text = read.lines;
  if (text.empty()) return;
  n.Ma = read.ma;
  n.Msa = read.msa;
  n.Msb = read.msb;
  // The notes on line 1 and the known points come before the scan's summary, those of the station
  // blocks after it.
  auto firstBlockNote =
      std::find_if(read.findings.begin(), read.findings.end(),
                   [&read](const PlaneTextFinding& f) { return f.line >= read.firstBlockLine; });
  for (auto f = read.findings.begin(); f != firstBlockNote; ++f) addFinding(out, *f);

  // Points are ordered with the new points first: indices below newPoints are unknown, the rest
  // known. Both lists store indices as decimal strings, which pointNumber turns back into numbers.
  n.netpoint = read.points;
  n.sumunknownpoint = read.newPoints;
  n.sumpoint = static_cast<int>(n.netpoint.size());
  for (const std::string& p : n.netpoint)
    n.maxpointlength = std::max(n.maxpointlength, static_cast<int>(utf8CharCount(p)));
  n.netcoor = read.coordinates;
  n.approxiatecoor = n.netcoor;
  for (int i = 0; i < n.sumunknownpoint; ++i) n.unknownpoint.push_back(std::to_string(i));
  for (int i = n.sumunknownpoint; i < n.sumpoint; ++i) n.knownpoint.push_back(std::to_string(i));
  proc("扫描后的已知点：序号" + joinTexts(n.knownpoint, ","));
  for (auto f = firstBlockNote; f != read.findings.end(); ++f) addFinding(out, *f);

  // One direction set per point: a target read again keeps its place and takes the new reading.
  n.Net.assign(std::size_t(n.sumpoint), tstation{});
  // Per station, recAt maps a target index to its record in aim/lines, and dirAt maps it to its
  // slot in aim_L.
  std::vector<std::unordered_map<int, std::size_t>> recAt(std::size_t(n.sumpoint)),
      dirAt(std::size_t(n.sumpoint));
  for (const PlaneTextObservation& z : read.observations) {
    tstation& s = n.Net[std::size_t(z.station)];
    if (z.type == 'B') {
      // A 'B' line records a side only when a third point is given.
      if (z.third >= 0) n.linebeside.push_back({z.station, z.target, z.third});
    } else if (z.type == 'L') {
      const auto [it, fresh] = dirAt[std::size_t(z.station)].emplace(z.target, s.aim_L.size());
      if (fresh) {
        s.aim_L.push_back(std::to_string(z.target));
        s.L.push_back(0.0);
        s.ml.push_back(0.0);
      }
      // Reading and sigma are overwritten together, so a repeated target keeps the pair from its
      // last line.
      s.L[it->second] = z.value;
      s.ml[it->second] = z.sigma;
    } else {
      // A distance and an azimuth to the same target share one record k, so both land in the same
      // lines entry.
      const std::size_t k = stationRecord(s, recAt[std::size_t(z.station)], z.target);
      if (z.type == 'S') {
        s.lines[k].distance = z.value;
        s.ms[k] = z.sigma;
      } else {
        s.lines[k].azimuth = z.value;
        s.mz[k] = z.sigma;
      }
    }
  }

  // Without combining, both ends keep their own distance and both enter the adjustment.
  if (!combine) return;
  // Distances measured from both ends: the first end in point order keeps the one value.
  for (int i = 0; i < n.sumpoint; ++i) {
    tstation& si = n.Net[std::size_t(i)];
    for (std::size_t k = 0; k < si.aim.size(); ++k) {
      const double a = si.lines[k].distance, e = si.ms[k];
      if (!observed(a) || a <= 0) continue;
      const int j = pointNumber(si.aim[k]);
      // The back measurement is found through the target's recAt map; targets never measured back
      // are left alone.
      const auto back = recAt[std::size_t(j)].find(i);
      if (back == recAt[std::size_t(j)].end()) continue;
      tstation& sj = n.Net[std::size_t(j)];
      const double c = sj.lines[back->second].distance, g = sj.ms[back->second];
      if (!observed(c) || c <= 0) continue;
      // Both ends weighted: the mean uses weights 1/e² and 1/g². Example: a = 100.000 m, e = 2, c
      // = 100.006 m, g = 4 gives (1600 + 400.024)/20 = 100.0012 m with error 8/√20 ≈ 1.79.
      if (e != 0 && g != 0) {
        si.lines[k].distance = (a * g * g + c * e * e) / (e * e + g * g);
        si.ms[k] = e * g / std::sqrt(e * e + g * g);
      } else if (e != 0) {
        si.lines[k].distance = c;
        si.ms[k] = 0.0;
      }
      // The back value is erased in every case that reaches here, so the side enters the
      // adjustment once.
      sj.lines[back->second].distance = kNotObserved;
    }
  }
}

int computeApproxCoords(TPDM& dm, TStringList& text, const PlaneOptions& o, bool combine, MsgLines& out) {
  // Returns the number of points that approximateCoordinates left without coordinates.
  networkScan(dm, text, o, combine, out);
  ApproxProcessSink process;
  // The sink stays empty unless the process messages are wanted, so no text is built otherwise.
  if (o.showProcess)
    process = [&out, &dm](const ApproxProcessEvent& e) { addMsg(out, approxProcessText(dm.net, e)); };
  return approximateCoordinates(dm.net, process);
}

MsgLines calcApproxCoordsCommand(TPDM& dm, TStringList& text, const PlaneOptions& o) {
  MsgLines out;
  // This command always combines both-end distances, whatever the option preAdjustDistOfBackForth
  // says.
  const int left = computeApproxCoords(dm, text, o, true, out);
  if (left == 0)
    addMsg(out, "近似坐标计算完成！");
  else
    addMsg(out, "近似坐标计算未完成！", MsgColor::Red);
  const PlaneNetState& n = dm.net;
  std::vector<char> placed(std::size_t(n.sumpoint), 0);
  for (const std::string& k : n.knownpoint) {
    const int i = pointNumber(k);
    if (i >= 0 && i < n.sumpoint) placed[std::size_t(i)] = 1;
  }
  Table& t = dm.ADO_approxiatecoor;
  for (int i = 0; i < n.sumpoint; ++i) {
    const std::string& name = n.netpoint[std::size_t(i)];
    // Points not in knownpoint are written as 0, 0, so rows from an earlier run do not keep stale
    // coordinates.
    const coor_2 c = placed[std::size_t(i)] ? n.approxiatecoor[std::size_t(i)] : coor_2{};
    // Rows are matched by name; a point without a row gets a new one at the end.
    auto row = t.find("name", Value{name});
    if (!row) {
      row = t.append();
      t.setValue(*row, "name", Value{name});
    }
    setNum(t, *row, "X", c.x, 4);
    setNum(t, *row, "Y", c.y, 4);
    addMsg(out, name + " " + fmtFixed(c.x, 4) + " " + fmtFixed(c.y, 4));
  }
  return out;
}

bool windowAdjust(TPDM& dm, TStringList& text, const PlaneOptions& o, Prompter* prompter, MsgLines& out,
                  Progress* progress) {
  PlaneNetState& n = dm.net;
  const Process proc(out, o.showProcess);
  // The text is scanned again here, so dm.net and all its counters start from zero; the += counts
  // below rely on that reset.
  computeApproxCoords(dm, text, o, o.preAdjustDistOfBackForth, out);
  if (!n.unknownpoint.empty() && o.inputApproxCoords) takeInputCoords(dm);
  if (!n.unknownpoint.empty()) {
    addMsg(out, "近似坐标计算未完成！", MsgColor::Red);
    return false;
  }
  const int knownCount = n.sumpoint - n.sumunknownpoint;
  if (knownCount == 0) {
    addMsg(out, "没有已知点坐标，起算数据不足。", MsgColor::Red);
    return false;
  }

  // Counting.
  const auto ix = indexNet(n.Net);
  // Holds each side measured by a distance once, as (smaller index, larger index), whichever end
  // measured it.
  std::set<std::pair<int, int>> measured;
  for (int i = 0; i < n.sumpoint; ++i) {
    const tstation& s = n.Net[std::size_t(i)];
    // A point counts as a station when it has directions or any distance or azimuth record.
    bool any = !s.aim_L.empty();
    for (std::size_t k = 0; k < s.aim.size(); ++k) {
      any = true;
      const int j = ix[std::size_t(i)].aim[k];
      if (observed(s.lines[k].distance)) {
        (s.ms[k] != 0 ? n.sumdistance : n.sumknowndist) += 1;
        measured.insert({std::min(i, j), std::max(i, j)});
      }
      if (observed(s.lines[k].azimuth)) (s.mz[k] != 0 ? n.sumazimuth : n.sumknownazim) += 1;
    }
    n.sumdirection += static_cast<int>(s.aim_L.size());
    n.sumstation += any ? 1 : 0;
    // Each direction set adds one orientation unknown, which sumbear subtracts from the
    // redundancy.
    n.sumbear += s.aim_L.empty() ? 0 : 1;
  }
  n.summeasureline = static_cast<int>(measured.size());
  n.sumcondition = n.sumknowndist + n.sumknownazim;
  if (knownCount == 1 && n.sumknownazim == 0) addMsg(out, "已知坐标起算点只有一个，已知方位误差必须输入0！");
  // The redundancy is that of the equations: every fixed value is a condition, also the one
  // azimuth that a single known point needs.
  n.freedom = n.sumdirection + n.sumdistance + n.sumazimuth + n.sumknowndist + n.sumknownazim - n.sumbear -
              2 * n.sumunknownpoint;

  // Prior precision and the distance weight factor.
  n.g = 1.0;
  // m1 combines A and B as the chosen distance error model does, with B taken at unit length, then
  // scales the result by 0.206265.
  const double m1 =
      (o.methodOfErrorForDist == 1 ? n.Msa + n.Msb : std::sqrt(n.Msa * n.Msa + n.Msb * n.Msb)) * 0.206265;
  const bool matching = o.matching && n.sumdirection > 0 && n.sumdistance > 0;
  if (matching) {
    // With matching, the direction prior is raised to at least m1.
    n.Ma = std::max(n.Ma, m1);
    double sumRatio = 0.0, sumD = 0.0;
    int both = 0, sides = 0;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < n.sumpoint; ++i) {
      const tstation& s = n.Net[std::size_t(i)];
      for (std::size_t k = 0; k < s.aim.size(); ++k) {
        const double D = s.lines[k].distance;
        const int j = ix[std::size_t(i)].aim[k];
        // Each side is taken once, from the end first in point order; sides measures all of them,
        // both only those with a back value.
        if (!observed(D) || !seen.insert({std::min(i, j), std::max(i, j)}).second) continue;
        ++sides;
        sumD += D;
        const auto back = ix[std::size_t(j)].rec.find(i);
        if (back == ix[std::size_t(j)].rec.end()) continue;
        const double D2 = n.Net[std::size_t(j)].lines[back->second].distance;
        if (!observed(D2)) continue;
        ++both;
        const double diff = std::abs(D - D2);
        // Each side adds D/|D − D2|, capped at 1e6, and equal values count as 1e6. Example: D =
        // 1000 m with a difference of 0.002 m adds 500000.
        sumRatio += diff == 0.0 || D / diff > 1e6 ? 1e6 : D / diff;
      }
    }
    double K = 1e6;
    if (both > 0) {
      K = sumRatio / both;
    } else if (sides > 0) {
      // Without both-end sides K comes from the mean length. Example: Dm = 500 m, A = 2 mm, B = 2
      // ppm gives den = 3 mm and K ≈ 166667.
      const double Dm = sumD / sides, den = n.Msa + n.Msb * Dm / 1000.0;
      if (den > 0) K = Dm * 1000.0 / den;
    }
    n.g = K * n.Ma / kRho;
  }
  // Without directions the unit-weight error is that of the distances.
  if (n.sumdirection == 0) n.Ma = m1;
  // The negated test also rejects NaN.
  if (!(n.Ma > 0) || !std::isfinite(n.Ma)) {
    addMsg(out, "先验单位权中误差Ma必须大于0，请检查先验精度参数行！", MsgColor::Red);
    return false;
  }

  const PlaneObservations obs = planeObservations(n);
  for (const PlaneDirectionSet& set : obs.directionSets)
    for (std::size_t k = 0; k < set.targets.size(); ++k)
      if (!(set.sigmas[k] > 0)) {
        addMsg(out,
               n.netpoint[std::size_t(set.station)] + "-" + n.netpoint[std::size_t(set.targets[k])] +
                   "的方向误差不大于0！",
               MsgColor::Red);
        return false;
      }
  PlaneAdjustmentOptions options;
  options.zeroDirectionConditions = o.zeroDirectionConditions;
  options.coordinateTolerance = o.toleranceOfCoordIteration;
  // Both limits are kept between 1 and kMaxIterationLimit, so 0 or negative settings still give
  // one pass.
  options.coordinateIterationLimit = std::clamp(o.timesOfCoordIteration, 1, kMaxIterationLimit);
  options.matching = matching;
  options.matchingMethod = VarianceComponentMethod::strict;
  options.matchingTolerance = o.toleranceOfMatchForDistAndAngle;
  options.matchingStepLimit = std::clamp(o.timesOfMatching, 1, kMaxIterationLimit);
  options.useDenseSolver = o.useDenseSolver;
  PlaneAdjustment adjustment(obs, n.sumunknownpoint, n.approxiatecoor, options);
  // The adjustment is built before this test, so it counts the unknowns itself.
  if (adjustment.unknowns() == 0) {
    addMsg(out, "没有需要平差的未知数！", MsgColor::Red);
    return false;
  }
  adjustment.ask = askThrough(prompter);
  adjustment.progress = progress;
  // Robust estimation changes the observations' variances between solutions; without it the
  // weights are (Ma/σ)².
  std::vector<double> variances;
  // The variances follow the rows of the model: directions, then non-fixed distances, then
  // non-fixed azimuths, matching the order of planeObservations.
  if (o.robust) {
    for (const PlaneDirectionSet& set : obs.directionSets)
      for (double ml : set.sigmas) variances.push_back(ml * ml);
    for (const auto* group : {&obs.distances, &obs.azimuths})
      for (const PlaneLineObservation& z : *group)
        if (!z.fixed) variances.push_back(z.sigma * z.sigma);
  }
  // Observed distances are weighted times the weight factor.
  adjustment.weigh = [&](LinearModel& m, double g) {
    // Only rows in [firstDistanceRow, firstAzimuthRow) are distances; g multiplies their weights
    // alone.
    const int firstDistance = adjustment.firstDistanceRow(), firstAzimuth = adjustment.firstAzimuthRow();
    if (!variances.empty()) {
      // The robust branch weighs by the current variances, which iterateRobustly changes between
      // solutions.
      for (int r = 0; r < m.rows(); ++r)
        m.setWeight(
            r, (r >= firstDistance && r < firstAzimuth ? g : 1.0) * n.Ma * n.Ma / variances[std::size_t(r)]);
      return;
    }
    // Without robust estimation the rows are walked in the same order as the observations, so r
    // ends at the row count.
    int r = 0;
    for (const PlaneDirectionSet& set : obs.directionSets)
      for (double ml : set.sigmas) m.setWeight(r++, (n.Ma / ml) * (n.Ma / ml));
    for (const PlaneLineObservation& d : obs.distances)
      if (!d.fixed) m.setWeight(r++, g * (n.Ma / d.sigma) * (n.Ma / d.sigma));
    for (const PlaneLineObservation& z : obs.azimuths)
      if (!z.fixed) m.setWeight(r++, (n.Ma / z.sigma) * (n.Ma / z.sigma));
  };
  auto model = std::make_shared<LinearModel>();
  std::shared_ptr<LeastSquaresSolver> solver;
  n.msp.clear();
  n.segma_L = n.segma_S = 0.0;
  PlaneAdjustmentOutcome res;
  TStringList robustLines;
  if (variances.empty()) {
    res = adjustment.run(n.g, *model, solver);
  } else {
    // Re-weighting around the same adjustment: each solution starts from the last one's
    // coordinates and, with matching, from the same weight factor.
    const std::vector<double> first = variances;
    // blunderType is clamped to 0..3; the last field passes Ma as the prior unit-weight error.
    const RobustSettings settings{std::clamp(o.blunderType, 0, 3), o.blunderTimes, o.robustConvergence, n.Ma};
    // Returns the new points' coordinates in mm, in index order, as the state whose change the
    // robust iteration tests.
    auto state = [&n] {
      std::vector<double> s;
      for (int i = 0; i < n.sumunknownpoint; ++i) {
        s.push_back(n.approxiatecoor[std::size_t(i)].x * 1000.0);  // mm, the unit of the limit
        s.push_back(n.approxiatecoor[std::size_t(i)].y * 1000.0);
      }
      return s;
    };
    // Each robust step re-solves; returning false ends the iteration and leaves res holding the
    // failed outcome.
    const RobustIterations it = iterateRobustly(variances, first, settings, state(), [&](RobustSolution& s) {
      res = adjustment.run(n.g, *model, solver);
      if (!res.ok()) return false;
      s.state = state();
      s.residuals = res.solution.residuals;
      s.residualCofactors = solver->residualCofactorDiagonal();
      // With no redundancy the prior Ma stands in for the posterior error.
      s.sigma0 =
          n.freedom >= 1 ? std::sqrt(model->weightedSquareSum(res.solution.residuals) / n.freedom) : n.Ma;
      return true;
    });
    // A robust failure is reported only when the last solution itself succeeded; a failed solution
    // is reported by the switch below.
    if (it.failed && res.ok()) {
      addMsg(out, "稳健估计计算失败！", MsgColor::Red);
      return false;
    }
    if (res.ok())
      robustLines =
          robustReport(settings, it, variances, first, res.solution.residuals, solver->redundancyNumbers(),
                       [&](int row) { return describePlaneObservation(obs, n.netpoint, row); });
  }
  // Iterations add up over robust steps, and over runs, since the scan does not reset this
  // counter.
  n.coordIterations += res.iterations;
  switch (res.stop) {
    case PlaneAdjustmentStop::converged:
    case PlaneAdjustmentStop::stoppedAtLimit:
    case PlaneAdjustmentStop::interrupted:
      break;
    case PlaneAdjustmentStop::coincidentPoints:
      addMsg(out,
             coincidentPointsText(n.netpoint[std::size_t(res.coincidentA)],
                                  n.netpoint[std::size_t(res.coincidentB)]),
             MsgColor::Red);
      break;
    case PlaneAdjustmentStop::cancelled:
      addMsg(out, "平差已取消！", MsgColor::Red);
      break;
    case PlaneAdjustmentStop::solveFailed:
    case PlaneAdjustmentStop::notFinite: {
      addMsg(out, "矩阵求逆失败！", MsgColor::Red);
      // The unknown the solver could not determine is mapped back to a point and, if so, an
      // orientation.
      const PlaneUnknown u = adjustment.unknownAt(res.solution.unknown);
      if (res.stop == PlaneAdjustmentStop::solveFailed && res.solution.failure == SolveFailure::datumDefect &&
          u.point >= 0)
        addMsg(out, undeterminedUnknownText(n.netpoint[std::size_t(u.point)], u.orientation), MsgColor::Red);
      break;
    }
  }
  if (!res.ok()) return false;
  for (const std::string& l : robustLines) addMsg(out, l);
  n.notConverged = notConvergedText(convergenceOf(res));
  for (const PlaneMatchingStep& step : res.matchingSteps)
    n.msp.push_back({n.Ma * n.Ma * step.distanceFactor, step.distanceVariance});
  // The matching variances are kept only when matching ran and gave a positive direction variance.
  if (!res.matchingSteps.empty() && res.directionVariance > 0) {
    n.segma_L = res.directionVariance;
    n.segma_S = res.distanceVariance;
  }
  // The weights of the last solution, not the factor estimated after it.
  n.g = n.msp.empty() ? res.solvedDistanceFactor : n.msp.back().x / (n.Ma * n.Ma);
  const onearray& x = res.solution.x;
  // The first 2·sumunknownpoint unknowns are the new points' x, y pairs; orientations follow.
  const std::size_t nc = 2 * std::size_t(n.sumunknownpoint);
  // nL is the number of direction rows and nS the number of distance rows; the remaining rows are
  // azimuths.
  const std::size_t nL = std::size_t(adjustment.firstDistanceRow()),
                    nS = std::size_t(adjustment.firstAzimuthRow()) - nL;
  onearray P(std::size_t(model->rows()));
  for (std::size_t r = 0; r < P.size(); ++r) P[r] = model->weight(int(r));

  // Precision.
  const onearray V = res.solution.residuals;
  n.XX = x;
  n.coor_xx.assign(x.begin(), x.begin() + std::ptrdiff_t(nc));
  n.PP = P;
  n.VV = V;
  n.Pl.assign(P.begin(), P.begin() + std::ptrdiff_t(nL));
  n.Ps.assign(P.begin() + std::ptrdiff_t(nL), P.begin() + std::ptrdiff_t(nL + nS));
  n.Pa.assign(P.begin() + std::ptrdiff_t(nL + nS), P.end());
  n.vl.assign(V.begin(), V.begin() + std::ptrdiff_t(nL));
  n.vs.assign(V.begin() + std::ptrdiff_t(nL), V.begin() + std::ptrdiff_t(nL + nS));
  n.va.assign(V.begin() + std::ptrdiff_t(nL + nS), V.end());
  n.Qll = twoarray(V.size(), 1);
  for (std::size_t i = 0; i < V.size(); ++i) {
    const auto r = static_cast<int>(i);
    const double q =
        solver->cofactorOf(model->rowIndex(r), model->rowCoef(r), model->rowIndex(r), model->rowCoef(r));
    // Each observation's cofactor comes from its own row; negative values from rounding are
    // clamped to 0.
    n.Qll[i][0] = std::max(0.0, q);
  }
  const double vpv = weightedSquareSum(V, P);
  n.moL = n.moR = 0.0;
  // Without redundancy Mo is the prior and the confidence bounds stay 0.
  if (n.freedom < 1) {
    n.Mo = n.Ma;
  } else {
    const double f = n.freedom;
    n.Mo = std::sqrt(vpv / f);
    // The bound from chiSquareLow goes in moL and the one from chiSquareHigh in moR; the checks
    // read (moR, moL) as the interval.
    n.moL = n.Ma * std::sqrt(f / chiSquareLow(n.freedom));
    n.moR = n.Ma * std::sqrt(f / chiSquareHigh(n.freedom));
  }
  // Mop keeps the posterior value; setting postOrPastError to 0 makes Mo, which scales every
  // precision output, the prior Ma.
  n.Mop = n.Mo;
  if (o.postOrPastError == 0) n.Mo = n.Ma;
  n.model = model;
  n.solver = solver;
  n.observations = std::make_shared<const PlaneObservations>(obs);
  n.adjusted = true;
  return true;
}

bool adjustNetPath(TPDM& dm, TStringList& text, const PlaneOptions& o, Prompter* prompter, MsgLines& out,
                   std::string& netInfo, Progress* progress) {
  normaliseInputLines(text);
  if (!checkStations(text, out)) return false;
  // This first computation only decides whether input coordinates are needed; windowAdjust scans
  // and computes again.
  const int left = computeApproxCoords(dm, text, o, o.preAdjustDistOfBackForth, out);
  addMsg(out, "平差......");
  if (left > 0) {
    addMsg(out, "近似坐标没有全部计算出来！");
    // Without inputApproxCoords the run continues and windowAdjust reports the missing
    // coordinates.
    if (o.inputApproxCoords) {
      addMsg(out, "读取输入近似坐标...");
      if (takeInputCoords(dm) > 0) {
        addMsg(out, "还有测点的近似坐标没有获得!");
        return false;
      }
    }
  }
  if (!windowAdjust(dm, text, o, prompter, out, progress)) {
    addAlarm(out, "平差失败！", MsgColor::Red);
    return false;
  }
  const PlaneNetState& n = dm.net;
  if (n.notConverged.empty())
    addMsg(out, "平差完成!");
  else
    addAlarm(out, n.notConverged, MsgColor::Red);
  // The test of the unit-weight error, which the summary also holds on its page.
  const bool passed = inRange(n.Mop, n.moR, n.moL);
  addMsg(out,
         "验后单位权中误差Mo=" + fmtFixed(n.Mop, 2) + "\"，95％置信区间检验" + (passed ? "通过!" : "未通过!"),
         passed ? MsgColor::Normal : MsgColor::Red);
  netInfo = networkSummary(dm, o);
  fillResultTables(dm);
  // Direction and distance sides are appended to ADO_DA, duplicates removed, then distances,
  // azimuths and errors computed.
  if (o.autoFillMeasLine) {
    loadDirectionSides(dm);
    loadDistanceSides(dm);
    tidySides(dm);
    const MsgLines m = computeSides(dm, o);
    // Results that did not settle are no completed computation: the sides are filled, silently.
    if (n.notConverged.empty()) out.insert(out.end(), m.begin(), m.end());
  }
  return true;
}

namespace {

// An adjusted reading or azimuth as d.mmss in [0, 360): a zero reading with a negative correction
// is 359.5959…, not a negative angle.
double adjustedDms(double degrees) {
  // fmod keeps the sign, so −0.0001° becomes 359.9999° before conversion.
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  const double dms = degToDms(d);
  // A value that rounds to 360 at 6 decimals, such as 359.5959999, is written as 0.
  return roundTo(6, dms) >= 360.0 ? 0.0 : dms;
}

}  // namespace

void fillResultTables(TPDM& dm) {
  const PlaneNetState& n = dm.net;
  // The tables are cleared only after this test, so old rows remain when no adjustment is stored.
  if (!n.adjusted) return;  // a failed adjustment leaves the previous rows
  dm.ADO_point.clear();
  dm.ADO_Direction.clear();
  dm.ADO_distazim.clear();
  dm.setNameWidths(n.maxpointlength);
  const double Mo = n.Mo;
  Table& tp = dm.ADO_point;
  for (int i = 0; i < n.sumpoint; ++i) {
    const std::size_t r = tp.append();
    tp.setValue(r, "name", Value{n.netpoint[std::size_t(i)]});
    setNum(tp, r, "X", n.approxiatecoor[std::size_t(i)].x, 4);
    setNum(tp, r, "Y", n.approxiatecoor[std::size_t(i)].y, 4);
    // Known points get coordinates only; their precision columns stay empty.
    if (i >= n.sumunknownpoint) continue;
    // Point i's x and y are unknowns 2i and 2i+1.
    const int a = 2 * i;
    const double rawXx = n.coordinateCofactor(a, a), rawYy = n.coordinateCofactor(a + 1, a + 1);
    // Negative variances from rounding are clamped for the square roots; the ellipse takes the raw
    // values.
    const double qxx = std::max(0.0, rawXx), qyy = std::max(0.0, rawYy);
    const double qxy = n.coordinateCofactor(a, a + 1);
    setNum(tp, r, "Mx", std::sqrt(qxx) * Mo, 2);
    setNum(tp, r, "My", std::sqrt(qyy) * Mo, 2);
    setNum(tp, r, "Mp", std::sqrt(qxx + qyy) * Mo, 2);
    const ErrorEllipse e = errorEllipse(Mo, qxy, rawYy, rawXx);
    setNum(tp, r, "E", e.E, 2);
    setNum(tp, r, "F", e.F, 2);
    setNum(tp, r, "T", radToDms(e.T), 4);
  }

  const PlaneObservations obs = planeObservations(n);
  const std::vector<PlaneLineObservation> dists = observedOnly(obs.distances),
                                          azims = observedOnly(obs.azimuths);
  const std::size_t nL = std::size_t(obs.directionCount()), nS = dists.size();
  // Rows beyond the stored cofactors give an accuracy of 0.
  auto qll = [&](std::size_t i) { return i < n.Qll.rows() ? std::sqrt(std::max(0.0, n.Qll[i][0])) : 0.0; };
  Table& td = dm.ADO_Direction;
  std::size_t i = 0;
  for (const PlaneDirectionSet& set : obs.directionSets)
    for (std::size_t k = 0; k < set.targets.size() && i < n.vl.size(); ++k, ++i) {
      const double L = set.readings[k];
      const std::size_t r = td.append();
      td.setValue(r, "station", Value{n.netpoint[std::size_t(set.station)]});
      td.setValue(r, "aim", Value{n.netpoint[std::size_t(set.targets[k])]});
      setNum(td, r, "L", radToDms(L), 6);
      setNum(td, r, "ML", set.sigmas[k], 2);
      setNum(td, r, "PL", n.Pl[i], 2);
      setNum(td, r, "VL", n.vl[i], 2);
      // Readings are in radians and residuals in seconds. Example: L = 45° with vl = +1.5″ gives
      // 45.0004167°, written as 45.000150.
      setNum(td, r, "Value", adjustedDms(L * 180.0 / kPi + n.vl[i] / 3600.0), 6);
      setNum(td, r, "accurace", qll(i) * Mo, 2);
    }
  Table& ta = dm.ADO_distazim;
  for (i = 0; i < nS && i < n.vs.size(); ++i) {
    const PlaneLineObservation& d = dists[i];
    const std::size_t r = ta.append();
    ta.setValue(r, "this", Value{n.netpoint[std::size_t(d.from)]});
    ta.setValue(r, "that", Value{n.netpoint[std::size_t(d.to)]});
    setNum(ta, r, "distance", d.value, 4);
    setNum(ta, r, "Ms", d.sigma, 2);
    setNum(ta, r, "Ps", n.Ps[i], 10);
    setNum(ta, r, "Vs", n.vs[i], 2);
    // Distance residuals are in mm, hence the division by 1000 to add them to metres.
    const double value = d.value + n.vs[i] / 1000.0, acc = qll(nL + i) * Mo;
    setNum(ta, r, "Value", value, 4);
    setNum(ta, r, "accuracy", acc, 2);
    // This is value·1000/acc rounded to hundreds. Example: 500 m with 2.5 mm gives 200000; it is
    // capped at 1e6, and accuracies of 0.0001 mm or less give 0.
    const double rel = acc <= 0.0001 ? 0.0 : std::min(1e6, std::round(value * 10.0 / acc) * 100.0);
    setNum(ta, r, "Relative_accuracy", rel, 0);
  }
  // Azimuths follow the distances in the same table; their cofactors start at row nL + nS.
  for (i = 0; i < azims.size() && i < n.va.size(); ++i) {
    const PlaneLineObservation& a = azims[i];
    const std::size_t r = ta.append();
    ta.setValue(r, "this", Value{n.netpoint[std::size_t(a.from)]});
    ta.setValue(r, "that", Value{n.netpoint[std::size_t(a.to)]});
    setNum(ta, r, "azimuth", radToDms(a.value), 6);
    setNum(ta, r, "Ms", a.sigma, 2);
    setNum(ta, r, "Ps", n.Pa[i], 2);
    setNum(ta, r, "Vs", n.va[i], 2);
    setNum(ta, r, "Value", adjustedDms(a.value * 180.0 / kPi + n.va[i] / 3600.0), 6);
    setNum(ta, r, "accuracy", qll(nL + nS + i) * Mo, 2);
  }
}

std::string networkSummary(const TPDM& dm, const PlaneOptions& o) {
  const PlaneNetState& n = dm.net;
  TStringList l;
  if (o.outputCompany) {
    l.push_back("测量人员：" + o.surveryors);
    l.push_back("测量时间：" + o.surveryTime);
    l.push_back("测量单位：" + o.surveryGroup);
  }
  l.push_back("控制网平差综合信息：");
  if (o.outputcoordSysINfo) {
    l.push_back("坐标系名称:" + o.coordSysname);
    l.push_back("基础椭球:" + o.ellipseName + ", 长半轴(m):" + o.ellipseA + ", 扁率(分母):" + o.ellipseE);
    l.push_back("中央子午线经度(d.ms):" + o.centerLongitude + ", 投影面高程(m):" + o.projectHeight +
                ", Y坐标加常数(km):" + o.ConstY);
  }
  l.push_back("控制网总点数：" + std::to_string(n.sumpoint) +
              "=  固定点数:" + std::to_string(n.sumpoint - n.sumunknownpoint) +
              " +  未知点数:" + std::to_string(n.sumunknownpoint));
  std::string s =
      "测站数:" + std::to_string(n.sumstation) + "  方向观测数:" + std::to_string(n.sumdirection) +
      "  距离观测数:" + std::to_string(n.sumdistance) + "(/" + std::to_string(n.summeasureline) + ")";
  // Only the azimuth count ends its part with a line break.
  if (n.sumazimuth != 0) s += " 方位观测数:" + std::to_string(n.sumazimuth) + "\n";
  if (n.sumknowndist != 0) s += " 固定距离数:" + std::to_string(n.sumknowndist);
  if (n.sumknownazim != 0) s += " 固定方位数:" + std::to_string(n.sumknownazim);
  s += "  多余观测数:" + std::to_string(n.freedom);
  l.push_back(s);
  l.push_back("先验精度:方向观测精度:Ma=" + fmtFixed(n.Ma, 2) + "\"");
  l.push_back("测距固定误差A=" + fmtFixed(n.Msa, 1) + "mm, 比例误差B=" + fmtFixed(n.Msb, 1) +
              "ppm, 距离误差计算方式:" + (o.methodOfErrorForDist == 1 ? "Ms=A+BS" : "Ms=√(AA+BBSS)"));
  if (o.matching) {
    l.push_back("赫尔默特法边角方差匹配后，方向方差=" + fmtFixed(n.segma_L, 4) +
                ", PlVlVl=" + fmtFixed(weightedSquareSum(n.vl, n.Pl), 4) + "\n" + std::string(24, ' ') +
                "距离方差=" + fmtFixed(n.segma_S, 4) +
                ", PsVsVs=" + fmtFixed(weightedSquareSum(n.vs, n.Ps), 4));
    // The posterior error model needs two matching steps with estimates.
    if (n.msp.size() >= 2 && n.msp[n.msp.size() - 2].y > 0 && n.msp.back().y > 0) {
      // The last two matching steps give two (x, y) points; each branch solves the two resulting
      // equations for A′ and B′ in the chosen error model.
      const double x1 = n.msp[n.msp.size() - 2].x, y1 = n.msp[n.msp.size() - 2].y;
      const double x2 = n.msp.back().x, y2 = n.msp.back().y;
      const double A = n.Msa, B = n.Msb;
      constexpr double c = 4.848136811095359936, k = 23.504386381829065854;
      double Ap = NAN, Bp = NAN;
      if (o.methodOfErrorForDist == 1) {
        const double e1 = (std::sqrt(x1) * c - A) / B, e2 = (std::sqrt(x2) * c - A) / B;
        Bp = (std::sqrt(y2) - std::sqrt(y1)) * c / (e2 - e1);
        Ap = std::sqrt(y1) * c - e1 * Bp;
      } else {
        const double d1 = (x1 * k - A * A) / (B * B), d2 = (x2 * k - A * A) / (B * B);
        const double B2 = (y2 - y1) * k / (d2 - d1);
        // Negative squares leave A′ and B′ as NaN, so no posterior line is printed.
        if (B2 >= 0 && y1 * k - d1 * B2 >= 0) {
          Ap = std::sqrt(y1 * k - d1 * B2);
          Bp = std::sqrt(B2);
        }
      }
      if (std::isfinite(Ap) && std::isfinite(Bp))
        l.push_back("验后测距固定误差:" + fmtFixed(Ap, 2) + "mm, 比例误差:" + fmtFixed(Bp, 2) + "ppm");
    }
  }
  l.push_back("验后单位权中误差:PVV=" + fmtFixed(weightedSquareSum(n.VV, n.PP), 4) +
              ",  Mo=" + fmtFixed(n.Mop, 2) + "\"");
  l.push_back("  单位权中误差95％的置信区间: (" + fmtFixed(n.moR, 4) + " , " + fmtFixed(n.moL, 4) +
              "),  检验" + (inRange(n.Mop, n.moR, n.moL) ? "通过! " : "未通过!"));
  // Mo differs from Mop only when the prior was chosen and Ma is not equal to the posterior value.
  l.push_back(std::string("未知数及其函数精度评定采用") +
              (n.Mop != n.Mo ? "先验精度输出！" : "后验精度输出！"));
  if (!n.notConverged.empty()) l.push_back(n.notConverged);
  return joinTexts(l, "\n");
}

namespace {

// One ADO_DA row per target of the list `targets` of every point (point order, list order).
void appendSides(TPDM& dm, TStringList tstation::*targets) {
  const PlaneNetState& n = dm.net;
  Table& t = dm.ADO_DA;
  for (int i = 0; i < n.sumpoint && std::size_t(i) < n.Net.size(); ++i)
    for (const std::string& a : n.Net[std::size_t(i)].*targets) {
      const int j = pointNumber(a);
      // Targets whose index is not a point of the network get no row.
      if (j < 0 || j >= n.sumpoint) continue;
      const std::size_t r = t.append();
      t.setValue(r, "station", Value{n.netpoint[std::size_t(i)]});
      t.setValue(r, "target", Value{n.netpoint[std::size_t(j)]});
    }
  dm.setNameWidths(n.maxpointlength);
}

}  // namespace

MsgLines scanIfNeeded(TPDM& dm, const TStringList& text, const PlaneOptions& o) {
  MsgLines out;
  // A network already scanned is left as it is, adjusted results included.
  if (dm.net.scanned) return out;
  // The scan works on a copy, so the caller's text is not rewritten, and it does not combine
  // both-end distances.
  TStringList copy = text;
  networkScan(dm, copy, o, false, out);
  return out;
}

void loadDirectionSides(TPDM& dm) { appendSides(dm, &tstation::aim_L); }

void loadDistanceSides(TPDM& dm) { appendSides(dm, &tstation::aim); }

void tidySides(TPDM& dm) {
  // One row per side: a later row with the same two names, in either order, goes.
  Table& t = dm.ADO_DA;
  std::set<std::pair<std::string, std::string>> seen;
  // Names are compared in upper case, so "a1-B2" and "B2-A1" are one side; the first row wins.
  t.deleteRows([&t, &seen](std::size_t r) {
    const std::string a = upperCase(t.asString(r, "station")), b = upperCase(t.asString(r, "target"));
    return !seen.insert(std::minmax(a, b)).second;
  });
}

MsgLines computeSides(TPDM& dm, const PlaneOptions& o) {
  const PlaneNetState& n = dm.net;
  Table& t = dm.ADO_DA;
  // Only points with coordinates count: the known points and those the approximate coordinates
  // (or the adjustment) placed; a side to any other point is left empty, never computed from 0, 0.
  std::unordered_map<std::string, int> index;
  if (n.scanned) {
    // After an adjustment every point is placed; before it only known points and those in
    // knownpoint are.
    std::vector<char> placed(std::size_t(n.sumpoint), n.adjusted ? 1 : 0);
    for (const std::string& k : n.knownpoint)
      if (const int i = pointNumber(k); i >= 0 && i < n.sumpoint) placed[std::size_t(i)] = 1;
    for (int i = 0; i < n.sumpoint; ++i)
      if (placed[std::size_t(i)]) index.emplace(upperCase(n.netpoint[std::size_t(i)]), i);
  }
  // Errors need the adjustment's solver; without it only sides between two known points go on to
  // the error columns.
  const bool withQ = n.adjusted && n.solver != nullptr;
  // Rows whose names are not indexed take coordinates from ADO_point, such as the previous result
  // table, and get no errors.
  auto fromPointTable = [&](const std::string& name) -> std::optional<coor_2> {
    const auto r = dm.ADO_point.find("name", Value{name});
    if (!r) return std::nullopt;
    const auto X = dm.ADO_point.asFloat(*r, "X"), Y = dm.ADO_point.asFloat(*r, "Y");
    if (!X || !Y) return std::nullopt;
    return coor_2{*X, *Y};
  };
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string a = t.asString(r, "station"), b = t.asString(r, "target");
    const auto ia = index.find(upperCase(a)), ib = index.find(upperCase(b));
    if (ia != index.end() && ib != index.end()) {
      const int i = ia->second, j = ib->second;
      const coor_2 pa = n.approxiatecoor[std::size_t(i)], pb = n.approxiatecoor[std::size_t(j)];
      const auto [s, alpha] = inverseProblem(pa, pb);
      setNum(t, r, "distance", s, 4);
      setNum(t, r, "Azimuth", radToDms(alpha), 6);
      const bool bothKnown = i >= n.sumunknownpoint && j >= n.sumunknownpoint;
      // A side between two fixed points reaches the error columns with all partials 0, so its
      // errors are written as 0.
      if ((!withQ && !bothKnown) || s <= 0) continue;
      // Errors of the side's azimuth (″) and length (mm) from the cofactors of its new ends.
      double fa[4] = {0, 0, 0, 0}, fs[4] = {0, 0, 0, 0};
      int col[4] = {-1, -1, -1, -1};
      // Linearised partials of the azimuth (″ per mm, via c) and length with respect to the x, y
      // of each new end; a fixed end keeps column −1 and drops out.
      const double sa = std::sin(alpha), ca = std::cos(alpha), c = kRho / 1000.0;
      if (withQ && i < n.sumunknownpoint) {
        col[0] = 2 * i;
        col[1] = 2 * i + 1;
        fa[0] = c * sa / s;
        fa[1] = -c * ca / s;
        fs[0] = -ca;
        fs[1] = -sa;
      }
      if (withQ && j < n.sumunknownpoint) {
        col[2] = 2 * j;
        col[3] = 2 * j + 1;
        fa[2] = -c * sa / s;
        fa[3] = c * ca / s;
        fs[2] = ca;
        fs[3] = sa;
      }
      double qa = 0, qs = 0;
      for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
          if (col[p] < 0 || col[q] < 0) continue;
          const double v = n.coordinateCofactor(col[p], col[q]);
          qa += fa[p] * v * fa[q];
          qs += fs[p] * v * fs[q];
        }
      const double ma = qa > 0 ? std::sqrt(qa) * n.Mo : 0.0, ms = qs > 0 ? std::sqrt(qs) * n.Mo : 0.0;
      setNum(t, r, "MS", ms, 2);
      const double MS = roundTo(2, ms);
      if (MS > 0.00001) {
        // Example: s = 800 m and MS = 4 mm give 800000/4 = 200000 after rounding to hundreds, and
        // 5 ppm.
        double mk = std::round(s * 1000.0 / MS / 100.0) * 100.0;
        if (o.capRelativePrecision) mk = std::min(mk, 1e6);
        t.setValue(r, "Mk", Value{static_cast<long long>(mk)});
        setNum(t, r, "ppm", MS / 1000.0 / s * 1e6, 2);
      } else {
        // An error that rounds to 0 writes Mk 0 and leaves ppm unchanged.
        t.setValue(r, "Mk", Value{0LL});
      }
      setNum(t, r, "Ma", ma, 2);
    } else {
      const auto pa = fromPointTable(a), pb = fromPointTable(b);
      if (!pa || !pb) continue;
      const auto [s, alpha] = inverseProblem(*pa, *pb);
      setNum(t, r, "distance", s, 4);
      setNum(t, r, "Azimuth", radToDms(alpha), 6);
    }
  }
  MsgLines out;
  addMsg(out, "计算距离方位完成!");
  return out;
}

bool saveNetResult(const TPDM& dm, const std::string& fname, std::string* error) {
  const PlaneNetState& n = dm.net;
  if (!n.adjusted || !n.solver) {
    if (error) *error = "没有平差结果可以保存";
    return false;
  }
  std::vector<double> x, y;
  for (const coor_2& c : n.approxiatecoor) {
    x.push_back(c.x);
    y.push_back(c.y);
  }
  // The file holds the whole covariance of the coordinates; it is filled column by column, so
  // that entries off the factor's pattern come from one solution per column.
  const auto w = static_cast<int>(2 * n.sumpoint);
  std::vector<std::vector<double>> q(std::size_t(w), std::vector<double>(std::size_t(w), 0.0));
  for (int j = 0; j < w; ++j)
    for (int i = 0; i < w; ++i) q[std::size_t(i)][std::size_t(j)] = n.coordinateCofactor(i, j);
  // The variance factor is written as Mo²/1e6.
  return saveNetData(fname, n.netpoint, x, y, q, n.Mo * n.Mo / 1e6, error);
}

NetworkQuality planeWindowQuality(const TPDM& dm, const QualityOptions& options,
                                  const std::vector<std::pair<std::string, std::string>>& pairs) {
  const PlaneNetState& n = dm.net;
  // Without a stored adjustment the result carries only the options.
  if (!n.adjusted || !n.model || !n.solver || !n.observations) {
    NetworkQuality none;
    none.options = options;
    return none;
  }
  const PlaneSolution solution{*n.model, *n.solver,       n.VV,       n.freedom,         n.Ma,
                               n.Mo,     *n.observations, n.netpoint, n.sumunknownpoint, n.approxiatecoor};
  return planeQuality(solution, options, pairs);
}

MsgLines qualityCommand(const TPDM& dm, const QualityOptions& options,
                        const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Converts the quality result into message lines; with no adjustment it is the empty result.
  return qualityMessages(planeWindowQuality(dm, options, pairs));
}

}  // namespace orvik
