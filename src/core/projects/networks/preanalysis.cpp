/*
 * Computes the observed values of a planned network from design coordinates or heights, so that
 * adjusting the resulting text gives the precision the design will reach. readDesignPoints turns
 * "name,values" lines into a map of design values and lists the lines it cannot read. Each
 * planned…Text function then walks the observation text line by line. It copies every line,
 * rewriting only observation lines whose end points have design values. Known points found in the
 * text are added to a copy of the design map as the walk meets them, so they count for later
 * lines. Problems carry 1-based line numbers.
 */
#include "projects/networks/preanalysis.h"

#include <cmath>

#include "base/angles.h"

namespace orvik {

namespace {

// Value text precise far below any observation's precision: 1e-10 m, 1e-10 of a d.mmss degree.
std::string exact(double v) { return fmtFixed(v, 10); }

// The number a field holds, if it is one.
bool parseNumber(const std::string& s, double& v) {
  // The field is trimmed first; a text that parses to infinity or NaN counts as no number.
  const std::optional<double> p = parseFloat(trim(s));
  if (!p || !std::isfinite(*p)) return false;
  v = *p;
  return true;
}

bool readsAsNumber(const std::string& s) {
  double v = 0.0;
  return parseNumber(s, v);
}

TStringList fieldsOf(const std::string& line) {
  TStringList f = splitBy(line, ",");
  for (std::string& s : f) s = trim(s);
  return f;
}

std::string joined(const TStringList& f) { return joinTexts(f, ","); }

}  // namespace

DesignPoints readDesignPoints(const TStringList& lines, int valuesPerPoint) {
  DesignPoints d;
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TStringList f = fieldsOf(lines[i]);
    // Blank lines are skipped without touching `first`, so blank lines before the header do not
    // turn it into a problem.
    if (f.empty() || (f.size() == 1 && f[0].empty())) continue;
    const int line = static_cast<int>(i) + 1;
    std::vector<double> v;
    // The name plus valuesPerPoint numbers are needed and extra fields are ignored: with
    // valuesPerPoint 2, "P1,100,200,note" reads as P1 = (100, 200).
    bool ok = f.size() >= std::size_t(valuesPerPoint) + 1 && !f[0].empty();
    for (int k = 1; ok && k <= valuesPerPoint; ++k) {
      double x = 0.0;
      ok = parseNumber(f[std::size_t(k)], x);
      v.push_back(x);
    }
    // Only the first non-blank line that fails is dropped silently as a header; any later failure
    // is listed.
    if (!ok) {
      if (!first)
        d.problems.push_back({line, "设计坐标行应为“点名," +
                                        std::string(valuesPerPoint == 3   ? "X,Y,Z"
                                                    : valuesPerPoint == 2 ? "x,y"
                                                                          : "H") +
                                        "”"});
      first = false;
      continue;
    }
    first = false;
    // A repeated name keeps its first values and the repeat is listed.
    if (!d.values.emplace(f[0], v).second) d.problems.push_back({line, "点" + f[0] + "的设计坐标重复"});
  }
  return d;
}

