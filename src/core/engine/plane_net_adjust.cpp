/*
 * Turns an observation text into a horizontal network and adjusts it. prepareAdjust fixes the
 * order: collectPoints checks and reads the text, readObservations fills the direction sets and
 * the distance and azimuth tables, countObservations counts them and sees whether the datum
 * suffices, computeApproximateCoordinates places the new points, then σ0 and the first model
 * follow. Points are indexed new points first, then known ones; approximateCoor holds rows 2i (x)
 * and 2i + 1 (y) in metres for each point. adjust prepares once and later only rebuilds the model
 * at the current coordinates, then hands observations, weights and coordinates to PlaneAdjustment
 * and takes back its result.
 */
#include "engine/plane_net_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "base/angles.h"
#include "base/input_check.h"
#include "base/text_helpers.h"
#include "engine/plane_geometry.h"
#include "engine/rigid_placement.h"

namespace orvik {

namespace {

// The fields of a plane observation line, each trimmed.
TStringList fieldsOf(const std::string& line) { return planeTextFields(line, PlaneTextRules{}); }

// The type letter is the first character of the second field; '\0' stands for a line without one.
char typeLetter(const TStringList& f) {
  if (f.size() < 2 || f[1].empty()) return '\0';
  return f[1][0];
}

using Line = PlaneSide;

}  // namespace

// ---------------------------------------------------------------------------------------------

TplaneNetAdjust::TplaneNetAdjust() { setDefaults(); }

// Delegating first sets the defaults, so the data is read with them.
TplaneNetAdjust::TplaneNetAdjust(const TStringList& data) : TplaneNetAdjust() { addSurveyData(data); }

void TplaneNetAdjust::setDefaults() {
  priorPrecisionType = 0.0;
  priorUnitWeight = 1.8;
  maxIteratevalue = 2.0;
  maxIterateTime = 40;
  maxBLDVdiff = 0.2;
  maxHelmertIterateValue = 0.1;
  maxHelmertIterateTime = 20;
  distAverage = true;
  K_sa = 1.0;
  ma = 1.8;
  msa = 2.0;
  msb = 2.0;
  // Clearing prepared makes the next adjust read the text again.
  prepared = false;
  ErrUnit = "(秒)\"";
}

// Both the key and the stored names are upper-cased, so "p1" and "P1" find the same point.
int TplaneNetAdjust::pointNo(const std::string& name) const {
  const auto it = nameIndex_.find(upperCase(trim(name)));
  return it == nameIndex_.end() ? -1 : it->second;
}

void TplaneNetAdjust::rebuildIndex() {
  nameIndex_.clear();
  // On a repeated name emplace keeps the first index.
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    nameIndex_.emplace(upperCase(netPnts[i]), static_cast<int>(i));
}

void TplaneNetAdjust::report(int line, const std::string& message) { reportInput(line, message); }

// A small state machine: 0 waits for the precision line, 1 reads known coordinates, 2 reads
// observations; a one-field line is a station name and moves the reading to state 2 for good.
TStringList TplaneNetAdjust::checkObservationText(const TStringList& lines) {
  TStringList problems;
  std::vector<std::string> stationOrder;
  std::unordered_map<std::string, std::vector<int>> stationLines;
  int state = 0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string line = upperCase(trim(normaliseInputLine(lines[li])));
    if (line.empty()) continue;
    const TStringList f = fieldsOf(line);
    // One-based and counted over the text as given, blank lines included.
    const std::string no = std::to_string(li + 1);
    if (f.size() == 1) {
      auto& seen = stationLines[f[0]];
      if (seen.empty()) stationOrder.push_back(f[0]);
      seen.push_back(static_cast<int>(li));
      // Without its precision line the text would be read one section out of step.
      if (state == 0) problems.push_back(no + "行,缺少先验精度参数行:" + line);
      if (state <= 1) state = 2;
      continue;
    }
    // The first line with several fields is the precision line; after it, such lines before any
    // station are known coordinates.
    if (state == 0) {
      if (f.size() < 3) problems.push_back(no + "行,先验精度参数行中参数不足:" + line);
      state = 1;
    } else if (state == 1) {
      if (f.size() < 3) problems.push_back(no + "行,已知坐标数据不足:" + line);
    } else if (f.size() < 3) {
      problems.push_back(no + "行,观测值数据不足:" + line);
    } else {
      const char t = typeLetter(f);
      if (t != 'A' && t != 'B' && t != 'H' && t != 'L' && t != 'S')
        problems.push_back(no + "行,观测值类型未知:" + line);
    }
  }
  // Stations named on two or more lines come first, e.g. "P1:5行 9行 ", then the problems in text
  // order.
  TStringList result;
  for (const std::string& name : stationOrder) {
    const auto& at = stationLines[name];
    if (at.size() < 2) continue;
    std::string l = name + ":";
    for (int i : at) l += std::to_string(i + 1) + "行 ";
    result.push_back(l);
  }
  result.insert(result.end(), problems.begin(), problems.end());
  return result;
}

