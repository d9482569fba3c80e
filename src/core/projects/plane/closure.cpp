/*
 * Finds the closures of a scanned plane network and checks their coordinate and angle misclosures
 * against twice their standard errors: connecting traverses between known orientations, traverses
 * to known points, azimuth connections, and loops closed by direction sets. Figures gives
 * directions, distances and azimuths by point number. pathSearch and Fronts find chains and loops
 * breadth-first, figureRecords turns a chain into left angles and legs, and runTraverse and
 * computeClosure sum them. ClosureSearch collects ClosureLine texts, which angleClosureError
 * parses back to estimate the angle error. closureCommand runs all of this over a quietly
 * rescanned network.
 */
#include "projects/plane/closure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <set>
#include <utility>

#include "base/angles.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

namespace {

// The closure tolerances are printed with this round value of seconds per radian.
constexpr double kRhoClosure = 206265.0;
constexpr double kTwoPi = 2.0 * kPi;

// Index view of a scanned network: directions, distances and azimuths by point numbers.
class Figures {
 public:
  // ix is built from n.Net once, and net is held by reference, so the network must outlive this
  // view.
  explicit Figures(const PlaneNetwork& n) : net(n), ix(indexNet(n.Net)) {}

  const PlaneNetwork& net;
  std::vector<StationIndex> ix;

  int count() const { return net.sumpoint; }
  // Unknown points are numbered first, so the indexes sumunknownpoint … sumpoint−1 are the known
  // points with coordinates in netcoor.
  bool isKnown(int p) const { return p >= net.sumunknownpoint && p < net.sumpoint; }
  const std::vector<int>& targets(int p) const { return ix[std::size_t(p)].aim_L; }
  bool hasDirection(int from, int to) const { return ix[std::size_t(from)].dir.count(to) > 0; }
  // dir.at throws when `from` has no direction to `to`, so callers check hasDirection first.
  double reading(int from, int to) const {
    return net.Net[std::size_t(from)].L[ix[std::size_t(from)].dir.at(to)];
  }
  double readingError(int from, int to) const {
    return net.Net[std::size_t(from)].ml[ix[std::size_t(from)].dir.at(to)];
  }
  // Null when `from` has no distance/azimuth record to `to`; with `error` given, it also yields
  // that record's ms, or mz when azimuthError is set.
  const tdistance_azimuth* record(int from, int to, double* error = nullptr,
                                  bool azimuthError = false) const {
    const auto& rec = ix[std::size_t(from)].rec;
    const auto it = rec.find(to);
    if (it == rec.end()) return nullptr;
    const tstation& s = net.Net[std::size_t(from)];
    if (error) *error = azimuthError ? s.mz[it->second] : s.ms[it->second];
    return &s.lines[it->second];
  }
  bool hasDistance(int a, int b) const {
    const tdistance_azimuth* ab = record(a, b);
    const tdistance_azimuth* ba = record(b, a);
    return (ab && observed(ab->distance)) || (ba && observed(ba->distance));
  }
  // The side a–b from the distances measured at either end: one taken as it is, two as their mean
  // weighted by 1/ms² (a fixed distance weighs 10¹⁰). False when neither end measured it.
  bool distance(int a, int b, double& s, double& ms) const {
    double wSum = 0, wsSum = 0;
    int found = 0;
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      double e = 0;
      const tdistance_azimuth* r = record(from, to, &e);
      if (!r || !observed(r->distance)) continue;
      ++found;
      s = r->distance;
      ms = e;
      const double w = e == 0 ? 1e10 : 1.0 / (e * e);
      wSum += w;
      wsSum += w * r->distance;
    }
    // Example: both ends measured with ms 2 mm each weigh 0.25, so s is their plain mean and ms
    // becomes 1/√0.5 ≈ 1.41 mm.
    if (found == 2) {
      s = wsSum / wSum;
      ms = 1.0 / std::sqrt(wSum);
    }
    return found > 0;
  }
  // Azimuth a→b: from the known coordinates when both are known, else observed at a, or at b
  // reversed.
  bool azimuth(int a, int b, double& z) const {
    if (isKnown(a) && isKnown(b)) {
      z = inverseProblem(net.netcoor[std::size_t(a)], net.netcoor[std::size_t(b)]).second;
      return true;
    }
    if (const tdistance_azimuth* r = record(a, b); r && observed(r->azimuth)) {
      z = r->azimuth;
      return true;
    }
    if (const tdistance_azimuth* r = record(b, a); r && observed(r->azimuth)) {
      // The azimuth observed at b points back to a; adding π and reducing by 2π turns it round,
      // e.g. 350° becomes 170°.
      z = std::fmod(r->azimuth + kPi, kTwoPi);
      return true;
    }
    return false;
  }
  // The direction targets of d in reading order, starting after `from` and wrapping round.
  template <class Visit>
  void eachTargetAfter(int d, int from, Visit visit) const {
    const std::vector<int>& t = targets(d);
    if (t.empty()) return;
    std::size_t start = 0;
    // When `from` is not one of d's targets, as for a start with parent −1, the scan begins at the
    // first reading.
    if (const auto it = ix[std::size_t(d)].dir.find(from); it != ix[std::size_t(d)].dir.end())
      start = it->second + 1;
    for (std::size_t j = 0; j < t.size(); ++j)
      if (!visit(t[(start + j) % t.size()])) return;
  }
  std::string route(const std::vector<int>& chain) const {
    TStringList names;
    for (int p : chain) names.push_back(net.netpoint[std::size_t(p)]);
    return joinTexts(names, ",");
  }
};

