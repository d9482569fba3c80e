/*
 * Checks GPS baselines for loop closures and repeated measurements. Vector rows are read into
 * records, and rows with a missing end, equal ends or a missing component are skipped with a
 * finding. For loops, a breadth-first spanning forest over the point pairs yields the independent
 * loops. Each loop is then evaluated over every combination of one session per edge, and its
 * closures are compared with limits derived from the chord precision. For repeats, vectors are
 * grouped by their oriented pair and their spread is checked. orientVectors must run before pairs
 * are grouped by direction. The results go into the closure, statistics, repeated-line and detail
 * tables of the data module.
 */
#include "projects/gps/loop_closure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "base/progress.h"
#include "base/text_helpers.h"
#include "projects/gps/gps_options.h"

namespace orvik {

namespace {

// When a loop's session combinations reach this count, enumeration stops and the loop is flagged
// truncated. For example, six edges with six sessions each give 46656 combinations, so only the
// first 20000 are evaluated.
constexpr std::size_t kMaxInstances = 20000;  // session combinations evaluated per loop
// Also the number of s1…s6 session cells of the repeated-line table.
constexpr int kMostLoopVectors = 6;           // p1…p6 of the closure table

// Trimming and upper-casing make "a1 " and "A1" the same point.
std::string nameKey(const std::string& s) { return upperCase(trim(s)); }

// The 3-D table when threeD is set, otherwise the 2-D one.
Table& vectorTable(TGPSDM& dm, bool threeD) { return threeD ? dm.ADO_vct : dm.ado_vct2d; }

// One usable vector, oriented as stored.
struct VectorRecord {
  std::string from, to;  // upper case
  std::string session;   // as stored
  double d[3] = {0, 0, 0};
  double length = 0;  // m
};

struct VectorSet {
  std::vector<VectorRecord> vectors;
  TStringList findings;
};

// Each rejected row adds a finding with its 1-based row number and ends, and is left out of the
// set. In 2-D only DX and DY are read, so d[2] stays 0 and the length is the plane norm.
VectorSet readVectors(const Table& t, bool threeD) {
  VectorSet set;
  const char* const comps[] = {"DX", "DY", "DZ"};
  const int n = threeD ? 3 : 2;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    VectorRecord v;
    v.from = nameKey(t.asString(r, "this"));
    v.to = nameKey(t.asString(r, "that"));
    v.session = trim(t.asString(r, "sessn"));
    const std::string where = "第" + std::to_string(r + 1) + "行(" + v.from + "-" + v.to + ")";
    if (v.from.empty() || v.to.empty()) {
      set.findings.push_back(where + ": 缺少起点或终点，该基线未用");
      continue;
    }
    if (v.from == v.to) {
      set.findings.push_back(where + ": 起点与终点相同，该基线未用");
      continue;
    }
    bool complete = true;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      const auto x = t.asFloat(r, comps[k]);
      if (!x || !std::isfinite(*x)) {
        set.findings.push_back(where + ": 缺少" + comps[k] + "，该基线未用");
        complete = false;
        break;
      }
      v.d[k] = *x;
      sum += *x * *x;
    }
    if (!complete) continue;
    v.length = std::sqrt(sum);
    set.vectors.push_back(std::move(v));
  }
  return set;
}

