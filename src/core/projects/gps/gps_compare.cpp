/*
 * Compares this survey's adjusted plane coordinates in ADO_compare (XF, YF) with an earlier
 * survey's (XD, YD), and for consecutive rows and chosen pairs compares distances, azimuths and
 * relative precision 1/K. Point differences can be taken directly, after a datum fit on
 * quasi-stable rows (compCoor), or after a similarity fit (freeNet). Either way the fit writes X,
 * Y, and compDA1 and compDA read those columns, so the point comparison must run before the pair
 * checks. runGpsComparison fills the table, runs one of the two paths, optionally splits the
 * differences along and across the line, and ends with an over-limit report. The point verdict and
 * the relative-precision verdict share the cx column.
 */
#include "projects/gps/gps_compare.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/transform.h"
#include "projects/common/resurvey_comparison.h"
#include "projects/gps/gps_project.h"

namespace orvik {

namespace {

// The old program's seconds per radian for the datum-fit rotation and the azimuth differences.
constexpr double kRoundRho = 206265.0;

// Names are matched after trimming and upper-casing, so " a1" and "A1" find the same row; the same
// key is used both to build and to search each map.
std::string nameKey(const std::string& name) { return upperCase(trim(name)); }

void clearFields(Table& t, std::size_t r, std::initializer_list<const char*> fields) {
  for (const char* f : fields) t.setText(r, f, "");
}

// A row passes only when both components are within the limit, and a value equal to the limit
// passes: with limitMm 15, dx 15.0 with dy −3 passes, but dx 15.1 fails.
void setCoordinateVerdict(Table& t, std::size_t r, double dx, double dy, double limitMm, bool words) {
  t.setValue(r, "cx", Value{verdictText(std::fabs(dx) <= limitMm && std::fabs(dy) <= limitMm, words)});
}

// relpre and cx of a distance Sd whose difference is ds (m). The check is made on K rounded to an
// integer, as it is shown, so that a change of exactly Sd/K is not failed by rounding noise.
void setRelativePrecision(Table& t, std::size_t r, double Sd, double ds, bool capAtMillion, double limitK,
                          bool words) {
  // cx is cleared first, so a zero difference leaves no verdict at all.
  t.setValue(r, "cx", Value{std::string()});
  // A zero difference stores relpre 0 and avoids dividing by zero; overLimitReport treats relpre 0
  // as no result.
  if (ds == 0.0) {
    t.setValue(r, "relpre", Value{0.0});
    return;
  }
  // For example, Sd 400 m and ds 0.005 m give K = 80000, which passes a limit of 80000 because the
  // test is K ≥ limitK.
  const double K = std::round(Sd / std::fabs(ds));
  // The cap changes only the stored value; the verdict below still uses the uncapped K.
  t.setValue(r, "relpre", Value{capAtMillion && K > 1e6 ? 1e6 : K});
  t.setValue(r, "cx", Value{verdictText(K >= limitK, words)});
}

// Wraps the difference into (−π, π]: present 0.1 and earlier 6.2 give −6.1, which becomes about
// 0.183 after adding 2π.
double azimuthDifference(double present, double earlier) {
  double d = present - earlier;
  while (d > kPi) d -= 2 * kPi;
  while (d <= -kPi) d += 2 * kPi;
  return d;
}

// dxd … ddy of a pair row from its stored Sd, Ad, Sc, Ac (the azimuths in d.mmss).
void refreshCalculatedFields(Table& pairs, std::size_t r) {
  // The cells are read back rather than taking values from the caller, so after compDA has emptied
  // Sd…Ac this call empties the calculated columns too.
  const std::optional<double> Sd = pairs.asFloat(r, "Sd"), Ad = pairs.asFloat(r, "Ad"),
                              Sc = pairs.asFloat(r, "Sc"), Ac = pairs.asFloat(r, "Ac");
  if (!Sd || !Ad || !Sc || !Ac) {
    clearFields(pairs, r, {"dxd", "dyd", "dxc", "dyc", "ddx", "ddy"});
    return;
  }
  // The azimuths are stored as d.mmss and must be converted before cos/sin; x runs along azimuth
  // 0, so Sd 100 at Ad 90.0000 gives dxd 0 and dyd 100.
  const double ad = dmsToRad(*Ad), ac = dmsToRad(*Ac);
  const double dxd = roundTo(4, *Sd * std::cos(ad)), dyd = roundTo(4, *Sd * std::sin(ad));
  const double dxc = roundTo(4, *Sc * std::cos(ac)), dyc = roundTo(4, *Sc * std::sin(ac));
  pairs.setValue(r, "dxd", Value{dxd});
  pairs.setValue(r, "dyd", Value{dyd});
  pairs.setValue(r, "dxc", Value{dxc});
  pairs.setValue(r, "dyc", Value{dyc});
  // These differences are in metres and are taken from the increments after each was rounded to 4
  // decimals.
  pairs.setValue(r, "ddx", Value{roundTo(4, dxc - dxd)});
  pairs.setValue(r, "ddy", Value{roundTo(4, dyc - dyd)});
}

}  // namespace

std::string verdictText(bool passed, bool words) {
  if (passed) return words ? kWithinLimit : "";
  return words ? kOverLimit : kOverLimitMark;
}

int copyCoors2Compare(TGPSDM& dm, bool threeD) {
  return copyCoordinatesByName(threeD ? dm.ado_gxy : dm.ADO_cxy, "pntName", "x", "y", dm.ADO_compare);
}

StableFitResult compCoor(Table& compare, bool transform, double limitMm, bool words) {
  // Without a fit, the differences are plain present minus earlier, converted from m to mm: XF
  // 100.012 and XD 100.000 give dx 12.
  StableFitResult result;
  if (!transform) {
    for (std::size_t r = 0; r < compare.rowCount(); ++r) {
      const std::optional<coor_2> earlier = tablePoint(compare, r, "XD", "YD"),
                                  now = tablePoint(compare, r, "XF", "YF");
      // A row lacking either survey is skipped and keeps whatever X, Y, dx, dy and cx it already
      // held.
      if (!earlier || !now) continue;
      const double dx = (now->x - earlier->x) * 1000.0, dy = (now->y - earlier->y) * 1000.0;
      compare.setValue(r, "X", Value{now->x});
      compare.setValue(r, "Y", Value{now->y});
      compare.setValue(r, "dx", Value{dx});
      compare.setValue(r, "dy", Value{dy});
      setCoordinateVerdict(compare, r, dx, dy, limitMm, words);
    }
    result.ok = true;
    return result;
  }

  // compCoor2: the rows with both surveys, in table order.
  std::vector<std::size_t> rows;
  std::vector<coor_2> first, second;
  onearray stable;
  // rows maps each position in the fit arrays back to its table row, because rows lacking a survey
  // are left out of the arrays.
  for (std::size_t r = 0; r < compare.rowCount(); ++r) {
    const std::optional<coor_2> earlier = tablePoint(compare, r, "XD", "YD"),
                                now = tablePoint(compare, r, "XF", "YF");
    if (!earlier || !now) continue;
    rows.push_back(r);
    first.push_back(*earlier);
    second.push_back(*now);
    // stable goes into the fit as one 1/0 flag per compared row and is read afterwards as the
    // parameters Δx, Δy, ε, k.
    stable.push_back(isStableRow(compare, r) ? 1.0 : 0.0);
    if (stable.back() == 1.0) ++result.stablePoints;
  }
  // Each failure returns ok false, with the failure header and then the reason, both in red.
  auto fail = [&](const std::string& why) {
    addMsg(result.lines, kFreeNetworkFailed, MsgColor::Red);
    addMsg(result.lines, why, MsgColor::Red);
    return result;
  };
  if (rows.empty()) return fail("没有同时有原测和复测坐标的点");
  // The earlier coordinates are copied before the fit; after it, second[i] is read as the
  // remaining difference in metres, and X, Y are rebuilt from this copy.
  const std::vector<coor_2> earlier = first;
  if (!fitStableDatum2D(second, first, stable, true)) return fail("拟稳点不足以确定变换参数");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double dx = second[i].x * 1000.0, dy = second[i].y * 1000.0;
    // X, Y are the earlier coordinates plus the remaining difference, so they are expressed in the
    // earlier survey's datum.
    compare.setValue(rows[i], "X", Value{earlier[i].x + second[i].x});
    compare.setValue(rows[i], "Y", Value{earlier[i].y + second[i].y});
    compare.setValue(rows[i], "dx", Value{dx});
    compare.setValue(rows[i], "dy", Value{dy});
    setCoordinateVerdict(compare, rows[i], dx, dy, limitMm, words);
  }
  result.ok = true;
  result.parameters = stable;
  // The fit gives the datum of this survey relative to the earlier one, the report the
  // transformation onto the earlier survey; a single stable point's shift already points that way.
  const bool single = result.stablePoints == 1;
  const double sign = single ? 1.0 : -1.0;
  addMsg(result.lines, "复测网比较的变换参数：");
  addMsg(result.lines, "平移参数:" + fmtFixed(sign * stable[0], 4) + "," + fmtFixed(sign * stable[1], 4));
  // Rotation is converted from radians to seconds and scale from a factor to ppm: ε = 1e-6 prints
  // −0.2063". With a single stable point both are printed as 0.
  addMsg(result.lines, "旋转参数:" + fmtFixed(single ? 0.0 : -stable[2] * kRoundRho, 4) + "\"");
  addMsg(result.lines, "尺度参数:" + fmtFixed(single ? 0.0 : -stable[3] * 1e6, 4) + "ppm");
  return result;
}