// (start, father): a point and the known orientation it observes.
struct OrientedPair {
  int start;
  int father;
  bool operator==(const OrientedPair&) const = default;
};

// True when b is a turned round, as with (A, B) and (B, A); two such pairs lie on one side and
// join no traverse.
bool reversedPair(const OrientedPair& a, const OrientedPair& b) {
  return a.start == b.father && a.father == b.start;
}

struct PathRules {
  bool needDistance = true;     // a leg needs a distance measured at either end
  bool endNeedsNoBack = false;  // the end point is reached without a direction back
  bool appendEndFather = true;  // the chain ends with the end pair's father
};

// Breadth-first from the chain F, S to E, never through G. The chain F … E (G), or empty.
std::vector<int> pathSearch(const Figures& g, OrientedPair from, int end, int endFather,
                            const PathRules& rules) {
  // father and start are marked seen first, so the search never turns back across the starting
  // side. start's parent is father, so its targets are read from the one after father.
  std::vector<int> parent(std::size_t(g.count()), -1);
  std::vector<char> seen(std::size_t(g.count()), 0);
  seen[std::size_t(from.father)] = seen[std::size_t(from.start)] = 1;
  parent[std::size_t(from.start)] = from.father;
  std::deque<int> queue{from.start};
  bool reached = false;
  while (!queue.empty() && !reached) {
    const int d = queue.front();
    queue.pop_front();
    g.eachTargetAfter(d, parent[std::size_t(d)], [&](int t) {
      // endFather is never entered, so the chain reaches `end` from the other side and the end
      // orientation stays a leg of its own.
      if (t == endFather || seen[std::size_t(t)]) return true;
      if (rules.needDistance && !g.hasDistance(d, t)) return true;
      // Each step needs t to have a direction back to d, which gives every interior point both
      // directions for its left angle; endNeedsNoBack waives this for `end` only.
      if (!(rules.endNeedsNoBack && t == end) && !g.hasDirection(t, d)) return true;
      seen[std::size_t(t)] = 1;
      parent[std::size_t(t)] = d;
      if (t == end) {
        reached = true;
        return false;
      }
      queue.push_back(t);
      return true;
    });
  }
  if (!reached) return {};
  std::vector<int> chain;
  // The parents lead from end back to father, and the reversed list reads father, start, …, end.
  // For example, pair (B, A) reaching the end pair (C, D) through P gives A, B, P, C, D.
  for (int p = end; p != from.father; p = parent[std::size_t(p)]) chain.push_back(p);
  chain.push_back(from.father);
  std::reverse(chain.begin(), chain.end());
  if (rules.appendEndFather) chain.push_back(endFather);
  // A chain of fewer than three points has no interior point, so it holds no angle.
  if (chain.size() < 3) return {};
  return chain;
}

// One point of a figure: the left angle there and the leg to the next point (−555: not observed).
struct FigurePoint {
  double La = kNotObserved, ml = kNotObserved;
  double s = kNotObserved, ms = kNotObserved;
};

// The left angle at each interior point is the reading ahead minus the reading back, and its error
// combines both reading errors (1″ and 1″ give 1.41″). A point missing either direction keeps
// kNotObserved. Leg i runs from chain[i] to chain[i+1].
std::vector<FigurePoint> figureRecords(const Figures& g, const std::vector<int>& chain, bool withDistances) {
  const std::size_t n = chain.size();
  std::vector<FigurePoint> r(n);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const int p = chain[i], back = chain[i - 1], ahead = chain[i + 1];
    if (!g.hasDirection(p, back) || !g.hasDirection(p, ahead)) continue;
    // Example: ahead 10°, back 350° gives −340°, and adding 2π makes it 20°.
    double a = std::fmod(g.reading(p, ahead) - g.reading(p, back), kTwoPi);
    if (a < 0) a += kTwoPi;
    r[i].La = a;
    r[i].ml = std::hypot(g.readingError(p, back), g.readingError(p, ahead));
  }
  if (withDistances)
    for (std::size_t i = 0; i + 1 < n; ++i) g.distance(chain[i], chain[i + 1], r[i].s, r[i].ms);
  return r;
}

// Mode of a traverse computation: to an end orientation (the last leg only carries it), or to an
// end point.
enum class TraverseEnd { Orientation, Point };

struct TraverseSums {
  double dx = 0, dy = 0, length = 0;
  double varX = 0, varY = 0;  // mm²
  double lastAzimuth = 0;     // radians
  double azimuthVar = 0;      // seconds²
  bool legsMeasured = true;   // every summed leg has its distance
};

