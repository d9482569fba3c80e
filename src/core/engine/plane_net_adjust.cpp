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
#include "base/text_helpers.h"
#include "engine/plane_geometry.h"
#include "engine/rigid_placement.h"

namespace orvik {

namespace {

// Coordinates and distances beyond this (m) are typing errors, and their squares would overflow.
constexpr double kMaxCoordinate = 1e9;

// The fields of a plane observation line, each trimmed.
TStringList fieldsOf(const std::string& line) { return splitAutoTrimmed(line); }

char typeLetter(const TStringList& f) {
  if (f.size() < 2 || f[1].empty()) return '\0';
  return f[1][0];
}

using Line = PlaneSide;

// ---------------------------------------------------------------------------------------------
// Working state of the approximate-coordinate search.

struct WorkSet {
  int station = -1;
  std::vector<int> t;     // targets
  std::vector<double> L;  // readings, radians

  std::optional<double> reading(int target) const {
    for (std::size_t k = 0; k < t.size(); ++k)
      if (t[k] == target) return L[k];
    return std::nullopt;
  }
};

class ApproxWork {
 public:
  ApproxWork(int n, twoarray& coor, std::vector<int>& order)
      : n_(n), coor_(coor), order_(order), fixed(static_cast<std::size_t>(n), 0) {}

  coor_2 at(int i) const { return {coor_[2 * std::size_t(i)][0], coor_[2 * std::size_t(i) + 1][0]}; }
  void fix(int i, coor_2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;  // such a construction gives no point
    coor_[2 * std::size_t(i)][0] = p.x;
    coor_[2 * std::size_t(i) + 1][0] = p.y;
    fixed[std::size_t(i)] = 1;
    order_.push_back(i);
    if (onChange) onChange(i, -1);
  }
  // Called with (i, −1) when point i is placed, with (i, j) when the azimuth or distance of the
  // side i–j appeared.
  std::function<void(int, int)> onChange;
  bool isFixed(int i) const { return fixed[std::size_t(i)] != 0; }

  // Between two placed points the coordinates give azimuth and distance; otherwise what the
  // observations (and earlier constructions) have stored.
  std::optional<double> az(int i, int j) const {
    if (i == j) return std::nullopt;
    if (isFixed(i) && isFixed(j)) {
      const auto [d, a] = inverseProblem(at(i), at(j));
      if (d == 0.0) return std::nullopt;
      return a;
    }
    const auto it = az_.find(key(i, j));
    if (it == az_.end()) return std::nullopt;
    return i < j ? it->second : normRad(it->second + kPi);
  }
  void setAz(int i, int j, double a) {
    az_[key(i, j)] = i < j ? normRad(a) : normRad(a + kPi);
    changed(i, j);
  }

  std::optional<double> dist(int i, int j) const {
    if (i == j) return std::nullopt;
    if (isFixed(i) && isFixed(j)) {
      const double d = pointDistance(at(i), at(j));
      if (d == 0.0) return std::nullopt;
      return d;
    }
    const auto it = dist_.find(key(i, j));
    if (it == dist_.end()) return std::nullopt;
    return it->second;
  }
  void setDist(int i, int j, double d) {
    dist_[key(i, j)] = d;
    changed(i, j);
  }
  // A distance that was observed (or derived), not one between given coordinates.
  std::optional<double> storedDist(int i, int j) const {
    const auto it = dist_.find(key(i, j));
    if (i == j || it == dist_.end()) return std::nullopt;
    return it->second;
  }

  // Placed points linked to the unplaced point u by a stored azimuth or distance, ascending.
  std::map<int, std::vector<int>> placedNeighbours(bool byAzimuth) const {
    std::map<int, std::vector<int>> out;
    for (const auto& [k, v] : byAzimuth ? az_ : dist_) {
      (void)v;
      const int a = static_cast<int>(k / std::uint64_t(n_)), b = static_cast<int>(k % std::uint64_t(n_));
      if (isFixed(a) && !isFixed(b)) out[b].push_back(a);
      if (isFixed(b) && !isFixed(a)) out[a].push_back(b);
    }
    for (auto& [u, list] : out) std::sort(list.begin(), list.end());
    return out;
  }

 private:
  void changed(int i, int j) {
    if (onChange) onChange(i, j);
  }
  std::uint64_t key(int i, int j) const {
    const int a = std::min(i, j), b = std::max(i, j);
    return std::uint64_t(a) * std::uint64_t(n_) + std::uint64_t(b);
  }
  int n_;
  twoarray& coor_;
  std::vector<int>& order_;
  std::unordered_map<std::uint64_t, double> az_;
  std::unordered_map<std::uint64_t, double> dist_;