PlaneTextRules TplaneNetAdjust::textRules() const {
  PlaneTextRules r;
  // Type 1 is the linear error a + b·S; otherwise the text is read with the default rule.
  r.linearDistanceError = distWeightType == 1;
  r.ma = ma;
  r.msa = msa;
  r.msb = msb;
  return r;
}

void TplaneNetAdjust::collectPoints() {
  // The counts are reset first, so a text with problems leaves a network of no points.
  netPnts.clear();
  pntSum = 0;
  sumunknownpoint = 0;
  unknwnsum = 0;
  // Checked before blank lines go, so that the line numbers are those of the text as given.
  textProblems = checkObservationText(surveydata);
  text_ = readPlaneText(surveydata, textRules());
  // From here surveydata holds the read lines and sourceLine_ maps each back to its line in the
  // text.
  surveydata = text_.lines;
  sourceLine_ = text_.lineNumbers;
  if (textProblems.empty()) {
    netPnts = text_.points;
    sumunknownpoint = text_.newPoints;
    pntSum = static_cast<int>(netPnts.size());
    // Two unknowns, x and y, per new point.
    unknwnsum = 2 * sumunknownpoint;
  }
  rebuildIndex();
}

std::string TplaneNetAdjust::findingText(const PlaneTextFinding& f) {
  switch (f.fault) {
    case PlaneTextFault::precisionNotNumber:
      return "先验精度参数不是数值:" + f.text;
    case PlaneTextFault::precisionDirectionNotPositive:
      return "方向观测中误差必须大于0:" + f.text;
    case PlaneTextFault::precisionDistanceNegative:
      return "距离标称误差不能为负:" + f.text;
    case PlaneTextFault::knownNotNumber:
      return "已知点" + f.name + "的坐标不是数值:" + f.text;
    case PlaneTextFault::knownOutOfRange:
      return "已知点" + f.name + "的坐标超出范围:" + f.text;
    case PlaneTextFault::knownConflict:
      return "已知点" + f.name + "的坐标与第" + std::to_string(f.otherLine) + "行不同:" + f.text;
    case PlaneTextFault::knownCoincide:
      return "已知点" + f.name + "与" + f.other + "坐标相同";
    case PlaneTextFault::targetIsStation:
      return "照准点与测站相同:" + f.text;
    case PlaneTextFault::valueNotNumber:
      return "观测值不是数值:" + f.text;
    case PlaneTextFault::sigmaNotNumber:
      return "观测值中误差不是数值:" + f.text;
    case PlaneTextFault::angleOutOfRange:
      return "角度值超出范围:" + f.text;
    case PlaneTextFault::directionSigmaNotPositive:
      return "方向观测中误差必须大于0:" + f.text;
    case PlaneTextFault::distanceNotPositive:
      return "距离必须大于0:" + f.text;
    case PlaneTextFault::distanceOutOfRange:
      return "距离超出范围:" + f.text;
    case PlaneTextFault::numberReadAsZero:
      // This fault and any not listed fall through to the general message below.
      break;
  }
  return "数值无法识别:" + f.text;
}