// Azimuths from Z0 through the left angles (each corrected by c), the coordinate sums of the
// summed legs and their variances from the distance and angle errors. A loop also sums its first
// leg, which lies on the start azimuth.
TraverseSums runTraverse(const std::vector<FigurePoint>& r, double Z0, double c, TraverseEnd end, bool loop) {
  TraverseSums t;
  const std::size_t n = r.size();
  // Point mode sums legs 1 … n−2, the last of which reaches the end point. Orientation stops at
  // n−3 because leg n−2 only leads to the end orientation. Leg 0 is summed only as a loop's first
  // leg.
  const std::size_t last = end == TraverseEnd::Point ? n - 2 : n - 3;
  std::vector<double> dx(n, 0.0), dy(n, 0.0);
  double Z = Z0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // A leg's azimuth is the previous leg's back azimuth plus the left angle: 30° + 180° + 200° =
    // 410°, the same direction as 50°.
    Z = normRad(Z + kPi + r[i].La + c);
    t.azimuthVar += r[i].ml * r[i].ml;
    // Angles beyond `last` still turn the azimuth and add to azimuthVar, but they add no
    // coordinates.
    if (i > last) continue;
    if (!observed(r[i].s)) {
      t.legsMeasured = false;
      continue;
    }
    dx[i] = r[i].s * std::cos(Z);
    dy[i] = r[i].s * std::sin(Z);
    t.dx += dx[i];
    t.dy += dy[i];
    t.length += r[i].s;
    t.varX += std::pow(r[i].ms * std::cos(Z), 2);
    t.varY += std::pow(r[i].ms * std::sin(Z), 2);
  }
  t.lastAzimuth = Z;
  // An angle at the start of leg k turns the legs k … last.
  double sumX = 0, sumY = 0;
  // Going back from the last leg, sumX and sumY hold the coordinate change of legs k … last. An
  // error of ml″ in the angle at leg k moves that end by sum·ml/ρ, and ×1000 turns m into mm.
  // Example: sumY 500 m and ml 2″ give 500000·2/206265 ≈ 4.85 mm in x.
  for (std::size_t k = last; k >= 1; --k) {
    sumX += dx[k];
    sumY += dy[k];
    t.varX += std::pow(sumY * 1000.0 / kRhoClosure * r[k].ml, 2);
    t.varY += std::pow(sumX * 1000.0 / kRhoClosure * r[k].ml, 2);
  }
  // The only loop caller passes Z0 = 0, so leg 0 lies along x, and all of its length and error go
  // to dx and varX.
  if (loop) {
    if (!observed(r[0].s)) t.legsMeasured = false;
    t.dx += r[0].s;
    t.length += r[0].s;
    t.varX += r[0].ms * r[0].ms;
  }
  return t;
}

// Every interior point of the chain has its left angle.
bool allAngles(const std::vector<FigurePoint>& r) {
  for (std::size_t i = 1; i + 1 < r.size(); ++i)
    if (!observed(r[i].La)) return false;
  return true;
}

// asin(sin Δ) folds the difference into ±π/2, so 359°59′50″ against 0° counts as −10″ rather than
// about 360°.
double angleClosure(double azimuth, double expected) { return std::asin(std::sin(azimuth - expected)); }

// The figure computed once, or with the angle closure distributed over its angles first.
struct Closure {
  double fx = 0, fy = 0, f = 0, length = 0, varX = 0, varY = 0;
  double fa = 0, faVar = 0;  // seconds, seconds²
};

Closure computeClosure(const std::vector<FigurePoint>& r, double Z0, double endAzimuth, TraverseEnd end,
                       bool loop, bool distribute, coor_2 startPoint, coor_2 endPoint) {
  // In Orientation mode fa compares the last azimuth with endAzimuth; Point mode leaves fa and
  // faVar at 0.
  TraverseSums t = runTraverse(r, Z0, 0.0, end, loop);
  Closure c;
  const double fa = angleClosure(t.lastAzimuth, endAzimuth);
  if (end == TraverseEnd::Orientation) {
    c.fa = fa * kRhoClosure;
    c.faVar = t.azimuthVar;
    // Each of the n−2 interior angles gets −fa/(n−2), and the traverse is summed again: fa = 12″
    // over 4 angles corrects each angle by −3″.
    if (distribute) t = runTraverse(r, Z0, -fa / double(r.size() - 2), end, loop);
  }
  // The computed end minus the given end. Loops pass zero points, so f is the sum of the legs
  // itself.
  c.fx = startPoint.x + t.dx - endPoint.x;
  c.fy = startPoint.y + t.dy - endPoint.y;
  c.f = std::hypot(c.fx, c.fy);
  c.length = t.length;
  c.varX = t.varX;
  c.varY = t.varY;
  return c;
}

// Compares |v| with the tolerance, so −0.03 against 0.02 prints '>'.
std::string compared(double v, double tolerance, int decimals) {
  return fmtFixed(v, decimals) + (std::abs(v) > tolerance ? " > " : " < ") + fmtFixed(tolerance, decimals);
}