MsgLines freeNet(Table& compare) {
  // An empty result is taken to mean there were too few stable rows; any first line other than the
  // failure header is passed on unchanged.
  MsgLines out = compareBySimilarity(compare);
  if (out.empty()) {
    addMsg(out, "比较需要至少2个有原测和复测坐标的拟稳点，未做变换。", MsgColor::Red);
    return out;
  }
  if (out.front().text != kFreeNetworkFailed) return out;
  // A failed fit leaves every parameter 0: the present coordinates are compared as they are.
  for (std::size_t r = 0; r < compare.rowCount(); ++r) {
    const std::optional<coor_2> now = tablePoint(compare, r, "XF", "YF");
    if (!now) continue;
    compare.setValue(r, "X", Value{now->x});
    compare.setValue(r, "Y", Value{now->y});
    // dx and dy are written only where the earlier survey exists; cx is not touched on this path.
    if (const std::optional<coor_2> earlier = tablePoint(compare, r, "XD", "YD")) {
      compare.setValue(r, "dx", Value{(now->x - earlier->x) * 1000.0});
      compare.setValue(r, "dy", Value{(now->y - earlier->y) * 1000.0});
    }
  }
  return out;
}

void compDA1(Table& compare, int method, bool capAtMillion, double limitK, bool words) {
  const std::size_t n = compare.rowCount();
  // Walks i from n−2 down to 0, so the last row is never written; with n < 2 the start value 0
  // makes the loop run zero times. For n = 3 it visits i = 1, then 0.
  for (std::size_t i = n < 2 ? 0 : n - 1; i-- > 0;) {
    const std::size_t j = i + 1;
    const std::optional<coor_2> di = tablePoint(compare, i, "XD", "YD"),
                                dj = tablePoint(compare, j, "XD", "YD"),
                                pi = tablePoint(compare, i, "X", "Y"), pj = tablePoint(compare, j, "X", "Y");
    if (!di || !dj || !pi || !pj) {
      clearFields(compare, i, {"Sd", "ddx", "ddy", "relpre", "cx"});
      continue;
    }
    // Sd comes from the earlier coordinates, and ddx, ddy are in mm, from the X, Y columns that
    // compCoor or freeNet wrote.
    const double Sd = pointDistance(*di, *dj);
    const double ddx = ((pj->x - pi->x) - (dj->x - di->x)) * 1000.0;
    const double ddy = ((pj->y - pi->y) - (dj->y - di->y)) * 1000.0;
    // Method 1 takes the length of the difference vector, which is never negative: ddx 3 and ddy 4
    // give ds 0.005 m. Method 0 takes the signed change in chord length. ds is in metres either
    // way.
    const double ds = method == 1 ? std::hypot(ddx, ddy) / 1000.0 : pointDistance(*pi, *pj) - Sd;
    compare.setValue(i, "Sd", Value{Sd});
    compare.setValue(i, "ddx", Value{ddx});
    compare.setValue(i, "ddy", Value{ddy});
    setRelativePrecision(compare, i, Sd, ds, capAtMillion, limitK, words);
  }
}