// The vectors of each unordered pair of points, by session, signed for travel from the
// smaller to the larger name.
struct PairVector {
  // Position in VectorSet::vectors.
  std::size_t index;
  // +1 when the vector is stored from the smaller name to the larger, −1 otherwise.
  double sign;
};
using PairKey = std::pair<std::string, std::string>;
// The smaller name always comes first, so A-B and B-A share one key.
PairKey pairKey(const std::string& a, const std::string& b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

// A vector stored B→A lands under (A, B) with sign −1.
std::map<PairKey, std::vector<PairVector>> vectorsByPair(const std::vector<VectorRecord>& v) {
  std::map<PairKey, std::vector<PairVector>> pairs;
  for (std::size_t i = 0; i < v.size(); ++i)
    pairs[pairKey(v[i].from, v[i].to)].push_back({i, v[i].from < v[i].to ? 1.0 : -1.0});
  return pairs;
}

void setText(Table& t, std::size_t r, const char* f, const std::string& s) { t.setValue(r, f, Value{s}); }
void setNumber(Table& t, std::size_t r, const char* f, double x) { t.setValue(r, f, Value{x}); }
void setClear(Table& t, std::size_t r, const char* f) { t.setValue(r, f, Value{}); }

// The first `count` characters of UTF-8 text.
std::string leftChars(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// `num` = row number once rows have been dropped.
void renumber(Table& t) {
  for (std::size_t r = 0; r < t.rowCount(); ++r) t.setValue(r, "num", Value{static_cast<long long>(r + 1)});
}

std::string fieldName(const char* prefix, int i) { return prefix + std::to_string(i); }

// ---- loop instances ----

struct Instance {
  // One session per loop edge, in the loop's point order.
  TStringList sessions;
  double w[4] = {0, 0, 0, 0};  // wx, wy, wz, ws in mm
  double s = 0;                // m
  // Positions 0–2 get x, y or z when that component exceeds its limit, and position 3 gets S when
  // the chord exceeds its limit.
  std::string marks = "    ";
  bool synchronous = false;
};

struct LoopEvaluation {
  bool valid = false;
  std::string problem;
  double sigmaLoop = 0;  // mm
  LimitSet limits;
  std::vector<Instance> instances;  // kept ones, sorted
  std::string headingMarks;
  bool truncated = false;
};

// The enum order Wx, Wy, Wz, Ws matches w[0]…w[3], as setLoopPageControl relies on when it casts
// 0–3.
double sortValue(const Instance& i, ClosureSortKey k) { return std::fabs(i.w[static_cast<int>(k)]); }

// Returns invalid with a problem text when the loop has fewer than 3 points or an edge has no
// vector. Only instances of an enabled loop type (synchronous or asynchronous) are kept.
LoopEvaluation evaluateLoop(const TStringList& points, const VectorSet& set,
                            const std::map<PairKey, std::vector<PairVector>>& pairs,
                            const LoopCheckSettings& s) {
  LoopEvaluation e;
  const std::size_t n = points.size();
  if (n < 3) {
    e.problem = "点数少于3个";
    return e;
  }
  // The sessions of each edge, one vector per session (the first), signed for travel p_i → p_i+1.
  struct EdgeChoice {
    std::string session;
    std::size_t index;
    double sign;
  };
  std::vector<std::vector<EdgeChoice>> edges(n);
  double sumSigma2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& a = points[i];
    const std::string& b = points[(i + 1) % n];
    const auto it = pairs.find(pairKey(a, b));
    if (it == pairs.end()) {
      e.problem = "没有连接" + a + "和" + b + "的基线";
      return e;
    }
    // pv.sign × travel orients each vector for travel a→b. For example, B→A is stored with sign
    // −1, and travel A→B has +1, so its components enter negated.
    const double travel = a < b ? 1.0 : -1.0;
    std::set<std::string> seen;
    for (const PairVector& pv : it->second) {
      const std::string key = upperCase(set.vectors[pv.index].session);
      // Sessions are compared case-insensitively, and only the first vector of each session is
      // used on an edge.
      if (!seen.insert(key).second) continue;
      edges[i].push_back({set.vectors[pv.index].session, pv.index, pv.sign * travel});
    }
    // The edge σ comes from the length of its first session's vector. σ_loop = √Σσ². For example,
    // three edges of σ 5 mm give 8.66 mm.
    const double km = set.vectors[edges[i].front().index].length / 1000;
    const double sigma = s.chord.sigma(km);
    sumSigma2 += sigma * sigma;
  }
  e.sigmaLoop = std::sqrt(sumSigma2);
  e.limits = loopLimits(e.sigmaLoop, s);
  const int dims = s.threeD ? 3 : 2;

  // Odometer counters, one per edge. The number of combinations is the product of the session
  // counts, e.g. 2·1·3 = 6.
  std::vector<std::size_t> pick(n, 0);
  bool anyComponent = false, anyChord = false;
  for (std::size_t count = 0;; ++count) {
    if (count == kMaxInstances) {
      e.truncated = true;
      break;
    }
    Instance inst;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) {
      const EdgeChoice& c = edges[i][pick[i]];
      const VectorRecord& v = set.vectors[c.index];
      inst.sessions.push_back(c.session);
      // Synchronous only when every edge uses edge 0's session, compared case-insensitively.
      same = same && upperCase(c.session) == upperCase(edges[0][pick[0]].session);
      for (int k = 0; k < dims; ++k) inst.w[k] += c.sign * v.d[k];
      inst.s += v.length;
    }
    inst.synchronous = same;
    if (same ? s.synchronous : s.asynchronous) {
      // The chord is taken in metres before the ×1000 to mm. In 2-D w[2] is 0, so the chord is the
      // plane one.
      inst.w[3] = std::sqrt(inst.w[0] * inst.w[0] + inst.w[1] * inst.w[1] + inst.w[2] * inst.w[2]);
      for (double& w : inst.w) w *= 1000;
      // Synchronous limits divide σ by kSynchronous, and asynchronous ones multiply it, as in
      // loopLimits. With σ_loop 8.66 and kAsynchronous 3, the component limit is 25.98 mm and the
      // chord limit 45.0 mm.
      const double k = same ? 1 / s.kSynchronous : s.kAsynchronous;
      const double component = k * e.sigmaLoop, chord = std::sqrt(3.0) * k * e.sigmaLoop;
      for (int c = 0; c < dims; ++c)
        if (std::fabs(inst.w[c]) > component) inst.marks[static_cast<std::size_t>(c)] = "xyz"[c];
      if (inst.w[3] > chord) inst.marks[3] = 'S';
      anyComponent = anyComponent || inst.marks.find_first_of("xyz") != std::string::npos;
      anyChord = anyChord || inst.marks[3] == 'S';
      e.instances.push_back(std::move(inst));
    }
    // Next combination of one session per edge.
    std::size_t i = 0;
    while (i < n && ++pick[i] == edges[i].size()) pick[i++] = 0;
    if (i == n) break;
  }
  // An upper-case X flags a chord excess in the heading, while instances use S.
  e.headingMarks = std::string(anyComponent ? "x" : "") + (anyChord ? "X" : "");
  // The stable sort keeps enumeration order among equal values.
  std::stable_sort(e.instances.begin(), e.instances.end(), [&](const Instance& x, const Instance& y) {
    return s.descending ? sortValue(x, s.sortKey) > sortValue(y, s.sortKey)
                        : sortValue(x, s.sortKey) < sortValue(y, s.sortKey);
  });
  e.valid = true;
  return e;
}

