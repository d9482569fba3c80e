/*
 * Computes approximate plane coordinates for a survey network from its known points and its
 * observed distances, azimuths and direction sets. ApproxRun copies the observations into a
 * per-point working copy keyed by integer target. Its run() then repeats a cascade of
 * constructions: the cheap ones (known sides, reversed values, orientation, polar points) run
 * again after every success, and each costlier one is tried only when all before it stalled. Each
 * placement goes through fix(), which writes approxiatecoor and extends the fix order that
 * knownPairs walks. finish() must follow run() to rewrite the known and unknown lists, which
 * placeRemainingByRigidParts then reads to place what the cascade left.
 */
#include "engine/plane_network.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/angles.h"
#include "engine/plane_geometry.h"
#include "engine/rigid_placement.h"

namespace orvik {

// Only the error code is checked, so digits followed by other text still count ("12a" gives 12).
// Empty text, a leading space or plus, or a value beyond int gives −1. A leading minus parses, so
// callers also check the range.
int pointNumber(const std::string& s) {
  int v = -1;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : -1;
}

// Turns each station's target texts into point numbers parallel to aim and aim_L, and maps each
// number to its position. For a repeated target emplace keeps the first position, and unparsable
// targets all become −1.
std::vector<StationIndex> indexNet(const tnetdata& net) {
  std::vector<StationIndex> ix(net.size());
  for (std::size_t i = 0; i < net.size(); ++i) {
    for (std::size_t k = 0; k < net[i].aim.size(); ++k) {
      ix[i].aim.push_back(pointNumber(net[i].aim[k]));
      ix[i].rec.emplace(ix[i].aim.back(), k);
    }
    for (std::size_t k = 0; k < net[i].aim_L.size(); ++k) {
      ix[i].aim_L.push_back(pointNumber(net[i].aim_L[k]));
      ix[i].dir.emplace(ix[i].aim_L.back(), k);
    }
  }
  return ix;
}

std::size_t stationRecord(tstation& st, std::unordered_map<int, std::size_t>& records, int target) {
  // The candidate index is the size before any push_back, which is exactly where the new record
  // lands, so the map and aim stay in step.
  const auto [it, fresh] = records.emplace(target, st.aim.size());
  if (fresh) {
    // Every array parallel to aim grows together so they keep one length; ml follows aim_L and is
    // left alone.
    st.aim.push_back(std::to_string(target));
    st.lines.push_back({});
    st.ms.push_back(0.0);
    st.mz.push_back(0.0);
  }
  return it->second;
}

namespace {

constexpr double kTwoPi = 2.0 * kPi;

// Into [0, 2π).
double circle(double a) {
  // fmod keeps the sign of a, hence the correction; the last test catches rounding, e.g. a =
  // −1e−17 plus 2π rounds to exactly 2π and becomes 0.
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a = 0.0;
  return a;
}

// The process steps: told only when somebody listens.
class Process {
 public:
  explicit Process(const ApproxProcessSink& sink) : sink_(sink) {}
  // The points are moved into the event, and nothing is sent when no sink is set.
  void operator()(ApproxProcessStep step, std::vector<int> points = {}) const {
    if (sink_) sink_(ApproxProcessEvent{step, std::move(points)});
  }
  // Lets callers choose their behaviour by whether messages are shown, as knownPairs,
  // linkKnownPair and farAzimuths do.
  bool on() const { return static_cast<bool>(sink_); }

 private:
  // Held by reference: the sink must outlive the Process, as processMessage does in
  // approximateCoordinates.
  const ApproxProcessSink& sink_;
};

// ---------------------------------------------------------------------------------------------
// The working copy of the approximate-coordinate computation: the records as read plus what the
// constructions derive.

struct WRec {
  // A record from one point to target t, with its distance d and azimuth a as read or derived;
  // kNotObserved marks a value still missing.
  int t = -1;
  double d = kNotObserved;
  double a = kNotObserved;
};

struct WPoint {
  std::vector<WRec> rec;
  // Target to index in rec; make keeps the two in step.
  std::unordered_map<int, std::size_t> ri;
  std::vector<int> dt;     // direction targets, reading order
  std::vector<double> dl;  // readings
  // Target to index in dt and dl; addDir keeps the three in step.
  std::unordered_map<int, std::size_t> di;
};

class ApproxRun {
 public:
  // Sizes every per-point table by sumpoint, so Net needs at least sumpoint stations and every
  // target must parse to an index below sumpoint, as make and addDir index linkedFrom_ by it.
  ApproxRun(PlaneNetwork& n, const Process& proc) : n_(n), proc_(proc) {
    const auto np = static_cast<std::size_t>(n.sumpoint);
    p_.resize(np);
    linkedFrom_.resize(np);
    knownPos_.assign(np, -1);
    known_.assign(np, 0);
    const auto ix = indexNet(n.Net);
    for (std::size_t i = 0; i < np; ++i) {
      const tstation& s = n.Net[i];
      for (std::size_t k = 0; k < s.aim.size(); ++k) {
        // A repeated target reuses its record, so the later line's distance and azimuth overwrite
        // the earlier ones, missing values included.
        WRec& r = make(int(i), ix[i].aim[k]);
        r.d = s.lines[k].distance;
        r.a = s.lines[k].azimuth;
      }
      // A repeated direction target keeps its first place in reading order but takes the later
      // reading.
      for (std::size_t k = 0; k < s.aim_L.size(); ++k) addDir(int(i), ix[i].aim_L[k], s.L[k]);
    }
    // Entries out of range or not a number are ignored; the order of knownpoint becomes the fix
    // order that knownPairs and finish follow.
    for (const std::string& k : n.knownpoint) {
      const int i = pointNumber(k);
      if (i >= 0 && i < n.sumpoint) {
        known_[std::size_t(i)] = 1;
        knownPos_[std::size_t(i)] = static_cast<int>(knownOrder_.size());
        knownOrder_.push_back(i);
      }
    }
  }