MsgLines compDA(TGPSDM& dm, int method, bool capAtMillion, double limitK, bool words) {
  MsgLines out;
  const Table& compare = dm.ADO_compare;
  Table& pairs = dm.ADO_compDA;
  std::unordered_map<std::string, std::size_t> rows;
  // With duplicate names, emplace keeps the first row, so a pair always uses the earliest matching
  // row.
  for (std::size_t r = 0; r < compare.rowCount(); ++r) rows.emplace(nameKey(compare.asString(r, "name")), r);
  for (std::size_t r = 0; r < pairs.rowCount(); ++r) {
    const std::string from = pairs.asString(r, "this"), to = pairs.asString(r, "that");
    std::optional<coor_2> earlier[2], present[2];
    std::string missing;
    // The loop stops at the first point that cannot be used, so the message names only that point.
    for (int k = 0; k < 2 && missing.empty(); ++k) {
      const std::string& name = k == 0 ? from : to;
      const auto it = rows.find(nameKey(name));
      if (it != rows.end()) {
        earlier[k] = tablePoint(compare, it->second, "XD", "YD");
        present[k] = tablePoint(compare, it->second, "X", "Y");
      }
      if (it == rows.end())
        missing = "点" + name + "不在复测坐标表中";
      else if (!earlier[k] || !present[k])
        missing = "点" + name + "缺少原测坐标或比较后的坐标";
    }
    if (!missing.empty()) {
      clearFields(pairs, r, {"Sd", "Sc", "ds", "Ad", "Ac", "da", "relpre", "cx"});
      // The row's own cells were just emptied, so this empties the calculated columns as well.
      refreshCalculatedFields(pairs, r);
      addMsg(out, "点对" + from + "-" + to + "(第" + std::to_string(r + 1) + "行)未比较：" + missing,
             MsgColor::Red);
      continue;
    }
    const auto [Sd, Ad] = inverseProblem(*earlier[0], *earlier[1]);
    const auto [Sc, Ac] = inverseProblem(*present[0], *present[1]);
    const double ddx = (present[1]->x - present[0]->x) - (earlier[1]->x - earlier[0]->x);
    const double ddy = (present[1]->y - present[0]->y) - (earlier[1]->y - earlier[0]->y);
    // Here ddx and ddy stay in metres; ds is stored in mm only when written below.
    const double ds = method == 1 ? std::hypot(ddx, ddy) : Sc - Sd;
    pairs.setValue(r, "Sd", Value{roundTo(4, Sd)});
    pairs.setValue(r, "Sc", Value{roundTo(4, Sc)});
    pairs.setValue(r, "Ad", Value{roundTo(6, radToDms(Ad))});
    pairs.setValue(r, "Ac", Value{roundTo(6, radToDms(Ac))});
    pairs.setValue(r, "ds", Value{roundTo(1, ds * 1000.0)});
    // da is the wrapped azimuth change in seconds, to 2 decimals.
    pairs.setValue(r, "da", Value{roundTo(2, azimuthDifference(Ac, Ad) * kRoundRho)});
    // The unrounded Sd and ds (m) are used for K, not the rounded values stored above.
    setRelativePrecision(pairs, r, Sd, ds, capAtMillion, limitK, words);
    refreshCalculatedFields(pairs, r);
  }
  return out;
}