// Blank p cells are skipped, so a gap does not split the loop.
TStringList loopPoints(const Table& closure, std::size_t row) {
  TStringList points;
  for (int i = 1; i <= kMostLoopVectors; ++i) {
    const std::string p = nameKey(closure.asString(row, fieldName("p", i)));
    if (!p.empty()) points.push_back(p);
  }
  return points;
}

// Requires at least one instance, which the caller ensures. The limits are shown only when a
// single loop type is checked; with both types the columns are cleared.
void fillLoopRow(Table& t, std::size_t r, const LoopEvaluation& e, const LoopCheckSettings& s) {
  const bool onlySync = s.synchronous && !s.asynchronous;
  const bool onlyAsync = s.asynchronous && !s.synchronous;
  std::string tor = e.headingMarks;
  if (tor.empty() && s.showPassed) tor = "合限";
  setText(t, r, "tor", tor);
  if (onlySync) {
    setNumber(t, r, "dx", e.limits.synchronousComponent);
    setNumber(t, r, "ds", e.limits.synchronousChord);
  } else if (onlyAsync) {
    setNumber(t, r, "dx", e.limits.asynchronousComponent);
    setNumber(t, r, "ds", e.limits.asynchronousChord);
  } else {
    setClear(t, r, "dx");
    setClear(t, r, "ds");
  }
  // The instance shown: the largest by the sort key.
  const Instance* shown = &e.instances.front();
  if (!s.descending) {
    const Instance& last = e.instances.back();
    const auto rowLimit = t.asFloat(r, "dx");
    if (s.sortKey == ClosureSortKey::Ws || (rowLimit && sortValue(last, s.sortKey) > *rowLimit))
      shown = &last;
  }
  setNumber(t, r, "wx", shown->w[0]);
  setNumber(t, r, "wy", shown->w[1]);
  if (s.threeD)
    setNumber(t, r, "wz", shown->w[2]);
  else
    setClear(t, r, "wz");
  setNumber(t, r, "ws", shown->w[3]);
  setNumber(t, r, "s", shown->s);
  if (shown->s > 0)
    setNumber(t, r, "ppm", std::round(shown->w[3] / shown->s * 10000) / 10);
  else
    setClear(t, r, "ppm");
}

// total is never zero here, because fillStatistics returns early on an empty closure table.
std::string countCell(int count, int total) {
  return std::to_string(count) + "(" + fmtFixed(100.0 * count / total, 1) + "%)";
}

// The statistics of the closures against σ_w (σ of the loop for components, √3 of it for the chord).
int fillStatistics(Table& stats, const Table& closure, const std::vector<double>& sigmaOfRow, bool threeD,
                   bool clearFirst) {
  if (clearFirst || closure.empty()) stats.clear();
  if (closure.empty()) return 0;
  const int total = static_cast<int>(closure.rowCount());
  const char* const names[] = {"Wx", "Wy", "Wz", "Ws"};
  const char* const fields[] = {"wx", "wy", "wz", "ws"};
  const char* const columns[] = {"0≤w≤σ", "σ<w≤2σ", "2σ<w≤3σ", ">3σ"};
  int overChord = 0;
  for (int c = 0; c < 4; ++c) {
    if (c == 2 && !threeD) continue;
    int counts[4] = {0, 0, 0, 0};
    for (std::size_t r = 0; r < closure.rowCount(); ++r) {
      const double sigma = sigmaOfRow[r] * (c == 3 ? std::sqrt(3.0) : 1.0);
      const double w = std::fabs(closure.asFloat(r, fields[c]).value_or(0));
      ++counts[w <= sigma ? 0 : w <= 2 * sigma ? 1 : w <= 3 * sigma ? 2 : 3];
    }
    const std::size_t row = stats.append();
    stats.setValue(row, "w", Value{std::string(names[c])});
    for (int k = 0; k < 4; ++k) stats.setValue(row, columns[k], Value{countCell(counts[k], total)});
    if (c == 3) overChord = counts[3];
  }
  return overChord;
}

// ---- repeated baselines ----

struct PairEvaluation {
  double sigma = 0;                 // mm
  double componentLimit = 0;        // √2·K_a·σ
  double chordLimit = 0;            // 2√2·σ
  double range[4] = {0, 0, 0, 0};   // largest − smallest of dx, dy, dz, S (mm)
  std::vector<std::string> labels;  // p1 of each vector
  std::vector<bool> outlier;        // a value of the vector is off the mean by more than K_a·σ
  bool anyOutlier = false;
};