 public:
  std::vector<char> fixed;
};

// What the constructions left unplaced goes to the placement by rigid parts of the network.
void placeRemainingByRigidParts(const TplaneNetAdjust& net, ApproxWork& w) {
  RigidPlacementInput in;
  in.pointCount = net.pntSum;
  for (const Directiondata_& d : net.directionData)
    in.directionSets.push_back({d.stationID, d.directions, d.DL});
  const DistanceData_& dd = net.distanceData;
  for (std::size_t i = 0; i < dd.distLines.size(); ++i)
    in.distances.push_back({dd.distLines[i].this_, dd.distLines[i].that, dd.distSurveys[i][0]});
  const AzimuthData_& ad = net.AzimuthData;
  for (std::size_t i = 0; i < ad.azimlines.size(); ++i)
    in.azimuths.push_back({ad.azimlines[i].this_, ad.azimlines[i].that, ad.azimuthSurveys[i][0]});
  for (const besideData_& b : net.BesideData) in.clockwiseTriples.push_back({b.p1, b.p2, b.p3});
  std::vector<std::optional<coor_2>> placed(static_cast<std::size_t>(net.pntSum));
  for (int i = 0; i < net.pntSum; ++i)
    if (w.isFixed(i)) placed[std::size_t(i)] = w.at(i);
  placeByRigidParts(in, placed);
  for (int i = 0; i < net.pntSum; ++i)
    if (!w.isFixed(i) && placed[std::size_t(i)]) w.fix(i, *placed[std::size_t(i)]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TplaneNetAdjust::TplaneNetAdjust() { setDefaults(); }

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
  prepared = false;
  ErrUnit = "(秒)\"";
}

int TplaneNetAdjust::pointNo(const std::string& name) const {
  const auto it = nameIndex_.find(upperCase(trim(name)));
  return it == nameIndex_.end() ? -1 : it->second;
}

void TplaneNetAdjust::rebuildIndex() {
  nameIndex_.clear();
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    nameIndex_.emplace(upperCase(netPnts[i]), static_cast<int>(i));
}

void TplaneNetAdjust::report(int line, const std::string& message) { reportInput(line, message); }

TStringList TplaneNetAdjust::checkObservationText(const TStringList& lines) {
  TStringList problems;
  std::vector<std::string> stationOrder;
  std::unordered_map<std::string, std::vector<int>> stationLines;
  int state = 0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string line = upperCase(trim(lines[li]));
    if (line.empty()) continue;
    const TStringList f = fieldsOf(line);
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

void TplaneNetAdjust::collectPoints() {
  netPnts.clear();
  pntSum = 0;
  sumunknownpoint = 0;
  unknwnsum = 0;
  // Checked before blank lines go, so that the line numbers are those of the text as given.
  textProblems = checkObservationText(surveydata);
  TStringList cleaned;
  sourceLine_.clear();
  for (std::size_t i = 0; i < surveydata.size(); ++i) {
    std::string t = upperCase(trim(surveydata[i]));
    if (t.empty()) continue;
    cleaned.push_back(std::move(t));
    sourceLine_.push_back(static_cast<int>(i) + 1);
  }
  surveydata = std::move(cleaned);
  if (!textProblems.empty()) {
    rebuildIndex();
    return;
  }

  TStringList known;
  std::unordered_map<std::string, int> seen;
  std::size_t li = 1;
  for (; li < surveydata.size(); ++li) {
    const TStringList f = fieldsOf(surveydata[li]);
    if (f.size() <= 1) break;
    known.push_back(f[0]);
  }
  for (; li < surveydata.size(); ++li) {
    const TStringList f = fieldsOf(surveydata[li]);
    // Targets of point-side and H lines take part in no equation: as points of their own they
    // could never be placed.
    if (f.size() > 1) {
      const char t = typeLetter(f);
      if (t != 'L' && t != 'S' && t != 'A') continue;
    }
    if (seen.emplace(f[0], 0).second) netPnts.push_back(f[0]);
  }
  sumunknownpoint = orderPoints(known);
  unknwnsum = 2 * sumunknownpoint;
  rebuildIndex();
}

void TplaneNetAdjust::readObservations() {
  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1);
  directionData.clear();
  distanceData = DistanceData_{};
  distanceData.sorted = distAverage;
  distanceData.distSurveys = twoarray(0, distAverage ? 6 : 2);
  AzimuthData = AzimuthData_{};
  AzimuthData.azimuthSurveys = twoarray(0, 2);
  BesideData.clear();
  inputProblems.clear();
  surveySum = 0;
  if (!textProblems.empty() || surveydata.empty()) return;

  auto lineNo = [this](std::size_t li) {
    return li < sourceLine_.size() ? sourceLine_[li] : static_cast<int>(li) + 1;
  };

  // Precision line.
  {
    const TStringList f = fieldsOf(surveydata[0]);
    const auto a = parseFloat(f.size() > 0 ? f[0] : ""), b = parseFloat(f.size() > 1 ? f[1] : ""),
               c = parseFloat(f.size() > 2 ? f[2] : "");
    if (!a || !b || !c) {
      report(lineNo(0), "先验精度参数不是数值:" + surveydata[0]);
    } else {
      ma = *a;
      msa = *b;
      msb = *c;
      if (ma <= 0) report(lineNo(0), "方向观测中误差必须大于0:" + surveydata[0]);
      if (msa < 0 || msb < 0) report(lineNo(0), "距离标称误差不能为负:" + surveydata[0]);
    }
  }

  // Known points.
  std::size_t li = 1;
  std::vector<std::pair<int, std::size_t>> knownAt;  // point, text line
  for (; li < surveydata.size(); ++li) {
    const TStringList f = fieldsOf(surveydata[li]);
    if (f.size() <= 1) break;
    const auto x = parseFloat(f[1]), y = parseFloat(f.size() > 2 ? f[2] : "");
    if (!x || !y) {
      report(lineNo(li), "已知点" + f[0] + "的坐标不是数值:" + surveydata[li]);
      continue;
    }
    if (std::abs(*x) > kMaxCoordinate || std::abs(*y) > kMaxCoordinate) {
      report(lineNo(li), "已知点" + f[0] + "的坐标超出范围:" + surveydata[li]);
      continue;
    }
    const int i = pointNo(f[0]);
    if (i < 0) continue;
    for (const auto& [j, at] : knownAt)
      if (j == i && (coor(i).x != *x || coor(i).y != *y)) {
        report(lineNo(li),
               "已知点" + f[0] + "的坐标与第" + std::to_string(lineNo(at)) + "行不同:" + surveydata[li]);
        break;
      }
    approximateCoor[2 * std::size_t(i)][0] = *x;
    approximateCoor[2 * std::size_t(i) + 1][0] = *y;
    knownAt.emplace_back(i, li);
  }
  {
    // Two known points in one place would give a side of length zero and no azimuth.
    std::map<std::pair<double, double>, int> place;
    std::vector<char> seenPoint(static_cast<std::size_t>(pntSum), 0);
    for (const auto& [i, at] : knownAt) {
      if (seenPoint[std::size_t(i)]) continue;  // a name given twice: its last coordinates stand
      seenPoint[std::size_t(i)] = 1;
      const coor_2 p = coor(i);
      const auto [pos, fresh] = place.emplace(std::pair{p.x, p.y}, i);
      if (!fresh)
        report(lineNo(at),
               "已知点" + netPnts[std::size_t(i)] + "与" + netPnts[std::size_t(pos->second)] + "坐标相同");
    }
  }

  // Station blocks.
  int station = -1;
  bool newSetDue = false;
  std::vector<int> setOf(static_cast<std::size_t>(pntSum), -1);
  std::map<std::pair<int, int>, std::size_t> distRow;
  for (; li < surveydata.size(); ++li) {
    const std::string& text = surveydata[li];
    const TStringList f = fieldsOf(text);
    if (f.size() == 1) {
      station = pointNo(f[0]);
      newSetDue = true;
      continue;
    }
    const char type = typeLetter(f);
    if (type != 'L' && type != 'S' && type != 'A' && type != 'B') continue;
    const int target = pointNo(f[0]);
    if (station < 0 || target < 0) continue;
    if (type == 'B') {
      BesideData.push_back({station, target, pointNo(f.size() > 2 ? f[2] : "")});
      continue;
    }
    if (target == station) {
      report(lineNo(li), "照准点与测站相同:" + text);
      continue;
    }
    const auto value = parseFloat(f.size() > 2 ? f[2] : "");
    if (!value) {
      report(lineNo(li), "观测值不是数值:" + text);
      continue;
    }
    const bool sigmaGiven = f.size() > 3 && !f[3].empty();
    const auto sigma = sigmaGiven ? parseFloat(f[3]) : std::optional<double>(0.0);
    if (!sigma) {
      report(lineNo(li), "观测值中误差不是数值:" + text);
      continue;
    }

    if ((type == 'L' || type == 'A') && std::abs(*value) > 360.0) {
      report(lineNo(li), "角度值超出范围:" + text);
      continue;
    }
    if (type == 'L') {
      if (sigmaGiven && *sigma <= 0) {
        report(lineNo(li), "方向观测中误差必须大于0:" + text);
        continue;
      }
      if (newSetDue) {
        // A set of fewer than two directions carries nothing: the next station reuses it.
        if (!directionData.empty() && directionData.back().directions.size() < 2) {
          Directiondata_& last = directionData.back();
          if (last.stationID >= 0 && setOf[std::size_t(last.stationID)] == int(directionData.size()) - 1)
            setOf[std::size_t(last.stationID)] = -1;
          last = Directiondata_{};
          last.stationID = station;
        } else {
          directionData.push_back(Directiondata_{});
          directionData.back().stationID = station;
        }
        if (setOf[std::size_t(station)] < 0) setOf[std::size_t(station)] = int(directionData.size()) - 1;
        newSetDue = false;
      }
      const double reading = dmsToRad(*value), ml = sigmaGiven ? *sigma : ma;
      Directiondata_& first = directionData[std::size_t(setOf[std::size_t(station)])];
      const auto pos = std::find(first.directions.begin(), first.directions.end(), target);
      if (pos != first.directions.end()) {
        const auto k = std::size_t(pos - first.directions.begin());
        first.DL[k] = reading;
        first.ml[k] = ml;
      } else {
        Directiondata_& cur = directionData.back();
        cur.directions.push_back(target);
        cur.DL.push_back(reading);
        cur.ml.push_back(ml);
      }
    } else if (type == 'S') {
      if (*value <= 0) {
        report(lineNo(li), "距离必须大于0:" + text);
        continue;
      }
      if (*value > kMaxCoordinate) {
        report(lineNo(li), "距离超出范围:" + text);
        continue;
      }
      const double s = *value;
      const double sd = sigmaGiven ? *sigma : distanceError(distWeightType == 1, s, msb, msa);
      twoarray& t = distanceData.distSurveys;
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
            const double w1 = 1.0 / (r[3] * r[3]), w2 = 1.0 / (r[5] * r[5]);
            const double var = 1.0 / (w1 + w2);
            r[1] = std::sqrt(var);
            r[0] = (r[2] * w1 + r[4] * w2) * var;
          }
          continue;
        }
        distRow.emplace(key, t.rows());
        t.resize(t.rows() + 1, 6);
        double* r = t[t.rows() - 1];
        r[0] = r[2] = s;
        r[1] = r[3] = sd;
        distanceData.distLines.push_back({key.first, key.second});
      } else {
        t.resize(t.rows() + 1, 2);
        t[t.rows() - 1][0] = s;
        t[t.rows() - 1][1] = sd;
        distanceData.distLines.push_back({station, target});
      }
    } else {  // 'A'
      twoarray& t = AzimuthData.azimuthSurveys;
      t.resize(t.rows() + 1, 2);
      t[t.rows() - 1][0] = dmsToRad(*value);
      t[t.rows() - 1][1] = sigmaGiven ? std::max(0.0, *sigma) : 0.0;
      AzimuthData.azimlines.push_back({station, target});
    }
  }