// Pairs are appended to the existing rows without clearing them. Lines with fewer than two fields
// are skipped, and any fields after the first two are ignored.
int loadPntPair(Table& pairs, const std::string& text) {
  const TStringList lines = splitBy(text, "\n");
  if (lines.empty()) return 0;
  // The separator is chosen from the first line alone: if it contains a comma, every line is split
  // on commas, otherwise on spaces.
  const std::string sep = lines.front().find(',') != std::string::npos ? "," : " ";
  int added = 0;
  for (std::string line : lines) {
    // Tabs become spaces before trimming, so tab-separated lines split like space-separated ones.
    std::replace(line.begin(), line.end(), '\t', ' ');
    line = trim(line);
    if (line.empty()) continue;
    const TStringList f = splitTrimmed(line, sep);
    if (f.size() < 2 || f[0].empty() || f[1].empty()) continue;
    const std::size_t r = pairs.append();
    pairs.setValue(r, "this", Value{f[0]});
    pairs.setValue(r, "that", Value{f[1]});
    ++added;
  }
  return added;
}

MsgLines importPairsAndCompare(TGPSDM& dm, const std::string& text) {
  // The count is not used; compDA then recompares every pair row, including those present before
  // the import.
  loadPntPair(dm.ADO_compDA, text);
  return compDA(dm, 0, true, 80000, false);
}