// The pair's vectors, all oriented the same way (the stored vectors are oriented beforehand).
PairEvaluation evaluatePair(const std::vector<const VectorRecord*>& v, const LoopCheckSettings& s) {
  PairEvaluation p;
  p.sigma = s.chord.sigma(v.front()->length / 1000);
  p.componentLimit = std::sqrt(2.0) * s.kAsynchronous * p.sigma;
  p.chordLimit = 2 * std::sqrt(2.0) * p.sigma;
  const std::size_t n = v.size();
  // Cells of p1: the extremes of x, y, z, then of the length ("最短"/"最长"), then the outlier marks.
  std::vector<std::string> ext(n, "   "), len(n, "  "), marks(n, "    ");
  p.outlier.assign(n, false);
  const int dims = s.threeD ? 3 : 2;
  for (int c = 0; c < 4; ++c) {
    if (c == 2 && !s.threeD) continue;
    auto value = [&](std::size_t i) { return c == 3 ? v[i]->length : v[i]->d[c]; };
    double mean = 0;
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // lo and hi keep the first occurrence of each extreme.
      mean += value(i) / static_cast<double>(n);
      if (value(i) < value(lo)) lo = i;
      if (value(i) > value(hi)) hi = i;
    }
    p.range[c] = (value(hi) - value(lo)) * 1000;
    for (std::size_t i = 0; i < n; ++i)
      if (std::fabs(value(i) - mean) * 1000 > s.kAsynchronous * p.sigma) {
        marks[i][static_cast<std::size_t>(c)] = "xyzs"[c];
        p.outlier[i] = true;
        p.anyOutlier = true;
      }
    // When all values are equal, no extreme is marked, though outliers were already tested.
    if (lo == hi) continue;
    if (c < dims) {
      ext[lo][static_cast<std::size_t>(c)] = "xyz"[c];
      ext[hi][static_cast<std::size_t>(c)] = "XYZ"[c];
    } else if (c == 3) {
      len[lo] = "最短";
      len[hi] = "最长";
    }
  }
  for (std::size_t i = 0; i < n; ++i) p.labels.push_back(ext[i] + len[i] + marks[i]);
  return p;
}

std::string shareText(int count, int total) { return fmtFixed(100.0 * count / total, 1); }

}  // namespace

// With a=5, b=1 and 2 km, this gives 5.39 for the quadratic form and 7 for the linear one.
double ChordPrecision::sigma(double km) const {
  return formula == ChordFormula::Quadratic ? std::sqrt(a * a + (b * km) * (b * km)) : a + b * km;
}

// The value is trimmed and upper-cased before matching. On any failure the target control is
// unchanged, false is returned, and the reason goes to error when it is given.
bool setLoopPageControl(LoopPageControls& c, std::string_view name, std::string_view value,
                        std::string* error) {
  const std::string v = upperCase(trim(value));
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto flag = [&](bool& target) {
    if (v == "1" || v == "TRUE" || v == "YES" || v == "ON") {
      target = true;
    } else if (v == "0" || v == "FALSE" || v == "NO" || v == "OFF") {
      target = false;
    } else {
      return fail(std::string(name) + ": 需要 true 或 false, 而不是 " + std::string(value));
    }
    return true;
  };
  if (sameText(name, "chordFormula")) {
    if (v != "0" && v != "1") return fail("chordFormula: 需要 0 (σ=√(a×a + bD×bD)) 或 1 (σ=a + bD)");
    // "0" selects the quadratic form and "1" the linear one.
    c.chordFormula = v == "0" ? ChordFormula::Quadratic : ChordFormula::Linear;
    return true;
  }
  if (sameText(name, "loopSort")) {
    const char* const keys[] = {"WX", "WY", "WZ", "WS"};
    for (int k = 0; k < 4; ++k)
      if (v == keys[k]) {
        c.sortKey = static_cast<ClosureSortKey>(k);
        return true;
      }
    return fail("loopSort: 需要 Wx, Wy, Wz 或 Ws");
  }
  if (sameText(name, "descending")) return flag(c.descending);
  if (sameText(name, "showPassed")) return flag(c.showPassed);
  if (sameText(name, "clearStatistics")) return flag(c.clearStatistics);
  if (sameText(name, "showOverLimit")) return flag(c.showOverLimit);
  return fail("未知选项 " + std::string(name));
}

// Each numeric option falls back to its default when its text is not a positive finite number. The
// loop size is truncated and then clamped to 3…6, so "8" gives 6 and "2.7" gives 3. netmethod 0
// selects the 3-D table.
LoopCheckSettings loopCheckSettings(const GpsOptions& o, const LoopPageControls& c) {
  LoopCheckSettings s;
  s.chord.formula = c.chordFormula;
  s.sortKey = c.sortKey;
  s.descending = c.descending;
  s.showPassed = c.showPassed;
  s.clearStatistics = c.clearStatistics;
  s.showOverLimit = c.showOverLimit;
  s.threeD = o.netmethod == 0;
  auto positive = [](const std::string& text, double fallback) {
    const double x = textToFloat(text);
    return x > 0 && std::isfinite(x) ? x : fallback;
  };
  s.chord.a = positive(o.fixedError, 5);
  s.chord.b = positive(o.scaleError, 1);
  s.kSynchronous = positive(o.synchroLoopErrtime, 5);
  s.kAsynchronous = positive(o.asynchroLoopErrtime, 3);
  s.loopVectors = std::clamp(static_cast<int>(positive(o.LoopCount, 3)), 3, kMostLoopVectors);
  s.synchronous = o.chksynchro;
  s.asynchronous = o.chkasynchro;
  s.searchAgain = o.reseaerchLoops;
  s.searchPairsAgain = o.researchRptLines;
  s.showComponents = o.chkVctorBranch;
  return s;
}