  // Algorithms of the cascade; returns the number of points left.
  int run() {
    // The working coordinates start from the given ones; fix writes each newly placed point over
    // its entry.
    n_.approxiatecoor = n_.netcoor;
    proc_(ApproxProcessStep::networkPoints);
    // Known sides come first so the reversals can turn their azimuths and distances toward the
    // stations that need them.
    knownPairs();
    reverseAzimuths();
    reverseDistances();
    // Derived figures place no point; their count is the number of directions they added, the
    // growth of the direction total.
    const std::size_t readDirections = directionCount();
    derivedFigures();
    counts_[std::size_t(ApproxStep::DerivedFigure)] += static_cast<int>(directionCount() - readDirections);
    for (;;) {
      // remaining counts only the first sumunknownpoint indexes, the new points.
      if (remaining() == 0) return 0;
      proc_(ApproxProcessStep::nearAzimuthPass);
      step_ = ApproxStep::Polar;
      // Points fixed in the last pass give new known sides, whose azimuths are reversed before
      // orient can use them.
      if (knownPairs()) reverseAzimuths();
      const bool oriented = orient();
      // Run again so the azimuths orient just wrote are turned, and distances are shared, before
      // the polar points.
      reverseAzimuths();
      reverseDistances();
      const bool polar = polarPoints();
      if (remaining() == 0) return 0;
      // Any success restarts the pass from the cheap constructions; the costlier ones below run
      // only when orientation and polar points found nothing.
      if (oriented || polar) continue;
      step_ = ApproxStep::TraverseAzimuth;
      // farAzimuths places no point, so its count is raised here once per pass that wrote an
      // azimuth, and fix does not count under this step.
      if (farAzimuths()) {
        ++counts_[std::size_t(ApproxStep::TraverseAzimuth)];
        continue;
      }
      step_ = ApproxStep::AzimuthIntersection;
      if (azimuthIntersection()) {
        if (remaining() == 0) return 0;
        continue;
      }
      step_ = ApproxStep::DistanceIntersection;
      if (distanceIntersection()) {
        if (remaining() == 0) return 0;
        continue;
      }
      step_ = ApproxStep::DistanceAndAngle;
      // Nothing is checked here; the top of the loop returns when no point is left.
      if (distanceAndAngle()) continue;
      step_ = ApproxStep::Resection;
      // Resection is the last construction: if it placed nothing the cascade stops with the number
      // of unplaced new points.
      const bool resected = resection();
      if (remaining() == 0) return 0;
      // The constructions give up here; computeApproxCoords then fits rigid parts of the
      // network onto the placed points.
      if (!resected) return remaining();
    }
  }

  // Points each construction placed (directions the derived figures added, far-azimuth passes that
  // wrote an azimuth), by ApproxStep.
  const std::vector<int>& counts() const { return counts_; }

  // Rebuilds both lists from the run, as decimal text: knownpoint in fix order with the given
  // known points first, and unknownpoint as every index below sumpoint never fixed, ascending.
  void finish() {
    n_.knownpoint.clear();
    n_.unknownpoint.clear();
    for (int i : knownOrder_) n_.knownpoint.push_back(std::to_string(i));
    for (int i = 0; i < n_.sumpoint; ++i)
      if (!known_[std::size_t(i)]) n_.unknownpoint.push_back(std::to_string(i));
  }

 private:
  coor_2 at(int i) const { return n_.approxiatecoor[std::size_t(i)]; }
  bool known(int i) const { return known_[std::size_t(i)] != 0; }

  // Rejects a non-finite construction result and any point already placed, so the first
  // construction to place a point wins. The point joins the fix order at once, so later steps of
  // the same pass can build on it.
  bool fix(int i, coor_2 c) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || known(i)) return false;
    n_.approxiatecoor[std::size_t(i)] = c;
    known_[std::size_t(i)] = 1;
    knownPos_[std::size_t(i)] = static_cast<int>(knownOrder_.size());
    knownOrder_.push_back(i);
    if (step_ != ApproxStep::TraverseAzimuth) ++counts_[std::size_t(step_)];
    return true;
  }
  std::size_t directionCount() const {
    std::size_t d = 0;
    for (const WPoint& w : p_) d += w.dt.size();
    return d;
  }
  int remaining() const {
    int r = 0;
    for (int i = 0; i < n_.sumunknownpoint; ++i) r += known(i) ? 0 : 1;
    return r;
  }

