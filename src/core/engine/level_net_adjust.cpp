/*
 * Turns levelling text into a height network adjustment: lines become segments (forward and
 * backward runs of one segment can be merged), unknown heights get approximate values spread from
 * the known points, and each segment becomes one height-difference row of a LinearModel whose
 * solution corrects the approximate heights. The base class's prepareAdjust runs collectPoints,
 * readObservations, computeApproximateCoordinates and buildModel in that order. They share netPnts
 * (unknown points first, known ones last), hdata, approximateCoor and variances, so each step
 * needs the ones before it.
 */
#include "engine/level_net_adjust.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "base/input_check.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
// The comma-separated fields of a line; no fields for a line that is blank.
TStringList lineFields(const std::string& line) {
  // A blank line gets no fields, so readObservations skips it without a report.
  if (trim(line).empty()) return {};
  return splitBy(line, ",", 0);
}

// Two fields make a known point and three to six a segment; readObservations reports any other
// count unless it is a lone number.
bool isKnownLine(std::size_t fieldCount) { return fieldCount == 2; }
bool isSegmentLine(std::size_t fieldCount) { return fieldCount >= 3 && fieldCount <= 6; }
}  // namespace

// Known points (index ≥ unknowns) take no column; their heights enter through `reduced`. Example:
// from=1, to=5, unknowns=4 gives the single term −1·x[1].
int addHeightDifferenceRow(LinearModel& model, int from, int to, int unknowns, double reduced,
                           double weight) {
  int index[2];
  double coef[2];
  std::size_t terms = 0;
  if (from < unknowns) {
    index[terms] = from;
    coef[terms++] = -1.0;
  }
  if (to < unknowns) {
    index[terms] = to;
    coef[terms++] = 1.0;
  }
  return model.addRow(std::span<const int>(index, terms), std::span<const double>(coef, terms), reduced,
                      weight);
}

TlevelNetAdjust::TlevelNetAdjust() { setDefaults(); }

TlevelNetAdjust::TlevelNetAdjust(const TStringList& data) : TlevelNetAdjust() { addSurveyData(data); }

void TlevelNetAdjust::setDefaults() {
  blunderTimes = 1.5;
  maxBLDVdiff = 0.0002;
  weightType = 1;
  useDataType = 1;
  overwriteRaw = true;
  precisionType = 1.0;
  priorUnitWeight = 1.0;
  prepared = false;
  ErrUnit = "m";
}

void TlevelNetAdjust::collectPoints() {
  netPnts.clear();
  TStringList known;
  std::unordered_map<std::string, int> seen, seenKnown;
  for (const std::string& line : surveydata) {
    const TStringList f = lineFields(line);
    if (isKnownLine(f.size())) {
      const std::string name = trim(f[0]);
      // Names compare without case; the first spelling of a point is the one kept.
      if (seenKnown.emplace(upperCase(name), 0).second) known.push_back(name);
    } else if (f.size() >= 3) {
      for (const std::string& raw : {f[0], f[1]}) {
        const std::string name = trim(raw);
        if (seen.emplace(upperCase(name), 0).second) netPnts.push_back(name);
      }
    }
  }
  // orderPoints sorts the names and moves the known points to the end, so indexes below unknwnsum
  // are unknowns.
  unknwnsum = orderPoints(known);
}