void TplaneNetAdjust::readObservations() {
  // Two rows per point; the tables are reset before the early return so a bad text leaves them
  // empty.
  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1);
  occupations.clear();
  distanceTable = DistanceTable{};
  distanceTable.combined = distAverage;
  distanceTable.values = twoarray(0, distAverage ? 6 : 2);
  azimuthTable = AzimuthTable{};
  azimuthTable.values = twoarray(0, 2);
  besideLines.clear();
  inputProblems.clear();
  surveySum = 0;
  if (!textProblems.empty() || surveydata.empty()) return;

  // The precision line of the text overrides the member defaults.
  ma = text_.ma;
  msa = text_.msa;
  msb = text_.msb;
  for (const PlaneTextFinding& f : text_.findings) report(f.line, findingText(f));
  // Only known points, at indices sumunknownpoint and above, get coordinates here.
  for (int i = sumunknownpoint; i < pntSum; ++i) {
    approximateCoor[2 * std::size_t(i)][0] = text_.coordinates[std::size_t(i)].x;
    approximateCoor[2 * std::size_t(i) + 1][0] = text_.coordinates[std::size_t(i)].y;
  }

  // One direction set per occupation of a station.
  int occupation = 0;
  std::map<std::pair<int, int>, std::size_t> distRow;
  for (const PlaneTextObservation& o : text_.observations) {
    const int station = o.station, target = o.target;
    if (o.type == 'B') {
      besideLines.push_back({station, target, o.third});
      continue;
    }
    if (o.type == 'L') {
      if (o.occupation != occupation) {
        occupation = o.occupation;
        // A set of fewer than two directions carries nothing: the next occupation reuses it.
        if (!occupations.empty() && occupations.back().targets.size() < 2)
          occupations.back() = PlaneDirectionSet{};
        else
          occupations.push_back(PlaneDirectionSet{});
        occupations.back().station = station;
      }
      PlaneDirectionSet& set = occupations.back();
      const auto pos = std::find(set.targets.begin(), set.targets.end(), target);
      // A target read twice in one set keeps its last reading and σ.
      if (pos != set.targets.end()) {
        const auto k = std::size_t(pos - set.targets.begin());
        set.readings[k] = o.value;
        set.sigmas[k] = o.sigma;
      } else {
        set.targets.push_back(target);
        set.readings.push_back(o.value);
        set.sigmas.push_back(o.sigma);
      }
    } else if (o.type == 'S') {
      const double s = o.value, sd = o.sigma;
      twoarray& t = distanceTable.values;
      // Both directions of a line share one row keyed by (smaller index, larger index); a later
      // measurement goes to [4], [5] and the row is combined again with the first.
      if (distAverage) {
        const std::pair<int, int> key{std::min(station, target), std::max(station, target)};
        if (const auto it = distRow.find(key); it != distRow.end()) {
          double* r = t[it->second];
          r[4] = s;
          r[5] = sd;
          if (r[3] <= 0 || r[5] <= 0) {
            // A fixed measurement is exact: it stands for the line.
            const bool firstFixed = r[3] <= 0, secondFixed = r[5] <= 0;
            r[0] = firstFixed && secondFixed ? (r[2] + r[4]) / 2.0 : (firstFixed ? r[2] : r[4]);
            r[1] = 0.0;
          } else {
            // Weighted mean: 100.000 m and 100.004 m, both σ 2 mm, give w1 = w2 = 0.25, var = 2, σ
            // ≈ 1.414 mm and 100.002 m.
            const double w1 = 1.0 / (r[3] * r[3]), w2 = 1.0 / (r[5] * r[5]);
            const double var = 1.0 / (w1 + w2);
            r[1] = std::sqrt(var);
            r[0] = (r[2] * w1 + r[4] * w2) * var;
          }
          continue;
        }
        // The row index is taken before the resize, so it is the index of the row added next.
        distRow.emplace(key, t.rows());
        t.resize(t.rows() + 1, 6);
        double* r = t[t.rows() - 1];
        r[0] = r[2] = s;
        r[1] = r[3] = sd;
        distanceTable.lines.push_back({key.first, key.second});
      } else {
        // Without combining, every measurement is its own row, in the direction it was read.
        t.resize(t.rows() + 1, 2);
        t[t.rows() - 1][0] = s;
        t[t.rows() - 1][1] = sd;
        distanceTable.lines.push_back({station, target});
      }
    } else {  // 'A'
      // Every other type lands here as an azimuth row.
      twoarray& t = azimuthTable.values;
      t.resize(t.rows() + 1, 2);
      t[t.rows() - 1][0] = o.value;
      t[t.rows() - 1][1] = o.sigma;
      azimuthTable.lines.push_back({station, target});
    }
  }

  reportInputProblems();
}