// Rows whose stored start sorts after their end are turned round, ends swapped and components
// negated, so that every vector runs from the smaller name. Rows with a blank end are left as they
// are.
void orientVectors(TGPSDM& dm, bool threeD) {
  Table& t = vectorTable(dm, threeD);
  const char* const comps[] = {"DX", "DY", "DZ"};
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string from = t.asString(r, "this"), to = t.asString(r, "that");
    if (nameKey(from).empty() || nameKey(to).empty() || nameKey(from) <= nameKey(to)) continue;
    t.setValue(r, "this", Value{to});
    t.setValue(r, "that", Value{from});
    // In 2-D only DX and DY are negated.
    for (int k = 0; k < (threeD ? 3 : 2); ++k)
      if (const auto x = t.asFloat(r, comps[k])) t.setValue(r, comps[k], Value{-*x});
  }
  std::set<std::string> used;
  for (std::size_t r = 0; r < t.rowCount(); ++r) used.insert(upperCase(trim(t.asString(r, "sessn"))));
  int next = 1;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    if (!trim(t.asString(r, "sessn")).empty()) continue;
    while (used.count("S" + std::to_string(next))) ++next;
    const std::string name = "S" + std::to_string(next++);
    used.insert(name);
    t.setValue(r, "sessn", Value{name});
  }
  dm.VctPntsSorted = true;
}

// Points are indexed in name order, so index order equals name order. Duplicate vectors and
// vectors with equal ends add no pair.
LoopSearchResult searchLoops(const Table& vectors, int maxVectors) {
  LoopSearchResult result;
  maxVectors = std::clamp(maxVectors, 3, kMostLoopVectors);
  // Points by name order, and the distinct pairs joined by vectors.
  std::map<std::string, int> index;
  for (std::size_t r = 0; r < vectors.rowCount(); ++r)
    for (const char* f : {"this", "that"})
      if (const std::string n = nameKey(vectors.asString(r, f)); !n.empty()) index.emplace(n, 0);
  TStringList names;
  for (auto& [name, i] : index) {
    i = static_cast<int>(names.size());
    names.push_back(name);
  }
  const int n = static_cast<int>(names.size());
  std::set<std::pair<int, int>> pairSet;
  for (std::size_t r = 0; r < vectors.rowCount(); ++r) {
    const std::string a = nameKey(vectors.asString(r, "this")), b = nameKey(vectors.asString(r, "that"));
    if (a.empty() || b.empty() || a == b) continue;
    const int i = index[a], j = index[b];
    pairSet.emplace(std::min(i, j), std::max(i, j));
  }
  std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
  for (const auto& [i, j] : pairSet) {
    neighbours[static_cast<std::size_t>(i)].push_back(j);
    neighbours[static_cast<std::size_t>(j)].push_back(i);
  }
  // Breadth-first spanning trees, one per connected part.
  std::vector<int> parent(static_cast<std::size_t>(n), -1), depth(static_cast<std::size_t>(n), -1);
  int parts = 0;
  for (int root = 0; root < n; ++root) {
    if (depth[static_cast<std::size_t>(root)] >= 0) continue;
    ++parts;
    std::vector<int> queue{root};
    depth[static_cast<std::size_t>(root)] = 0;
    for (std::size_t q = 0; q < queue.size(); ++q)
      for (int w : neighbours[static_cast<std::size_t>(queue[q])])
        if (depth[static_cast<std::size_t>(w)] < 0) {
          depth[static_cast<std::size_t>(w)] = depth[static_cast<std::size_t>(queue[q])] + 1;
          parent[static_cast<std::size_t>(w)] = queue[q];
          queue.push_back(w);
        }
  }
  // Cyclomatic number: pairs − points + connected parts. For a square with one diagonal this is 5
  // − 4 + 1 = 2.
  result.independentLoops = static_cast<int>(pairSet.size()) - n + parts;
  // The pairs outside the trees, shortest tree loop first.
  auto isTree = [&](int i, int j) {
    return parent[static_cast<std::size_t>(i)] == j || parent[static_cast<std::size_t>(j)] == i;
  };
  std::vector<std::pair<int, std::pair<int, int>>> others;
  for (const auto& [i, j] : pairSet) {
    if (isTree(i, j)) continue;
    // len counts the pair itself plus each climb towards the common ancestor, i.e. the vectors of
    // its loop in the tree.
    int a = i, b = j, len = 1;
    while (a != b) {
      if (depth[static_cast<std::size_t>(a)] < depth[static_cast<std::size_t>(b)]) std::swap(a, b);
      a = parent[static_cast<std::size_t>(a)];
      ++len;
    }
    others.push_back({len, {i, j}});
  }
  // Shortest tree loops first, then by index, so the result does not depend on the table's row
  // order.
  std::sort(others.begin(), others.end());
  // Each loop: the shortest way from one end of its pair to the other through the pairs taken so
  // far, at most maxVectors − 1 steps, searched breadth-first from that end only.
  std::vector<std::vector<int>> taken(static_cast<std::size_t>(n));
  for (int w = 0; w < n; ++w)
    if (parent[static_cast<std::size_t>(w)] >= 0) {
      taken[static_cast<std::size_t>(w)].push_back(parent[static_cast<std::size_t>(w)]);
      taken[static_cast<std::size_t>(parent[static_cast<std::size_t>(w)])].push_back(w);
    }
  // stamp holds the number of the search that last reached a point, so the visited marks need no
  // reset between searches.
  std::vector<int> stamp(static_cast<std::size_t>(n), -1), from(static_cast<std::size_t>(n), -1),
      steps(static_cast<std::size_t>(n), 0);
  int search = 0;
  for (const auto& [treeLength, pair] : others) {
    const auto [u, v] = pair;
    ++search;
    std::vector<int> queue{u};
    stamp[static_cast<std::size_t>(u)] = search;
    steps[static_cast<std::size_t>(u)] = 0;
    bool found = false;
    for (std::size_t q = 0; q < queue.size() && !found; ++q) {
      const int x = queue[q];
      // At most maxVectors − 1 steps, so the path plus the pair itself has no more than maxVectors
      // vectors.
      if (steps[static_cast<std::size_t>(x)] >= maxVectors - 1) continue;
      for (int w : taken[static_cast<std::size_t>(x)]) {
        if (stamp[static_cast<std::size_t>(w)] == search) continue;
        stamp[static_cast<std::size_t>(w)] = search;
        from[static_cast<std::size_t>(w)] = x;
        steps[static_cast<std::size_t>(w)] = steps[static_cast<std::size_t>(x)] + 1;
        if (w == v) {
          found = true;
          break;
        }
        queue.push_back(w);
      }
    }
    // The pair joins the graph whether or not a loop was found, so later loops may pass through
    // it.
    taken[static_cast<std::size_t>(u)].push_back(v);
    taken[static_cast<std::size_t>(v)].push_back(u);
    if (!found) {
      ++result.tooLong;
      continue;
    }
    std::vector<int> loop;
    for (int x = v; x != u; x = from[static_cast<std::size_t>(x)]) loop.push_back(x);
    loop.push_back(u);
    // The smallest name first, then towards its smaller neighbour.
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
    if (loop[1] > loop.back()) std::reverse(loop.begin() + 1, loop.end());
    TStringList points;
    for (int x : loop) points.push_back(names[static_cast<std::size_t>(x)]);
    result.loops.push_back(std::move(points));
  }
  // Loops are ordered by their point names.
  std::sort(result.loops.begin(), result.loops.end());
  return result;
}

