/*
 * Checks an adjusted CPIII network against its tolerances and compares the local coordinates that
 * neighbouring free stations give to their common targets. checkCpiiiTolerances reads the result
 * tables ADO_Direction, ADO_distazim, ADO_point and ADO_DA, or the network state's cofactors while
 * ADO_DA is empty, and picks each limit by cpiiiMode and the known-point prefix. The station
 * comparison indexes the rows of ADO_Raw by station once, turns each station's rows into polar
 * local points, fits one station onto the other and refills ADO_Cp3, which cpiiiTableLines prints.
 * runCpiiiCommand runs the adjustment when needed, then the check, then textToTable before any
 * comparison.
 */
#include "projects/plane/cpiii_checks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_map>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/transform.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"

namespace orvik {

namespace {

// The limit of a correction: one for the minimum-constraint adjustment, otherwise the CPI/CPII
// limit when either end is such a point and the CPIII limit when neither is.
struct CorrectionLimits {
  // The limits are given in the order cpiii, known, free, as the brace lists in
  // checkCpiiiTolerances pass them.
  double cpiii, known, free;
  double of(CpiiiMode mode, bool touchesKnown) const {
    if (mode == CpiiiMode::MinimumConstraint) return free;
    return touchesKnown ? known : cpiii;
  }
};

// Lines "测站 S …超限：" then "    方向T V=…" of the rows whose |V| exceeds its limit, the heading
// again whenever the station changes.
void correctionLines(const Table& t, const char* stationField, const char* targetField, const char* vField,
                     const std::function<bool(std::size_t)>& counted, const CorrectionLimits& limits,
                     CpiiiMode mode, const std::string& prefix, const std::string& heading,
                     const std::string& unit, MsgLines& out) {
  // A heading goes before the first exceeding row and before each exceeding row whose station
  // differs from that of the last exceeding row. Rows that pass in between do not reset this.
  std::string previous;
  bool any = false;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    if (!counted(r)) continue;
    const std::optional<double> v = t.asFloat(r, vField);
    // Rows without a numeric correction are skipped, not counted as exceeding.
    if (!v) continue;
    const std::string station = t.asString(r, stationField), target = t.asString(r, targetField);
    const bool known = isKnownControlPoint(station, prefix) || isKnownControlPoint(target, prefix);
    // A value equal to the limit passes: with a CPIII limit of 3, V=3.00 prints nothing and V=3.01
    // prints.
    if (std::fabs(*v) <= limits.of(mode, known)) continue;
    if (!any || station != previous) addMsg(out, "测站 " + station + " " + heading, MsgColor::Red);
    addMsg(out, "    方向" + target + " V=" + fmtFixed(*v, 2) + unit, MsgColor::Red);
    previous = station;
    any = true;
  }
}

void relativeErrorLine(const std::string& station, const std::string& target, double ms, MsgLines& out) {
  addMsg(out, " 相对点位误差超限：" + station + "→" + target + ": " + fmtFixed(ms, 2) + "mm", MsgColor::Red);
}

// Local coordinates of the targets a station observed with both a distance and a direction,
// in the order of its rows.
struct LocalTarget {
  std::string name;
  coor_2 p;
};
// The rows of every station (upper-cased), so that a long list of stations is read once.
using StationRows = std::unordered_map<std::string, std::vector<std::size_t>>;
StationRows rowsByStation(const Table& raw) {
  StationRows rows;
  // Keys are trimmed and upper-cased, as localTargets looks them up, so "a1 " and "A1" share their
  // rows.
  for (std::size_t r = 0; r < raw.rowCount(); ++r) rows[upperCase(trim(raw.asString(r, "stn")))].push_back(r);
  return rows;
}

std::vector<LocalTarget> localTargets(const Table& raw, const StationRows& index,
                                      const std::string& station) {
  std::vector<LocalTarget> out;
  const auto rows = index.find(upperCase(trim(station)));
  if (rows == index.end()) return out;
  std::set<std::string> seen;
  for (const std::size_t r : rows->second) {
    const std::string aim = trim(raw.asString(r, "aim"));
    const std::optional<double> s = raw.asFloat(r, "dist"), l = raw.asFloat(r, "direction");
    // Only rows with a target and with both a distance and a direction, each finite, give a point.
    if (aim.empty() || !s || !l || !std::isfinite(*s) || !std::isfinite(*l)) continue;
    // Only the first row of a target counts, compared case-insensitively; later rows for the same
    // target are dropped.
    if (!seen.insert(upperCase(aim)).second) continue;
    // The direction is converted from DMS to radians and the point is polar: S=10 with L=90°00'00"
    // gives about (0, 10).
    const double a = dmsToRad(*l);
    out.push_back({aim, {*s * std::cos(a), *s * std::sin(a)}});
  }
  return out;
}

int compareIndexedStations(TPDM& dm, const StationRows& index, const std::string& a, const std::string& b,
                           double limitMm) {
  const std::vector<LocalTarget> fromA = localTargets(dm.ADO_Raw, index, a),
                                 fromB = localTargets(dm.ADO_Raw, index, b);
  std::unordered_map<std::string, coor_2> byName;
  // B's points are keyed by upper-cased name, so matching against A's targets ignores case.
  for (const LocalTarget& t : fromB) byName.emplace(upperCase(t.name), t.p);
  std::vector<std::string> names;
  std::vector<coor_2> target, source;
  for (const LocalTarget& t : fromA)
    if (auto it = byName.find(upperCase(t.name)); it != byName.end()) {
      names.push_back(t.name);
      target.push_back(t.p);
      source.push_back(it->second);
    }
  // At least three common targets are needed; with two or fewer the fit does not run and ADO_Cp3
  // is left untouched.
  if (names.size() <= 2) return 0;
  // Rotation and shift only: the two stations measured the same distances.
  if (fitSimilarity2D(source, target, onearray(names.size(), 1.0), false).size() < 5) return 0;
  Table& t = dm.ADO_Cp3;
  // The table is cleared only after a successful fit, so a pair that gives up keeps the previous
  // pair's rows.
  t.clear();
  int exceeded = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The differences are taken from source and target as they stand after the fit call, converted
    // to mm: 0.0012 m gives 1.2.
    const double dx = (source[k].x - target[k].x) * 1000.0, dy = (source[k].y - target[k].y) * 1000.0;
    const double dp = std::hypot(dx, dy);
    const std::size_t r = t.append();
    t.setValue(r, "num", Value{static_cast<long long>(k + 1)});
    t.setValue(r, "pntname", Value{names[k]});
    t.setValue(r, "dx", Value{dx});
    t.setValue(r, "dy", Value{dy});
    t.setValue(r, "dp", Value{dp});
    // cx is true when dp is at or below the limit; every other row is counted as exceeded.
    t.setValue(r, "cx", Value{dp <= limitMm});
    if (dp > limitMm) ++exceeded;
  }
  return exceeded;
}

}  // namespace

