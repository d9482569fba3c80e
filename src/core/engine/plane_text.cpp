#include "engine/plane_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "base/angles.h"
#include "base/input_check.h"

namespace orvik {

namespace {

// Coordinates and distances beyond this (m) are typing errors, and their squares would overflow.
constexpr double kMaxCoordinate = 1e9;

// Gives '\0' when the line has fewer than two fields or an empty second field, which both
// takesPart and the 'B' test reject.
char typeLetter(const TStringList& f) {
  if (f.size() < 2 || f[1].empty()) return '\0';
  return f[1][0];
}

// Only these types make their target a point in collectPoints; a 'B' line becomes an observation
// but adds no point.
bool takesPart(char type) { return type == 'L' || type == 'S' || type == 'A'; }

// Indexes li count the kept lines, not the lines of the text as given; find maps them back through
// lineNumbers.
class Reader {
 public:
  Reader(PlaneText& t, const PlaneTextRules& rules) : t_(t), rules_(rules) {
    fields_.reserve(t.lines.size());
    for (const std::string& l : t.lines) fields_.push_back(planeTextFields(l, rules));
  }

  const TStringList& fields(std::size_t li) const { return fields_[li]; }
  std::size_t lineCount() const { return fields_.size(); }

  void find(PlaneTextFault fault, std::size_t li, std::string name = {}, std::string other = {},
            int otherLine = 0) {
    t_.findings.push_back(
        {fault, t_.lineNumbers[li], t_.lines[li], std::move(name), std::move(other), otherLine});
  }

  std::optional<double> strict(std::size_t li, std::size_t k) const {
    return parseFloat(k < fields_[li].size() ? fields_[li][k] : "");
  }

  // The lenient reading: 0 for a missing field, 0 with a finding for an unreadable one.
  double lenient(std::size_t li, std::size_t k) {
    const TStringList& f = fields_[li];
    if (k >= f.size()) return 0.0;
    const auto v = parseFloat(f[k]);
    // Only a non-empty field that parseFloat rejects is reported; an empty field is taken without
    // a finding.
    if (!f[k].empty() && !v) find(PlaneTextFault::numberReadAsZero, li);
    return v.value_or(0.0);
  }

