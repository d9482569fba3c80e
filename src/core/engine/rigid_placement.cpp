#include "engine/rigid_placement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>

#include <Eigen/Dense>

#include "base/angles.h"
#include "engine/plane_geometry.h"

namespace orvik {

namespace {

// Side of a seed that no distance measures: any length serves, the fit scales it.
constexpr double kSeedLength = 1000.0;
// Lines meeting at a smaller sine are taken as parallel.
constexpr double kMinSine = 1e-6;
// A solution is chosen when its misfit is below this share of the other solution's.
constexpr double kDecisive = 0.1;
// Relative size below which two positions are one, and a point lies on a line.
constexpr double kSamePlace = 1e-7;
// Ratio of the longest to the shortest axis of a point's error figure (from its ties alone) up to
// which its position is taken at once; weaker ones wait until nothing better is left.
constexpr double kGoodCondition = 20.0;
// Ties of each kind that the constructions combine, and starting positions tried; the fit to
// all ties does the rest.
constexpr std::size_t kTiesPerConstruction = 5;
constexpr std::size_t kMaxStarts = 48;
constexpr int kRefineSteps = 12;

using Complex = std::complex<double>;
using Triple = RigidPlacementInput::ClockwiseTriple;

std::uint64_t pairKey(int i, int j) {
  const auto a = static_cast<std::uint32_t>(std::min(i, j)), b = static_cast<std::uint32_t>(std::max(i, j));
  return (std::uint64_t(a) << 32) | b;
}

double azimuth(coor_2 p, coor_2 q) { return lineBetween(p, q).alpha; }
bool finite(coor_2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
Complex asComplex(coor_2 p) { return {p.x, p.y}; }
coor_2 asPoint(Complex z) { return {z.real(), z.imag()}; }

// Right of a→b means clockwise in this x-north, y-east frame.
bool goesClockwise(coor_2 a, coor_2 b, coor_2 c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0;
}

// One reading between two points: its azimuth is the orientation of its group plus the reading.
// Every direction set is a group; all azimuths form one more group, whose orientation is 0 among
// the placed points and the rotation of the frame elsewhere.
struct Ray {
  int from = -1;
  int to = -1;
  double reading = 0.0;
  int group = -1;
};

// The observations, indexed by point and by pair of points.
struct Network {
  int n = 0;
  int azimuthGroup = -1;
  std::vector<Ray> rays;
  std::vector<std::vector<int>> raysOfGroup;
  std::vector<std::vector<int>> raysAt;
  std::vector<std::vector<int>> setsAt;  // groups whose station is the point
  std::unordered_map<std::uint64_t, std::vector<int>> raysOfPair;
  std::unordered_map<std::uint64_t, double> distance;  // repeated measurements averaged
  std::vector<std::vector<std::pair<int, double>>> distancesAt;
  std::vector<Triple> triples;
  std::vector<std::vector<int>> triplesAt;
  std::vector<std::vector<int>> neighbours;  // linked by a reading or a distance

  explicit Network(const RigidPlacementInput& in) : n(std::max(0, in.pointCount)) {
    const auto np = static_cast<std::size_t>(n);
    raysAt.resize(np);
    setsAt.resize(np);
    distancesAt.resize(np);
    triplesAt.resize(np);
    neighbours.resize(np);
    auto valid = [&](int i) { return i >= 0 && i < n; };
    auto addRay = [&](int from, int to, double reading, int group) {
      if (!valid(from) || !valid(to) || from == to || !std::isfinite(reading)) return;
      const int id = static_cast<int>(rays.size());
      rays.push_back({from, to, reading, group});
      raysOfGroup[std::size_t(group)].push_back(id);
      raysAt[std::size_t(from)].push_back(id);
      raysAt[std::size_t(to)].push_back(id);
      raysOfPair[pairKey(from, to)].push_back(id);
      neighbours[std::size_t(from)].push_back(to);
      neighbours[std::size_t(to)].push_back(from);
    };
    for (const auto& set : in.directionSets) {
      if (!valid(set.station)) continue;
      const int group = static_cast<int>(raysOfGroup.size());
      raysOfGroup.emplace_back();
      for (std::size_t k = 0; k < set.targets.size() && k < set.readings.size(); ++k)
        addRay(set.station, set.targets[k], set.readings[k], group);
      if (raysOfGroup.back().empty())
        raysOfGroup.pop_back();
      else
        setsAt[std::size_t(set.station)].push_back(group);
    }
    azimuthGroup = static_cast<int>(raysOfGroup.size());
    raysOfGroup.emplace_back();
    for (const auto& a : in.azimuths) addRay(a.from, a.to, a.radians, azimuthGroup);

    std::unordered_map<std::uint64_t, std::pair<double, int>> sums;
    for (const auto& d : in.distances) {
      if (!valid(d.from) || !valid(d.to) || d.from == d.to || !std::isfinite(d.metres) || d.metres <= 0)
        continue;
      auto& s = sums[pairKey(d.from, d.to)];
      s.first += d.metres;
      s.second += 1;
      if (s.second == 1) {
        neighbours[std::size_t(d.from)].push_back(d.to);
        neighbours[std::size_t(d.to)].push_back(d.from);
      }
    }
    for (const auto& [key, s] : sums) distance.emplace(key, s.first / s.second);
    for (const auto& d : in.distances) {
      const auto it = valid(d.from) && valid(d.to) ? distance.find(pairKey(d.from, d.to)) : distance.end();
      if (it == distance.end()) continue;
      auto& list = distancesAt[std::size_t(d.from)];
      if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.first == d.to; })) {
        list.push_back({d.to, it->second});
        distancesAt[std::size_t(d.to)].push_back({d.from, it->second});
      }
    }
    for (const Triple& t : in.clockwiseTriples) {
      if (!valid(t.a) || !valid(t.b) || !valid(t.c) || t.a == t.b || t.b == t.c || t.a == t.c) continue;
      const int id = static_cast<int>(triples.size());
      triples.push_back(t);
      for (int p : {t.a, t.b, t.c}) triplesAt[std::size_t(p)].push_back(id);
    }
    for (auto& list : neighbours) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }

  std::optional<double> distanceBetween(int i, int j) const {
    const auto it = distance.find(pairKey(i, j));
    if (it == distance.end()) return std::nullopt;
    return it->second;
  }
};

// Points in one frame, with what is known of the frame: the orientation of the groups, whether a
// distance has fixed the scale, whether the figure could still be its mirror image.
struct Frame {
  bool placedPoints = false;  // the frame of the placed points itself
  std::unordered_map<int, coor_2> at;
  std::vector<int> members;
  std::vector<int> placedMembers;  // members that are placed already (local frames)
  std::unordered_map<int, double> orientation;
  bool metric = false;
  // Built from distances alone on an arbitrary side of a line: no reading may be used until the
  // readings, or clockwise triples, tell which side.
  bool mirrorFree = false;
  bool collinear = true;
  double extent = 0.0;  // largest distance of a member from the first
  std::set<int> frontier, dirty;

  bool has(int i) const { return at.count(i) != 0; }
  coor_2 pos(int i) const { return at.at(i); }
  std::optional<double> orientationOf(int group) const {
    const auto it = orientation.find(group);
    if (it == orientation.end()) return std::nullopt;
    return it->second;
  }
  double tolerance() const { return kSamePlace * (1.0 + extent); }
};

// What ties a point that is not in a frame to the members.
struct Ties {
  std::vector<std::pair<int, double>> lines;    // member, azimuth member → point
  std::vector<std::pair<int, double>> circles;  // member, distance
  // Per direction set of the point with no orientation yet: the members it reads.
  std::vector<std::vector<std::pair<int, double>>> readings;
};

struct Solution {
  coor_2 at;
  double misfit = 0.0;     // sum of squared residual lengths
  double condition = 0.0;  // ratio of the axes of the error figure
};

struct Placement {
  coor_2 at;
  double condition = 0.0;
};

struct Similarity {
  Complex scale{1.0, 0.0};  // rotation and scale
  Complex shift{0.0, 0.0};
  double misfit = 0.0;  // sum of squared distances on the common points
};

// Least-squares similarity (rigid when asked) taking the points `from` onto `to`.
std::optional<Similarity> fitSimilarity(const std::vector<Complex>& from, const std::vector<Complex>& to,
                                        bool rigid) {
  Complex cf{0, 0}, ct{0, 0};
  for (std::size_t i = 0; i < from.size(); ++i) {
    cf += from[i];
    ct += to[i];
  }
  cf /= double(from.size());
  ct /= double(to.size());
  Complex num{0, 0};
  double den = 0.0, spread = 0.0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    num += std::conj(from[i] - cf) * (to[i] - ct);
    den += std::norm(from[i] - cf);
    spread += std::norm(to[i] - ct);
  }
  if (!(den > 0.0) || !(spread > 0.0) || std::abs(num) == 0.0) return std::nullopt;
  Similarity s;
  s.scale = num / den;
  if (rigid) s.scale /= std::abs(s.scale);
  s.shift = ct - s.scale * cf;
  for (std::size_t i = 0; i < from.size(); ++i) s.misfit += std::norm(s.scale * from[i] + s.shift - to[i]);
  if (!std::isfinite(s.scale.real()) || !std::isfinite(s.scale.imag()) || !std::isfinite(s.shift.real()) ||
      !std::isfinite(s.shift.imag()))
    return std::nullopt;
  return s;
}

// Points on the line from p with azimuth az at distance r from m, ahead of p.
std::vector<coor_2> lineMeetsCircle(coor_2 p, double az, coor_2 m, double r) {
  const double ux = std::cos(az), uy = std::sin(az);
  const double qx = p.x - m.x, qy = p.y - m.y;
  const double b = ux * qx + uy * qy, c = qx * qx + qy * qy - r * r;
  double disc = b * b - c;
  if (disc < 0.0) {
    if (disc < -1e-8 * r * r) return {};
    disc = 0.0;  // touching, within rounding
  }
  std::vector<coor_2> out;
  const double root = std::sqrt(disc);
  for (const double t : {-b - root, -b + root})
    if (t > 0.0) out.push_back({p.x + t * ux, p.y + t * uy});
  return out;
}