bool angleWithin(const Closure& c) { return std::abs(c.fa) <= 2.0 * std::sqrt(c.faVar); }
// A closure below the printed 0.1 mm is no closure: its relative precision is unbounded.
constexpr double kNoClosure = 0.5e-4;
// Example: length 1200 m and f 0.06 m give 1/20000, which is within K = 10000.
bool relativeWithin(const Closure& c, int K) { return c.f < kNoClosure || c.length / c.f > K; }

std::string countText(const char* type, std::size_t angles) {
  return std::string(type) + "(" + std::to_string(angles) + ")";
}
std::string mark(bool good) { return good ? " √" : " ×"; }

void fillCoordinates(ClosureLine& l, const Closure& c, int K, bool tight) {
  // The tolerance is 2σ, with σ taken from mm² into metres: varX 100 mm² gives 0.0200.
  l.fx = compared(c.fx, 2.0 * std::sqrt(c.varX) / 1000.0, 4);
  l.fy = compared(c.fy, 2.0 * std::sqrt(c.varY) / 1000.0, 4);
  l.length = fmtFixed(c.length, 3);
  const std::string sep = relativeWithin(c, K) ? "<" : ">";
  const std::string ratio = c.f < kNoClosure ? "∞" : fmtFixed(c.length / c.f, 0);
  l.relative = "1/" + ratio + (tight ? sep : " " + sep + " ") + "1/" + std::to_string(K);
}

// angleClosureError later reads the closure back as the first word of this text, so the order of
// its words matters.
void fillAngle(ClosureLine& l, const Closure& c) { l.fa = compared(c.fa, 2.0 * std::sqrt(c.faVar), 2); }

// The variants of a figure the options "最大闭合差" and "最小闭合差" ask for: the largest f first.
template <class Variant>
std::vector<Variant> chosenVariants(std::vector<Variant> all, const PlaneOptions& o) {
  std::vector<Variant> out;
  if (all.empty()) return out;
  auto byF = [](const Variant& a, const Variant& b) { return a.closure.f < b.closure.f; };
  if (o.maxClosure) out.push_back(*std::max_element(all.begin(), all.end(), byF));
  if (o.minClosure) out.push_back(*std::min_element(all.begin(), all.end(), byF));
  return out;
}

struct TraverseVariant {
  std::vector<int> chain;
  Closure closure;
};

class ClosureSearch {
 public:
  ClosureSearch(const PlaneNetwork& n, const PlaneOptions& o) : g_(n), o_(o) {}

  std::vector<ClosureLine> lines;

  // Each known point a with a direction to another known point b gives the pair (a, b): a start
  // whose orientation b follows from coordinates. Known points without such a direction are kept
  // as ends for traversesToPoints.
  void orientedPairs() {
    for (int a = g_.net.sumunknownpoint; a < g_.count(); ++a) {
      bool oriented = false;
      for (int b = g_.net.sumunknownpoint; b < g_.count(); ++b) {
        if (a == b || !g_.hasDirection(a, b)) continue;
        pairs_.push_back({a, b});
        oriented = true;
      }
      if (!oriented) unoriented_.push_back(a);
    }
  }

  // Connecting traverses between two oriented pairs, each computed in both directions.
  void traverses() {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      for (std::size_t j = i + 1; j < pairs_.size(); ++j) {
        if (reversedPair(pairs_[i], pairs_[j])) continue;
        // The path rules depend on direction, so a chain may be found from one end only; the
        // reverse search is tried when the first finds nothing.
        std::vector<int> chain = pathSearch(g_, pairs_[i], pairs_[j].start, pairs_[j].father, {});
        if (chain.empty()) chain = pathSearch(g_, pairs_[j], pairs_[i].start, pairs_[i].father, {});
        if (chain.empty() || !allAngles(figureRecords(g_, chain, false)) || !newFigure(chain)) continue;
        // Marks the two pairs as joined, so azimuthConnections does not list the same connection
        // again as angles only.
        joined_.insert(joinKey(pairs_[i], pairs_[j]));
        std::vector<int> back(chain.rbegin(), chain.rend());
        // The forward and reversed chains start from different orientations, so their closures may
        // differ; chosenVariants picks among them.
        std::vector<TraverseVariant> both = {{chain, traverse(chain)}, {back, traverse(back)}};
        for (const TraverseVariant& v : chosenVariants(both, o_)) {
          ClosureLine l;
          const bool good = angleWithin(v.closure) && relativeWithin(v.closure, K());
          l.type = countText("附合导线", v.chain.size() - 2) + mark(good);
          fillCoordinates(l, v.closure, K(), false);
          fillAngle(l, v.closure);
          l.route = g_.route(v.chain);
          lines.push_back(std::move(l));
        }
      }
  }

  // Traverses from an oriented pair to a known point that orients nothing.
  void traversesToPoints() {
    for (const OrientedPair& p : pairs_)
      for (int k : unoriented_) {
        // Distances are required, the end point k need not observe back, and no end father is
        // appended, so the chain ends at k.
        const std::vector<int> chain = pathSearch(g_, p, k, -1, {true, true, false});
        if (chain.empty() || !newFigure(chain)) continue;
        const auto r = figureRecords(g_, chain, true);
        if (!allAngles(r)) continue;
        // Point mode runs from the start's coordinates chain[1] to k's. The end has no azimuth to
        // close, so only the relative precision decides the mark.
        const Closure c =
            computeClosure(r, azimuthOf(chain[0], chain[1]), 0, TraverseEnd::Point, false, false,
                           g_.net.netcoor[std::size_t(chain[1])], g_.net.netcoor[std::size_t(k)]);
        ClosureLine l;
        l.type = countText("附合点", chain.size() - 2) + mark(relativeWithin(c, K()));
        fillCoordinates(l, c, K(), true);
        l.route = g_.route(chain);
        lines.push_back(std::move(l));
      }
  }