  // The pointer stays valid only until make next appends to point i's records, which may
  // reallocate them.
  WRec* rec(int i, int j) {
    WPoint& w = p_[std::size_t(i)];
    const auto it = w.ri.find(j);
    return it == w.ri.end() ? nullptr : &w.rec[it->second];
  }
  // Each new record registers i once in linkedFrom_[j]; an existing one is returned unchanged.
  WRec& make(int i, int j) {
    WPoint& w = p_[std::size_t(i)];
    const auto [it, fresh] = w.ri.emplace(j, w.rec.size());
    if (fresh) {
      w.rec.push_back(WRec{j, kNotObserved, kNotObserved});
      linkedFrom_[std::size_t(j)].push_back(i);
    }
    return w.rec[it->second];
  }
  bool hasDir(int i, int j) const { return p_[std::size_t(i)].di.count(j) != 0; }
  std::optional<double> reading(int i, int j) const {
    const WPoint& w = p_[std::size_t(i)];
    const auto it = w.di.find(j);
    if (it == w.di.end()) return std::nullopt;
    return w.dl[it->second];
  }
  // A new direction also registers i in linkedFrom_[j], so a point holding both a record and a
  // direction to j is listed there twice; knownPairs and neighbours remove the duplicates.
  void addDir(int i, int j, double L) {
    WPoint& w = p_[std::size_t(i)];
    const auto [it, fresh] = w.di.emplace(j, w.dt.size());
    if (fresh) {
      w.dt.push_back(j);
      w.dl.push_back(L);
      linkedFrom_[std::size_t(j)].push_back(i);
    } else {
      w.dl[it->second] = L;
    }
  }
  // Only a positive observed distance in i's own record counts; a zero or missing one gives
  // nothing.
  std::optional<double> ownDist(int i, int j) {
    const WRec* r = rec(i, j);
    if (r && observed(r->d) && r->d > 0) return r->d;
    return std::nullopt;
  }
  // Distances are taken as the same both ways, with i's own record tried first.
  std::optional<double> distEither(int i, int j) {
    if (auto d = ownDist(i, j)) return d;
    return ownDist(j, i);
  }

  // Step 1: sides between known points. Pairs already written stay written, so only pairs with
  // a point fixed since the last call are visited. Only the sides of pairs that a direction or a
  // record links are written: the others matter to the far azimuths alone, which take them from
  // the coordinates (farPairs), so that the work stays linear in the points. With the process
  // shown every side is written, as its messages list them.
  bool knownPairs() {
    proc_(ApproxProcessStep::knownSides, knownOrder_);
    bool wrote = false;
    std::vector<int> linked;
    // Each point is paired only with points fixed before it, so every unordered pair is visited
    // once with the earlier point as i, and the first fixed point has no partner. E.g. fix order
    // 7, 3, 9 with pairsDone_ 2 visits only 9, paired with 7 and 3.
    for (std::size_t b = std::max<std::size_t>(1, pairsDone_); b < knownOrder_.size(); ++b) {
      const int j = knownOrder_[b];
      linked.clear();
      if (proc_.on()) {
        // With messages shown every earlier known point is paired, so every side is written.
        linked.assign(knownOrder_.begin(), knownOrder_.begin() + std::ptrdiff_t(b));
      } else {
        // Otherwise only points linked to j in either direction are kept, if fixed before j,
        // sorted by fix order so duplicates sit together for unique.
        for (int i : linkedFrom_[std::size_t(j)]) linked.push_back(i);
        for (const WRec& r : p_[std::size_t(j)].rec) linked.push_back(r.t);
        for (int t : p_[std::size_t(j)].dt) linked.push_back(t);
        std::erase_if(linked, [&](int i) {
          const int pos = knownPos_[std::size_t(i)];
          return pos < 0 || std::size_t(pos) >= b;
        });
        std::sort(linked.begin(), linked.end(),
                  [&](int x, int y) { return knownPos_[std::size_t(x)] < knownPos_[std::size_t(y)]; });
        linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
      }
      // writeKnownPair is called first so the || cannot skip it once wrote is true.
      for (int i : linked) wrote = writeKnownPair(i, j) || wrote;
    }
    // The next call starts after every point fixed so far.
    pairsDone_ = knownOrder_.size();
    return wrote;
  }

