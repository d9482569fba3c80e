/*
 * Computes levelling closures from the observed segments. It builds a graph over the points, finds
 * the shortest route between each pair of known benchmarks and a set of independent loops, then
 * checks each against a tolerance, writes a tree listing and a mean-square error. buildGraph keeps
 * only the shortest of repeated segments in the adjacency lists. shortestPath is Dijkstra's search
 * on a reusable workspace, and CycleBasis tests loop independence by elimination modulo 2.
 * findLoops combines loops of repeats, the shortest loop through each segment and spanning-tree
 * loops. chkLoopClosure calls chkPairs and readdata before building the graph from dm.pnt and
 * dm.hdata.
 */
#include "projects/levelling/closure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <queue>

namespace orvik {

namespace {

// A segment between point indexes a and b with its height difference, length and station count.
struct Edge {
  int a = 0, b = 0;
  double dh = 0, s = 0;
  int n = 0;
};

// One segment on a path; forward means it is walked from a to b, so its dh counts positive.
struct Step {
  int edge;
  bool forward;
};

struct Graph {
  int nodes = 0;
  std::vector<Edge> edges;
  // Per node, the edges a path may take: of segments repeated between the same two points only
  // the shortest (the first of equal ones) stands for all, since no shortest path takes another;
  // a segment from a point to itself is in no path.
  std::vector<std::vector<int>> adj;
  std::vector<int> representative;  // per edge: the edge in adj standing for it (itself when in adj)
};

// The path length measure: the station count when weighting by stations, otherwise the distance.
double edgeLength(const Edge& e, bool byStations) { return byStations ? e.n : e.s; }

Graph buildGraph(const THDM& dm, bool byStations) {
  Graph g;
  g.nodes = static_cast<int>(dm.pnt.size());
  g.adj.assign(static_cast<std::size_t>(g.nodes), {});
  // std::minmax keys the pair by lower index first, so segments 3→5 and 5→3 count as repeats of
  // each other.
  std::map<std::pair<int, int>, int> shortest;  // by the two points, lower index first
  for (const HSegment& s : dm.hdata) {
    const int ei = static_cast<int>(g.edges.size());
    g.edges.push_back({s.this_, s.that, s.dh, s.s, s.n});
    g.representative.push_back(ei);
    // A segment from a point to itself stays its own representative and never enters the adjacency
    // lists.
    if (s.this_ == s.that) continue;
    const auto [it, added] = shortest.emplace(std::minmax(s.this_, s.that), ei);
    auto length = [&](int e) {
      // Negative lengths count as zero when the shortest is picked.
      return std::max(0.0, edgeLength(g.edges[static_cast<std::size_t>(e)], byStations));
    };
    // The strict comparison keeps the earlier segment among equally long ones.
    if (!added && length(ei) < length(it->second)) it->second = ei;
  }
  for (std::size_t ei = 0; ei < g.edges.size(); ++ei) {
    const Edge& e = g.edges[ei];
    if (e.a == e.b) continue;
    // This second pass is needed because a pair's shortest segment is known only after all
    // segments have been seen.
    const int rep = shortest.at(std::minmax(e.a, e.b));
    g.representative[ei] = rep;
    // Only a representative is added to the adjacency lists of both its ends.
    if (rep != static_cast<int>(ei)) continue;
    g.adj[static_cast<std::size_t>(e.a)].push_back(rep);
    g.adj[static_cast<std::size_t>(e.b)].push_back(rep);
  }
  return g;
}

// The distances of one search, kept between searches and reset only where a search wrote.
struct PathWorkspace {
  std::vector<double> dist;
  std::vector<Step> via;
  std::vector<int> touched;
};

// Shortest path (by length, or by stations) from `from` to `to` using allowed edges and passing
// through no blocked node in between. Ties go to the lower node and edge indexes.
std::optional<std::vector<Step>> shortestPath(const Graph& g, int from, int to,
                                              const std::vector<char>& edgeAllowed,
                                              const std::vector<char>& nodeBlocked, bool byStations,
                                              PathWorkspace& w) {
  const double inf = std::numeric_limits<double>::infinity();
  // The workspace is reset in full only when the node count changes; otherwise only the nodes the
  // last search touched are reset, so each search costs no more than it visits.
  if (w.dist.size() != static_cast<std::size_t>(g.nodes)) {
    w.dist.assign(static_cast<std::size_t>(g.nodes), inf);
    w.via.assign(static_cast<std::size_t>(g.nodes), Step{-1, true});
    w.touched.clear();
  }
  for (int v : w.touched) {
    w.dist[static_cast<std::size_t>(v)] = inf;
    w.via[static_cast<std::size_t>(v)] = Step{-1, true};
  }
  w.touched.clear();
  std::vector<double>& dist = w.dist;
  std::vector<Step>& via = w.via;
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
  dist[static_cast<std::size_t>(from)] = 0;
  w.touched.push_back(from);
  q.push({0, from});
  while (!q.empty()) {
    auto [d, u] = q.top();
    q.pop();
    // A queue entry made stale by a later, shorter distance is skipped.
    if (d > dist[static_cast<std::size_t>(u)]) continue;
    // The search stops once the target is popped, since its distance is then final.
    if (u == to) break;
    // A blocked node can be reached and can be the target, but no path passes through it; the
    // start is exempt, so a search from a blocked benchmark can still leave it.
    if (u != from && nodeBlocked[static_cast<std::size_t>(u)]) continue;
    for (int ei : g.adj[static_cast<std::size_t>(u)]) {
      if (!edgeAllowed[static_cast<std::size_t>(ei)]) continue;
      const Edge& e = g.edges[static_cast<std::size_t>(ei)];
      bool forward = e.a == u;
      int v = forward ? e.b : e.a;
      double nd = d + std::max(0.0, edgeLength(e, byStations));
      if (nd < dist[static_cast<std::size_t>(v)]) {
        if (dist[static_cast<std::size_t>(v)] == inf) w.touched.push_back(v);
        dist[static_cast<std::size_t>(v)] = nd;
        via[static_cast<std::size_t>(v)] = Step{ei, forward};
        q.push({nd, v});
      }
    }
  }
  // A search from a point to itself yields no path.
  if (from == to || dist[static_cast<std::size_t>(to)] == inf) return std::nullopt;
  std::vector<Step> path;
  // The path is rebuilt backwards along the via steps, from the target to the start.
  for (int v = to; v != from;) {
    Step s = via[static_cast<std::size_t>(v)];
    path.push_back(s);
    const Edge& e = g.edges[static_cast<std::size_t>(s.edge)];
    v = s.forward ? e.a : e.b;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

ClosureItem itemFromSteps(const Graph& g, const THDM& dm, int start, const std::vector<Step>& steps,
                          bool loop) {
  ClosureItem it;
  it.loop = loop;
  it.points.push_back(dm.pnt[static_cast<std::size_t>(start)]);
  for (const Step& s : steps) {
    const Edge& e = g.edges[static_cast<std::size_t>(s.edge)];
    // A step walked backwards subtracts the segment's height difference.
    it.sumDh += s.forward ? e.dh : -e.dh;
    it.S += e.s;
    it.n += e.n;
    it.points.push_back(dm.pnt[static_cast<std::size_t>(s.forward ? e.b : e.a)]);
  }
  return it;
}

// Bit rows over the edges for the independence test of loops (arithmetic modulo 2).
class CycleBasis {
 public:
  // Each row holds one bit per edge in 64-bit words: 70 edges need 2 words.
  explicit CycleBasis(std::size_t edges) : words_((edges + 63) / 64) {}
  bool addIfIndependent(const std::vector<Step>& cycle) {
    std::vector<std::uint64_t> row(words_, 0);
    // XOR sets a bit for each edge the cycle uses an odd number of times.
    for (const Step& s : cycle) row[static_cast<std::size_t>(s.edge) / 64] ^= 1ULL << (s.edge % 64);
    // Each stored row clears its pivot bit from the new row.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      std::size_t p = pivots_[i];
      if (row[p / 64] >> (p % 64) & 1ULL)
        for (std::size_t w = 0; w < words_; ++w) row[w] ^= rows_[i][w];
    }
    // A nonzero remainder is independent of the stored rows; its lowest set bit becomes its pivot.
    for (std::size_t w = 0; w < words_; ++w) {
      if (row[w] == 0) continue;
      std::size_t bit = static_cast<std::size_t>(__builtin_ctzll(row[w]));
      std::size_t p = w * 64 + bit;
      // Keep the rows reduced at the new pivot so every pivot is in exactly one row.
      for (auto& r : rows_)
        if (r[p / 64] >> (p % 64) & 1ULL)
          for (std::size_t k = 0; k < words_; ++k) r[k] ^= row[k];
      rows_.push_back(row);
      pivots_.push_back(p);
      return true;
    }
    // A cycle reduced to zero is a sum of loops already held.
    return false;
  }
  std::size_t rank() const { return rows_.size(); }

 private:
  std::size_t words_;
  std::vector<std::vector<std::uint64_t>> rows_;
  std::vector<std::size_t> pivots_;
};

// Counts connected parts with union-find: each merge of two parts removes one, and points without
// segments count as parts of their own.
int components(const Graph& g) {
  std::vector<int> parent(static_cast<std::size_t>(g.nodes));
  for (int i = 0; i < g.nodes; ++i) parent[static_cast<std::size_t>(i)] = i;
  auto find = [&](int x) {
    while (parent[static_cast<std::size_t>(x)] != x)
      x = parent[static_cast<std::size_t>(x)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    return x;
  };
  int c = g.nodes;
  for (const Edge& e : g.edges) {
    int a = find(e.a), b = find(e.b);
    if (a != b) {
      parent[static_cast<std::size_t>(a)] = b;
      --c;
    }
  }
  return c;
}

std::vector<ClosureItem> findLoops(const Graph& g, const THDM& dm, bool byStations) {
  const std::size_t m = g.edges.size();
  std::vector<ClosureItem> out;
  struct Candidate {
    double length;
    int firstEdge;
    std::vector<Step> cycle;
  };
  std::vector<Candidate> chosen;
  // A repeated segment closes a loop with the segment standing for it: the loop is independent
  // of every other, since no other holds the repeat. Only the others need the search below.
  int repeats = 0;
  for (std::size_t ei = 0; ei < m; ++ei) {
    const int rep = g.representative[ei];
    if (rep == static_cast<int>(ei)) continue;
    const Edge& e = g.edges[ei];
    const Edge& r = g.edges[static_cast<std::size_t>(rep)];
    // The repeat is walked forward and its representative continues from the repeat's end point,
    // b, back to its start.
    chosen.push_back({0, static_cast<int>(ei), {{static_cast<int>(ei), true}, {rep, r.a == e.b}}});
    ++repeats;
  }
  // The number of independent loops is segments − points + connected parts, less the loops already
  // formed by repeats: 5 segments with one repeat, 4 points and one part leave 5 − 4 + 1 − 1 = 1
  // loop to find.
  const int wanted = static_cast<int>(m) - g.nodes + components(g) - repeats;
  const std::vector<char> noBlock(static_cast<std::size_t>(g.nodes), 0);
  PathWorkspace work;
  std::vector<char> allowed(m, 1);
  std::vector<Candidate> cands;
  // The shortest loop through each segment; a segment from a point to itself is a loop alone.
  for (std::size_t ei = 0; ei < m && wanted > 0; ++ei) {
    if (g.representative[ei] != static_cast<int>(ei)) continue;
    const Edge& e = g.edges[ei];
    std::vector<Step> cycle{{static_cast<int>(ei), true}};
    if (e.a != e.b) {
      // The segment itself is excluded for the search, so the way back is a different route; a
      // bridge has none and is skipped.
      allowed[ei] = 0;
      auto back = shortestPath(g, e.b, e.a, allowed, noBlock, byStations, work);
      allowed[ei] = 1;
      if (!back) continue;
      cycle.insert(cycle.end(), back->begin(), back->end());
    }
    double len = 0;
    for (const Step& s : cycle) len += edgeLength(g.edges[static_cast<std::size_t>(s.edge)], byStations);
    cands.push_back({len, static_cast<int>(ei), cycle});
  }
  // The stable sort keeps segment order among loops of equal length.
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& x, const Candidate& y) { return x.length < y.length; });
  CycleBasis basis(m);
  for (Candidate& c : cands) {
    // Shortest loops are taken first, and only while the basis still lacks independent loops.
    if (static_cast<int>(basis.rank()) >= wanted) break;
    if (basis.addIfIndependent(c.cycle)) chosen.push_back(std::move(c));
  }
  if (wanted > 0 && static_cast<int>(basis.rank()) < wanted) {
    // Short loops do not span every independent loop: fill up with the loops of a spanning tree.
    std::vector<char> tree(m, 0);
    std::vector<char> seen(static_cast<std::size_t>(g.nodes), 0);
    // A breadth-first forest over all parts; tree marks the segments that join each point to the
    // forest.
    for (int root = 0; root < g.nodes; ++root) {
      if (seen[static_cast<std::size_t>(root)]) continue;
      std::queue<int> q;
      q.push(root);
      seen[static_cast<std::size_t>(root)] = 1;
      while (!q.empty()) {
        int u = q.front();
        q.pop();
        for (int ei : g.adj[static_cast<std::size_t>(u)]) {
          const Edge& e = g.edges[static_cast<std::size_t>(ei)];
          int v = e.a == u ? e.b : e.a;
          if (seen[static_cast<std::size_t>(v)]) continue;
          seen[static_cast<std::size_t>(v)] = 1;
          tree[static_cast<std::size_t>(ei)] = 1;
          q.push(v);
        }
      }
    }
    for (std::size_t ei = 0; ei < m && static_cast<int>(basis.rank()) < wanted; ++ei) {
      // Each non-tree representative closes one loop through the tree alone, since tree is passed
      // as the allowed mask.
      if (tree[ei] || g.representative[ei] != static_cast<int>(ei)) continue;
      const Edge& e = g.edges[ei];
      std::vector<Step> cycle{{static_cast<int>(ei), true}};
      if (e.a != e.b) {
        auto back = shortestPath(g, e.b, e.a, tree, noBlock, byStations, work);
        if (!back) continue;
        cycle.insert(cycle.end(), back->begin(), back->end());
      }
      if (basis.addIfIndependent(cycle)) chosen.push_back({0, static_cast<int>(ei), cycle});
    }
  }
  // Loops in the order of their first segment, each starting at that segment.
  for (Candidate& c : chosen) {
    // Each loop is rotated to start at its lowest segment index, which then orders the loops.
    auto it = std::min_element(c.cycle.begin(), c.cycle.end(),
                               [](const Step& x, const Step& y) { return x.edge < y.edge; });
    std::rotate(c.cycle.begin(), it, c.cycle.end());
    c.firstEdge = c.cycle.front().edge;
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const Candidate& x, const Candidate& y) { return x.firstEdge < y.firstEdge; });
  for (const Candidate& c : chosen) {
    const Step& s0 = c.cycle.front();
    const Edge& e0 = g.edges[static_cast<std::size_t>(s0.edge)];
    // The loop starts at the point the first step leaves.
    int start = s0.forward ? e0.a : e0.b;
    out.push_back(itemFromSteps(g, dm, start, c.cycle, true));
  }
  return out;
}

}  // namespace