int connectivepnts(TGPSDM& dm) {
  const Table& compare = dm.ADO_compare;
  Table& pairs = dm.ADO_compDA;
  int added = 0;
  // Appends one pair per adjacent row pair, so n rows give n−1 pairs. The r + 1 < rowCount test
  // adds nothing for fewer than 2 rows, and existing pairs are not checked for repeats.
  for (std::size_t r = 0; r + 1 < compare.rowCount(); ++r) {
    const std::size_t p = pairs.append();
    pairs.setValue(p, "this", Value{compare.asString(r, "name")});
    pairs.setValue(p, "that", Value{compare.asString(r + 1, "name")});
    ++added;
  }
  return added;
}

MsgLines prj2zh(Table& compare) { return splitAlongLine(compare); }

int cleanComparePoints(Table& compare) { return cleanComparisonRows(compare, false); }

void reorderByNames(Table& compare, const std::vector<std::string>& lines, bool onlyListed) {
  // Only rows that existed before any append are candidates for the tail; rows appended for new
  // names are already in order.
  const std::size_t oldRows = compare.rowCount();
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t r = 0; r < compare.rowCount(); ++r) rows.emplace(nameKey(compare.asString(r, "name")), r);
  std::vector<std::size_t> order;
  std::unordered_set<std::size_t> placed;
  std::unordered_set<std::string> listed;
  for (const std::string& line : lines) {
    const TStringList f = splitAutoTrimmed(trim(line));
    // Only the first field of a line is used, and a name already listed is skipped, so it keeps
    // its first position.
    if (f.empty() || f[0].empty() || !listed.insert(nameKey(f[0])).second) continue;
    std::size_t r;
    if (const auto it = rows.find(nameKey(f[0])); it != rows.end()) {
      r = it->second;
    } else {
      r = compare.append();
      compare.setValue(r, "name", Value{f[0]});
    }
    order.push_back(r);
    placed.insert(r);
  }
  if (!onlyListed)
    for (std::size_t r = 0; r < oldRows; ++r)
      if (!placed.count(r)) order.push_back(r);
  // With onlyListed, rows not named in the list are dropped from the table.
  compare.keepRows(order);
}

void scaleRelativePrecision(Table& pairs, bool tenThousands) {
  for (std::size_t r = 0; r < pairs.rowCount(); ++r)
    if (const std::optional<double> k = pairs.asFloat(r, "relpre"))
      pairs.setValue(r, "relpre", Value{tenThousands ? *k * 0.0001 : *k * 10000.0});
}

MsgLines compareCoordinates(TGPSDM& dm, const CompareSettings& s) {
  StableFitResult fit = compCoor(dm.ADO_compare, s.transformFirst, s.coordinateLimitMm, s.coordinateWords);
  MsgLines out = std::move(fit.lines);
  if (!fit.ok) return out;
  // Both checks write cx; a coordinate difference over the limit must not be hidden by a passing
  // consecutive distance, so it is written back after them.
  Table& t = dm.ADO_compare;
  // Rows that failed the coordinate check are found by their cx text before compDA1 overwrites cx.
  // With words off, the failure text is "×".
  const std::string failed = verdictText(false, s.coordinateWords);
  std::vector<std::size_t> overLimit;
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    if (t.asString(r, "cx") == failed) overLimit.push_back(r);
  compDA1(t, s.chordMethod, s.capAtMillion, s.relativeLimitK, s.pairWords);
  for (std::size_t r : overLimit) t.setValue(r, "cx", Value{failed});
  return out;
}

}  // namespace orvik