  // The side i→j of two known points (i fixed first) as the records take it.
  bool writeKnownPair(int i, int j) {
    const auto [d, az] = inverseProblem(at(i), at(j));
    if (d == 0.0) return false;  // two points in one place have no side
    bool wrote = false;
    WRec* r = rec(i, j);
    // Only missing values are filled, so an observed azimuth or distance is kept over the one from
    // coordinates.
    if (!r || !observed(r->a)) {
      make(i, j).a = az;
      proc_(ApproxProcessStep::knownAzimuth, {i, j});
      wrote = true;
    }
    // Fetched again since make may have reallocated the records; after the step above it is never
    // null.
    r = rec(i, j);
    if (!observed(r->d)) {
      r->d = d;
      proc_(ApproxProcessStep::knownDistance, {i, j});
      wrote = true;
    }
    return wrote;
  }

  // Whether knownPairs has passed the pair (both fixed before its last call).
  bool paired(int i) const {
    // True once knownPairs has handled the point, i.e. it lies within the first pairsDone_ entries
    // of the fix order.
    const int pos = knownPos_[std::size_t(i)];
    return pos >= 0 && std::size_t(pos) < pairsDone_;
  }
  // A link made after knownPairs between two points it has passed gets its side first.
  void linkKnownPair(int a, int b) {
    // With messages shown knownPairs already wrote every pair. Otherwise a link made later between
    // two handled points would never get its side, since knownPairs only visits newly fixed
    // points.
    if (proc_.on() || a == b || !paired(a) || !paired(b)) return;
    // The side is written from the earlier fixed point, as knownPairs writes it, and only when
    // that record is missing.
    if (knownPos_[std::size_t(a)] < knownPos_[std::size_t(b)]) {
      if (!rec(a, b)) writeKnownPair(a, b);
    } else if (!rec(b, a)) {
      writeKnownPair(b, a);
    }
  }

  // For each azimuth i→t, t gets the back azimuth only if t has a direction to i, the case orient
  // can use, and only if it holds none yet.
  void reverseAzimuths() {
    for (int i = 0; i < n_.sumpoint; ++i) {
      // Records are copied and the count taken before the walk since make may append; a back
      // record added to a point already passed waits for the next call.
      const std::size_t count = p_[std::size_t(i)].rec.size();
      for (std::size_t k = 0; k < count; ++k) {
        const WRec r = p_[std::size_t(i)].rec[k];
        if (!observed(r.a) || !hasDir(r.t, i)) continue;
        WRec* back = rec(r.t, i);
        if (back && observed(back->a)) continue;
        make(r.t, i).a = circle(r.a + kPi);
        proc_(ApproxProcessStep::reverseAzimuth, {r.t, i});
      }
    }
  }

  // An existing back record takes the distance only if it has none; a new back record is made only
  // where t has a direction to i.
  void reverseDistances() {
    for (int i = 0; i < n_.sumpoint; ++i) {
      const std::size_t count = p_[std::size_t(i)].rec.size();
      for (std::size_t k = 0; k < count; ++k) {
        const WRec r = p_[std::size_t(i)].rec[k];
        if (!observed(r.d)) continue;
        WRec* back = rec(r.t, i);
        if (back) {
          if (!observed(back->d)) back->d = r.d;
        } else if (hasDir(r.t, i)) {
          make(r.t, i).d = r.d;
        }
      }
    }
  }

  // Step 4: a station's readings and distances place its targets in a local frame, from which
  // each target sees the other figure points.
  void derivedFigures() {
    // Figures come from the direction sets as read in Net. Their distances come from the working
    // copy, which includes reversed distances and known sides.
    const auto ix = indexNet(n_.Net);
    for (int s = 0; s < n_.sumpoint; ++s) {
      const tstation& st = n_.Net[std::size_t(s)];
      if (st.aim_L.size() < 2) continue;
      // The station sits at the origin and each target with a distance at d·(cos L, sin L), so
      // local azimuths differ from the readings by one constant.
      std::vector<std::pair<int, coor_2>> fig{{s, {0.0, 0.0}}};
      for (std::size_t k = 0; k < st.aim_L.size(); ++k) {
        const int t = ix[std::size_t(s)].aim_L[k];
        if (const auto d = ownDist(s, t))
          fig.push_back({t, {*d * std::cos(st.L[k]), *d * std::sin(st.L[k])}});
      }
      // At least two targets besides the station are needed for a target to see another figure
      // point.
      if (fig.size() < 3) continue;
      for (std::size_t fi = 1; fi < fig.size(); ++fi) {
        const int a = fig[fi].first;
        auto localAz = [&](std::size_t q) { return lineBetween(fig[fi].second, fig[q].second).alpha; };
        std::optional<double> offset;
        const WPoint& wa = p_[std::size_t(a)];
        if (wa.dt.empty()) {
          offset = localAz(0);  // its direction to the station reads 0
        } else {
          // Through its own first direction into the figure; a point whose directions all lead
          // elsewhere cannot be put into this frame.
          for (std::size_t k = 0; k < wa.dt.size() && !offset; ++k)
            for (std::size_t q = 0; q < fig.size(); ++q)
              if (q != fi && fig[q].first == wa.dt[k]) {
                // E.g. a local azimuth of 2.0 to a figure point that a reads as 0.5 gives offset
                // 1.5; a point at local azimuth 3.0 is then read as 1.5.
                offset = localAz(q) - wa.dl[k];
                break;
              }
        }
        if (!offset) continue;
        for (std::size_t q = 0; q < fig.size(); ++q) {
          if (q == fi) continue;
          const int b = fig[q].first;
          // Called before the figure values so that, between two known points, the side from
          // coordinates takes the record first.
          linkKnownPair(a, b);
          // Existing directions and distances are kept; only missing ones come from the figure.
          if (!hasDir(a, b)) addDir(a, b, circle(localAz(q) - *offset));
          if (!ownDist(a, b)) {
            const double d = pointDistance(fig[fi].second, fig[q].second);
            if (d > 0) make(a, b).d = d;
          }
        }
      }
    }
  }