CpiiiMode cpiiiMode(const TPDM& dm) {
  const PlaneNetState& n = dm.net;
  // Known points are all scanned points minus the unknown ones: 20 points with 18 unknown gives 2,
  // which selects MinimumConstraint.
  int known = n.sumpoint - n.sumunknownpoint;
  if (n.sumpoint == 0) {
    const Table& p = dm.ADO_point;
    known = 0;
    // Without a scan, each ADO_point row lacking an Mp value is counted as known.
    for (std::size_t r = 0; r < p.rowCount(); ++r) known += !p.asFloat(r, "Mp").has_value();
  }
  return known < 3 ? CpiiiMode::MinimumConstraint : CpiiiMode::Constrained;
}

bool isKnownControlPoint(const std::string& name, const std::string& prefix) {
  const std::string p = upperCase(prefix);
  // An empty prefix makes no point known; otherwise this is a case-insensitive test at position 0.
  return !p.empty() && upperCase(name).rfind(p, 0) == 0;
}

double sideLengthError(const PlaneNetState& n, int from, int to) {
  // The result is 0 when there is no adjustment, when either number lies outside the network, or
  // when it lies beyond the approximate coordinates.
  if (!n.adjusted || from < 0 || to < 0 || from >= n.sumpoint || to >= n.sumpoint ||
      std::size_t(std::max(from, to)) >= n.approxiatecoor.size())
    return 0.0;
  const coor_2 a = n.approxiatecoor[std::size_t(from)], b = n.approxiatecoor[std::size_t(to)];
  const double s = pointDistance(a, b);
  if (s <= 0) return 0.0;
  // d s = cos α·(dxb − dxa) + sin α·(dyb − dya); a known end has no unknowns.
  const double c = (b.x - a.x) / s, si = (b.y - a.y) / s;
  // Point k's x and y sit at columns 2k and 2k+1. Only columns below 2·sumunknownpoint enter the
  // sum, so points numbered from sumunknownpoint on add nothing.
  int col[4] = {2 * from, 2 * from + 1, 2 * to, 2 * to + 1};
  const double f[4] = {-c, -si, c, si};
  const int unknown = 2 * n.sumunknownpoint;
  double q = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (col[i] < unknown && col[j] < unknown) q += f[i] * n.coordinateCofactor(col[i], col[j]) * f[j];
  // A non-positive quadratic form gives 0 instead of a square root taken of it.
  return q > 0 ? std::sqrt(q) * n.Mo : 0.0;
}