 private:
  PlaneText& t_;
  const PlaneTextRules& rules_;
  std::vector<TStringList> fields_;
};

// The rules' values are set first and then replaced from the text. Lenient: each field is read on
// its own, so a missing one becomes 0, not the default. Strict: all three must parse or none is
// taken, so "1.8,2,X" keeps all three rule values. Range faults are reported but the values are
// kept.
void readPrecisionLine(PlaneText& t, Reader& r, const PlaneTextRules& rules) {
  t.ma = rules.ma;
  t.msa = rules.msa;
  t.msb = rules.msb;
  if (!rules.strictNumbers) {
    t.ma = r.lenient(0, 0);
    t.msa = r.lenient(0, 1);
    t.msb = r.lenient(0, 2);
    return;
  }
  const auto a = r.strict(0, 0), b = r.strict(0, 1), c = r.strict(0, 2);
  if (!a || !b || !c) {
    r.find(PlaneTextFault::precisionNotNumber, 0);
    return;
  }
  t.ma = *a;
  t.msa = *b;
  t.msb = *c;
  if (t.ma <= 0) r.find(PlaneTextFault::precisionDirectionNotPositive, 0);
  if (t.msa < 0 || t.msb < 0) r.find(PlaneTextFault::precisionDistanceNegative, 0);
}

// The points: new ones as they appear (stations and the targets of L, S and A lines), then the
// known ones, each group sorted when the rules say so.
void collectPoints(PlaneText& t, const Reader& r, std::size_t blockStart, const PlaneTextRules& rules) {
  TStringList known;
  std::unordered_set<std::string> isKnown;
  for (std::size_t li = 1; li < blockStart; ++li) {
    const std::string& name = r.fields(li)[0];
    if (!name.empty() && isKnown.insert(name).second) known.push_back(name);
  }
  TStringList fresh;
  std::unordered_set<std::string> used;
  // A one-field station line always counts, so a station that nothing observes still becomes a
  // point. A longer line counts only when it is L, S or A.
  for (std::size_t li = blockStart; li < r.lineCount(); ++li) {
    const TStringList& f = r.fields(li);
    if (f.size() > 1 && !takesPart(typeLetter(f))) continue;
    if (f[0].empty() || !used.insert(f[0]).second) continue;
    // Names that are used but not known become new points, in order of first use.
    if (!isKnown.count(f[0])) fresh.push_back(f[0]);
  }
  // used holds only station and target names, so a known point that no line names is dropped here.
  if (!rules.keepUnusedKnownPoints)
    std::erase_if(known, [&used](const std::string& k) { return !used.count(k); });
  if (rules.sortPoints) {
    auto less = [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; };
    // stable_sort keeps the text order among names that compareText ranks equal.
    std::stable_sort(fresh.begin(), fresh.end(), less);
    std::stable_sort(known.begin(), known.end(), less);
  }
  // New points take indexes 0 to newPoints−1, so an index below newPoints always means a new
  // point.
  t.newPoints = static_cast<int>(fresh.size());
  t.points = std::move(fresh);
  t.points.insert(t.points.end(), known.begin(), known.end());
}

void readKnownPoints(PlaneText& t, Reader& r, std::size_t blockStart, const PlaneTextRules& rules) {
  std::vector<std::pair<int, std::size_t>> knownAt;  // point, text line
  for (std::size_t li = 1; li < blockStart; ++li) {
    const TStringList& f = r.fields(li);
    // Lenient reading does no range, conflict or coincidence checks; a later line of the same name
    // overwrites the earlier one.
    if (!rules.strictNumbers) {
      if (f[0].empty()) continue;
      const double x = r.lenient(li, 1), y = r.lenient(li, 2);
      if (const int i = t.pointIndex(f[0]); i >= 0) t.coordinates[std::size_t(i)] = {x, y};
      continue;
    }
    const auto x = r.strict(li, 1), y = r.strict(li, 2);
    if (!x || !y) {
      r.find(PlaneTextFault::knownNotNumber, li, f[0]);
      continue;
    }
    if (std::abs(*x) > kMaxCoordinate || std::abs(*y) > kMaxCoordinate) {
      r.find(PlaneTextFault::knownOutOfRange, li, f[0]);
      continue;
    }
    const int i = t.pointIndex(f[0]);
    // A known point that collectPoints dropped has no index, so its line is skipped without a
    // finding.
    if (i < 0) continue;
    coor_2& c = t.coordinates[std::size_t(i)];
    for (const auto& [j, at] : knownAt)
      if (j == i && (c.x != *x || c.y != *y)) {
        r.find(PlaneTextFault::knownConflict, li, f[0], {}, t.lineNumbers[at]);
        break;
      }
    // The later coordinates replace the earlier ones even after a conflict.
    c = {*x, *y};
    knownAt.emplace_back(i, li);
  }
  if (!rules.strictNumbers) return;
  // Two known points in one place would give a side of length zero and no azimuth.
  std::map<std::pair<double, double>, int> place;
  std::vector<char> seen(t.points.size(), 0);
  // Only exact equality of x and y counts as one place. The finding goes on this point's first
  // accepted line and names the point that took the place first.
  for (const auto& [i, at] : knownAt) {
    if (seen[std::size_t(i)]) continue;  // a name given twice: its last coordinates stand
    seen[std::size_t(i)] = 1;
    const coor_2 p = t.coordinates[std::size_t(i)];
    const auto [pos, fresh] = place.emplace(std::pair{p.x, p.y}, i);
    if (!fresh)
      r.find(PlaneTextFault::knownCoincide, at, t.points[std::size_t(i)], t.points[std::size_t(pos->second)]);
  }
}

// A station name that is not a point sets station to −1, which drops that block's lines silently.
// occupation counts every station line, so two visits to one station get different numbers. Other
// types and unknown targets are dropped without a finding.
void readStationBlocks(PlaneText& t, Reader& r, std::size_t blockStart, const PlaneTextRules& rules) {
  const bool strict = rules.strictNumbers;
  int station = -1, occupation = 0;
  for (std::size_t li = blockStart; li < r.lineCount(); ++li) {
    const TStringList& f = r.fields(li);
    if (f.size() == 1) {
      station = t.pointIndex(f[0]);
      ++occupation;
      continue;
    }
    const char type = typeLetter(f);
    if (station < 0 || !(takesPart(type) || type == 'B')) continue;
    PlaneTextObservation o;
    o.line = t.lineNumbers[li];
    o.occupation = occupation;
    o.station = station;
    o.target = t.pointIndex(f[0]);
    o.type = type;
    if (o.target < 0) continue;
    if (type == 'B') {
      // 'B' lines carry no value or σ and skip the station-equals-target check; third is −1 when
      // the third field is missing or names no point.
      o.third = t.pointIndex(f.size() > 2 ? f[2] : "");
      t.observations.push_back(o);
      continue;
    }
    if (o.target == station) {
      r.find(PlaneTextFault::targetIsStation, li);
      continue;
    }
    double value = 0.0;
    if (strict) {
      const auto v = r.strict(li, 2);
      if (!v) {
        r.find(PlaneTextFault::valueNotNumber, li);
        continue;
      }
      value = *v;
    } else {
      value = r.lenient(li, 2);
    }
    // An empty fourth field counts as no σ.
    o.sigmaGiven = f.size() > 3 && !f[3].empty();
    // The strict reading refuses the line before looking at the value; the lenient one reads the
    // σ of a distance only once the distance is taken.
    auto readSigma = [&]() -> bool {
      if (!o.sigmaGiven) return true;
      if (!strict) {
        o.sigma = r.lenient(li, 3);
        return true;
      }
      const auto s = r.strict(li, 3);
      if (!s) r.find(PlaneTextFault::sigmaNotNumber, li);
      o.sigma = s.value_or(0.0);
      return s.has_value();
    };
    if (strict) {
      if (!readSigma()) continue;
      // L and A values beyond ±360 in d.mmss are refused; distances get their own checks below.
      if (type != 'S' && std::abs(value) > 360.0) {
        r.find(PlaneTextFault::angleOutOfRange, li);
        continue;
      }
    }
    if (type == 'L') {
      if (!strict) readSigma();
      // In the lenient reading, a σ ≤ 0, including an unreadable one read as 0, falls back to ma.
      if (o.sigmaGiven && o.sigma <= 0) {
        r.find(PlaneTextFault::directionSigmaNotPositive, li);
        if (strict) continue;
        o.sigma = t.ma;
      }
      if (!o.sigmaGiven) o.sigma = t.ma;
      o.value = dmsToRad(value);
    } else if (type == 'S') {
      // Written as !(value > 0) so that a NaN value is refused too.
      if (!(value > 0)) {
        r.find(PlaneTextFault::distanceNotPositive, li);
        continue;
      }
      if (strict && value > kMaxCoordinate) {
        r.find(PlaneTextFault::distanceOutOfRange, li);
        continue;
      }
      if (!strict) readSigma();
      if (!o.sigmaGiven) o.sigma = distanceError(rules.linearDistanceError, value, t.msb, t.msa);
      o.value = value;
    } else {
      if (!strict) readSigma();
      // The lenient reading keeps a given negative σ as it is; only the strict one clamps it to 0.
      if (!o.sigmaGiven)
        o.sigma = rules.azimuthWithoutSigmaFixed ? 0.0 : t.ma;
      else if (strict)
        o.sigma = std::max(0.0, o.sigma);  // a negative σ marks a fixed azimuth too
      o.value = dmsToRad(value);
    }
    t.observations.push_back(o);
  }
}

}  // namespace

// Only the switches change; ma, msa and msb keep their defaults.
PlaneTextRules PlaneTextRules::lenient() {
  PlaneTextRules r;
  r.blanksSeparate = false;
  r.strictNumbers = false;
  r.azimuthWithoutSigmaFixed = false;
  r.sortPoints = false;
  r.keepUnusedKnownPoints = true;
  return r;
}

TStringList planeTextFields(const std::string& line, const PlaneTextRules& rules) {
  return rules.blanksSeparate ? splitAutoTrimmed(line) : splitTrimmed(line, ",");
}

int PlaneText::pointIndex(const std::string& name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

// Blank lines are dropped before anything else, so an empty or all-blank text returns no points,
// observations or findings.
PlaneText readPlaneText(const TStringList& text, const PlaneTextRules& rules) {
  PlaneText t;
  t.ma = rules.ma;
  t.msa = rules.msa;
  t.msb = rules.msb;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Full-width punctuation and digits, as Chinese input methods type them, read as ASCII.
    std::string l = upperCase(trim(normaliseInputLine(text[i])));
    if (l.empty()) continue;
    t.lines.push_back(std::move(l));
    t.lineNumbers.push_back(static_cast<int>(i) + 1);
  }
  if (t.lines.empty()) return t;
  Reader r(t, rules);
  readPrecisionLine(t, r, rules);
  std::size_t blockStart = 1;
  while (blockStart < r.lineCount() && r.fields(blockStart).size() > 1) ++blockStart;
  // With no station block this is one past the last non-blank line; kept lines numbered 1, 2 and 4
  // give 5.
  t.firstBlockLine = blockStart < t.lines.size() ? t.lineNumbers[blockStart] : t.lineNumbers.back() + 1;
  collectPoints(t, r, blockStart, rules);
  // The index must exist before readKnownPoints and readStationBlocks, which find every point
  // through pointIndex.
  for (std::size_t i = 0; i < t.points.size(); ++i) t.index_.emplace(t.points[i], static_cast<int>(i));
  // Sized after the point list so that readKnownPoints can index it; new points stay at (0, 0).
  t.coordinates.assign(t.points.size(), coor_2{});
  readKnownPoints(t, r, blockStart, rules);
  readStationBlocks(t, r, blockStart, rules);
  return t;
}

}  // namespace orvik