  // The orientation comes from the first record, in record order, with an azimuth to a target the
  // station also reads; no average is taken. E.g. azimuth 1.0 to a target read at 0.2 gives 0.8,
  // so a direction read at 0.5 gets azimuth 1.3.
  bool orient() {
    bool wrote = false;
    for (int i = 0; i < n_.sumpoint; ++i) {
      WPoint& w = p_[std::size_t(i)];
      std::optional<double> ori;
      for (const WRec& r : w.rec)
        if (observed(r.a))
          if (const auto L = reading(i, r.t)) {
            ori = r.a - *L;
            break;
          }
      if (!ori) continue;
      for (std::size_t k = 0; k < w.dt.size(); ++k) {
        const int t = w.dt[k];
        const WRec* r = rec(i, t);
        // Azimuths already present are kept.
        if (r && observed(r->a)) continue;
        make(i, t).a = circle(*ori + w.dl[k]);
        proc_(ApproxProcessStep::stationAzimuth, {i, t});
        wrote = true;
      }
    }
    return wrote;
  }

  bool polarPoints() {
    bool any = false;
    for (int i = 0; i < n_.sumpoint; ++i) {
      const std::size_t count = p_[std::size_t(i)].rec.size();
      for (std::size_t k = 0; k < count; ++k) {
        const WRec r = p_[std::size_t(i)].rec[k];
        // Needs both values, a positive distance and exactly one end placed.
        if (!observed(r.d) || !observed(r.a) || r.d <= 0 || known(i) == known(r.t)) continue;
        const int to = known(i) ? r.t : i;
        // Computed from the placed end; when the record's own station is the unplaced one, its
        // position comes from the target with the azimuth turned by π.
        const bool done =
            to == r.t ? fix(r.t, polarPoint(at(i), r.d, r.a)) : fix(i, polarPoint(at(r.t), r.d, r.a + kPi));
        if (done) {
          proc_(ApproxProcessStep::polarPoint, {to});
          any = true;
        }
      }
    }
    return any;
  }