  // Angle-only connections between oriented pairs and observed azimuths.
  void azimuthConnections() {
    // An azimuth observed from s to t adds the pair (s, t) unless it is already present; the start
    // azimuth then comes from that observation.
    std::vector<OrientedPair> ext = pairs_;
    for (int s = 0; s < g_.count(); ++s)
      for (int t : g_.ix[std::size_t(s)].aim) {
        const tdistance_azimuth* r = g_.record(s, t);
        const OrientedPair p{s, t};
        if (r && observed(r->azimuth) && std::find(ext.begin(), ext.end(), p) == ext.end()) ext.push_back(p);
      }
    const PathRules anglesOnly{false, false, true};
    for (std::size_t i = 0; i < ext.size(); ++i)
      for (std::size_t j = i + 1; j < ext.size(); ++j) {
        if (reversedPair(ext[i], ext[j]) || joined_.count(joinKey(ext[i], ext[j]))) continue;
        std::vector<int> chain = pathSearch(g_, ext[i], ext[j].start, ext[j].father, anglesOnly);
        if (chain.empty()) chain = pathSearch(g_, ext[j], ext[i].start, ext[i].father, anglesOnly);
        double Z0 = 0, b = 0;
        // Both the start and the end azimuth must be known, from coordinates or from an azimuth
        // observed at either end.
        if (chain.empty() || !g_.azimuth(chain[0], chain[1], Z0) ||
            !g_.azimuth(chain[chain.size() - 2], chain.back(), b) || !newFigure(chain))
          continue;
        const auto r = figureRecords(g_, chain, false);
        if (!allAngles(r)) continue;
        const Closure c = computeClosure(r, Z0, b, TraverseEnd::Orientation, false, false, {}, {});
        ClosureLine l;
        // There is no mark because only the angle closure is shown; angleClosureError still counts
        // it.
        l.type = countText("附合方位", chain.size() - 2);
        fillAngle(l, c);
        l.route = g_.route(chain);
        lines.push_back(std::move(l));
      }
  }

  // Loops the network's direction sets close, each once.
  void loops() {
    const int n = g_.count();
    std::vector<std::vector<int>> observers(static_cast<std::size_t>(n));
    std::vector<int> parent(std::size_t(n), -1);
    std::vector<char> seen(std::size_t(n), 0);
    // Every part of the network, from its first point with directions.
    for (int first = 0; first < n; ++first) {
      if (seen[std::size_t(first)] || g_.targets(first).empty()) continue;
      seen[std::size_t(first)] = 1;
      std::deque<int> queue{first};
      while (!queue.empty()) {
        const int d = queue.front();
        queue.pop_front();
        g_.eachTargetAfter(d, parent[std::size_t(d)], [&](int t) {
          auto& obs = observers[std::size_t(t)];
          // observers[t] lists each observer once, in the order the pass first scanned its
          // direction to t.
          if (std::find(obs.begin(), obs.end(), d) == obs.end()) obs.push_back(d);
          if (!seen[std::size_t(t)]) {
            seen[std::size_t(t)] = 1;
            parent[std::size_t(t)] = d;
            queue.push_back(t);
          }
          return true;
        });
      }
    }
    Fronts fronts(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
      const auto& obs = observers[std::size_t(v)];
      for (std::size_t k = 1; k < obs.size(); ++k) {
        // obs[0] is paired with each later observer: a point seen from A, B and C tries a loop
        // through A and B, and one through A and C.
        const std::vector<int> loop = fronts.close(g_, v, obs[0], obs[k]);
        if (!loop.empty() && newFigure(loop, true)) evaluateLoop(loop);
      }
    }
  }