PlannedNetwork plannedPlaneText(const TStringList& planned, const DesignPoints& design) {
  PlannedNetwork out;
  // A copy, so that known points of the text can be added, or can replace design values of the
  // same name, without changing `design`.
  std::map<std::string, std::vector<double>> points = design.values;
  std::string station;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    TStringList f = fieldsOf(planned[i]);
    // The first line (the precision line) and blank lines are copied as they stand.
    if (i == 0 || f.empty() || (f.size() == 1 && f[0].empty())) {
      out.text.push_back(planned[i]);
      continue;
    }
    if (f.size() == 1) {  // a station
      station = f[0];
      out.text.push_back(planned[i]);
      continue;
    }
    const std::string kind = f.size() >= 2 ? upperCase(f[1]) : "";
    // A name with two numbers counts as a known point only before the first station line; after
    // it, such a line is copied unchanged because its second field is no L/S/A kind.
    if (station.empty() && f.size() >= 3 && readsAsNumber(f[1]) && readsAsNumber(f[2])) {  // a known point
      double x = 0.0, y = 0.0;
      parseNumber(f[1], x);
      parseNumber(f[2], y);
      points[f[0]] = {x, y};
      out.text.push_back(planned[i]);
      continue;
    }
    if (kind != "L" && kind != "S" && kind != "A") {
      out.text.push_back(planned[i]);
      continue;
    }
    const auto from = points.find(station), to = points.find(f[0]);
    if (from == points.end() || to == points.end()) {
      out.problems.push_back(
          {line, "点" + (from == points.end() ? station : f[0]) + "没有设计坐标，无法计算观测值"});
      out.text.push_back(planned[i]);
      continue;
    }
    // With x north and y east, atan2(dy, dx) is the azimuth clockwise from north, folded into [0,
    // 2π): dx = 0, dy = 100 gives π/2, i.e. 90°, with a distance of 100. L and A both get this
    // azimuth.
    const double dx = to->second[0] - from->second[0], dy = to->second[1] - from->second[1];
    double azimuth = std::atan2(dy, dx);
    if (azimuth < 0.0) azimuth += 2.0 * kPi;
    const std::string value = kind == "S" ? exact(std::hypot(dx, dy)) : exact(radToDms(azimuth));
    // The value field is appended when the line has only name and kind; otherwise it is
    // overwritten and the fields after it stay.
    if (f.size() == 2)
      f.push_back(value);
    else
      f[2] = value;
    out.text.push_back(joined(f));
  }
  return out;
}

PlannedNetwork plannedLevelText(const TStringList& planned, const DesignPoints& design) {
  PlannedNetwork out;
  std::map<std::string, std::vector<double>> heights = design.values;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    TStringList f = fieldsOf(planned[i]);
    // Lines with fewer than two fields are copied unchanged.
    if (i == 0 || f.size() < 2) {
      out.text.push_back(planned[i]);
      continue;
    }
    // A "name,H" line replaces the design height of that name; an unreadable H leaves the heights
    // as they were, and the line is still copied.
    if (f.size() == 2) {  // a known height
      double h = 0.0;
      if (parseNumber(f[1], h)) heights[f[0]] = {h};
      out.text.push_back(planned[i]);
      continue;
    }
    const auto from = heights.find(f[0]), to = heights.find(f[1]);
    if (from == heights.end() || to == heights.end()) {
      out.problems.push_back(
          {line, "点" + (from == heights.end() ? f[0] : f[1]) + "没有设计高程，无法计算高差"});
      out.text.push_back(planned[i]);
      continue;
    }
    // From 10.0 to 12.5 gives "2.5000000000". Fields after dh stay.
    f[2] = exact(to->second[0] - from->second[0]);
    out.text.push_back(joined(f));
  }
  return out;
}

PlannedNetwork plannedGps3DText(const TStringList& planned, const DesignPoints& design) {
  PlannedNetwork out;
  std::map<std::string, std::vector<double>> points = design.values;
  // The precision, ellipsoid, projection and option lines come first.
  constexpr std::size_t kHeaderLines = 6;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    TStringList f = fieldsOf(planned[i]);
    if (i < kHeaderLines || f.size() < 4) {
      out.text.push_back(planned[i]);
      continue;
    }
    // Exactly four fields is a known point, taken only when all three coordinates read; a vector
    // line has at least five, so f[4] exists below.
    if (f.size() == 4) {  // a known point
      double x = 0.0, y = 0.0, z = 0.0;
      if (parseNumber(f[1], x) && parseNumber(f[2], y) && parseNumber(f[3], z)) points[f[0]] = {x, y, z};
      out.text.push_back(planned[i]);
      continue;
    }
    const auto from = points.find(f[0]), to = points.find(f[1]);
    if (from == points.end() || to == points.end()) {
      out.problems.push_back(
          {line, "点" + (from == points.end() ? f[0] : f[1]) + "没有设计坐标，无法计算基线向量"});
      out.text.push_back(planned[i]);
      continue;
    }
    for (std::size_t c = 0; c < 3; ++c) f[2 + c] = exact(to->second[c] - from->second[c]);
    out.text.push_back(joined(f));
  }
  return out;
}

}  // namespace orvik