  reportInputProblems();
}

void TplaneNetAdjust::countObservations() {
  sumbear = static_cast<int>(directionData.size());
  sumdirection = 0;
  for (const Directiondata_& d : directionData) sumdirection += static_cast<int>(d.directions.size());
  sumdistance = sumknowndist = 0;
  for (std::size_t i = 0; i < distanceData.distSurveys.rows(); ++i)
    (distanceData.distSurveys[i][1] <= 0 ? sumknowndist : sumdistance) += 1;
  sumazimuth = sumknownazim = 0;
  for (std::size_t i = 0; i < AzimuthData.azimuthSurveys.rows(); ++i)
    (AzimuthData.azimuthSurveys[i][1] <= 0 ? sumknownazim : sumazimuth) += 1;

  const int known = pntSum - sumunknownpoint;
  if (known == 0) {
    beginProblemBlock("没有已知点坐标，起算数据不足。");
    adjustStatus = kNotEnoughData;
    return;
  }
  if (known == 1 && sumazimuth + sumknownazim == 0) {
    beginProblemBlock("只有一个已知坐标，没有已知方位，起算数据不足。");
    adjustStatus = kNotEnoughData;
    return;
  }
  if (known == 1 && sumknownazim == 0) {
    // One point fixes the position only; the first azimuth has to fix the rotation.
    AzimuthData.azimuthSurveys[0][1] = 0.0;
    sumknownazim = 1;
    sumazimuth -= 1;
  }
  surveySum = sumdirection + sumdistance + sumazimuth;
  conditionSum = sumknowndist + sumknownazim;
}