  // Step 6: an azimuth i→j that i's directions cannot use reaches, through a traverse of
  // directions and distances from i to j, the side from i to a new neighbour c of i.
  bool farAzimuths() {
    proc_(ApproxProcessStep::farAzimuthPass);
    bool wrote = false;
    const int np = n_.sumpoint;
    std::vector<std::vector<int>> seenBy(static_cast<std::size_t>(np));  // who has a direction to a point
    for (int q = 0; q < np; ++q)
      for (int t : p_[std::size_t(q)].dt) seenBy[std::size_t(t)].push_back(q);
    // Sorted so the starting neighbours are tried in point order.
    for (auto& v : seenBy) std::sort(v.begin(), v.end());

    // Targets of p, in record order, that p has a direction and a distance to.
    auto legs = [&](int p) {
      std::vector<std::pair<std::size_t, int>> out;
      for (int t : p_[std::size_t(p)].dt) {
        const auto it = p_[std::size_t(p)].ri.find(t);
        if (it == p_[std::size_t(p)].ri.end() || !distEither(p, t)) continue;
        out.push_back({it->second, t});
      }
      // Sorting by record position makes the search follow targets in record order.
      std::sort(out.begin(), out.end());
      return out;
    };

    std::vector<int> pred(static_cast<std::size_t>(np), -1);
    std::vector<char> queued(static_cast<std::size_t>(np), 0);
    for (int i = 0; i < np; ++i) {
      std::vector<int> starts;
      for (int c : seenBy[std::size_t(i)])
        if (c < n_.sumunknownpoint && !known(c) && distEither(i, c)) starts.push_back(c);
      if (starts.empty()) continue;
      // Its records, then the sides to known points that knownPairs left unwritten.
      std::vector<WRec> sides(p_[std::size_t(i)].rec);
      // Without messages knownPairs writes only linked pairs, so the sides from i to known points
      // fixed after it are computed here from coordinates, without storing them.
      if (!proc_.on() && paired(i))
        for (std::size_t b = std::size_t(knownPos_[std::size_t(i)]) + 1; b < pairsDone_; ++b) {
          const int j = knownOrder_[b];
          if (rec(i, j)) continue;
          const auto [d, az] = inverseProblem(at(i), at(j));
          if (d != 0.0) sides.push_back(WRec{j, d, az});
        }
      for (const WRec& r : sides) {
        const int j = r.t;
        // Needs an azimuth i→j that i's own directions cannot orient, on a pair not yet carried.
        if (!observed(r.a) || hasDir(i, j) || handled_.count(key(i, j))) continue;
        // Breadth-first from i.
        std::fill(pred.begin(), pred.end(), -1);
        std::fill(queued.begin(), queued.end(), 0);
        std::deque<int> queue;
        queued[std::size_t(i)] = 1;
        for (int c : starts)
          if (c != j) {
            queued[std::size_t(c)] = 1;
            pred[std::size_t(c)] = i;
            queue.push_back(c);
          }
        bool found = false;
        for (std::size_t qi = 0; qi < queue.size() && !found; ++qi) {
          const int p = queue[qi];
          // A step p→t needs p's direction and distance to t, and t must read p back so the angle
          // at t exists. j itself is reached without that test since the traverse ends there.
          for (const auto& [pos, t] : legs(p)) {
            (void)pos;
            if (queued[std::size_t(t)]) continue;
            if (t == j) {
              pred[std::size_t(j)] = p;
              found = true;
              break;
            }
            if (hasDir(t, p)) {
              queued[std::size_t(t)] = 1;
              pred[std::size_t(t)] = p;
              queue.push_back(t);
            }
          }
        }
        if (!found) continue;
        std::vector<int> chain;
        // Walks pred back from j to i; the size bound stops the walk on a broken chain.
        for (int q = j; q != -1 && chain.size() <= std::size_t(np); q = pred[std::size_t(q)]) {
          chain.push_back(q);
          if (q == i) break;
        }
        std::reverse(chain.begin(), chain.end());
        // A chain needs at least one interior point to carry an angle, and it must start at i.
        if (chain.size() < 3 || chain.front() != i) continue;
        proc_(ApproxProcessStep::farAzimuthChain, chain);
        // The traverse in a frame where the first leg points north.
        coor_2 pos{0.0, 0.0};
        double legAz = 0.0;
        bool ok = true;
        // The frame puts the first leg at azimuth 0, so the azimuth f of i→j in it is measured
        // from the leg i→c.
        pos = polarPoint(pos, *distEither(chain[0], chain[1]), 0.0);
        for (std::size_t m = 1; m + 1 < chain.size() && ok; ++m) {
          const auto lp = reading(chain[m], chain[m - 1]), ln = reading(chain[m], chain[m + 1]);
          const auto d = distEither(chain[m], chain[m + 1]);
          if (!lp || !ln || !d) {
            ok = false;
            break;
          }
          // Each leg's azimuth is the previous one plus π plus the angle turned at the station;
          // e.g. readings of 0.3 back and 1.2 forward after a leg at 0 give π + 0.9.
          legAz = legAz + kPi + (*ln - *lp);
          pos = polarPoint(pos, *d, legAz);
        }
        if (!ok) continue;
        const auto [len, f] = inverseProblem({0.0, 0.0}, pos);
        if (len == 0.0) continue;
        const int c = chain[1];
        // The true azimuth of i→c is the observed i→j azimuth less f; e.g. 1.0 and f = 0.4 give
        // 0.6.
        const double azc = circle(r.a - f);
        bool any = false;
        WRec* ic = rec(i, c);
        if (!ic || !observed(ic->a)) {
          make(i, c).a = azc;
          any = true;
        }
        WRec* ci = rec(c, i);
        if (!ci || !observed(ci->a)) {
          make(c, i).a = circle(azc + kPi);
          any = true;
        }
        // The pair is marked both ways only when something was written, so later passes skip it.
        if (any) {
          handled_.insert(key(i, j));
          handled_.insert(key(j, i));
          proc_(ApproxProcessStep::farAzimuthComputed, chain);
          wrote = true;
        }
      }
    }
    return wrote;
  }

  bool azimuthIntersection() {
    proc_(ApproxProcessStep::azimuthIntersectionPass);
    bool any = false;
    // Takes the first two placed points, by index, that hold an azimuth toward P; if their rays
    // give no intersection, no other pair is tried.
    for (int P = 0; P < n_.sumunknownpoint; ++P) {
      if (known(P)) continue;
      std::vector<std::pair<int, double>> ks;
      for (int k : neighbours(P, false)) {
        if (ks.size() >= 2) break;
        if (!known(k)) continue;
        const WRec* r = rec(k, P);
        if (r && observed(r->a)) ks.push_back({k, r->a});
      }
      if (ks.size() < 2) continue;
      const auto c = intersectAzimuths(at(ks[0].first), ks[0].second, at(ks[1].first), ks[1].second);
      if (c && fix(P, *c)) {
        proc_(ApproxProcessStep::azimuthIntersectionPoint, {P});
        any = true;
      }
    }
    return any;
  }