  // Lists the loop; false when it cannot be evaluated (an angle and a distance, or two angles,
  // missing).
  bool evaluateLoop(const std::vector<int>& loop) {
    const std::size_t m = loop.size();
    // Repeating the first two points makes every loop point interior once, as r[1] … r[m], and
    // gives all m sides as legs 0 … m−1.
    std::vector<int> chain = loop;
    chain.push_back(loop[0]);
    chain.push_back(loop[1]);
    const auto r = figureRecords(g_, chain, true);
    std::size_t noAngle = 0, noDistance = 0, pointWithoutAngle = 0;
    for (std::size_t i = 1; i <= m; ++i)
      if (!observed(r[i].La)) {
        ++noAngle;
        // Index i = m is loop[0] again, so i % m is the loop index.
        pointWithoutAngle = i % m;
      }
    for (std::size_t i = 0; i < m; ++i)
      if (!observed(r[i].s)) ++noDistance;
    ClosureLine l;
    if (noAngle == 0 && noDistance == 0) {
      std::vector<TraverseVariant> rotations;
      // The angle at the start point only closes the azimuth and never moves coordinates. Each
      // start therefore leaves a different angle out of fx and fy and gives its own f.
      for (std::size_t start = 0; start < m; ++start) {
        std::vector<int> c = rotated(loop, start);
        c.push_back(c[0]);
        c.push_back(c[1]);
        const Closure cl = computeClosure(figureRecords(g_, c, true), 0, 0, TraverseEnd::Orientation, true,
                                          o_.preDistrAngle, {}, {});
        rotations.push_back({rotated(loop, start), cl});
      }
      for (const TraverseVariant& v : chosenVariants(rotations, o_)) {
        ClosureLine one;
        one.type = countText("闭合环", m) + mark(angleWithin(v.closure) && relativeWithin(v.closure, K()));
        fillCoordinates(one, v.closure, K(), false);
        fillAngle(one, v.closure);
        one.route = g_.route(v.chain);
        lines.push_back(std::move(one));
      }
      // This returns true even when chosenVariants listed nothing; namedLoopClosure tells that
      // case apart.
      return true;
    }
    if (noAngle == 1 && noDistance == 0) {
      // Starting at the point without an angle puts that angle at the chain's end, where it is not
      // needed. All m legs are summed and only the coordinates close.
      std::vector<int> c = rotated(loop, pointWithoutAngle);
      const std::vector<int> named = c;
      c.push_back(c[0]);
      const Closure cl =
          computeClosure(figureRecords(g_, c, true), 0, 0, TraverseEnd::Point, true, false, {}, {});
      l.type = countText("闭合点", m) + mark(relativeWithin(cl, K()));
      fillCoordinates(l, cl, K(), false);
      l.route = g_.route(named);
    } else if (noAngle == 0) {
      // Distances are missing, but the doubled chain still holds all m angles, so the azimuth
      // closes around the loop.
      const Closure cl = computeClosure(r, 0, 0, TraverseEnd::Orientation, false, false, {}, {});
      l.type = countText("角度闭合", m) + mark(angleWithin(cl));
      fillAngle(l, cl);
      l.route = g_.route(loop);
    } else {
      return false;
    }
    lines.push_back(std::move(l));
    return true;
  }

 private:
  // Two breadth-first fronts from V, one through each observer; where they meet the loop closes.
  class Fronts {
   public:
    // Instead of clearing the arrays, each close() bumps stamp_, so marks left by earlier calls no
    // longer count.
    explicit Fronts(std::size_t n) : parentA_(n, -1), parentB_(n, -1), stampA_(n, 0), stampB_(n, 0) {}

    std::vector<int> close(const Figures& g, int v, int p1, int p2) {
      ++stamp_;
      std::deque<int> qa{p1}, qb{p2};
      // v is marked in both fronts so that neither passes through it.
      stampA_[std::size_t(v)] = stampA_[std::size_t(p1)] = stamp_;
      stampB_[std::size_t(v)] = stampB_[std::size_t(p2)] = stamp_;
      parentA_[std::size_t(p1)] = v;
      parentB_[std::size_t(p2)] = v;
      int meet = -1;
      auto grow = [&](std::deque<int>& q, std::vector<int>& parent, std::vector<unsigned>& mine,
                      const std::vector<unsigned>& other) {
        // Each call grows one point, and the fronts take turns, so they meet near the middle of
        // the loop.
        if (q.empty() || meet >= 0) return;
        const int d = q.front();
        q.pop_front();
        g.eachTargetAfter(d, parent[std::size_t(d)], [&](int t) {
          if (mine[std::size_t(t)] == stamp_) return true;
          mine[std::size_t(t)] = stamp_;
          parent[std::size_t(t)] = d;
          if (other[std::size_t(t)] == stamp_) {
            meet = t;
            return false;
          }
          q.push_back(t);
          return true;
        });
      };
      while (meet < 0 && (!qa.empty() || !qb.empty())) {
        grow(qa, parentA_, stampA_, stampB_);
        grow(qb, parentB_, stampB_, stampA_);
      }
      if (meet < 0) return {};
      std::vector<int> loop;
      // The loop is v, front A's path to the meeting point, then front B's path back toward v. For
      // example, v = V, p1 = A and p2 = B meeting at C gives V, A, C, B.
      for (int p = meet; p != v; p = parentA_[std::size_t(p)]) loop.push_back(p);
      loop.push_back(v);
      std::reverse(loop.begin(), loop.end());
      for (int p = parentB_[std::size_t(meet)]; p != v; p = parentB_[std::size_t(p)]) loop.push_back(p);
      return loop;
    }

   private:
    std::vector<int> parentA_, parentB_;
    std::vector<unsigned> stampA_, stampB_;
    unsigned stamp_ = 0;
  };

  // Starts the loop at `start`: rotated({4, 7, 2}, 1) is {7, 2, 4}.
  static std::vector<int> rotated(const std::vector<int>& loop, std::size_t start) {
    std::vector<int> c(loop.begin() + std::ptrdiff_t(start), loop.end());
    c.insert(c.end(), loop.begin(), loop.begin() + std::ptrdiff_t(start));
    return c;
  }