std::vector<SidePrecision> observedSidePrecisions(const PlaneNetState& n) {
  std::vector<SidePrecision> out;
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < n.sumpoint && std::size_t(i) < n.Net.size(); ++i) {
    const tstation& st = n.Net[std::size_t(i)];
    auto add = [&](const std::string& target) {
      const int j = pointNumber(target);
      // Self-sides, targets outside the network, and pairs already listed in either order are
      // skipped. std::minmax makes (3,5) and (5,3) one key.
      if (j < 0 || j >= n.sumpoint || j == i || !seen.insert(std::minmax(i, j)).second) return;
      out.push_back({n.netpoint[std::size_t(i)], n.netpoint[std::size_t(j)], sideLengthError(n, i, j)});
    };
    for (const std::string& t : st.aim_L) add(t);
    // Direction targets are added first, then the targets of records whose distance was observed.
    for (std::size_t k = 0; k < st.aim.size() && k < st.lines.size(); ++k)
      if (observed(st.lines[k].distance)) add(st.aim[k]);
  }
  return out;
}

MsgLines checkCpiiiTolerances(const TPDM& dm, const PlaneOptions& o) {
  MsgLines out;
  const PlaneNetState& n = dm.net;
  // The check refuses only when all three tables are empty; rows in any one of them let it go on.
  if (dm.ADO_point.empty() && dm.ADO_Direction.empty() && dm.ADO_distazim.empty()) {
    addMsg(out, "没有平差结果，无法进行CPIII网限差检查：请先平差。", MsgColor::Red);
    return out;
  }
  const CpiiiMode mode = cpiiiMode(dm);
  const std::string prefix = upperCase(o.cpiiiKnownPrefix);
  correctionLines(
      dm.ADO_Direction, "station", "aim", "VL", [](std::size_t) { return true; },
      {o.cpiiiDirectionLimit, o.cpiiiKnownDirectionLimit, o.cpiiiFreeDirectionLimit}, mode, prefix,
      "方向观测值改正数超限：", "\"", out);
  const Table& da = dm.ADO_distazim;
  // Rows of ADO_distazim that carry an azimuth are not counted as distances.
  correctionLines(
      da, "this", "that", "Vs", [&da](std::size_t r) { return !da.asFloat(r, "azimuth"); },
      {o.cpiiiDistanceLimit, o.cpiiiKnownDistanceLimit, o.cpiiiFreeDistanceLimit}, mode, prefix,
      "距离观测值改正数超限：", "mm", out);
  // Point errors and relative side errors are checked only in constrained mode.
  if (mode == CpiiiMode::Constrained) {
    const Table& p = dm.ADO_point;
    for (std::size_t r = 0; r < p.rowCount(); ++r)
      if (const std::optional<double> mp = p.asFloat(r, "Mp"); mp && *mp > o.cpiiiPointError)
        addMsg(out, "点位误差超限：" + p.asString(r, "name"), MsgColor::Red);
    const Table& sides = dm.ADO_DA;
    if (!sides.empty()) {
      for (std::size_t r = 0; r < sides.rowCount(); ++r)
        if (const std::optional<double> ms = sides.asFloat(r, "MS"); ms && *ms > o.cpiiiRelativeError)
          relativeErrorLine(sides.asString(r, "station"), sides.asString(r, "target"), *ms, out);
    } else if (!n.adjusted) {
      addMsg(out, "相邻点间相对精度未检查：测边表为空，也没有本次平差的结果。请先平差或载入并计算测边。",
             MsgColor::Red);
    } else {
      // As the sides table would show them: 2 decimals.
      for (const SidePrecision& s : observedSidePrecisions(n))
        if (roundTo(2, s.ms) > o.cpiiiRelativeError) relativeErrorLine(s.station, s.target, s.ms, out);
    }
  }
  // The all-clear line appears only when no other line, refusal included, was written.
  if (out.empty()) addMsg(out, kNoToleranceExceeded);
  return out;
}

TStringList cpiiiStations(const Table& raw) {
  TStringList items = stationFilterItems(raw);
  // The first item is dropped whatever it is.
  if (!items.empty()) items.erase(items.begin());  // "全部"
  return items;
}

TStringList scannedPointNames(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out) {
  // A network already scanned (or adjusted) keeps its state: a new scan would drop the solution.
  const MsgLines scanned = scanIfNeeded(dm, text, o);
  out.insert(out.end(), scanned.begin(), scanned.end());
  return dm.net.netpoint;
}

void StationPair::pick(const std::string& station) {
  // The boxes alternate starting with the second: the first pick fills second, the next fills
  // first, and so on.
  if (secondFilledLast) {
    first = station;
    secondFilledLast = false;
  } else {
    second = station;
    secondFilledLast = true;
  }
}