  bool distanceIntersection() {
    proc_(ApproxProcessStep::distanceIntersectionPass);
    bool any = false;
    for (int P = 0; P < n_.sumunknownpoint; ++P) {
      if (known(P)) continue;
      std::vector<std::pair<int, double>> ks;
      for (int k : neighbours(P, true)) {
        if (ks.size() >= 4) break;
        if (known(k))
          if (const auto d = distEither(k, P)) ks.push_back({k, *d});
      }
      if (ks.size() < 2) continue;
      const auto c = intersectCircles(at(ks[0].first), ks[0].second, at(ks[1].first), ks[1].second);
      if (!c) continue;
      std::optional<coor_2> chosen;
      // A third distance picks the candidate whose distance to that point misses the least.
      if (ks.size() >= 3) {
        const double e1 = std::abs(pointDistance(c->first, at(ks[2].first)) - ks[2].second);
        const double e2 = std::abs(pointDistance(c->second, at(ks[2].first)) - ks[2].second);
        chosen = e2 < e1 ? c->second : c->first;
      } else {
        const int k0 = ks[0].first, k1 = ks[1].first;
        for (const beside& b : n_.linebeside) {
          const std::set<int> three{b.point1, b.point2, b.point3};
          if (three != std::set<int>{k0, k1, P}) continue;
          const bool follows = (b.point1 == k0 && b.point2 == k1) || (b.point2 == k0 && b.point3 == k1) ||
                               (b.point3 == k0 && b.point1 == k1);
          chosen = follows ? c->first : c->second;
          break;
        }
      }
      if (chosen && fix(P, *chosen)) {
        proc_(ApproxProcessStep::distanceIntersectionPoint, {P});
        any = true;
      }
    }
    return any;
  }

  // Step 9: a known side r–p, the distance station–r and the angle at the station between them.
  bool distanceAndAngle() {
    proc_(ApproxProcessStep::distanceAndAnglePass);
    bool any = false;
    // S is the unknown station; the side r–p between two placed points it reads is known, and d is
    // S's own distance to r.
    for (int S = 0; S < n_.sumunknownpoint; ++S) {
      const WPoint& w = p_[std::size_t(S)];
      if (known(S) || w.dt.size() < 2) continue;
      int r = -1, p = -1;
      double d = 0.0, Lr = 0.0, Lp = 0.0;
      // r is the first placed target in reading order with a distance in S's own record; p is the
      // first other placed target.
      for (std::size_t k = 0; k < w.dt.size() && r < 0; ++k) {
        if (!known(w.dt[k])) continue;
        if (const auto dd = ownDist(S, w.dt[k])) {
          r = w.dt[k];
          d = *dd;
          Lr = w.dl[k];
        }
      }
      if (r < 0) continue;
      for (std::size_t k = 0; k < w.dt.size() && p < 0; ++k)
        if (w.dt[k] != r && known(w.dt[k])) {
          p = w.dt[k];
          Lp = w.dl[k];
        }
      if (p < 0) continue;
      const double theta = angleDiff(Lp, Lr);
      const PlaneSide rp = lineBetween(at(r), at(p));
      // No triangle exists when r and p coincide or the angle at S is 0 or π.
      if (rp.s == 0.0 || std::abs(std::sin(theta)) < 1e-12) continue;
      // Sine rule: x is the sine of the angle at p, d·sin|θ|/s(rp), and above 1 no triangle fits.
      // E.g. d = s = 100 and θ = 60° give x ≈ 0.866 and β = 60°.
      const double x = d * std::sin(std::abs(theta)) / rp.s;
      if (!(x <= 1.0 + 1e-12)) continue;
      // The clamp absorbs rounding just above 1.
      const double beta0 = std::asin(std::min(1.0, x));
      // The sine rule leaves the angle at p acute or obtuse: the one that gives the observed
      // angle at the station is taken.
      for (const double beta : {beta0, kPi - beta0}) {
        // ρ is the angle at r; in the example β = 60° gives ρ = 60°, while 120° gives 0 and is
        // skipped.
        const double rho = kPi - std::abs(theta) - beta;
        if (rho <= 0) continue;
        // S lies at distance d from r, on the side r→p turned by ρ in the direction θ's sign
        // gives.
        const coor_2 c = polarPoint(at(r), d, theta >= 0 ? rp.alpha + rho : rp.alpha - rho);
        const double seen = angleDiff(lineBetween(c, at(p)).alpha, lineBetween(c, at(r)).alpha);
        if (std::abs(angleDiff(seen, theta)) > 1e-6) continue;
        // The first consistent solution ends the search even if fix refuses it.
        if (fix(S, c)) any = true;
        break;
      }
    }
    return any;
  }