  // A figure is listed once, whichever point or direction the search found it from.
  bool newFigure(const std::vector<int>& chain, bool loop = false) {
    // A chain is compared with its reverse. A loop is first rotated to begin at its smallest
    // index, both ways round, so {3,1,2} and {1,3,2} both give the key {1,2,3}.
    std::vector<int> a = chain, b(chain.rbegin(), chain.rend());
    if (loop) {  // any rotation, either way round
      a = rotated(a, std::size_t(std::min_element(a.begin(), a.end()) - a.begin()));
      b = rotated(b, std::size_t(std::min_element(b.begin(), b.end()) - b.begin()));
    }
    std::vector<int> key = std::min(a, b);
    // The closing −1 or −2 keeps a loop and a chain through the same points apart.
    key.push_back(loop ? -1 : -2);
    return figures_.insert(std::move(key)).second;
  }

  // The two pairs are put in a fixed order, so (i, j) and (j, i) give one key.
  static std::array<int, 4> joinKey(const OrientedPair& a, const OrientedPair& b) {
    const std::pair<int, int> ka{a.start, a.father}, kb{b.start, b.father};
    const auto& [lo, hi] = std::minmax(ka, kb);
    return {lo.first, lo.second, hi.first, hi.second};
  }

  // Gives 0 when no azimuth is known; every caller asks only for legs between known points.
  double azimuthOf(int a, int b) const {
    double z = 0;
    g_.azimuth(a, b, z);
    return z;
  }

  Closure traverse(const std::vector<int>& chain) const {
    const std::size_t n = chain.size();
    return computeClosure(figureRecords(g_, chain, true), azimuthOf(chain[0], chain[1]),
                          azimuthOf(chain[n - 2], chain[n - 1]), TraverseEnd::Orientation, false,
                          o_.preDistrAngle, g_.net.netcoor[std::size_t(chain[1])],
                          g_.net.netcoor[std::size_t(chain[n - 2])]);
  }

  int K() const { return o_.DistRelativePrecision; }

  Figures g_;
  const PlaneOptions& o_;
  std::vector<OrientedPair> pairs_;
  std::vector<int> unoriented_;
  std::set<std::array<int, 4>> joined_;
  std::set<std::vector<int>> figures_;
};

}  // namespace

// The scan fills dm.net, so the window's network is moved aside first and put back afterwards:
// dm.net ends as it began, and the caller receives the scanned network. Process steps are turned
// off, so only the scan's own messages reach `out`.
PlaneNetState scanNetworkQuietly(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out) {
  PlaneOptions quiet = o;
  quiet.showProcess = false;
  PlaneNetState kept = std::move(dm.net);
  TStringList copy = text;
  networkScan(dm, copy, quiet, false, out);
  PlaneNetState scanned = std::move(dm.net);
  dm.net = std::move(kept);
  return scanned;
}

FigureClosures searchClosures(const PlaneNetwork& net, const PlaneOptions& o) {
  FigureClosures result;
  // An empty network, or one whose station list does not match its point count, gives no closures.
  if (net.sumpoint == 0 || net.Net.size() != std::size_t(net.sumpoint)) return result;
  ClosureSearch s(net, o);
  // Loops come first in the list. orientedPairs must precede the other three searches, and
  // traverses must precede azimuthConnections, which skips the pairs that traverses joined.
  if (o.srchConnection) s.loops();
  if (o.srchLoop) {
    s.orientedPairs();
    s.traverses();
    s.traversesToPoints();
    s.azimuthConnections();
  }
  result.lines = std::move(s.lines);
  result.angleError = angleClosureError(result.lines, o);
  return result;
}

bool namedLoopClosure(const PlaneNetwork& net, const TStringList& names, const PlaneOptions& o,
                      std::vector<ClosureLine>& lines, std::string& message) {
  std::vector<int> loop;
  for (const std::string& raw : names) {
    // Names are trimmed and upper-cased before matching netpoint, and blank entries are skipped.
    const std::string name = upperCase(trim(raw));
    if (name.empty()) continue;
    const auto at = std::find(net.netpoint.begin(), net.netpoint.end(), name);
    if (at == net.netpoint.end()) {
      message = "环点名错误!";
      return false;
    }
    const int p = static_cast<int>(at - net.netpoint.begin());
    // Repeating the first point closes the loop and ends the list, so "A,B,C,A" reads as "A,B,C".
    if (!loop.empty() && p == loop.front()) break;
    loop.push_back(p);
  }
  if (std::set<int>(loop.begin(), loop.end()).size() != loop.size() || loop.size() < 3) {
    message = "环路至少要有3个不同的点，且除首尾外不能重复!";
    return false;
  }
  ClosureSearch s(net, o);
  if (!s.evaluateLoop(loop)) {
    message = "环路缺少角度或距离观测值，无法计算闭合差!";
    return false;
  }
  // A fully observed loop lists only the variants that the max/min options ask for, so it may list
  // none.
  if (s.lines.empty()) {
    message = "未选择\"最大闭合差\"或\"最小闭合差\"，闭合环未列出。";
    return false;
  }
  lines.insert(lines.end(), s.lines.begin(), s.lines.end());
  return true;
}