int compareStationTargets(TPDM& dm, const std::string& a, const std::string& b, double limitMm) {
  // This builds an index for a single pair, whereas compareNeighbourStations builds one index for
  // all its pairs.
  return compareIndexedStations(dm, rowsByStation(dm.ADO_Raw), a, b, limitMm);
}

MsgLines compareNeighbourStations(TPDM& dm, const TStringList& stations, bool allNeighbours,
                                  const std::string& a, const std::string& b, double limitMm) {
  MsgLines out;
  const StationRows index = rowsByStation(dm.ADO_Raw);
  auto compare = [&](const std::string& x, const std::string& y) {
    const int count = compareIndexedStations(dm, index, x, y, limitMm);
    if (count > 0)
      addMsg(out, "测站 " + x + " 与 " + y + " 比较，有" + std::to_string(count) + "个超限点。",
             MsgColor::Red);
  };
  if (allNeighbours) {
    // Stations A, B, C give the comparisons A–B and B–C.
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) compare(stations[i], stations[i + 1]);
  } else {
    compare(a, b);
  }
  return out;
}

MsgLines cpiiiTableLines(const Table& cp3) {
  MsgLines out;
  auto pad = [](const std::string& s, std::size_t w) {
    // At least one space always follows the text, even when it is wider than the column.
    return s + std::string(w > s.size() ? w - s.size() : 1, ' ');
  };
  std::size_t width = 6;
  for (std::size_t r = 0; r < cp3.rowCount(); ++r)
    width = std::max(width, cp3.asString(r, "pntname").size() + 2);
  addMsg(out, pad("序", 6) + pad("点名", width + 2) + "   dx(mm)    dy(mm)    dp(mm)  合限");
  for (std::size_t r = 0; r < cp3.rowCount(); ++r) {
    std::string line = pad(cp3.asString(r, "num"), 5) + pad(cp3.asString(r, "pntname"), width);
    for (const char* f : {"dx", "dy", "dp"}) {
      const std::string v = fmtFixed(cp3.asFloat(r, f).value_or(0.0), 2);
      line += std::string(v.size() < 10 ? 10 - v.size() : 1, ' ') + v;
    }
    // A row whose cx is not a bool is treated as exceeding: it is marked ※ and shown in red.
    const bool* within = std::get_if<bool>(&cp3.value(r, "cx"));
    line += (within && *within) ? "" : "  ※";
    addMsg(out, line, within && *within ? MsgColor::Normal : MsgColor::Red);
  }
  return out;
}

MsgLines runCpiiiCommand(PlaneProject& p, const CpiiiRequest& request, Prompter* prompter, bool& ok) {
  MsgLines out;
  ok = false;
  TPDM& dm = p.dm;
  if (dm.ADO_point.empty()) {
    std::string info;
    if (!adjustNetPath(dm, p.in2, p.options, prompter, out, info) || dm.ADO_point.empty()) {
      addMsg(out, "没有平差结果，无法进行CPIII网限差检查", MsgColor::Red);
      return out;
    }
    p.netInfo = info;
  }
  const MsgLines checked = checkCpiiiTolerances(dm, p.options);
  out.insert(out.end(), checked.begin(), checked.end());
  // The comparison runs when allNeighbours is set or either station is named.
  const bool compare = request.allNeighbours || !request.stationA.empty() || !request.stationB.empty();
  if (compare) {
    // The stations' readings as the observation table holds them ("=>").
    bool tabled = false;
    const MsgLines table = textToTable(dm, p.in2, &tabled);
    out.insert(out.end(), table.begin(), table.end());
    // When the text does not become an observation table, the command stops with ok false.
    if (!tabled) return out;
    const TStringList stations = cpiiiStations(dm.ADO_Raw);
    // Named stations are matched after trimming and upper-casing; an unknown station stops the
    // command with ok false.
    if (!request.allNeighbours)
      for (const std::string& s : {request.stationA, request.stationB})
        if (std::none_of(stations.begin(), stations.end(),
                         [&s](const std::string& x) { return upperCase(x) == upperCase(trim(s)); })) {
          addMsg(out, "测站" + s + "不在观测数据中", MsgColor::Red);
          return out;
        }
    // A negative request limit takes the stored option.
    const double limit = request.limitMm < 0 ? p.options.cpiiiStationLimit : request.limitMm;
    const MsgLines compared =
        compareNeighbourStations(dm, stations, request.allNeighbours, upperCase(trim(request.stationA)),
                                 upperCase(trim(request.stationB)), limit);
    out.insert(out.end(), compared.begin(), compared.end());
    if (dm.ADO_Cp3.empty()) {
      addMsg(out, "相邻测站的公共点不足三个，没有比较。");
    } else {
      const MsgLines rows = cpiiiTableLines(dm.ADO_Cp3);
      out.insert(out.end(), rows.begin(), rows.end());
    }
  }
  ok = true;
  return out;
}

}  // namespace orvik