int TplaneNetAdjust::computeApproximateCoordinates() {
  approxSteps.assign(static_cast<std::size_t>(ApproxStep::Count), 0);
  approxOrder.clear();
  auto count = [this](ApproxStep s, int n = 1) { approxSteps[static_cast<std::size_t>(s)] += n; };
  ApproxWork w(pntSum, approximateCoor, approxOrder);
  for (int i = sumunknownpoint; i < pntSum; ++i) w.fixed[std::size_t(i)] = 1;

  for (std::size_t i = 0; i < distanceData.distLines.size(); ++i)
    w.setDist(distanceData.distLines[i].this_, distanceData.distLines[i].that,
              distanceData.distSurveys[i][0]);
  for (std::size_t i = 0; i < AzimuthData.azimlines.size(); ++i)
    w.setAz(AzimuthData.azimlines[i].this_, AzimuthData.azimlines[i].that, AzimuthData.azimuthSurveys[i][0]);

  // Working copies of the sets: the derived figures add sets and directions that live only here.
  std::vector<WorkSet> sets;
  std::vector<std::vector<int>> setsOf(static_cast<std::size_t>(pntSum));
  for (const Directiondata_& d : directionData) {
    setsOf[std::size_t(d.stationID)].push_back(static_cast<int>(sets.size()));
    sets.push_back({d.stationID, d.directions, d.DL});
  }

  // Derived figures: a station's readings and measured distances place its targets in a local
  // frame; from there each target sees the others, which gives it directions (and the figure's
  // sides) it did not observe.
  const std::size_t original = sets.size();
  // A figure holds the station's observed targets only: with the directions earlier figures
  // added, figures would grow from station to station until each held the whole network.
  std::vector<std::size_t> observedTargets(original);
  for (std::size_t s = 0; s < original; ++s) observedTargets[s] = sets[s].t.size();
  for (std::size_t s = 0; s < original; ++s) {
    if (observedTargets[s] < 2) continue;
    const int st = sets[s].station;
    std::vector<std::pair<int, coor_2>> fig{{st, {0.0, 0.0}}};
    for (std::size_t k = 0; k < observedTargets[s]; ++k)
      if (const auto d = w.storedDist(st, sets[s].t[k]))
        fig.push_back({sets[s].t[k], {*d * std::cos(sets[s].L[k]), *d * std::sin(sets[s].L[k])}});
    if (fig.size() < 3) continue;
    for (std::size_t a = 0; a < fig.size(); ++a)
      for (std::size_t b = a + 1; b < fig.size(); ++b)
        if (!w.storedDist(fig[a].first, fig[b].first))
          w.setDist(fig[a].first, fig[b].first, pointDistance(fig[a].second, fig[b].second));
    for (std::size_t fi = 1; fi < fig.size(); ++fi) {
      const int i = fig[fi].first;
      auto localAz = [&](std::size_t p) { return inverseProblem(fig[fi].second, fig[p].second).second; };
      if (setsOf[std::size_t(i)].empty()) {
        WorkSet ws{i, {}, {}};
        for (std::size_t p = 0; p < fig.size(); ++p) {
          if (p == fi) continue;
          ws.t.push_back(fig[p].first);
          ws.L.push_back(localAz(p));
        }
        setsOf[std::size_t(i)].push_back(static_cast<int>(sets.size()));
        sets.push_back(std::move(ws));
        count(ApproxStep::DerivedFigure);
        continue;
      }
      WorkSet& own = sets[std::size_t(setsOf[std::size_t(i)].front())];
      std::optional<double> offset;
      for (std::size_t p = 0; p < fig.size() && !offset; ++p)
        if (p != fi)
          if (const auto r = own.reading(fig[p].first)) offset = localAz(p) - *r;
      if (!offset) continue;
      bool added = false;
      for (std::size_t p = 0; p < fig.size(); ++p) {
        if (p == fi || own.reading(fig[p].first)) continue;
        own.t.push_back(fig[p].first);
        own.L.push_back(normRad(localAz(p) - *offset));
        added = true;
      }
      if (added) count(ApproxStep::DerivedFigure);
    }
  }

  auto remaining = [&] {
    int n = 0;
    for (int i = 0; i < sumunknownpoint; ++i) n += w.isFixed(i) ? 0 : 1;
    return n;
  };

  // Orientation and polar points look again only at what changed: a set is looked at again once
  // an azimuth, distance or position of its station or of a target appeared, a side once one of
  // its ends changed. The order in which sets and sides are taken stays that of a full scan, so
  // that the same construction places each point; the work stays linear in the points.
  std::vector<std::vector<int>> setsReading(static_cast<std::size_t>(pntSum));
  for (std::size_t s = 0; s < sets.size(); ++s)
    for (int t : sets[s].t) setsReading[std::size_t(t)].push_back(static_cast<int>(s));
  // Sides in scan order: every set's targets, then the azimuth lines.
  std::vector<std::pair<int, int>> sides;
  for (const WorkSet& set : sets)
    for (int t : set.t) sides.push_back({set.station, t});
  for (const pairsPoint_& pr : AzimuthData.azimlines) sides.push_back({pr.this_, pr.that});
  std::vector<std::vector<int>> sidesOf(static_cast<std::size_t>(pntSum));
  std::unordered_map<std::uint64_t, std::vector<int>> sidesOfPair;
  auto pairKey = [&](int i, int j) {
    return std::uint64_t(std::min(i, j)) * std::uint64_t(pntSum) + std::uint64_t(std::max(i, j));
  };
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const auto [a, b] = sides[k];
    sidesOf[std::size_t(a)].push_back(static_cast<int>(k));
    if (b != a) sidesOf[std::size_t(b)].push_back(static_cast<int>(k));
    sidesOfPair[pairKey(a, b)].push_back(static_cast<int>(k));
  }
  std::vector<char> setToLook(sets.size(), 1);
  std::set<int> sidesToLook[2];  // [0]: from any placed point, [1]: from given points only
  for (int k = 0; k < static_cast<int>(sides.size()); ++k) {
    sidesToLook[0].insert(k);
    sidesToLook[1].insert(k);
  }
  auto lookAgain = [&](int k) {
    sidesToLook[0].insert(k);
    sidesToLook[1].insert(k);
  };
  w.onChange = [&](int i, int j) {
    for (int s : setsOf[std::size_t(i)]) setToLook[std::size_t(s)] = 1;
    if (j < 0) {
      for (int s : setsReading[std::size_t(i)]) setToLook[std::size_t(s)] = 1;
      for (int k : sidesOf[std::size_t(i)]) lookAgain(k);
      return;
    }
    for (int s : setsOf[std::size_t(j)]) setToLook[std::size_t(s)] = 1;
    if (const auto it = sidesOfPair.find(pairKey(i, j)); it != sidesOfPair.end())
      for (int k : it->second) lookAgain(k);
  };

  // Orientation of every set that has a known azimuth: its other directions get azimuths too.
  auto orientSets = [&] {
    bool any = false, changed = true;
    while (changed) {
      changed = false;
      for (std::size_t si = 0; si < sets.size(); ++si) {
        if (!setToLook[si]) continue;
        setToLook[si] = 0;
        const WorkSet& set = sets[si];
        const int st = set.station;
        std::optional<double> ori;
        for (std::size_t k = 0; k < set.t.size() && !ori; ++k)
          if (const auto a = w.az(st, set.t[k])) ori = *a - set.L[k];
        if (!ori) continue;
        for (std::size_t k = 0; k < set.t.size(); ++k) {
          if (w.az(st, set.t[k])) continue;
          w.setAz(st, set.t[k], normRad(*ori + set.L[k]));
          any = changed = true;
        }
        // Its own azimuths marked it again; nothing is left for it to write.
        setToLook[si] = 0;
      }
    }
    return any;
  };
  // Polar points along sides with azimuth and distance. Errors grow along chains of polar points,
  // so points are placed from given points while that is possible, and otherwise one at a time
  // from a placed point, after which given points are tried again.
  auto polarPoints = [&](bool fromGivenOnly) {
    int placed = 0;
    auto tryPlace = [&](int p, int q) {
      if (w.isFixed(p) == w.isFixed(q)) return false;
      const int from = w.isFixed(p) ? p : q, to = from == p ? q : p;
      if (fromGivenOnly && isNewPoint(from)) return false;
      const auto d = w.dist(from, to);
      const auto a = d ? w.az(from, to) : std::nullopt;
      if (!a) return false;
      w.fix(to, polarPoint(w.at(from), *d, *a));
      count(ApproxStep::Polar);
      ++placed;
      return true;
    };
    std::set<int>& look = sidesToLook[fromGivenOnly ? 1 : 0];
    for (auto it = look.begin(); it != look.end();) {
      const int k = *it;
      // Taken off before the attempt: a placement marks the side again through its ends.
      look.erase(it);
      const bool done = tryPlace(sides[std::size_t(k)].first, sides[std::size_t(k)].second);
      if (done && !fromGivenOnly) return placed;
      it = look.upper_bound(k);
    }
    return placed;
  };
  auto orientAndPolar = [&] {
    bool fixedSome = false;
    for (;;) {
      orientSets();
      if (polarPoints(true) > 0 || polarPoints(false) > 0) {
        fixedSome = true;
        continue;
      }
      return fixedSome;
    }
  };

  // Azimuth transfer: i→j has an azimuth that i's own set cannot use; a traverse of readings and
  // known sides from i through j to an unplaced station f that observes i gives the azimuth i→f.
  auto traverseAzimuth = [&] {
    std::vector<std::vector<int>> observers(static_cast<std::size_t>(pntSum));  // sets that read a point
    for (std::size_t s = 0; s < sets.size(); ++s)
      for (int t : sets[s].t) observers[std::size_t(t)].push_back(static_cast<int>(s));
    // Only observed sets count here: a derived set is no reason to skip the transfer.
    auto hasDirection = [&](int from, int to) {
      for (int s : setsOf[std::size_t(from)])
        if (std::size_t(s) < original && sets[std::size_t(s)].reading(to)) return true;
      return false;
    };
    // The angle at cur from prev to next, clockwise, from one of cur's sets.
    auto angleAt = [&](int cur, int prev, int next) -> std::optional<double> {
      for (int s : setsOf[std::size_t(cur)]) {
        const auto lp = sets[std::size_t(s)].reading(prev), ln = sets[std::size_t(s)].reading(next);
        if (lp && ln) return *ln - *lp;
      }
      return std::nullopt;
    };
    for (std::size_t sj = 0; sj < sets.size(); ++sj) {
      const int j = sets[sj].station;
      for (int i : sets[sj].t) {
        const auto azij = w.az(i, j);
        const auto dij = w.dist(i, j);
        if (!azij || !dij || hasDirection(i, j)) continue;
        for (int sf : observers[std::size_t(i)]) {
          const int f = sets[std::size_t(sf)].station;
          if (f == j || w.isFixed(f) || !w.dist(f, i) || w.az(i, f)) continue;
          // Breadth-first over stations, in the local frame where i is the origin and i→j points north.
          struct Node {
            int prev;
            coor_2 pos;
            double inAz;  // local azimuth of the leg prev→this
          };
          std::unordered_map<int, Node> seen{{i, {-1, {0, 0}, 0}}, {j, {i, {*dij, 0.0}, 0.0}}};
          std::queue<int> todo;
          todo.push(j);
          std::optional<coor_2> end;
          while (!todo.empty() && !end) {
            const int cur = todo.front();
            todo.pop();
            const Node node = seen.at(cur);
            for (int s : setsOf[std::size_t(cur)]) {
              for (int next : sets[std::size_t(s)].t) {
                if (seen.count(next)) continue;
                const auto ang = angleAt(cur, node.prev, next);
                const auto d = w.dist(cur, next);
                if (!ang || !d) continue;
                const double a = normRad(node.inAz + kPi + *ang);
                const Node nn{cur, polarPoint(node.pos, *d, a), a};
                seen.emplace(next, nn);
                if (next == f) {
                  end = nn.pos;
                  break;
                }
                todo.push(next);
              }
              if (end) break;
            }
          }
          if (!end) continue;
          const auto [len, local] = inverseProblem({0, 0}, *end);
          if (len == 0.0) continue;
          w.setAz(i, f, normRad(*azij + local));
          count(ApproxStep::TraverseAzimuth);
          return true;
        }
      }
    }
    return false;
  };

  auto azimuthIntersection = [&] {
    bool any = false;
    for (const auto& [u, ks] : w.placedNeighbours(true)) {
      if (ks.size() < 2 || w.isFixed(u)) continue;
      for (std::size_t a = 0; a < ks.size() && !w.isFixed(u); ++a)
        for (std::size_t b = a + 1; b < ks.size() && !w.isFixed(u); ++b) {
          const auto p = intersectAzimuths(w.at(ks[a]), *w.az(ks[a], u), w.at(ks[b]), *w.az(ks[b], u));
          if (!p) continue;
          w.fix(u, *p);
          count(ApproxStep::AzimuthIntersection);
          any = true;
        }
    }
    return any;
  };

  auto distanceIntersection = [&] {
    bool any = false;
    for (const auto& [u, ks] : w.placedNeighbours(false)) {
      if (ks.size() < 3 || w.isFixed(u)) continue;
      for (std::size_t a = 0; a < ks.size() && !w.isFixed(u); ++a)
        for (std::size_t b = a + 1; b < ks.size() && !w.isFixed(u); ++b) {
          const auto c = intersectCircles(w.at(ks[a]), *w.dist(ks[a], u), w.at(ks[b]), *w.dist(ks[b], u));
          if (!c) continue;
          const std::size_t third = (a != 0) ? 0 : (b != 1 ? 1 : 2);
          const coor_2 k3 = w.at(ks[third]);
          const double d3 = *w.dist(ks[third], u);
          const double e1 = std::abs(pointDistance(c->first, k3) - d3),
                       e2 = std::abs(pointDistance(c->second, k3) - d3);
          w.fix(u, e1 < e2 ? c->first : c->second);
          count(ApproxStep::DistanceIntersection);
          any = true;
        }
    }
    return any;
  };

  // An unplaced station with a known side to one placed target r and a reading to another
  // placed target p: the sine rule in the triangle station, r, p.
  auto distanceAndAngle = [&] {
    bool any = false;
    for (const WorkSet& set : sets) {
      const int s = set.station;
      if (w.isFixed(s)) continue;
      for (std::size_t kr = 0; kr < set.t.size() && !w.isFixed(s); ++kr) {
        const int r = set.t[kr];
        const auto d = w.dist(s, r);
        if (!w.isFixed(r) || !d) continue;
        for (std::size_t kp = 0; kp < set.t.size() && !w.isFixed(s); ++kp) {
          const int p = set.t[kp];
          if (kp == kr || !w.isFixed(p)) continue;
          const Line rp = lineBetween(w.at(r), w.at(p));
          if (rp.s == 0.0) continue;
          const double theta = angleDiff(set.L[kp], set.L[kr]);  // at the station, from r to p
          const double sinPsi = -*d * std::sin(theta) / rp.s;
          if (std::abs(sinPsi) > 1.0 || std::abs(std::sin(theta)) < 1e-9) continue;
          const double psi = std::asin(sinPsi);  // the angle at p, taken acute
          if (rp.s * std::cos(psi) + *d * std::cos(theta) <= 0) continue;
          const double phi = psi + rp.alpha - theta;  // azimuth station → r
          w.fix(s, polarPoint(w.at(r), *d, normRad(phi + kPi)));
          count(ApproxStep::DistanceAndAngle);
          any = true;
        }
      }
    }
    return any;
  };

  auto resection = [&] {
    bool any = false;
    for (const WorkSet& set : sets) {
      const int s = set.station;
      if (w.isFixed(s)) continue;
      std::vector<std::size_t> placed;
      for (std::size_t k = 0; k < set.t.size(); ++k)
        if (w.isFixed(set.t[k])) placed.push_back(k);
      for (std::size_t a = 0; a + 2 < placed.size() && !w.isFixed(s); ++a)
        for (std::size_t b = a + 1; b + 1 < placed.size() && !w.isFixed(s); ++b)
          for (std::size_t c = b + 1; c < placed.size() && !w.isFixed(s); ++c) {
            const std::size_t ka = placed[a], kb = placed[b], kc = placed[c];
            const auto p = resect(w.at(set.t[ka]), w.at(set.t[kb]), w.at(set.t[kc]),
                                  angleDiff(set.L[kb], set.L[ka]), angleDiff(set.L[kc], set.L[kb]));
            if (!p) continue;
            w.fix(s, *p);
            count(ApproxStep::Resection);
            any = true;
          }
    }
    return any;
  };

  bool progress = true;
  while (remaining() > 0 && progress) {
    progress = orientAndPolar() || traverseAzimuth() || azimuthIntersection() || distanceIntersection() ||
               distanceAndAngle() || resection();
  }
  // What the constructions from the given points leave unplaced: rigid parts of the network
  // fitted onto the placed points.
  if (remaining() > 0) placeRemainingByRigidParts(*this, w);

  const int left = remaining();
  if (left > 0) {
    adjustStatus = kNotEnoughData;
    beginProblemBlock("有不能计算出近似坐标的点:");
    for (int i = 0; i < sumunknownpoint; ++i)
      if (!w.isFixed(i)) addProblemLine(netPnts[std::size_t(i)]);
  }
  return left;
}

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
  if (HelmertIterate) s0 = std::max(s0, ma);
  priorUnitWeight = s0;
}

