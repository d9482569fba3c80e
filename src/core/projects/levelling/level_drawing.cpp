/*
 * Builds a schematic picture of the levelling network from the THDM tables. graphOf collects the
 * points and segments from ADO_D and marks the known points from ADO_H. levelNetworkLayout places
 * those points with a deterministic force layout, and levelNetworkDrawing writes the drawing
 * commands: numbered points, segments, symbols, names, heights, and one closure text for each
 * top-level tree node. The drawing builds the graph a second time; because graphOf creates points
 * in the same order each time, the edge indices match the layout's point order.
 */
#include "projects/levelling/level_drawing.h"

#include <cmath>
#include <map>
#include <set>

namespace orvik {

namespace {
constexpr double kEdge = 100.0;  // preferred segment length in the drawing
constexpr int kColourRed = 255;  // benchmarks, closures over their tolerance
constexpr int kColourGreen = 32768;
constexpr int kColourBlue = 16711680;

struct Graph {
  std::vector<LevelLayoutPoint> points;
  std::vector<std::pair<int, int>> edges;
};

// Names are trimmed and upper-cased, so " a1" and "A1" are the same point. Empty names and
// segments from a point to itself are skipped. The seen set is keyed on (smaller, larger) index,
// so rows A-B and B-A give a single edge.
Graph graphOf(const THDM& dm) {
  Graph g;
  std::map<std::string, int> index;
  auto add = [&](const std::string& raw) {
    const std::string name = upperCase(trim(raw));
    if (name.empty()) return -1;
    const auto [it, inserted] = index.emplace(name, static_cast<int>(g.points.size()));
    if (inserted) g.points.push_back({name, 0.0, 0.0, false});
    return it->second;
  };
  std::set<std::pair<int, int>> seen;
  for (std::size_t r = 0; r < dm.ADO_D.rowCount(); ++r) {
    const int a = add(dm.ADO_D.asString(r, "this")), b = add(dm.ADO_D.asString(r, "that"));
    if (a < 0 || b < 0 || a == b) continue;
    if (seen.insert({std::min(a, b), std::max(a, b)}).second) g.edges.emplace_back(a, b);
  }
  // Known status is marked only on points that already appear in segments; an ADO_H row whose name
  // is in no segment adds no point.
  for (std::size_t r = 0; r < dm.ADO_H.rowCount(); ++r) {
    const auto it = index.find(upperCase(trim(dm.ADO_H.asString(r, "pntname"))));
    if (it != index.end() && dm.isKnownRow(r)) g.points[static_cast<std::size_t>(it->second)].known = true;
  }
  return g;
}
}  // namespace

std::vector<LevelLayoutPoint> levelNetworkLayout(const THDM& dm) {
  Graph g = graphOf(dm);
  const std::size_t n = g.points.size();
  if (n == 0) return {};
  // Start on a circle in order of appearance, then let springs (segments) pull and every pair of
  // points push (Fruchterman-Reingold) with a cooling step; no randomness, so the same network
  // always gives the same picture.
  const double radius = kEdge * std::max(1.0, static_cast<double>(n) / (2 * 3.14159265358979));
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(n);
    g.points[i].x = radius * std::cos(t);
    g.points[i].y = radius * std::sin(t);
  }
  // Each pass compares every pair of points, so cost grows with n²; large networks get fewer
  // passes.
  const int iterations = n > 400 ? 60 : 300;
  double step = radius / 4;
  std::vector<double> dx(n), dy(n);
  for (int it = 0; it < iterations; ++it) {
    std::fill(dx.begin(), dx.end(), 0.0);
    std::fill(dy.begin(), dy.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        double ex = g.points[i].x - g.points[j].x, ey = g.points[i].y - g.points[j].y;
        // The 1e-6 floor keeps points that coincide from dividing by zero.
        const double d2 = std::max(ex * ex + ey * ey, 1e-6);
        const double f = kEdge * kEdge / d2;  // repulsion k²/d, as a vector ex·k²/d²
        dx[i] += ex * f, dy[i] += ey * f, dx[j] -= ex * f, dy[j] -= ey * f;
      }
    for (auto [a, b] : g.edges) {
      const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
      const double ex = g.points[i].x - g.points[j].x, ey = g.points[i].y - g.points[j].y;
      const double d = std::max(std::hypot(ex, ey), 1e-6);
      const double f = d / kEdge;  // attraction d²/k, as a vector ex·d/k
      dx[i] -= ex * f, dy[i] -= ey * f, dx[j] += ex * f, dy[j] += ey * f;
    }
    // Each point moves along its total force by at most step, so a large force cannot throw a
    // point far away in one pass.
    for (std::size_t i = 0; i < n; ++i) {
      const double len = std::hypot(dx[i], dy[i]);
      if (len > 0) {
        g.points[i].x += dx[i] / len * std::min(len, step);
        g.points[i].y += dy[i] / len * std::min(len, step);
      }
    }
    // The step shrinks by 3% per pass but never below kEdge/100 = 1. A start step of 25 (radius
    // 100) reaches that floor after about 106 passes.
    step = std::max(step * 0.97, kEdge / 100);
  }
  return g.points;
}