// With σ_loop 8.66, kSynchronous 5 and kAsynchronous 3, this gives 1.73, 3.0, 25.98 and 45.0 mm.
LimitSet loopLimits(double sigmaLoop, const LoopCheckSettings& s) {
  LimitSet l;
  l.synchronousComponent = sigmaLoop / s.kSynchronous;
  l.synchronousChord = std::sqrt(3.0) * sigmaLoop / s.kSynchronous;
  l.asynchronousComponent = s.kAsynchronous * sigmaLoop;
  l.asynchronousChord = std::sqrt(3.0) * s.kAsynchronous * sigmaLoop;
  return l;
}

LoopCheckResult checkLoopClosures(TGPSDM& dm, const LoopCheckSettings& s, Progress* progress) {
  LoopCheckResult result;
  // Vectors added since the last orientation may lack a session: they get one before the check.
  const Table& vectors = vectorTable(dm, s.threeD);
  bool sessionMissing = false;
  for (std::size_t r = 0; r < vectors.rowCount() && !sessionMissing; ++r)
    sessionMissing = trim(vectors.asString(r, "sessn")).empty();
  if (!dm.VctPntsSorted || sessionMissing) orientVectors(dm, s.threeD);
  VectorSet set = readVectors(vectors, s.threeD);
  result.findings = set.findings;
  const auto pairs = vectorsByPair(set.vectors);
  Table& closure = dm.ADO_closure;
  // Candidate loops are searched among usable vectors only, so a rejected row never makes a loop.
  if (s.searchAgain) {
    closure.clear();
    Table usable("usable");
    usable.addField("this", FieldType::String);
    usable.addField("that", FieldType::String);
    for (const VectorRecord& v : set.vectors) {
      const std::size_t r = usable.append();
      usable.setValue(r, "this", Value{v.from});
      usable.setValue(r, "that", Value{v.to});
    }
    const LoopSearchResult found = searchLoops(usable, s.loopVectors);
    if (found.tooLong > 0)
      result.notes.push_back("另有" + std::to_string(found.tooLong) + "个独立闭合环的基线数多于" +
                             std::to_string(std::clamp(s.loopVectors, 3, kMostLoopVectors)) + "条，未列出。");
    for (const TStringList& loop : found.loops) {
      const std::size_t r = closure.append();
      closure.setValue(r, "num", Value{static_cast<long long>(r + 1)});
      for (std::size_t i = 0; i < loop.size(); ++i)
        closure.setValue(r, fieldName("p", static_cast<int>(i + 1)), Value{loop[i]});
    }
  }
  std::vector<bool> drop(closure.rowCount(), false);
  std::vector<double> sigmaOfRow(closure.rowCount(), 0);
  for (std::size_t r = 0; r < closure.rowCount(); ++r) {
    // Progress is reported every 64 loops. Cancelling returns at once, before any row is dropped
    // or the statistics rebuilt.
    if (progress && r % 64 == 0 &&
        !progress->step("闭合环", static_cast<int>(r), static_cast<int>(closure.rowCount()))) {
      result.cancelled = true;
      return result;
    }
    const LoopEvaluation e = evaluateLoop(loopPoints(closure, r), set, pairs, s);
    // Loops with too few points or a missing edge are deleted with a finding. A loop with no
    // instance of a checked type is dropped silently.
    if (!e.valid) {
      result.findings.push_back("闭合环" + std::to_string(r + 1) + ": " + e.problem + "，已删除该环");
      drop[r] = true;
      continue;
    }
    if (e.truncated)
      result.findings.push_back("闭合环" + std::to_string(r + 1) + ": 只计算了前" +
                                std::to_string(kMaxInstances) + "种时段组合");
    if (e.instances.empty()) {
      drop[r] = true;
      continue;
    }
    sigmaOfRow[r] = e.sigmaLoop;
    fillLoopRow(closure, r, e, s);
  }
  // The σ of each kept row, collected in the same order as the rows left after the deletion, as
  // fillStatistics needs.
  std::vector<double> keptSigma;
  for (std::size_t r = 0; r < drop.size(); ++r)
    if (!drop[r]) keptSigma.push_back(sigmaOfRow[r]);
  closure.deleteRows([&](std::size_t r) { return drop[r]; });
  renumber(closure);
  result.loops = static_cast<int>(closure.rowCount());
  // overLimit is the statistics' count of chord closures beyond 3·√3·σ.
  result.overLimit = fillStatistics(dm.ADO_closstatic, closure, keptSigma, s.threeD, s.clearStatistics);
  if (result.overLimit > 0) result.message = "闭合环超限" + std::to_string(result.overLimit) + "条";
  if (!closure.empty()) {
    closure.setCurrent(0);
    showLoopInstances(dm, s, 0);
  } else {
    dm.ADO_cloDetail.clear();
  }
  return result;
}