void TplaneNetAdjust::prepareAdjust() {
  adjustStatus = kNotAdjusted;
  prepared = false;
  collectPoints();
  if (!textProblems.empty()) {
    beginProblemBlock("观测数据格式有" + std::to_string(textProblems.size()) + "处问题:");
    for (const std::string& p : textProblems) addProblemLine(p);
    adjustStatus = kNotEnoughData;
    return;
  }
  readObservations();
  if (adjustStatus < 0) return;
  countObservations();
  if (adjustStatus < 0) return;
  if (computeApproximateCoordinates() > 0) {
    adjustStatus = kNotEnoughData;
    return;
  }
  adjustStatus = kNotAdjusted;
  chooseSigma0();
  needBuildDt = true;
  buildModel();
  needBuildDt = false;
  prepared = true;
}

PlaneObservations TplaneNetAdjust::observationsFromTables() const {
  PlaneObservations o;
  for (const Directiondata_& set : directionData)
    o.directionSets.push_back({set.stationID, set.directions, set.DL, set.ml});
  for (std::size_t i = 0; i < distanceData.distLines.size(); ++i) {
    const double S = distanceData.distSurveys[i][0], sd = distanceData.distSurveys[i][1];
    o.distances.push_back({distanceData.distLines[i].this_, distanceData.distLines[i].that, S, sd, sd <= 0});
  }
  for (std::size_t i = 0; i < AzimuthData.azimlines.size(); ++i) {
    const double A = AzimuthData.azimuthSurveys[i][0], sd = AzimuthData.azimuthSurveys[i][1];
    o.azimuths.push_back({AzimuthData.azimlines[i].this_, AzimuthData.azimlines[i].that, A, sd, sd <= 0});
  }
  return o;
}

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