// Points at r1 from m1 and r2 from m2; circles that miss each other within rounding touch.
std::vector<coor_2> circlesMeet(coor_2 m1, double r1, coor_2 m2, double r2) {
  if (const auto c = intersectCircles(m1, r1, m2, r2)) return {c->first, c->second};
  const double b = pointDistance(m1, m2);
  if (b == 0.0) return {};
  const double outer = r1 + r2, inner = std::abs(r1 - r2);
  const double slack = 1e-6 * std::max(outer, b);
  if (std::abs(b - outer) <= slack) return {polarPoint(m1, r1, azimuth(m1, m2))};
  if (std::abs(b - inner) <= slack)
    return {polarPoint(r1 >= r2 ? m1 : m2, std::max(r1, r2), r1 >= r2 ? azimuth(m1, m2) : azimuth(m2, m1))};
  return {};
}

// The two circles on which a point sees the chord a→b under the clockwise angle theta.
std::vector<std::pair<coor_2, double>> inscribedAngleCircles(coor_2 a, coor_2 b, double theta) {
  const double sn = std::sin(theta);
  const double chord = pointDistance(a, b);
  if (std::abs(sn) < kMinSine || chord == 0.0) return {};
  const double h = 0.5 * std::cos(theta) / sn;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const coor_2 m{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
  const double r = chord / (2.0 * std::abs(sn));
  return {{coor_2{m.x - h * dy, m.y + h * dx}, r}, {coor_2{m.x + h * dy, m.y - h * dx}, r}};
}

class RigidPlacer {
 public:
  RigidPlacer(const Network& net, std::vector<std::optional<coor_2>>& coordinates)
      : net_(net), coor_(coordinates) {}

  int run() {
    startPlacedFrame();
    grow(placed_);
    std::vector<int> lastFrame(std::size_t(net_.n), -1);
    int frameId = 0;
    for (bool fitted = true; fitted;) {
      fitted = false;
      for (int u = 0; u < net_.n && !fitted; ++u) {
        if (isPlaced(u)) continue;
        for (const auto& [v, length] : seedsOf(u)) {
          if (lastFrame[std::size_t(u)] >= 0 && lastFrame[std::size_t(u)] == lastFrame[std::size_t(v)])
            continue;
          Frame local;
          local.metric = length.has_value();
          add(local, u, {0.0, 0.0});
          add(local, v, {length.value_or(kSeedLength), 0.0});
          if (const auto t = grow(local)) {
            for (int m : local.members)
              if (!isPlaced(m)) add(placed_, m, asPoint(t->scale * asComplex(local.pos(m)) + t->shift));
            grow(placed_);
            std::fill(lastFrame.begin(), lastFrame.end(), -1);
            fitted = true;
            break;
          }
          ++frameId;
          for (int m : local.members) lastFrame[std::size_t(m)] = frameId;
        }
      }
    }
    return count_;
  }

 private:
  bool isPlaced(int i) const { return coor_[std::size_t(i)].has_value(); }
  coor_2 placedAt(int i) const { return *coor_[std::size_t(i)]; }

  void startPlacedFrame() {
    placed_.placedPoints = true;
    placed_.metric = true;
    placed_.collinear = false;
    for (int i = 0; i < net_.n; ++i) {
      const auto& c = coor_[std::size_t(i)];
      if (!c || !finite(*c)) {
        coor_[std::size_t(i)].reset();  // a position that is not finite is no position
        continue;
      }
      placed_.at.emplace(i, *c);
      placed_.members.push_back(i);
      placed_.extent = std::max(placed_.extent, pointDistance(*c, placed_.pos(placed_.members.front())));
    }
    std::vector<int> queue;
    orient(placed_, net_.azimuthGroup, 0.0, queue);
    for (int p : placed_.members) {
      orientAround(placed_, p, queue);
      for (int q : net_.neighbours[std::size_t(p)])
        if (!placed_.has(q)) {
          placed_.frontier.insert(q);
          placed_.dirty.insert(q);
        }
    }
    propagate(placed_, queue);
  }

  // Seeds of a frame at u: its partners by distance first (they fix the scale), then by reading.
  std::vector<std::pair<int, std::optional<double>>> seedsOf(int u) const {
    std::vector<std::pair<int, std::optional<double>>> out;
    for (const auto& [v, d] : net_.distancesAt[std::size_t(u)]) out.push_back({v, d});
    for (int v : net_.neighbours[std::size_t(u)])
      if (!net_.distanceBetween(u, v)) out.push_back({v, std::nullopt});
    return out;
  }

  // ---- growing a frame ----------------------------------------------------------------------

  // Adds what the constructions reach, well-conditioned positions first; a weak one only when
  // nothing better is left, and then the best of them. A local frame stops as soon as it can be
  // fitted onto the placed points, and returns the fit.
  std::optional<Similarity> grow(Frame& f) {
    for (;;) {
      while (!f.dirty.empty()) {
        const std::vector<int> batch(f.dirty.begin(), f.dirty.end());
        f.dirty.clear();
        for (int p : batch) {
          if (f.has(p)) continue;
          if (const auto c = position(f, p); c && c->condition <= kGoodCondition) {
            add(f, p, c->at);
            if (const auto t = fitOntoPlaced(f)) return t;
          }
        }
      }
      std::optional<std::pair<int, Placement>> weakest;
      const std::vector<int> frontier(f.frontier.begin(), f.frontier.end());
      for (int p : frontier)
        if (const auto c = f.has(p) ? std::nullopt : position(f, p))
          if (!weakest || c->condition < weakest->second.condition) weakest = {p, *c};
      if (!weakest) return std::nullopt;
      add(f, weakest->first, weakest->second.at);
      if (const auto t = fitOntoPlaced(f)) return t;
    }
  }

  void add(Frame& f, int p, coor_2 c) {
    if (!finite(c) || f.has(p)) return;
    f.at.emplace(p, c);
    f.members.push_back(p);
    if (f.placedPoints) {
      coor_[std::size_t(p)] = c;
      ++count_;
    } else if (isPlaced(p)) {
      f.placedMembers.push_back(p);
    }
    f.frontier.erase(p);
    f.dirty.erase(p);
    const coor_2 first = f.pos(f.members.front());
    f.extent = std::max(f.extent, pointDistance(first, c));
    if (f.collinear && f.members.size() >= 3) {
      const coor_2 second = f.pos(f.members[1]);
      const double base = pointDistance(first, second);
      const double cross = (second.x - first.x) * (c.y - first.y) - (second.y - first.y) * (c.x - first.x);
      if (base > 0.0 && std::abs(cross) / base > kSamePlace * std::max(base, f.extent)) f.collinear = false;
    }
    if (!f.metric) fixScale(f, p);
    for (int q : net_.neighbours[std::size_t(p)])
      if (!f.has(q)) {
        f.frontier.insert(q);
        f.dirty.insert(q);
      }
    if (f.mirrorFree) {
      resolveMirror(f, p);
    } else {
      std::vector<int> queue;
      orientAround(f, p, queue);
      propagate(f, queue);
    }
  }

  // A distance between two members gives a frame of readings alone its scale.
  void fixScale(Frame& f, int p) {
    for (const auto& [q, d] : circlesOf(f, p, true)) {
      const double s = pointDistance(f.pos(p), f.pos(q));
      if (!(s > 0.0)) continue;
      const double k = d / s;
      const coor_2 o = f.pos(f.members.front());
      for (auto& [i, c] : f.at) c = {o.x + k * (c.x - o.x), o.y + k * (c.y - o.y)};
      f.extent *= k;
      f.metric = true;
      return;
    }
  }

  // Distances from p to members: measured ones, and between placed points their coordinates'.
  std::vector<std::pair<int, double>> circlesOf(const Frame& f, int p, bool evenWithoutScale) const {
    std::vector<std::pair<int, double>> out;
    if (!f.metric && !evenWithoutScale) return out;
    for (const auto& [q, d] : net_.distancesAt[std::size_t(p)])
      if (f.has(q)) out.push_back({q, d});
    if (!f.placedPoints && isPlaced(p))
      for (int q : f.placedMembers)
        if (q != p && !net_.distanceBetween(p, q)) {
          const double d = pointDistance(placedAt(p), placedAt(q));
          if (d > 0.0) out.push_back({q, d});
        }
    return out;
  }

  void orient(Frame& f, int group, double value, std::vector<int>& queue) {
    if (f.orientation.count(group)) return;
    f.orientation.emplace(group, normRad(value));
    queue.push_back(group);
  }

  // Groups with a reading from p to another member get their orientation, the mean over all
  // their readings inside the frame; a direction set's follows each new member it reads.
  void orientAround(Frame& f, int p, std::vector<int>& queue) {
    for (int id : net_.raysAt[std::size_t(p)]) {
      const Ray& r = net_.rays[std::size_t(id)];
      const int q = r.from == p ? r.to : r.from;
      const bool known = f.orientation.count(r.group) != 0;
      if (!f.has(q) || (known && r.group == net_.azimuthGroup)) continue;
      Complex sum{0.0, 0.0};
      for (int other : net_.raysOfGroup[std::size_t(r.group)]) {
        const Ray& o = net_.rays[std::size_t(other)];
        if (!f.has(o.from) || !f.has(o.to) || pointDistance(f.pos(o.from), f.pos(o.to)) == 0.0) continue;
        sum += std::polar(1.0, azimuth(f.pos(o.from), f.pos(o.to)) - o.reading);
        if (r.group == net_.azimuthGroup) break;  // one azimuth turns the frame
      }
      if (std::abs(sum) == 0.0) continue;
      if (known)
        f.orientation[r.group] = normRad(std::arg(sum));
      else
        orient(f, r.group, std::arg(sum), queue);
    }
    // Between placed points the coordinates give azimuths: they turn a local frame's azimuths.
    if (!f.placedPoints && isPlaced(p) && !f.orientation.count(net_.azimuthGroup))
      for (int q : f.placedMembers)
        if (q != p && pointDistance(f.pos(q), f.pos(p)) > 0.0 &&
            pointDistance(placedAt(q), placedAt(p)) > 0.0) {
          orient(f, net_.azimuthGroup, azimuth(f.pos(q), f.pos(p)) - azimuth(placedAt(q), placedAt(p)),
                 queue);
          break;
        }
  }

  // An oriented group gives azimuths to the pairs it reads; other groups reading the same pairs
  // take their orientation from them, and the points at the ends can now be tried.
  void propagate(Frame& f, std::vector<int>& queue) {
    while (!queue.empty()) {
      const int g = queue.back();
      queue.pop_back();
      const double o = f.orientation.at(g);
      for (int id : net_.raysOfGroup[std::size_t(g)]) {
        const Ray& r = net_.rays[std::size_t(id)];
        const bool hasFrom = f.has(r.from), hasTo = f.has(r.to);
        if (hasFrom != hasTo) {
          const int outside = hasFrom ? r.to : r.from;
          f.frontier.insert(outside);
          f.dirty.insert(outside);
        }
        const double az = o + r.reading;  // from → to
        for (int other : net_.raysOfPair.at(pairKey(r.from, r.to))) {
          const Ray& s = net_.rays[std::size_t(other)];
          if (f.orientation.count(s.group)) continue;
          orient(f, s.group, (s.from == r.from ? az : az + kPi) - s.reading, queue);
        }
      }
    }
  }

  // Azimuths member → p that oriented groups give.
  std::vector<std::pair<int, double>> linesTo(const Frame& f, int p) const {
    std::vector<std::pair<int, double>> out;
    if (f.mirrorFree) return out;
    for (int id : net_.raysAt[std::size_t(p)]) {
      const Ray& r = net_.rays[std::size_t(id)];
      const int q = r.from == p ? r.to : r.from;
      const auto o = f.has(q) ? f.orientationOf(r.group) : std::nullopt;
      if (o) out.push_back({q, normRad(*o + r.reading + (r.from == q ? 0.0 : kPi))});
    }
    if (const auto o = f.orientationOf(net_.azimuthGroup); o && !f.placedPoints && isPlaced(p))
      for (int q : f.placedMembers)
        if (q != p && pointDistance(placedAt(q), placedAt(p)) > 0.0)
          out.push_back({q, normRad(*o + azimuth(placedAt(q), placedAt(p)))});
    return out;
  }

  // Everything that ties p to the members; p's own sets are oriented first where a line allows.
  Ties tiesOf(Frame& f, int p) {
    Ties t;
    t.lines = linesTo(f, p);
    if (!f.mirrorFree) {
      std::vector<int> queue;
      for (int g : net_.setsAt[std::size_t(p)]) {
        if (f.orientation.count(g)) continue;
        for (int id : net_.raysOfGroup[std::size_t(g)]) {
          const Ray& r = net_.rays[std::size_t(id)];
          const auto line =
              std::find_if(t.lines.begin(), t.lines.end(), [&](const auto& l) { return l.first == r.to; });
          if (line == t.lines.end()) continue;
          orient(f, g, line->second + kPi - r.reading, queue);
          break;
        }
      }
      if (!queue.empty()) {
        propagate(f, queue);
        t.lines = linesTo(f, p);
      }
      for (int g : net_.setsAt[std::size_t(p)]) {
        if (f.orientation.count(g)) continue;
        std::vector<std::pair<int, double>> seen;
        for (int id : net_.raysOfGroup[std::size_t(g)]) {
          const Ray& r = net_.rays[std::size_t(id)];
          if (f.has(r.to)) seen.push_back({r.to, r.reading});
        }
        if (seen.size() >= 2) t.readings.push_back(std::move(seen));
      }
    }
    t.circles = circlesOf(f, p, false);
    return t;
  }

  // Starting positions from the constructions: polar point, two lines, resection (one solution
  // each), two circles, a line and a circle, an angle seen at p and a circle or a line (two).
  std::vector<coor_2> starts(const Frame& f, const Ties& t) const {
    std::vector<coor_2> out;
    auto take = [&](const std::vector<coor_2>& cs) {
      for (const coor_2 c : cs)
        if (finite(c) && out.size() < kMaxStarts) out.push_back(c);
    };
    const std::size_t k = kTiesPerConstruction;
    const auto lines = std::min(t.lines.size(), k), circles = std::min(t.circles.size(), k);
    for (std::size_t i = 0; i < lines; ++i)
      for (std::size_t j = 0; j < circles; ++j)
        if (t.lines[i].first == t.circles[j].first)
          take({polarPoint(f.pos(t.lines[i].first), t.circles[j].second, t.lines[i].second)});
    for (std::size_t i = 0; i < lines; ++i)
      for (std::size_t j = i + 1; j < lines; ++j) {
        const auto& [qi, ai] = t.lines[i];
        const auto& [qj, aj] = t.lines[j];
        if (qi == qj || std::abs(std::sin(aj - ai)) <= kMinSine) continue;
        if (const auto c = intersectAzimuths(f.pos(qi), ai, f.pos(qj), aj)) take({*c});
      }
    for (const auto& seen : t.readings)
      if (seen.size() >= 3) {
        const std::size_t last = std::min(seen.size(), k) - 1, mid = last / 2;
        if (const auto c = resect(f.pos(seen[0].first), f.pos(seen[mid].first), f.pos(seen[last].first),
                                  angleDiff(seen[mid].second, seen[0].second),
                                  angleDiff(seen[last].second, seen[mid].second)))
          take({*c});
      }
    for (std::size_t i = 0; i < circles; ++i)
      for (std::size_t j = i + 1; j < circles; ++j)
        take(circlesMeet(f.pos(t.circles[i].first), t.circles[i].second, f.pos(t.circles[j].first),
                         t.circles[j].second));
    for (std::size_t i = 0; i < lines; ++i)
      for (std::size_t j = 0; j < circles; ++j)
        if (t.lines[i].first != t.circles[j].first)
          take(lineMeetsCircle(f.pos(t.lines[i].first), t.lines[i].second, f.pos(t.circles[j].first),
                               t.circles[j].second));
    for (const auto& seen : t.readings) {
      const coor_2 qa = f.pos(seen[0].first), qb = f.pos(seen[1].first);
      const double theta = angleDiff(seen[1].second, seen[0].second);
      std::vector<coor_2> onArc;
      for (const auto& [m, r] : inscribedAngleCircles(qa, qb, theta)) {
        for (std::size_t j = 0; j < circles; ++j) {
          const auto cs = circlesMeet(m, r, f.pos(t.circles[j].first), t.circles[j].second);
          onArc.insert(onArc.end(), cs.begin(), cs.end());
        }
        for (std::size_t i = 0; i < lines; ++i) {
          const auto cs = lineMeetsCircle(f.pos(t.lines[i].first), t.lines[i].second, m, r);
          onArc.insert(onArc.end(), cs.begin(), cs.end());
        }
      }
      for (const coor_2 c : onArc)
        if (pointDistance(c, qa) > f.tolerance() && pointDistance(c, qb) > f.tolerance() &&
            std::abs(angleDiff(azimuth(c, qb) - azimuth(c, qa), theta)) < 1e-6)
          take({c});
    }
    return out;
  }

  // The position of p that fits its ties best in the least-squares sense (residuals as lengths:
  // distances, offsets from lines, offsets across the readings of p's own sets, each set with
  // its orientation unknown), from a start; with how well the ties fix it.
  std::optional<Solution> refine(const Frame& f, const Ties& t, coor_2 start) const {
    const auto sets = t.readings.size();
    const Eigen::Index u = 2 + Eigen::Index(sets);
    Eigen::Index rows = Eigen::Index(t.lines.size() + t.circles.size());
    for (const auto& seen : t.readings) rows += Eigen::Index(seen.size());
    if (rows < u) return std::nullopt;
    std::vector<double> ori(sets);
    for (std::size_t s = 0; s < sets; ++s) {
      Complex mean{0, 0};
      for (const auto& [q, reading] : t.readings[s])
        mean += std::polar(1.0, azimuth(start, f.pos(q)) - reading);
      ori[s] = std::arg(mean);
    }
    coor_2 c = start;
    Eigen::MatrixXd J(rows, u);
    Eigen::VectorXd r(rows);
    auto linearise = [&] {
      J.setZero();
      Eigen::Index row = 0;
      for (const auto& [q, az] : t.lines) {
        const double ux = std::cos(az), uy = std::sin(az);
        const coor_2 m = f.pos(q);
        r(row) = ux * (c.y - m.y) - uy * (c.x - m.x);
        J(row, 0) = -uy;
        J(row, 1) = ux;
        ++row;
      }
      for (const auto& [q, d] : t.circles) {
        const coor_2 m = f.pos(q);
        const double rho = std::max(pointDistance(c, m), 1e-12);
        r(row) = rho - d;
        J(row, 0) = (c.x - m.x) / rho;
        J(row, 1) = (c.y - m.y) / rho;
        ++row;
      }
      for (std::size_t s = 0; s < sets; ++s)
        for (const auto& [q, reading] : t.readings[s]) {
          const coor_2 m = f.pos(q);
          const double rho = std::max(pointDistance(c, m), 1e-12);
          r(row) = rho * angleDiff(azimuth(c, m), ori[s] + reading);
          J(row, 0) = (m.y - c.y) / rho;
          J(row, 1) = -(m.x - c.x) / rho;
          J(row, 2 + Eigen::Index(s)) = -rho;
          ++row;
        }
    };
    const double small = 1e-10 * (1.0 + f.extent);
    for (int it = 0; it < kRefineSteps; ++it) {
      linearise();
      const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(J);
      if (qr.rank() < u) return std::nullopt;
      const Eigen::VectorXd step = qr.solve(-r);
      if (!step.allFinite()) return std::nullopt;
      c = {c.x + step(0), c.y + step(1)};
      for (std::size_t s = 0; s < sets; ++s) ori[s] += step(2 + Eigen::Index(s));
      if (std::hypot(step(0), step(1)) <= small) break;
    }
    linearise();
    if (!finite(c)) return std::nullopt;
    for (const auto& [q, az] : t.lines)
      if (std::cos(azimuth(f.pos(q), c) - az) <= 0.0) return std::nullopt;  // behind the line's start
    // How well the ties fix the point: the normal equations with the orientations eliminated.
    const Eigen::MatrixXd N = J.transpose() * J;
    Eigen::Matrix2d S = N.topLeftCorner(2, 2);
    if (sets > 0) {
      const Eigen::MatrixXd Noo = N.bottomRightCorner(u - 2, u - 2);
      const Eigen::MatrixXd Nxo = N.topRightCorner(2, u - 2);
      S -= Nxo * Noo.ldlt().solve(Nxo.transpose());
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> eig(S);
    const double low = eig.eigenvalues()(0), high = eig.eigenvalues()(1);
    if (!(low > 1e-14 * high) || !std::isfinite(high)) return std::nullopt;
    return Solution{c, r.squaredNorm(), std::sqrt(high / low)};
  }

  // A finite position apart from the members it is tied to.
  bool acceptable(const Frame& f, const Ties& t, coor_2 c) const {
    if (!finite(c)) return false;
    auto apart = [&](const auto& list) {
      return std::all_of(list.begin(), list.end(),
                         [&](const auto& e) { return pointDistance(f.pos(e.first), c) > f.tolerance(); });
    };
    return apart(t.lines) && apart(t.circles) &&
           std::all_of(t.readings.begin(), t.readings.end(), [&](const auto& seen) { return apart(seen); });
  }

  // Where p goes: the constructions give starting positions, each is fitted to all of p's ties,
  // and of solutions that differ the one that agrees with the observations is taken.
  std::optional<Placement> position(Frame& f, int p) {
    const Ties t = tiesOf(f, p);
    std::size_t conditions = t.lines.size() + t.circles.size();
    for (const auto& seen : t.readings) conditions += seen.size() - 1;
    if (conditions < 2) return std::nullopt;
    std::vector<Solution> solutions;
    for (const coor_2 start : starts(f, t)) {
      // A start close to a solution found already leads to it.
      const bool near = std::any_of(solutions.begin(), solutions.end(), [&](const Solution& s) {
        return pointDistance(s.at, start) <= 1e-2 * reach(f, t, s.at);
      });
      if (near) continue;
      auto s = refine(f, t, start);
      if (!s || !acceptable(f, t, s->at)) continue;
      s->misfit += sidePenalty(f, p, s->at);
      solutions.push_back(*s);
    }
    if (solutions.empty()) return std::nullopt;
    const auto best = std::size_t(
        std::min_element(solutions.begin(), solutions.end(),
                         [](const Solution& a, const Solution& b) { return a.misfit < b.misfit; }) -
        solutions.begin());
    const Solution& b = solutions[best];
    std::optional<std::size_t> rival;
    for (std::size_t i = 0; i < solutions.size(); ++i)
      if (pointDistance(solutions[i].at, b.at) > 1e-4 * reach(f, t, b.at) &&
          (!rival || solutions[i].misfit < solutions[*rival].misfit))
        rival = i;
    if (!rival) return Placement{b.at, b.condition};
    const double other = solutions[*rival].misfit;
    const double floor = std::pow(1e-9 * (1.0 + f.extent), 2);
    if (b.misfit <= kDecisive * other && other > floor) return Placement{b.at, b.condition};
    // A tie of two mirror images about the line of a frame that has no other shape yet: either
    // will do, and the readings, or the fit onto the placed points, tell later which it is.
    if (!f.placedPoints && f.collinear && !f.mirrorFree && mirroredAboutBase(f, b.at, solutions[*rival].at)) {
      f.mirrorFree = true;
      f.orientation.clear();
      return Placement{b.at, b.condition};
    }
    return std::nullopt;
  }

  // The mean length of p's ties from a position: the scale of its figure.
  double reach(const Frame& f, const Ties& t, coor_2 c) const {
    double sum = 0.0;
    std::size_t n = 0;
    for (const auto& [q, az] : t.lines) sum += pointDistance(c, f.pos(q)), ++n;
    for (const auto& [q, d] : t.circles) sum += d, ++n;
    for (const auto& seen : t.readings)
      for (const auto& [q, reading] : seen) sum += pointDistance(c, f.pos(q)), ++n;
    return n > 0 ? sum / double(n) : 1.0;
  }

  // A clockwise triple that the position would turn the other way costs more than any misfit.
  double sidePenalty(const Frame& f, int p, coor_2 c) const {
    if (f.mirrorFree) return 0.0;
    double sum = 0.0;
    for (int id : net_.triplesAt[std::size_t(p)]) {
      const Triple& tr = net_.triples[std::size_t(id)];
      auto posOf = [&](int i) -> std::optional<coor_2> {
        if (i == p) return c;
        if (f.has(i)) return f.pos(i);
        return std::nullopt;
      };
      const auto a = posOf(tr.a), b = posOf(tr.b), e = posOf(tr.c);
      if (a && b && e && !goesClockwise(*a, *b, *e)) sum += std::pow(1.0 + f.extent, 2);
    }
    return sum;
  }

  bool mirroredAboutBase(const Frame& f, coor_2 a, coor_2 b) const {
    const coor_2 o = f.pos(f.members[0]);
    const double az = azimuth(o, f.pos(f.members[1]));
    const Complex turn = std::polar(1.0, -az);
    const Complex la = (asComplex(a) - asComplex(o)) * turn, lb = (asComplex(b) - asComplex(o)) * turn;
    return std::abs(la - std::conj(lb)) <= 1e-6 * (1.0 + std::abs(la));
  }

  // A figure of distances alone, once p brings readings or a clockwise triple into it, is turned
  // over where they say so; from then on its readings count.
  void resolveMirror(Frame& f, int p) {
    const bool news = !net_.triplesAt[std::size_t(p)].empty() ||
                      std::any_of(net_.raysAt[std::size_t(p)].begin(), net_.raysAt[std::size_t(p)].end(),
                                  [&](int id) {
                                    const Ray& r = net_.rays[std::size_t(id)];
                                    return f.has(r.from == p ? r.to : r.from);
                                  }) ||
                      (isPlaced(p) && f.placedMembers.size() >= 2);
    if (!news) return;
    // Per group, (azimuth in the frame, reading) of the pairs it reads inside the frame.
    std::unordered_map<int, std::vector<std::pair<double, double>>> inside;
    for (int m : f.members)
      for (int id : net_.raysAt[std::size_t(m)]) {
        const Ray& r = net_.rays[std::size_t(id)];
        if (r.from == m && f.has(r.to))
          inside[r.group].push_back({azimuth(f.pos(r.from), f.pos(r.to)), r.reading});
      }
    for (std::size_t i = 0; i < f.placedMembers.size(); ++i)
      for (std::size_t j = i + 1; j < f.placedMembers.size(); ++j) {
        const int a = f.placedMembers[i], b = f.placedMembers[j];
        if (pointDistance(placedAt(a), placedAt(b)) > 0.0)
          inside[net_.azimuthGroup].push_back(
              {azimuth(f.pos(a), f.pos(b)), azimuth(placedAt(a), placedAt(b))});
      }
    double keep = 0.0, turn = 0.0;
    int evidence = 0;
    for (const auto& [g, list] : inside)
      for (std::size_t k = 1; k < list.size(); ++k) {
        const double inFrame = angleDiff(list[k].first, list[0].first);
        const double read = angleDiff(list[k].second, list[0].second);
        if (std::abs(std::sin(inFrame)) < 1e-3) continue;  // parallel sides tell no side
        keep += std::abs(angleDiff(inFrame, read));
        turn += std::abs(angleDiff(-inFrame, read));
        ++evidence;
      }
    for (const Triple& tr : net_.triples)
      if (f.has(tr.a) && f.has(tr.b) && f.has(tr.c)) {
        (goesClockwise(f.pos(tr.a), f.pos(tr.b), f.pos(tr.c)) ? turn : keep) += kPi;
        ++evidence;
      }
    if (evidence == 0) return;
    const bool turnOver = turn <= kDecisive * keep;
    if (!turnOver && !(keep <= kDecisive * turn)) return;  // the readings disagree
    if (turnOver)
      for (auto& [i, c] : f.at) c.y = -c.y;
    f.mirrorFree = false;
    std::vector<int> queue;
    for (int m : f.members) orientAround(f, m, queue);
    propagate(f, queue);
    for (int q : f.frontier) f.dirty.insert(q);
  }

  // ---- fitting a local frame onto the placed points -------------------------------------------

  std::optional<Similarity> fitOntoPlaced(Frame& f) {
    if (f.placedPoints) return std::nullopt;
    if (f.placedMembers.size() >= 2) {
      std::vector<Complex> from, to;
      for (int m : f.placedMembers) {
        from.push_back(asComplex(f.pos(m)));
        to.push_back(asComplex(placedAt(m)));
      }
      const auto direct = fitSimilarity(from, to, f.metric);
      if (!f.mirrorFree) return direct;
      // A figure of distances fits either way round onto two points; a third point off their
      // line, or the readings, decide.
      for (Complex& z : from) z = std::conj(z);
      const auto turned = fitSimilarity(from, to, f.metric);
      if (!direct || !turned) return std::nullopt;
      const double floor = std::pow(1e-9 * (1.0 + f.extent), 2);
      if (direct->misfit <= kDecisive * turned->misfit && turned->misfit > floor) return direct;
      if (turned->misfit <= kDecisive * direct->misfit && direct->misfit > floor) {
        for (auto& [i, c] : f.at) c.y = -c.y;  // the members move with the fit
        return turned;
      }
      return std::nullopt;
    }
    // One placed point: a group oriented in both frames gives the rotation, distances the scale.
    if (f.placedMembers.size() == 1 && f.metric && !f.mirrorFree) {
      const int m = f.placedMembers.front();
      for (const auto& [g, o] : f.orientation)
        if (const auto og = placed_.orientationOf(g)) {
          Similarity s;
          s.scale = std::polar(1.0, *og - o);
          s.shift = asComplex(placedAt(m)) - s.scale * asComplex(f.pos(m));
          return s;
        }
    }
    return std::nullopt;
  }

  const Network& net_;
  std::vector<std::optional<coor_2>>& coor_;
  Frame placed_;
  int count_ = 0;
};

}  // namespace

int placeByRigidParts(const RigidPlacementInput& input, std::vector<std::optional<coor_2>>& coordinates) {
  if (input.pointCount <= 0) return 0;
  coordinates.resize(static_cast<std::size_t>(input.pointCount));
  const Network net(input);
  return RigidPlacer(net, coordinates).run();
}

}  // namespace orvik