TStringList levelNetworkDrawing(const THDM& dm, const LevelTree& tree) {
  const std::vector<LevelLayoutPoint> pts = levelNetworkLayout(dm);
  // This second graph supplies the edges; its indices a and b refer to the same positions in pts.
  const Graph g = graphOf(dm);
  std::map<std::string, const LevelLayoutPoint*> byName;
  for (const LevelLayoutPoint& p : pts) byName[p.name] = &p;
  std::map<std::string, std::string> heights;
  // Every ADO_H row with a readable H is labelled, known or not, keyed by the same normalised name
  // as the points.
  for (std::size_t r = 0; r < dm.ADO_H.rowCount(); ++r)
    if (const auto h = dm.ADO_H.asFloat(r, "H"))
      heights[upperCase(trim(dm.ADO_H.asString(r, "pntname")))] = fmtFixed(*h, 4);

  TStringList out;
  int k = 1;
  for (const LevelLayoutPoint& p : pts)
    out.push_back(std::to_string(k++) + "," + p.name + "," + fmtFixed(p.x, 3) + "," + fmtFixed(p.y, 3));
  for (auto [a, b] : g.edges)
    out.push_back("BN," + pts[static_cast<std::size_t>(a)].name + "," +
                  pts[static_cast<std::size_t>(b)].name + ",0");
  for (const LevelLayoutPoint& p : pts) {
    // Known points get the T symbol in red; all other points use R.
    out.push_back("PN," + p.name + (p.known ? ",T,9," + std::to_string(kColourRed) : ",R,7,0"));
    out.push_back("TN," + p.name + ",8," + std::to_string(p.known ? kColourRed : 0));
    if (const auto h = heights.find(p.name); h != heights.end())
      out.push_back("T," + fmtFixed(p.x - 9, 3) + "," + fmtFixed(p.y + 3, 3) + ",H=" + h->second + ",6," +
                    std::to_string(kColourBlue));
  }
  // Closures: each route or loop of the tree, its result line at the centre of its points.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].level != 0) continue;
    double sx = 0, sy = 0;
    int count = 0;
    std::string result;
    for (std::size_t j = i + 1; j < tree.size() && tree[j].level != 0; ++j) {
      const std::string t = trim(tree[j].text);
      if (const auto p = byName.find(upperCase(t)); p != byName.end()) {
        sx += p->second->x;
        sy += p->second->y;
        ++count;
      } else if (t.find("fh=") != std::string::npos) {
        result = t;
      }
    }
    // A route with no located point or no "fh=" line gets no text.
    if (count == 0 || result.empty()) continue;
    const bool over = result.find("超限") != std::string::npos;
    // Commas would split the command: the result is written with blanks instead.
    const std::string head = trim(tree[i].text.substr(0, tree[i].text.find(',')));
    std::string text = head + " " + result.substr(result.find("fh="));
    for (char& c : text)
      if (c == ',') c = ' ';
    // The text is red when the result contains "超限" and green otherwise.
    out.push_back("T," + fmtFixed(sx / count, 3) + "," + fmtFixed(sy / count, 3) + "," + text + ",5," +
                  std::to_string(over ? kColourRed : kColourGreen));
  }
  return out;
}

}  // namespace orvik