// Clears the tree, then fills res with route and loop closures, their tolerances, the mean-square
// error and the caption; with copyTocompare it also writes the routes into ADO_dhr.
ClosureResult chkLoopClosure(THDM& dm, const LevelOptions& o, LevelTree& tree) {
  ClosureResult res;
  // A run's closures replace the previous run's: the tree and the caption's count always agree.
  tree.clear();
  PairResult pr = dm.chkPairs(o);
  res.messages = pr.messages;
  MsgLines rd = dm.readdata(false);
  res.messages.insert(res.messages.end(), rd.begin(), rd.end());
  // methodOfWeight 0 weights by stations; any other value weights by distance.
  const bool byStations = o.methodOfWeight == 0;
  const double M = o.GradePrecision;

  const Graph g = buildGraph(dm, byStations);
  // Known points are the last sumknwnpnt entries of dm.pnt: 10 points with 3 known gives indexes 7
  // to 9.
  const int firstKnown = static_cast<int>(dm.pnt.size()) - dm.sumknwnpnt;

  if (o.jcValueL) {
    std::vector<char> allowed(g.edges.size(), 1);
    std::vector<char> blocked(static_cast<std::size_t>(g.nodes), 0);
    PathWorkspace work;
    // With nearestPnt every known point is blocked, so a route between two benchmarks may not pass
    // through a third.
    if (o.nearestPnt)
      for (int k = firstKnown; k < g.nodes; ++k) blocked[static_cast<std::size_t>(k)] = 1;
    for (int a = firstKnown; a < g.nodes; ++a) {
      for (int b = a + 1; b < g.nodes; ++b) {
        double ha = dm.H[static_cast<std::size_t>(a)], hb = dm.H[static_cast<std::size_t>(b)];
        // A benchmark without height closes nothing.
        if (!dm.heightGiven[static_cast<std::size_t>(a)] || !dm.heightGiven[static_cast<std::size_t>(b)])
          continue;
        auto path = shortestPath(g, a, b, allowed, blocked, byStations, work);
        if (!path) continue;
        ClosureItem it = itemFromSteps(g, dm, a, *path, false);
        // The route's closure in mm is the observed sum minus the known height difference: sumDh
        // 1.2034 m against hb − ha = 1.2000 m gives 3.4 mm.
        it.fh = (it.sumDh - (hb - ha)) * 1000;
        res.items.push_back(it);
        ++res.routes;
      }
    }
  }
  if (o.closure) {
    for (ClosureItem& it : findLoops(g, dm, byStations)) {
      // A loop should sum to zero, so its closure is the sum itself.
      it.fh = it.sumDh * 1000;
      res.items.push_back(it);
      ++res.loops;
    }
  }

  double sum = 0;
  int counted = 0;
  for (ClosureItem& it : res.items) {
    // The tolerance is 0.6·M·√n by stations or 4·M·√S by distance: M = 3 and S = 4 give 4·3·2 = 24
    // mm. Negative n or S counts as zero.
    it.tolerance =
        byStations ? 0.6 * M * std::sqrt(std::max(0, it.n)) : 4 * M * std::sqrt(std::max(0.0, it.S));
    it.ok = std::fabs(it.fh) <= it.tolerance;
    const std::size_t count = it.points.size();
    // A loop repeats its start at the end, so its point count is one less than its list.
    tree.push_back({it.loop ? it.points.front() + " ◎,点数=" + std::to_string(count - 1)
                            : it.points.front() + " →" + it.points.back() + ",点数=" + std::to_string(count),
                    0});
    for (const std::string& p : it.points) tree.push_back({p, 1});
    std::string line = byStations ? " n=" + std::to_string(it.n) + "站 " : " S=" + fmtFixed(it.S, 3) + "km ";
    line += " fh=" + fmtFixed(it.fh, 2) + "mm ";
    line += it.ok ? " < " : " > ";
    line += "  限差:" + fmtFixed(it.tolerance, 2) + "mm  ";
    line += it.ok ? "合限" : "超限";
    tree.push_back({line, 1});
    // Only items with a positive S enter the mean square μ = √(Σ f²/S ÷ count) · 1000, with f in
    // metres.
    if (it.S > 0) {
      const double f = it.fh / 1000;
      sum += f * f / it.S;
      ++counted;
    }
  }
  res.mu = counted > 0 ? std::sqrt(sum / counted) * 1000 : 0;
  res.muText = fmtFixed(res.mu, 4);
  // The error is judged against twice the grade constant and shown red when above it.
  const double limit = 2 * gradeConstant(o);
  res.label = std::string(res.mu > limit ? ">" : "<") + fmtFixed(limit, 2);
  res.labelColor = res.mu > limit ? MsgColor::Red : MsgColor::Green;
  std::string cap = "由";
  if (res.loops > 0) cap += std::to_string(res.loops) + "个环高差";
  if (res.loops > 0 && res.routes > 0) cap += "与";
  if (res.routes > 0) cap += std::to_string(res.routes) + "个附合高差";
  if (res.loops > 0 && res.routes > 0) cap += "共" + std::to_string(res.loops + res.routes) + "个";
  cap += "闭合差计算的高差全中误差(mm)=";
  res.caption = cap;

  // Each route is written to ADO_dhr, updating the row with the same start and end or appending
  // one.
  if (o.jcValueL && o.copyTocompare) {
    for (const ClosureItem& it : res.items) {
      if (it.loop) continue;
      const std::string& a = it.points.front();
      const std::string& b = it.points.back();
      std::optional<std::size_t> row = dm.ADO_dhr.find("this", Value{a}, "that", Value{b});
      std::size_t r = row ? *row : dm.ADO_dhr.append();
      double ha = 0, hb = 0;
      // Heights are looked up by name; the last match wins, and a missing name leaves 0.
      for (std::size_t i = 0; i < dm.pnt.size(); ++i) {
        if (dm.pnt[i] == a) ha = dm.H[i];
        if (dm.pnt[i] == b) hb = dm.H[i];
      }
      dm.ADO_dhr.setValue(r, "this", Value{a});
      dm.ADO_dhr.setValue(r, "that", Value{b});
      dm.ADO_dhr.setValue(r, "s", Value{it.S});
      dm.ADO_dhr.setValue(r, "dh0", Value{hb - ha});
      dm.ADO_dhr.setValue(r, "dh1", Value{it.sumDh});
      dm.ADO_dhr.setValue(r, "n", Value{static_cast<long long>(it.n)});
    }
  }
  // With no items, the error text, the label and its colour are cleared.
  if (res.items.empty()) {
    // Nothing was checked, so nothing passed either.
    res.muText.clear();
    res.label.clear();
    res.labelColor = MsgColor::Normal;
    // The caption says why nothing was checked: no observations, neither routes nor loops
    // selected, or none found.
    res.caption = dm.hdata.empty()              ? "没有观测数据,无闭合差可检查!"
                  : (!o.jcValueL && !o.closure) ? "未选择附合水准路线或闭合环,无闭合差可检查!"
                                                : "没有附合水准路线或闭合环,无闭合差可检查!";
    addMsg(res.messages, res.caption, MsgColor::Normal);
    return res;
  }
  addMsg(res.messages, res.caption + res.muText + " " + res.label, res.labelColor);
  return res;
}

}  // namespace orvik