// Each line with an angle closure adds fa²/n, where n is the angle count in the type's
// parentheses, and m = √(Σ/N). Example: 6″ over 3 angles and 4″ over 4 give (12 + 4)/2 = 8, so m ≈
// 2.83″.
AngleClosureError angleClosureError(const std::vector<ClosureLine>& lines, const PlaneOptions& o) {
  AngleClosureError e;
  double sum = 0;
  for (const ClosureLine& l : lines) {
    if (l.fa.empty()) continue;
    const std::size_t open = l.type.find('('), close = l.type.find(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const auto angles = parseFloat(l.type.substr(open + 1, close - open - 1));
    const auto fa = parseFloat(splitBy(l.fa, " ").front());
    if (!angles || !fa || *angles <= 0) continue;
    sum += *fa * *fa / *angles;
    (l.type.find("闭合") != std::string::npos ? e.loops : e.connections)++;
  }
  const int N = e.loops + e.connections;
  if (N == 0) return e;
  e.m = std::sqrt(sum / N);
  const bool both = e.loops > 0 && e.connections > 0;
  e.caption = "由";
  if (e.loops > 0) e.caption += std::to_string(e.loops) + "个闭合环角度";
  if (both) e.caption += "与";
  if (e.connections > 0) e.caption += std::to_string(e.connections) + "个附合方位";
  if (both) e.caption += "共" + std::to_string(N) + "个";
  e.caption += "闭合差计算的测角中误差(\")=";
  const auto& grades = anglePrecisionGrades();
  // The grade is compared only when prePrecision indexes a grade; otherwise comparison stays
  // empty. The result is within the grade when the grade's seconds are ≥ m.
  if (o.prePrecision >= 0 && o.prePrecision < static_cast<int>(grades.size())) {
    const double g = grades[std::size_t(o.prePrecision)].seconds;
    e.withinGrade = g >= e.m;
    e.comparison = (e.withinGrade ? "<" : ">") + fmtFixed(g, 2);
  }
  return e;
}

TStringList closureLineText(std::size_t number, const ClosureLine& l) {
  // Empty fields are left out together with their labels, and the route goes on a second line.
  std::string s = std::to_string(number) + "  " + l.type + ":";
  auto add = [&s](const char* label, const std::string& v) {
    if (!v.empty()) s += label + v;
  };
  add(" Fx(mm)=", l.fx);
  add(", Fy(mm)=", l.fy);
  add(", Fa(\")=", l.fa);
  add(", 距离(m)=", l.length);
  add(", 相对精度K=", l.relative);
  return {s, "环线:  " + l.route};
}

TStringList closureListText(const std::vector<ClosureLine>& lines, const AngleClosureError& e) {
  TStringList out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TStringList text = closureLineText(i + 1, lines[i]);
    out.insert(out.end(), text.begin(), text.end());
  }
  // The blank line and the estimate appear only when some line contributed an angle closure.
  if (e.loops + e.connections > 0) {
    out.push_back("");
    out.push_back(e.caption + fmtFixed(e.m, 2) + e.comparison);
  }
  return out;
}

MsgLines closureCommand(TPDM& dm, const TStringList& text, const PlaneOptions& o, FigureClosures* result) {
  MsgLines out;
  const PlaneNetState net = scanNetworkQuietly(dm, text, o, out);
  FigureClosures r = searchClosures(net, o);
  // The red message tells an empty network apart from a network with no computable figure.
  if (r.lines.empty()) {
    addMsg(out,
           net.sumpoint == 0 ? "观测数据为空，无法搜索闭合差。"
                             : "网中没有可计算闭合差的附合导线、附合方位或闭合环。",
           MsgColor::Red);
  } else {
    for (const std::string& l : closureListText(r.lines, r.angleError)) addMsg(out, l);
    addMsg(out, "闭合环搜索完毕,闭合差计算完成!");
  }
  if (result) *result = std::move(r);
  return out;
}

}  // namespace orvik

namespace orvik {

// Lists first the points `name` measured a distance to, then its direction targets, each point
// once. Entries that pointNumber does not turn into a point index are skipped. Returns nullopt
// when `name` is not a point.
std::optional<TStringList> loopNeighbours(const PlaneNetwork& net, const std::string& name) {
  const auto at = std::find(net.netpoint.begin(), net.netpoint.end(), name);
  if (at == net.netpoint.end()) return std::nullopt;
  const tstation& s = net.Net[std::size_t(at - net.netpoint.begin())];
  TStringList next;
  std::set<int> listed;
  auto add = [&](const std::string& number) {
    const int p = pointNumber(number);
    if (p >= 0 && p < net.sumpoint && listed.insert(p).second) next.push_back(net.netpoint[std::size_t(p)]);
  };
  for (std::size_t k = 0; k < s.aim.size(); ++k)
    if (observed(s.lines[k].distance)) add(s.aim[k]);
  for (const std::string& t : s.aim_L) add(t);
  return next;
}

}  // namespace orvik