// The heading row holds the point names in s1… and the four limits in the wx, wy, wz and ws
// columns. It is followed by one row per kept instance, in sorted order. Returns false when the
// row is out of range or the loop can no longer be evaluated.
bool showLoopInstances(TGPSDM& dm, const LoopCheckSettings& s, std::size_t loopRow) {
  Table& detail = dm.ADO_cloDetail;
  detail.clear();
  if (loopRow >= dm.ADO_closure.rowCount()) return false;
  const VectorSet set = readVectors(vectorTable(dm, s.threeD), s.threeD);
  const TStringList points = loopPoints(dm.ADO_closure, loopRow);
  const LoopEvaluation e = evaluateLoop(points, set, vectorsByPair(set.vectors), s);
  if (!e.valid) return false;
  const std::size_t h = detail.append();
  for (std::size_t i = 0; i < points.size(); ++i)
    setText(detail, h, fieldName("s", int(i + 1)).c_str(), points[i]);
  setNumber(detail, h, "wx", e.limits.synchronousComponent);
  setNumber(detail, h, "wy", e.limits.synchronousChord);
  setNumber(detail, h, "wz", e.limits.asynchronousComponent);
  setNumber(detail, h, "ws", e.limits.asynchronousChord);
  setText(detail, h, "tor", e.headingMarks);
  if (!e.instances.empty()) setNumber(detail, h, "s", e.instances.front().s);
  for (const Instance& inst : e.instances) {
    const std::size_t r = detail.append();
    for (std::size_t i = 0; i < inst.sessions.size(); ++i)
      setText(detail, r, fieldName("s", int(i + 1)).c_str(), inst.sessions[i]);
    setNumber(detail, r, "wx", inst.w[0]);
    setNumber(detail, r, "wy", inst.w[1]);
    if (s.threeD) setNumber(detail, r, "wz", inst.w[2]);
    setNumber(detail, r, "ws", inst.w[3]);
    setNumber(detail, r, "s", inst.s);
    setText(detail, r, "tor", "(" + inst.marks + ")");
    setText(detail, r, "LoopType", inst.synchronous ? "同步环" : "异步环");
  }
  return true;
}

// A row has passed when its tor cell is blank or "合限". With passed set, those rows are deleted;
// otherwise the marked ones are. Returns the number deleted.
int deleteLoopRows(TGPSDM& dm, bool passed) {
  return static_cast<int>(dm.ADO_closure.deleteRows([&](std::size_t r) {
    const std::string tor = trim(dm.ADO_closure.asString(r, "tor"));
    const bool ok = tor.empty() || tor == "合限";
    return ok == passed;
  }));
}

namespace {

// Matches the stored direction exactly, so it relies on orientVectors having put both directions
// into one order.
std::vector<const VectorRecord*> pairVectors(const VectorSet& set, const std::string& a,
                                             const std::string& b) {
  std::vector<const VectorRecord*> v;
  for (const VectorRecord& r : set.vectors)
    if (r.from == a && r.to == b) v.push_back(&r);
  return v;
}

}  // namespace