  bool resection() {
    proc_(ApproxProcessStep::resectionPass);
    bool any = false;
    for (int S = 0; S < n_.sumunknownpoint; ++S) {
      const WPoint& w = p_[std::size_t(S)];
      if (known(S)) continue;
      std::vector<std::size_t> ks;
      // The first three placed targets in reading order are used, with the angles between
      // consecutive readings.
      for (std::size_t k = 0; k < w.dt.size() && ks.size() < 3; ++k)
        if (known(w.dt[k])) ks.push_back(k);
      if (ks.size() < 3) continue;
      const auto c = resect(at(w.dt[ks[0]]), at(w.dt[ks[1]]), at(w.dt[ks[2]]),
                            angleDiff(w.dl[ks[1]], w.dl[ks[0]]), angleDiff(w.dl[ks[2]], w.dl[ks[1]]));
      if (c && fix(S, *c)) {
        proc_(ApproxProcessStep::resectionPoint, {S});
        any = true;
      }
    }
    return any;
  }

  // The points that may hold a record to P (and, with own, those P holds one to), ascending: the
  // intersections look at these rather than at every point.
  std::vector<int> neighbours(int P, bool own) const {
    // linkedFrom_ lists a point twice when it holds both a record and a direction, hence sort and
    // unique.
    std::vector<int> out(linkedFrom_[std::size_t(P)]);
    if (own)
      for (const WRec& r : p_[std::size_t(P)].rec) out.push_back(r.t);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // i fills the high 32 bits and j the low ones, so distinct pairs of non-negative indexes give
  // distinct keys.
  static long long key(int i, int j) { return (static_cast<long long>(i) << 32) | static_cast<unsigned>(j); }

  PlaneNetwork& n_;
  const Process& proc_;
  std::vector<WPoint> p_;
  std::vector<char> known_;
  // Points in the order they became known, the given known points first.
  std::vector<int> knownOrder_;
  std::vector<int> knownPos_;                 // place of a fixed point in knownOrder_, −1 before
  std::vector<std::vector<int>> linkedFrom_;  // points with a record or a direction to a point
  // How many entries of knownOrder_ knownPairs has handled.
  std::size_t pairsDone_ = 0;
  // Pairs whose far azimuth was carried, stored in both orders.
  std::unordered_set<long long> handled_;
  // The construction now running, which fix uses for its counts.
  ApproxStep step_ = ApproxStep::Polar;
  std::vector<int> counts_ = std::vector<int>(std::size_t(ApproxStep::Count), 0);
};

// What the cascade left unplaced goes to the placement by rigid parts of the network; returns
// how many points are still without coordinates.
int placeRemainingByRigidParts(PlaneNetwork& n) {
  // The input takes the observations as read in Net, not the values the cascade derived.
  RigidPlacementInput in;
  in.pointCount = n.sumpoint;
  const auto ix = indexNet(n.Net);
  for (int i = 0; i < n.sumpoint; ++i) {
    const tstation& s = n.Net[std::size_t(i)];
    if (!s.aim_L.empty()) in.directionSets.push_back({i, ix[std::size_t(i)].aim_L, s.L});
    for (std::size_t k = 0; k < s.aim.size(); ++k) {
      const int t = ix[std::size_t(i)].aim[k];
      if (observed(s.lines[k].distance)) in.distances.push_back({i, t, s.lines[k].distance});
      if (observed(s.lines[k].azimuth)) in.azimuths.push_back({i, t, s.lines[k].azimuth});
    }
  }
  for (const beside& b : n.linebeside) in.clockwiseTriples.push_back({b.point1, b.point2, b.point3});
  std::vector<std::optional<coor_2>> placed(std::size_t(n.sumpoint));
  // Seeded with every point in knownpoint, which after finish includes everything the cascade
  // placed.
  for (const std::string& k : n.knownpoint)
    if (const int i = pointNumber(k); i >= 0 && i < n.sumpoint)
      placed[std::size_t(i)] = n.approxiatecoor[std::size_t(i)];
  placeByRigidParts(in, placed);
  TStringList still;
  for (const std::string& u : n.unknownpoint) {
    const int i = pointNumber(u);
    // Points the placement could not reach, and entries that are not a valid index, stay unknown.
    if (i < 0 || i >= n.sumpoint || !placed[std::size_t(i)]) {
      still.push_back(u);
      continue;
    }
    n.approxiatecoor[std::size_t(i)] = *placed[std::size_t(i)];
    n.knownpoint.push_back(u);
  }
  n.unknownpoint = still;
  return static_cast<int>(still.size());
}

}  // namespace

int approximateCoordinates(PlaneNetwork& n, const ApproxProcessSink& processMessage,
                           std::vector<int>* constructionCounts) {
  // proc holds a reference to processMessage, which outlives the run.
  const Process proc(processMessage);
  ApproxRun run(n, proc);
  int left = run.run();
  // finish must come before the rigid placement, which reads the rebuilt point lists.
  run.finish();
  // Copied before the rigid placement, so the counts cover the cascade only.
  if (constructionCounts != nullptr) *constructionCounts = run.counts();
  // From here on, left counts every entry still in unknownpoint.
  if (left > 0) left = placeRemainingByRigidParts(n);
  return left;
}

}  // namespace orvik