// A paired segment starts from the forward values and replaces dh, and s or n, with the
// combination. Example, weightType 1: sf=sb=2, dhf=1.000, dhb=−1.002 gives w=1 and
// dh=(0.5+0.501)·1=1.001.
void TlevelNetAdjust::combineRuns(hdata_& seg) const {
  if (!seg.paired) {
    seg.dh = seg.dhf;
    seg.s = seg.sf;
    seg.n = seg.nf;
    return;
  }
  seg.dh = seg.dhf;
  seg.s = seg.sf;
  seg.n = seg.nf;
  // The backward run is measured from the end to the start, hence −dhb.
  if (useDataType == 1) {
    if (weightType == 0) {
      const double w = 1.0 / (1.0 / seg.nf + 1.0 / seg.nb);
      // Two one-station runs combine to 0.5 stations; rounding that to 0 would leave no weight.
      const double rounded = std::nearbyint(w);
      seg.n = rounded > 0 ? rounded : w;
      seg.dh = (seg.dhf / seg.nf - seg.dhb / seg.nb) * w;
    } else if (weightType == 1) {
      const double w = 1.0 / (1.0 / seg.sf + 1.0 / seg.sb);
      seg.s = w;
      seg.dh = (seg.dhf / seg.sf - seg.dhb / seg.sb) * w;
    } else if (weightType == 2) {
      const double sf2 = seg.sf * seg.sf, sb2 = seg.sb * seg.sb;
      const double w = 1.0 / (1.0 / sf2 + 1.0 / sb2);
      // w is the combined S²: the weight 1/S² of the mean must come out as 1/w.
      seg.s = std::sqrt(w);
      seg.dh = (seg.dhf / sf2 - seg.dhb / sb2) * w;
    }
  } else if (useDataType == 2) {
    if (weightType == 0) {
      // The plain mean rounds a station count; distances stay unrounded.
      seg.n = std::nearbyint((seg.nf + seg.nb) / 2.0);
    } else {
      seg.s = (seg.sf + seg.sb) / 2.0;
    }
    seg.dh = (seg.dhf - seg.dhb) / 2.0;
  }
}