void TplaneNetAdjust::countObservations() {
  // One orientation unknown per direction set.
  sumbear = static_cast<int>(occupations.size());
  sumdirection = 0;
  for (const PlaneDirectionSet& d : occupations) sumdirection += static_cast<int>(d.targets.size());
  sumdistance = sumknowndist = 0;
  for (std::size_t i = 0; i < distanceTable.values.rows(); ++i)
    (distanceTable.values[i][1] <= 0 ? sumknowndist : sumdistance) += 1;
  sumazimuth = sumknownazim = 0;
  for (std::size_t i = 0; i < azimuthTable.values.rows(); ++i)
    (azimuthTable.values[i][1] <= 0 ? sumknownazim : sumazimuth) += 1;

  const int known = pntSum - sumunknownpoint;
  if (known == 0) {
    stopWith(NetworkProblemKind::noKnownPoint);
    return;
  }
  // One known point fixes only the position; without any azimuth the rotation stays open.
  if (known == 1 && sumazimuth + sumknownazim == 0) {
    stopWith(NetworkProblemKind::oneKnownPointNoAzimuth);
    return;
  }
  if (known == 1 && sumknownazim == 0) {
    // One point fixes the position only; the first azimuth has to fix the rotation.
    azimuthTable.values[0][1] = 0.0;
    sumknownazim = 1;
    sumazimuth -= 1;
  }
  // Observed values give equations; fixed distances and azimuths are counted as conditions.
  surveySum = sumdirection + sumdistance + sumazimuth;
  conditionSum = sumknowndist + sumknownazim;
}