// Orientation always runs first, so A→B and B→A fall under one key. When the pair list is rebuilt
// it lists every pair, and pairs with fewer than two vectors are then dropped together with rows
// whose pair has vanished.
RepeatCheckResult checkRepeatedBaselines(TGPSDM& dm, const LoopCheckSettings& s) {
  RepeatCheckResult result;
  orientVectors(dm, s.threeD);
  const VectorSet set = readVectors(vectorTable(dm, s.threeD), s.threeD);
  result.findings = set.findings;
  std::map<PairKey, std::vector<const VectorRecord*>> byPair;
  for (const VectorRecord& v : set.vectors) byPair[{v.from, v.to}].push_back(&v);
  Table& t = dm.ADO_rptLine;
  if (s.searchPairsAgain) {
    t.clear();
    for (const auto& [key, list] : byPair) {
      const std::size_t r = t.append();
      t.setValue(r, "num", Value{static_cast<long long>(r + 1)});
      setText(t, r, "p1", key.first);
      setText(t, r, "p2", key.second);
    }
  }
  std::vector<bool> drop(t.rowCount(), false);
  int within = 0, near = 0, over = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto it = byPair.find({nameKey(t.asString(r, "p1")), nameKey(t.asString(r, "p2"))});
    if (it == byPair.end() || it->second.size() < 2) {
      drop[r] = true;
      continue;
    }
    const auto& v = it->second;
    const PairEvaluation p = evaluatePair(v, s);
    setNumber(t, r, "dx", p.componentLimit);
    setNumber(t, r, "ds", p.chordLimit);
    setNumber(t, r, "wx", p.range[0]);
    setNumber(t, r, "wy", p.range[1]);
    if (s.threeD)
      setNumber(t, r, "wz", p.range[2]);
    else
      setClear(t, r, "wz");
    setNumber(t, r, "ws", p.range[3]);
    setNumber(t, r, "s", v.front()->length);
    for (int i = 1; i <= 6; ++i) {
      std::string cell;
      // The first five characters of each session, leaving blanks past the last vector. With more
      // than six vectors, the sixth cell adds the total, e.g. "(共8条)".
      if (static_cast<std::size_t>(i) <= v.size())
        cell = leftChars(v[static_cast<std::size_t>(i - 1)]->session, 5);
      if (i == 6 && v.size() > 6) cell += "(共" + std::to_string(v.size()) + "条)";
      setText(t, r, fieldName("s", i).c_str(), cell);
    }
    // A chord range above its limit is over. A passing row shows "合限" when over-limit display is
    // on, else "?" when component outliers are wanted and any exists.
    std::string tor;
    if (p.range[3] > p.chordLimit)
      tor = s.showOverLimit ? "超限" : "×";
    else if (s.showOverLimit)
      tor = "合限";
    else if (s.showComponents && p.anyOutlier)
      tor = "?";
    setText(t, r, "tor", tor);
    // The classes are over (chord range above the limit), near (above half the limit) and within.
    if (p.range[3] > p.chordLimit)
      ++over;
    else if (p.range[3] > p.chordLimit / 2)
      ++near;
    else
      ++within;
  }
  t.deleteRows([&](std::size_t r) { return drop[r]; });
  renumber(t);
  result.pairs = static_cast<int>(t.rowCount());
  result.overLimit = over;
  // Percentages are of all pairs kept. For example, 10 pairs with 7 within give "占70.0%".
  if (result.pairs > 0) {
    const int n = result.pairs;
    result.summary = "共有" + std::to_string(n) + "条,其中 " + std::to_string(within) + "条,占" +
                     shareText(within, n) + "%," + std::to_string(near) + "条,占" + shareText(near, n) +
                     "%," +
                     (over == 0 ? std::string("全部合限")
                                : "超限" + std::to_string(over) + "条,占" + shareText(over, n) + "%");
  }
  if (over > 0) result.message = "重复边有超限！";
  if (!t.empty()) {
    t.setCurrent(0);
    showRepeatedVectors(dm, s, 0);
  } else {
    dm.ADO_rptDetail.clear();
  }
  return result;
}

// The heading row holds the limits, then one row per vector: p1 holds its extreme and outlier
// label, p2 its session, and health "超限" when it is an outlier. Returns false when the row is out
// of range or fewer than two vectors remain.
bool showRepeatedVectors(TGPSDM& dm, const LoopCheckSettings& s, std::size_t pairRow) {
  Table& d = dm.ADO_rptDetail;
  d.clear();
  const Table& t = dm.ADO_rptLine;
  if (pairRow >= t.rowCount()) return false;
  const VectorSet set = readVectors(vectorTable(dm, s.threeD), s.threeD);
  const auto v = pairVectors(set, nameKey(t.asString(pairRow, "p1")), nameKey(t.asString(pairRow, "p2")));
  if (v.size() < 2) return false;
  const PairEvaluation p = evaluatePair(v, s);
  // The heading row: component limit under the components, chord limit under the length (mm).
  const std::size_t h = d.append();
  setText(d, h, "p1", "限差(mm)");
  setNumber(d, h, "dx", p.componentLimit);
  setNumber(d, h, "dy", p.componentLimit);
  if (s.threeD) setNumber(d, h, "dz", p.componentLimit);
  setNumber(d, h, "S", p.chordLimit);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t r = d.append();
    d.setValue(r, "num", Value{static_cast<long long>(i + 1)});
    setText(d, r, "p1", p.labels[i]);
    setText(d, r, "p2", v[i]->session);
    setNumber(d, r, "dx", v[i]->d[0]);
    setNumber(d, r, "dy", v[i]->d[1]);
    if (s.threeD) setNumber(d, r, "dz", v[i]->d[2]);
    setNumber(d, r, "S", v[i]->length);
    setText(d, r, "health", p.outlier[i] ? "超限" : "");
  }
  return true;
}

}  // namespace orvik