void TlevelNetAdjust::readObservations() {
  surveySum = 0;
  hdata.clear();
  inputProblems.clear();
  inputWarnings.clear();
  // Sized from pntSum, so collectPoints must have run first.
  approximateCoor = twoarray(static_cast<std::size_t>(pntSum), 1);
  const PointLookup lookup(netPnts);
  // Maps a (start, end) index pair to its position in hdata; only used when runs are combined.
  std::map<std::pair<int, int>, std::size_t> segmentOf;
  PointDefinitions knownHeights;

  for (std::size_t li = 0; li < surveydata.size(); ++li) {
    const int lineNo = static_cast<int>(li) + 1;
    const TStringList f = lineFields(surveydata[li]);
    if (isKnownLine(f.size())) {
      const std::string name = trim(f[0]);
      const auto h = parseFloat(f[1]);
      if (name.empty()) {
        reportInput(lineNo, "已知点名为空");
      } else if (!h) {
        reportInput(lineNo, "已知点" + name + "的高程“" + trim(f[1]) + "”不是数值");
      } else if (const std::string why = checkHeight("已知点" + name + "的高程", *h); !why.empty()) {
        reportInput(lineNo, why);
      } else if (const auto repeat = knownHeights.add("已知点", name, lineNo, {*h});
                 repeat && repeat->conflicting) {
        reportInput(lineNo, repeat->message);
      } else if (repeat) {
        warnInput(lineNo, repeat->message);
      } else if (const int i = lookup(name); i >= 0) {
        approximateCoor[static_cast<std::size_t>(i)][0] = *h;
      }
      continue;
    }
    if (!isSegmentLine(f.size())) {
      // One number alone is the a-priori precision line; anything else would be lost unseen.
      if (!f.empty() && !(f.size() == 1 && parseFloat(f[0])))
        reportInput(
            lineNo,
            "数据行有" + std::to_string(f.size()) +
                "个字段，无法识别：已知点应为 点名,高程，测段应为 起点,终点,高差[,距离[,测站数[,…]]]");
      continue;
    }

    const std::string from = trim(f[0]), to = trim(f[1]);
    const std::string segName = from + "-" + to;
    const auto dh = parseFloat(f[2]);
    const bool sGiven = f.size() >= 4 && !trim(f[3]).empty();
    const bool nGiven = f.size() >= 5 && !trim(f[4]).empty();
    // A missing or blank distance or station count defaults to 1.
    const auto s = sGiven ? parseFloat(f[3]) : std::optional<double>(1.0);
    const auto n = nGiven ? parseFloat(f[4]) : std::optional<double>(1.0);
    // Any problem found on this line skips it, but checking goes on so every fault of the line is
    // reported.
    const std::size_t before = inputProblems.size();
    if (from.empty() || to.empty()) {
      reportInput(lineNo, "测段" + segName + "缺少点名");
    } else if (sameText(from, to)) {
      reportInput(lineNo, "测段" + segName + "的起点与终点相同");
    }
    if (!dh) {
      reportInput(lineNo, "测段" + segName + "的高差“" + trim(f[2]) + "”不是数值");
    } else if (const std::string why = checkHeight("测段" + segName + "的高差", *dh); !why.empty()) {
      reportInput(lineNo, why);
    }
    if (!s) {
      reportInput(lineNo, "测段" + segName + "的距离“" + trim(f[3]) + "”不是数值");
    } else if (*s < 0 || (*s == 0 && weightType != 0)) {
      reportInput(lineNo, "测段" + segName + "的距离为" + fmtFloatShort(*s) + "km，无法定权");
    }
    if (!n || *n != std::trunc(*n)) {
      reportInput(lineNo, "测段" + segName + "的测站数“" + trim(f[4]) + "”不是整数");
    } else if (*n < 0 || *n > 1e6 || (*n == 0 && weightType == 0)) {
      reportInput(lineNo, "测段" + segName + "的测站数为" + fmtFloatShort(*n) + "，无法定权");
    }
    if (inputProblems.size() != before) continue;

    const int a = lookup(from), b = lookup(to);
    if (useDataType != 0) {
      // A run in the reverse direction becomes the backward run; a missing distance or count is
      // taken from the forward run.
      if (const auto back = segmentOf.find({b, a}); back != segmentOf.end()) {
        hdata_& seg = hdata[back->second];
        if (seg.paired && !overwriteRaw) continue;
        seg.dhb = *dh;
        seg.sb = sGiven ? *s : seg.sf;
        seg.nb = nGiven ? *n : seg.nf;
        seg.paired = true;
        combineRuns(seg);
        continue;
      }
      // A repeated forward run replaces the earlier one and is recombined with any backward run
      // already stored.
      if (const auto fore = segmentOf.find({a, b}); fore != segmentOf.end()) {
        if (!overwriteRaw) continue;
        hdata_& seg = hdata[fore->second];
        seg.dhf = *dh;
        seg.sf = *s;
        seg.nf = *n;
        seg.line = lineNo;
        combineRuns(seg);
        continue;
      }
      // The position is recorded before the push below, so it is the index of the new segment.
      segmentOf[{a, b}] = hdata.size();
    }
    hdata_ seg;
    seg.this_ = a;
    seg.that = b;
    seg.dhf = seg.dh = *dh;
    seg.sf = seg.s = *s;
    seg.nf = seg.n = *n;
    seg.line = lineNo;
    hdata.push_back(seg);
  }
  surveySum = static_cast<int>(hdata.size());

  if (inputProblems.empty() && hdata.empty()) reportInput(0, "没有可平差的高差测段");
  reportInputProblems();
}