namespace orvik {

namespace {

// The points whose coordinate difference exceeds the limit in either component, and the
// consecutive rows whose relative precision is below 1/K.
MsgLines overLimitReport(const Table& t, double limitMm, double limitK) {
  MsgLines out;
  std::vector<std::string> moved, weak;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::optional<double> dx = t.asFloat(r, "dx"), dy = t.asFloat(r, "dy");
    // Strictly greater than the limit, matching setCoordinateVerdict.
    if (dx && dy && (std::fabs(*dx) > limitMm || std::fabs(*dy) > limitMm))
      moved.push_back(t.asString(r, "name"));
    const std::optional<double> k = t.asFloat(r, "relpre");
    // k > 0 skips rows with no difference or no value; the bound on r + 1 keeps the next row's
    // name in range.
    if (k && *k > 0 && *k < limitK && r + 1 < t.rowCount())
      weak.push_back(t.asString(r, "name") + "-" + t.asString(r + 1, "name") + "(1/" + fmtFixed(*k, 0) + ")");
  }
  const std::string limit = fmtFixed(limitMm, 1) + "mm";
  if (moved.empty())
    addMsg(out, "没有坐标分量较差超过" + limit + "的点。");
  else
    addMsg(
        out,
        "坐标分量较差超过" + limit + "的点(" + std::to_string(moved.size()) + "个): " + joinTexts(moved, ","),
        MsgColor::Red);
  if (!weak.empty())
    addMsg(out, "相邻点相对精度低于1/" + fmtFixed(limitK, 0) + ": " + joinTexts(weak, ","), MsgColor::Red);
  return out;
}

}  // namespace

MsgLines runGpsComparison(GpsProject& p, const GpsComparisonRequest& request, bool* ok) {
  MsgLines out;
  // ok stays false on every early return and is set true only when the run completes.
  if (ok) *ok = false;
  // Appends the lines and reports whether they were free of red lines, so any red line stops the
  // run.
  auto take = [&out](const MsgLines& more) {
    out.insert(out.end(), more.begin(), more.end());
    return !hasRedLine(more);
  };
  if (request.earlierFile.empty()) {
    addMsg(out, "compare 需要 --earlier 原测坐标文件", MsgColor::Red);
    return out;
  }
  TGPSDM& dm = p.dm;
  // netmethod 0 selects the 3-D adjustment's coordinates.
  const bool threeD = p.options.netmethod == 0;
  if (copyCoors2Compare(dm, threeD) == 0) {
    addMsg(out, std::string("没有平差坐标(") + (threeD ? "ado_gxy" : "ADO_cxy") + ")，无法与原测坐标比较",
           MsgColor::Red);
    return out;
  }
  Table& t = dm.ADO_compare;
  if (!loadEarlierCoordinates(t, request.earlierFile, out)) return out;
  if (!chooseStablePointsForCommand(t, request.earlierFile, request.stable, request.similarity, out))
    return out;
  CompareSettings s;
  s.coordinateLimitMm = request.limitMm;
  if (request.similarity) {
    if (!take(freeNet(t))) return out;
    // This path uses the default settings for consecutive rows (method 0, capped, 1/80000, no
    // verdict words).
    compDA1(t, s.chordMethod, s.capAtMillion, s.relativeLimitK, s.pairWords);
  } else {
    // The datum fit is made only when stable points were named.
    s.transformFirst = !request.stable.empty();
    if (!take(compareCoordinates(dm, s))) return out;
  }
  if (request.split && !take(prj2zh(t))) return out;
  // The report's red lines do not stop the run, so ok still becomes true.
  take(overLimitReport(t, request.limitMm, s.relativeLimitK));
  if (ok) *ok = true;
  return out;
}

}  // namespace orvik