void TplaneNetAdjust::buildModel() {
  if (needBuildDt) makeObservations();
  std::vector<coor_2> c = coordinates();
  const PlaneAdjustment equations(observations, sumunknownpoint, c, adjustmentOptions());
  // Two points at one place give no equation; the adjustment itself says so.
  if (equations.buildModel(model)) weigh(model, K_sa);
}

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

std::string TplaneNetAdjust::failureDetail() const {
  if (adjustStatus != kComputationFailed) return {};
  const PlaneSolveFailure& f = solveFailure;
  auto name = [this](int p) { return netPnts[static_cast<std::size_t>(p)]; };
  auto valid = [this](int p) { return p >= 0 && static_cast<std::size_t>(p) < netPnts.size(); };
  if (valid(f.coincidentA) && valid(f.coincidentB))
    return coincidentPointsText(name(f.coincidentA), name(f.coincidentB));
  if (valid(f.point)) return undeterminedUnknownText(name(f.point), f.orientation);
  if (f.row >= 0) return "出错的观测值:" + describeObservation(f.row);
  return {};
}

void TplaneNetAdjust::adjust() {
  if (!prepared) {
    prepareAdjust();
  } else {
    buildModel();
  }
  if (adjustStatus < 0) return;
  iterations = 0;
  helmertSteps = 0;
  notConverged.clear();
  solveFailure = PlaneSolveFailure{};
  std::vector<coor_2> c = coordinates();
  PlaneAdjustment adjustment(observations, sumunknownpoint, c, adjustmentOptions());
  adjustment.prompter = prompter;
  adjustment.weigh = [this](LinearModel& m, double g) { weigh(m, g); };
  std::shared_ptr<LeastSquaresSolver> solvedBy;
  const PlaneAdjustmentOutcome out = adjustment.run(K_sa, model, solvedBy);
  setCoordinates(c);
  iterations = out.iterations;
  notConverged = out.ok() ? notConvergedText(out) : std::string();
  K_sa = out.estimatedDistanceFactor;
  for (const PlaneMatchingStep& step : out.matchingSteps)
    if (step.distanceVariance > 0) ++helmertSteps;
  if (helmertSteps > 0) {
    segma_L = out.directionVariance;
    segma_S = out.distanceVariance;
  }
  // The counts, the statistics and the solver of the last solution, also of a failed one.
  takeSolution(std::move(solvedBy), out.solution);
  if (out.stop == PlaneAdjustmentStop::interrupted) {
    adjustStatus = kInterrupted;
  } else if (!out.ok()) {
    adjustStatus = kComputationFailed;
    postUnitWeight = 0.0;
    recordSolveFailure(adjustment, out);
  }
}