int TlevelNetAdjust::computeApproximateCoordinates() {
  std::vector<bool> set(static_cast<std::size_t>(pntSum), false);
  // Known points start with their values; the unknown ones are set by spreading along segments.
  for (int i = unknwnsum; i < pntSum; ++i) set[static_cast<std::size_t>(i)] = true;
  int missing = unknwnsum;
  bool changed = true;
  // Passes repeat until one sets nothing new. Example: known A, A→B dh 1.2, B→C dh −0.5 gives
  // B=H_A+1.2, then C=B−0.5 in the same pass.
  while (changed && missing > 0) {
    changed = false;
    for (const hdata_& seg : hdata) {
      const auto a = static_cast<std::size_t>(seg.this_), b = static_cast<std::size_t>(seg.that);
      if (set[a] && !set[b]) {
        approximateCoor[b][0] = approximateCoor[a][0] + seg.dh;
        set[b] = true;
      } else if (set[b] && !set[a]) {
        approximateCoor[a][0] = approximateCoor[b][0] - seg.dh;
        set[a] = true;
      } else {
        continue;
      }
      changed = true;
      --missing;
    }
  }
  adjustStatus = kNotAdjusted;
  if (missing > 0) {
    TStringList without;
    for (int i = 0; i < unknwnsum; ++i)
      if (!set[static_cast<std::size_t>(i)]) without.push_back(netPnts[static_cast<std::size_t>(i)]);
    stopWith(NetworkProblemKind::pointsWithoutValues, std::move(without));
  }
  // prepareAdjust goes on only when this is 0.
  return missing;
}

void TlevelNetAdjust::buildModel() {
  const auto segments = static_cast<std::size_t>(surveySum);
  // needBuildDt is set only by prepareAdjust, so variances come from the segments once and later
  // robust reweighting keeps its own.
  if (needBuildDt) {
    // Variances in m²: σ0² per station, per km or per km².
    const double s0sq = priorUnitWeight * priorUnitWeight;
    variances.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const hdata_& seg = hdata[i];
      // The unit is n, S or S², matching weightType 0, 1 or 2.
      const double unit = weightType == 0 ? seg.n : weightType == 1 ? seg.s : seg.s * seg.s;
      variances[i] = s0sq * unit;
    }
    correlatedRows.clear();
  }
  model.reset(unknwnsum);
  // The reduced value is observed minus approximate difference, so the solution x holds
  // corrections. The weight 1.0 is a placeholder that applyWeights replaces with σ0²/variance,
  // which is 1/unit here.
  for (const hdata_& seg : hdata)
    addHeightDifferenceRow(model, seg.this_, seg.that, unknwnsum,
                           seg.dh - (height(seg.that) - height(seg.this_)), 1.0);
  applyWeights(priorUnitWeight);
}

void TlevelNetAdjust::adjust() {
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  buildModel();
  solveModel();
  if (adjustStatus <= 0) return;
  for (int i = 0; i < unknwnsum; ++i)
    approximateCoor[static_cast<std::size_t>(i)][0] += solution.x[static_cast<std::size_t>(i)];
}

double TlevelNetAdjust::heightCofactor(int i) const {
  // Returns 0 when there is no successful solution, no solver, or for a known or out-of-range
  // point.
  if (adjustStatus <= 0 || !solver || i < 0 || i >= unknwnsum) return 0.0;
  return solver->cofactor(i, i);
}

double TlevelNetAdjust::heightError(int i) const {
  // A slightly negative cofactor from rounding is clamped to 0 before the root.
  return postUnitWeight * std::sqrt(std::max(0.0, heightCofactor(i)));
}

const std::vector<double>& TlevelNetAdjust::residuals() const { return solution.residuals; }

double TlevelNetAdjust::errPerkm() const {
  double sum = 0.0;
  int count = 0;
  for (const hdata_& seg : hdata) {
    if (!seg.paired) continue;
    // The backward run is measured the other way, so dhf+dhb is the discrepancy Δ, turned into mm.
    const double discrepancyMm = (seg.dhf + seg.dhb) * 1000.0;
    const double lengthKm = (seg.sf + seg.sb) / 2.0;
    if (lengthKm <= 0) continue;
    sum += discrepancyMm * discrepancyMm / lengthKm;
    ++count;
  }
  if (count == 0) return 0.0;
  // Example: one pair with Δ=1 mm over 1 km gives √(1/4)=0.5 mm, returned as 0.0005 m.
  return std::sqrt(sum / 4.0 / count) / 1000.0;
}

}  // namespace orvik