// The network point by point for the approximate-coordinate cascade: the first set of a station
// gives its directions, a later set of the same station adds its other targets turned onto the first
// through a target both read; distances and azimuths as records of the point they were read at.
PlaneNetwork TplaneNetAdjust::networkForApproximation() const {
  // Points are named by their index as text, in knownpoint, unknownpoint and the direction targets
  // alike.
  PlaneNetwork n;
  n.netpoint = netPnts;
  n.sumpoint = pntSum;
  n.sumunknownpoint = sumunknownpoint;
  n.netcoor.assign(std::size_t(pntSum), coor_2{});
  for (int i = sumunknownpoint; i < pntSum; ++i) {
    n.netcoor[std::size_t(i)] = coor(i);
    n.knownpoint.push_back(std::to_string(i));
  }
  for (int i = 0; i < sumunknownpoint; ++i) n.unknownpoint.push_back(std::to_string(i));
  n.approxiatecoor = n.netcoor;
  n.Net.assign(std::size_t(pntSum), tstation{});
  const auto points = static_cast<std::size_t>(pntSum);
  std::vector<std::unordered_map<int, std::size_t>> dirAt(points), recAt(points);
  for (const PlaneDirectionSet& set : occupations) {
    tstation& st = n.Net[std::size_t(set.station)];
    auto& at = dirAt[std::size_t(set.station)];
    std::optional<double> turn;
    // The first set of a station defines its frame, so it needs no turn.
    if (st.aim_L.empty()) {
      turn = 0.0;
    } else {
      // Set readings P2 1.2, P3 2.0 with P2 already at 0.5 give turn −0.7, and P3 goes in at 1.3;
      // a set with no common target is left out.
      for (std::size_t k = 0; k < set.targets.size() && !turn; ++k)
        if (const auto it = at.find(set.targets[k]); it != at.end())
          turn = st.L[it->second] - set.readings[k];
    }
    if (!turn) continue;
    for (std::size_t k = 0; k < set.targets.size(); ++k) {
      // Targets already in the station keep their first direction.
      if (!at.emplace(set.targets[k], st.aim_L.size()).second) continue;
      st.aim_L.push_back(std::to_string(set.targets[k]));
      st.L.push_back(normRad(set.readings[k] + *turn));
      st.ml.push_back(set.sigmas[k]);
    }
  }
  // Index of the record for `to` at station `from`, with recAt keeping each station's
  // target-to-record map.
  auto record = [&](int from, int to) {
    return stationRecord(n.Net[std::size_t(from)], recAt[std::size_t(from)], to);
  };
  // A distance is recorded at its `from` end only; in the combined table that is the smaller
  // index.
  for (std::size_t i = 0; i < distanceTable.lines.size(); ++i) {
    const PointPair& pr = distanceTable.lines[i];
    const std::size_t k = record(pr.from, pr.to);
    tstation& st = n.Net[std::size_t(pr.from)];
    if (observed(st.lines[k].distance)) continue;  // the first measurement stands for the cascade
    st.lines[k].distance = distanceTable.values[i][0];
    st.ms[k] = distanceTable.values[i][1];
  }
  for (std::size_t i = 0; i < azimuthTable.lines.size(); ++i) {
    const PointPair& pr = azimuthTable.lines[i];
    const std::size_t k = record(pr.from, pr.to);
    tstation& st = n.Net[std::size_t(pr.from)];
    if (observed(st.lines[k].azimuth)) continue;
    st.lines[k].azimuth = azimuthTable.values[i][0];
    st.mz[k] = azimuthTable.values[i][1];
  }
  // Only "B" lines whose three points were all found are passed on.
  for (const BesideLine& b : besideLines)
    if (b.station >= 0 && b.target >= 0 && b.third >= 0)
      n.linebeside.push_back({b.station, b.target, b.third});
  return n;
}

// The cascade moves each point it places into n.knownpoint; only those new points are copied back
// and the count left over is returned.
int TplaneNetAdjust::computeApproximateCoordinates() {
  PlaneNetwork n = networkForApproximation();
  const int left = approximateCoordinates(n, {}, &approxSteps);
  std::vector<char> placed(std::size_t(pntSum), 0);
  for (const std::string& k : n.knownpoint)
    if (const int i = pointNumber(k); i >= 0 && i < pntSum) placed[std::size_t(i)] = 1;
  for (int i = 0; i < sumunknownpoint; ++i)
    if (placed[std::size_t(i)]) {
      approximateCoor[2 * std::size_t(i)][0] = n.approxiatecoor[std::size_t(i)].x;
      approximateCoor[2 * std::size_t(i) + 1][0] = n.approxiatecoor[std::size_t(i)].y;
    }
  if (left > 0) {
    TStringList unplaced;
    for (int i = 0; i < sumunknownpoint; ++i)
      if (!placed[std::size_t(i)]) unplaced.push_back(netPnts[std::size_t(i)]);
    stopWith(NetworkProblemKind::pointsWithoutValues, std::move(unplaced));
  }
  return left;
}

// Picks σ0 and its unit from priorPrecisionType: 0 takes ma in arc seconds, −1 the distance σ at
// 1000 m, any other value is used as it stands.
void TplaneNetAdjust::chooseSigma0() {
  double s0;
  if (priorPrecisionType == 0.0) {
    s0 = ma;
    ErrUnit = "\"";
  } else if (priorPrecisionType == -1.0) {
    s0 = distanceError(distWeightType == 1, 1000.0, msb, msa) * 0.206265;
    ErrUnit = "mm";
  } else {
    s0 = priorPrecisionType;
  }
  // With variance-component matching σ0 is not taken below ma.
  if (HelmertIterate) s0 = std::max(s0, ma);
  priorUnitWeight = s0;
}