std::string TplaneNetAdjust::describeObservation(int index) const {
  // Before the model is built the tables are all there is.
  if (observations.directionSets.empty() && observations.distances.empty() && observations.azimuths.empty())
    return describePlaneObservation(observationsFromTables(), netPnts, index);
  return describePlaneObservation(observations, netPnts, index);
}

void TplaneNetAdjust::outinfo() {
  appendInfo("控制点总数:" + std::to_string(pntSum) + " = 未知点数:" + std::to_string(sumunknownpoint) +
             " + 已知点数:" + std::to_string(pntSum - sumunknownpoint));
  appendInfo("方向观测测站数:" + std::to_string(sumbear) + ",方向观测总数:" + std::to_string(sumdirection));
  appendInfo("距离观测总数:" + std::to_string(sumdistance) +
             (sumknowndist > 0 ? ",已知距离总数:" + std::to_string(sumknowndist) : std::string()));
  if (sumazimuth + sumknownazim > 0) {
    std::string l;
    if (sumazimuth > 0) l = "方位观测总数：" + std::to_string(sumazimuth);
    if (sumknownazim > 0)
      l += (l.empty() ? "" : ",") + std::string("已知方位总数:") + std::to_string(sumknownazim);
    if (!l.empty()) appendInfo(l);
  }
  if (sumdistance > 0)
    appendInfo(std::string("距离定权方式:") + (distWeightType == 0 ? "√[A×A+BS×BS])" : "A+BS") +
               (distAverage ? ",往返观测距离先平差" : ""));
  const char* how = priorPrecisionType == -1.0 ? "距离标称误差(1km)"
                                               : (priorPrecisionType == 0.0 ? "方向观测中误差" : "指定值");
  appendInfo(std::string("先验权中误差按") + how + "确定。");
  if (HelmertIterate)
    appendInfo("边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为" +
               fmtFixed(maxHelmertIterateValue, 2) + "%,方向观测值方差σ2ll=" + fmtFixed(segma_L, 4) +
               "，距离观测值方差σ2ss=" + fmtFixed(segma_S, 4));
  if (adjustStatus > 0 && !notConverged.empty()) appendInfo(notConverged);
  TNetAdjust::outinfo();
}

}  // namespace orvik