void TplaneNetAdjust::prepareAdjust() {
  adjustStatus = kNotAdjusted;
  prepared = false;
  problem = {};
  collectPoints();
  if (!textProblems.empty()) {
    stopWith(NetworkProblemKind::textFormat);
    return;
  }
  readObservations();
  // A negative status means a stop was recorded while reading; the later steps would run on
  // incomplete tables.
  if (adjustStatus < 0) return;
  countObservations();
  if (adjustStatus < 0) return;
  if (computeApproximateCoordinates() > 0) {
    adjustStatus = kNotEnoughData;
    return;
  }
  adjustStatus = kNotAdjusted;
  chooseSigma0();
  // Only this build makes the observations from the tables; later builds reuse them and their
  // variances.
  needBuildDt = true;
  buildModel();
  needBuildDt = false;
  prepared = true;
}

PlaneObservations TplaneNetAdjust::observationsFromTables() const {
  PlaneObservations o;
  o.directionSets = occupations;
  for (std::size_t i = 0; i < distanceTable.lines.size(); ++i) {
    const double S = distanceTable.values[i][0], sd = distanceTable.values[i][1];
    // σ ≤ 0 marks a fixed distance or azimuth, as in countObservations.
    o.distances.push_back({distanceTable.lines[i].from, distanceTable.lines[i].to, S, sd, sd <= 0});
  }
  for (std::size_t i = 0; i < azimuthTable.lines.size(); ++i) {
    const double A = azimuthTable.values[i][0], sd = azimuthTable.values[i][1];
    o.azimuths.push_back({azimuthTable.lines[i].from, azimuthTable.lines[i].to, A, sd, sd <= 0});
  }
  return o;
}

// Variances follow the equation rows: every direction, then observed distances, then observed
// azimuths; fixed ones have no row and no variance.
void TplaneNetAdjust::makeObservations() {
  observations = observationsFromTables();
  variances.clear();
  for (const PlaneDirectionSet& set : observations.directionSets)
    for (double ml : set.sigmas) variances.push_back(ml * ml);
  for (const auto* group : {&observations.distances, &observations.azimuths})
    for (const PlaneLineObservation& z : *group)
      if (!z.fixed) variances.push_back(z.sigma * z.sigma);
}

std::vector<coor_2> TplaneNetAdjust::coordinates() const {
  std::vector<coor_2> c(static_cast<std::size_t>(pntSum));
  for (int i = 0; i < pntSum; ++i) c[std::size_t(i)] = coor(i);
  return c;
}

// Writes only as many points as c holds; the others keep their coordinates.
void TplaneNetAdjust::setCoordinates(const std::vector<coor_2>& c) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    approximateCoor[2 * i][0] = c[i].x;
    approximateCoor[2 * i + 1][0] = c[i].y;
  }
}

PlaneAdjustmentOptions TplaneNetAdjust::adjustmentOptions() const {
  PlaneAdjustmentOptions o;
  o.coordinateTolerance = maxIteratevalue;
  o.coordinateIterationLimit = maxIterateTime;
  o.matching = HelmertIterate;
  o.matchingMethod = helmertMethod;
  o.matchingTolerance = maxHelmertIterateValue;
  o.matchingStepLimit = maxHelmertIterateTime;
  o.matchingQuestionCountsSteps = true;
  o.useDenseSolver = useDenseSolver;
  return o;
}

// Weights σ0²/σ² from `variances` (which robust estimation changes), distances times the factor.
void TplaneNetAdjust::weigh(LinearModel& m, double distanceFactor) {
  applyWeights(priorUnitWeight);
  const int firstDistance = observations.directionCount();
  const int firstAzimuth = firstDistance + observations.observedDistanceCount();
  for (int r = firstDistance; r < firstAzimuth; ++r) m.setWeight(r, distanceFactor * m.weight(r));
}

// Without needBuildDt the model is rebuilt from the stored observations at the current
// coordinates.
void TplaneNetAdjust::buildModel() {
  if (needBuildDt) makeObservations();
  std::vector<coor_2> c = coordinates();
  const PlaneAdjustment equations(observations, sumunknownpoint, c, adjustmentOptions());
  // Two points at one place give no equation; the adjustment itself says so.
  if (equations.buildModel(model)) weigh(model, K_sa);
}

// The unknowns of new points occupy 0 … 2·sumunknownpoint − 1, so any index of a known point gives
// 0.
double TplaneNetAdjust::coordinateCofactor(int i, int j) const {
  const int n = 2 * sumunknownpoint;
  if (adjustStatus <= 0 || !solver || i < 0 || j < 0 || i >= n || j >= n) return 0.0;
  return solver->cofactor(i, j);
}

void TplaneNetAdjust::recordSolveFailure(const PlaneAdjustment& adjustment,
                                         const PlaneAdjustmentOutcome& outcome) {
  solveFailure = PlaneSolveFailure{};
  solveFailure.reason = outcome.solution.failure;
  solveFailure.row = outcome.solution.row;
  solveFailure.coincidentA = outcome.coincidentA;
  solveFailure.coincidentB = outcome.coincidentB;
  const PlaneUnknown u = adjustment.unknownAt(outcome.solution.unknown);
  solveFailure.point = u.point;
  solveFailure.orientation = u.orientation;
}

void TplaneNetAdjust::adjust() {
  // The first call prepares everything; later calls only rebuild the model, keeping K_sa and the
  // variances of the last run.
  if (!prepared) {
    prepareAdjust();
  } else {
    buildModel();
  }
  if (adjustStatus < 0) return;
  iterations = 0;
  helmertSteps = 0;
  convergence = PlaneConvergence::converged;
  solveFailure = PlaneSolveFailure{};
  std::vector<coor_2> c = coordinates();
  PlaneAdjustment adjustment(observations, sumunknownpoint, c, adjustmentOptions());
  adjustment.ask = ask;
  adjustment.progress = progress;
  // The adjustment weighs each rebuilt model through this object, so changed variances take
  // effect.
  adjustment.weigh = [this](LinearModel& m, double g) { weigh(m, g); };
  std::shared_ptr<LeastSquaresSolver> solvedBy;
  const PlaneAdjustmentOutcome out = adjustment.run(K_sa, model, solvedBy);
  // The coordinates of the run are written back even when it failed or was stopped.
  setCoordinates(c);
  iterations = out.iterations;
  convergence = out.ok() ? convergenceOf(out) : PlaneConvergence::converged;
  // The estimated factor is kept and starts the next adjust.
  K_sa = out.estimatedDistanceFactor;
  for (const PlaneMatchingStep& step : out.matchingSteps)
    if (step.distanceVariance > 0) ++helmertSteps;
  if (helmertSteps > 0) {
    segma_L = out.directionVariance;
    segma_S = out.distanceVariance;
  }
  // The counts, the statistics and the solver of the last solution, also of a failed one.
  takeSolution(std::move(solvedBy), out.solution);
  // A stop by the user takes precedence over a failed solution.
  if (out.stop == PlaneAdjustmentStop::interrupted || out.stop == PlaneAdjustmentStop::cancelled) {
    adjustStatus = kInterrupted;
  } else if (!out.ok()) {
    adjustStatus = kComputationFailed;
    postUnitWeight = 0.0;
    recordSolveFailure(adjustment, out);
  }
}

// Before the first build `observations` is empty and the tables stand for it.
PlaneObservations TplaneNetAdjust::equationObservations() const {
  // Before the model is built the tables are all there is.
  if (observations.directionSets.empty() && observations.distances.empty() && observations.azimuths.empty())
    return observationsFromTables();
  return observations;
}

}  // namespace orvik
