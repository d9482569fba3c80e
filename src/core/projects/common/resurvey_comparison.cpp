/*
 * Fills and evaluates the comparison table of a re-survey. Earlier coordinates come from a text
 * file into xd, yd, and this survey's coordinates come from another table into xf, yf, with rows
 * matched by point name. The comparison either copies xf, yf directly or fits a similarity from
 * the rows marked pf and applies it to the rows, then writes dx, dy in millimetres. splitAlongLine
 * can then project dx, dy onto the local direction of the line of points. pf must be set, by
 * markStablePoints or chooseStablePointsForCommand, before compareBySimilarity has anything to
 * fit. Results and failures come back as MsgLines, where a red line marks a failure.
 */
#include "projects/common/resurvey_comparison.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/transform.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

// Writes the shown point into x, y and its difference from the earlier survey into dx, dy, scaling
// metres by 1000 to millimetres; for example shown.x 100.0123 against earlier.x 100.0100 gives dx
// 2.3.
void setDifference(Table& t, std::size_t r, coor_2 shown, coor_2 earlier) {
  t.setValue(r, "x", Value{shown.x});
  t.setValue(r, "y", Value{shown.y});
  t.setValue(r, "dx", Value{(shown.x - earlier.x) * 1000.0});
  t.setValue(r, "dy", Value{(shown.y - earlier.y) * 1000.0});
}

// Angle of from→to measured by atan2 from the +x axis towards +y, in the range −π to π.
double azimuthOf(coor_2 from, coor_2 to) { return std::atan2(to.y - from.y, to.x - from.x); }

}  // namespace

std::optional<coor_2> tablePoint(const Table& t, std::size_t r, const char* xField, const char* yField) {
  const std::optional<double> x = t.asFloat(r, xField), y = t.asFloat(r, yField);
  if (!x || !y) return std::nullopt;
  return coor_2{*x, *y};
}

bool hasFieldText(const Table& t, std::size_t r, const char* field) {
  return !trim(t.asText(r, t.fieldIndexOrThrow(field))).empty();
}

bool isStableRow(const Table& t, std::size_t r) {
  // pf counts only when it holds a bool that is true; a number or text in pf reads as not stable.
  const Value& v = t.value(r, "pf");
  const bool* b = std::get_if<bool>(&v);
  return b && *b;
}

std::string similarityRotationLine(double alpha) {
  // The switch happens where alpha·kRho reaches 60, so a rotation from one minute on prints in
  // d.mmss with 8 decimals, and a smaller one prints in seconds with 3 decimals and a double-quote
  // sign.
  if (std::fabs(alpha) * kRho >= 60.0) return "旋转参数:" + fmtFixed(radToDms(alpha), 8) + "(d.ms)";
  return "旋转参数:" + fmtFixed(alpha * kRho, 3) + "\"";
}

double travelDirectionAt(coor_2 before, coor_2 at, coor_2 after) {
  // a is before→at and b is before→after, both taken relative to before, so the circumcentre below
  // is found as an offset from before.
  const double ax = at.x - before.x, ay = at.y - before.y, bx = after.x - before.x, by = after.y - before.y;
  const double chord = std::hypot(bx, by);
  // Before and after coincide, so there is no chord and the direction falls back to before→at.
  if (chord < 1e-9) return azimuthOf(before, at);
  const double cross = ax * by - ay * bx;
  // |cross| / chord is the distance of at from the chord line. Within 1e-6 the points count as
  // collinear and the chord direction is used, which also keeps d below away from zero.
  if (std::fabs(cross) / chord <= 1e-6) return azimuthOf(before, after);
  // Circumcentre relative to `before`.
  const double d = 2.0 * cross, a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  const coor_2 c{before.x + (by * a2 - ay * b2) / d, before.y + (ax * b2 - bx * a2) / d};
  // right is true when the centre lies counterclockwise of before→at as seen from before, and the
  // radius direction is turned by ±90° so that it points the way of travel. Example: before (0,0),
  // at (1,1), after (2,0) give centre (1,0); sin(0 − π/4) < 0, so right is false and the result is
  // π/2 − π/2 = 0, the +x direction.
  const bool right = std::sin(azimuthOf(before, c) - azimuthOf(before, at)) > 0.0;
  return azimuthOf(c, at) + (right ? kPi / 2 : -kPi / 2);
}

// Names are matched exactly as stored, without trimming or upper-casing. If the comparison table
// holds a name twice, the first row receives the coordinates. A name repeated in source writes the
// same row again, so the last occurrence wins, yet each occurrence adds to the returned count.
int copyCoordinatesByName(const Table& source, const char* nameField, const char* xField, const char* yField,
                          Table& compare) {
  Table& f = compare;
  const Table& p = source;
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t r = 0; r < f.rowCount(); ++r) rows.emplace(f.asString(r, "name"), r);
  int filled = 0;
  for (std::size_t r = 0; r < p.rowCount(); ++r) {
    const std::string name = p.asString(r, nameField);
    auto it = rows.find(name);
    std::size_t target;
    if (it == rows.end()) {
      target = f.append();
      f.setValue(target, "name", Value{name});
      // Registered so that a later source row with the same name reuses this row instead of
      // appending another.
      rows.emplace(name, target);
    } else {
      target = it->second;
    }
    // The source cell's Value is stored unparsed, so an empty or non-numeric cell reaches xf, yf
    // as it is.
    f.setValue(target, "xf", p.value(r, xField));
    f.setValue(target, "yf", p.value(r, yField));
    ++filled;
  }
  return filled;
}

void compareDirect(Table& free) {
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    // Rows skipped here or at the next check keep whatever x, y, dx, dy they already held.
    if (!hasFieldText(free, r, "xd")) continue;
    const std::optional<coor_2> earlier = tablePoint(free, r, "xd", "yd"),
                                now = tablePoint(free, r, "xf", "yf");
    if (!earlier || !now) continue;  // a row without both surveys has no difference
    setDifference(free, r, *now, *earlier);
  }
}

MsgLines compareBySimilarity(Table& free) {
  MsgLines out;
  // source holds this survey's points and target holds the earlier ones, so the fit carries xf, yf
  // onto the frame of xd, yd.
  std::vector<coor_2> source, target;
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    if (!isStableRow(free, r)) continue;
    const std::optional<coor_2> now = tablePoint(free, r, "xf", "yf"),
                                earlier = tablePoint(free, r, "xd", "yd");
    if (!now || !earlier) continue;
    source.push_back(*now);
    target.push_back(*earlier);
  }
  // With fewer than two pairs no fit is tried and nothing is written or reported.
  if (source.size() < 2) return out;
  const onearray weights(source.size(), 1.0);
  const onearray fit = fitSimilarity2D(source, target, weights, true);
  // The result is read as fit[0] and fit[1] translations in metres, fit[2] rotation in radians,
  // fit[3] scale in ppm and fit[4] the standard error in metres; a shorter result is treated as a
  // failed fit.
  if (fit.size() < 5) {
    addMsg(out, kFreeNetworkFailed, MsgColor::Red);
    addMsg(out, "拟稳点的位置不足以确定相似变换(点重合或法方程奇异)", MsgColor::Red);
    return out;
  }
  // Scale from ppm: fit[3] = 2.5 gives k = 1.0000025; U and S are the scaled cosine and sine of
  // the rotation.
  const double k = 1.0 + fit[3] * 1e-6;
  const double U = k * std::cos(fit[2]), S = k * std::sin(fit[2]);
  // The transform is applied to every row with xf, yf, stable or not; a row without xd, yd gets x,
  // y but keeps its old dx, dy.
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    const std::optional<coor_2> now = tablePoint(free, r, "xf", "yf");
    if (!now) continue;
    const coor_2 moved = applySimilarity2D(*now, U, S, fit[1], fit[0]);
    free.setValue(r, "x", Value{moved.x});
    free.setValue(r, "y", Value{moved.y});
    if (const std::optional<coor_2> earlier = tablePoint(free, r, "xd", "yd"))
      setDifference(free, r, moved, *earlier);
  }
  addMsg(out, "变换参数：");
  addMsg(out, "平移参数:" + fmtFixed(fit[0], 4) + "," + fmtFixed(fit[1], 4) + "(m)");
  addMsg(out, similarityRotationLine(fit[2]));
  addMsg(out, "尺度参数:" + fmtFixed(fit[3], 4) + "ppm");
  // fit[4] is in metres and is shown in millimetres.
  addMsg(out, "转换坐标中误差:" + fmtFixed(fit[4] * 1000.0, 4) + "mm");
  return out;
}

MsgLines splitAlongLine(Table& free) {
  MsgLines out;
  std::vector<std::size_t> rows;
  std::vector<coor_2> line;
  // The line is built from every row with xf, yf in table order. Rows without dx, dy still shape
  // the directions but get no T, N.
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    if (const std::optional<coor_2> p = tablePoint(free, r, "xf", "yf")) {
      rows.push_back(r);
      line.push_back(*p);
    }
  if (line.size() < 2) {
    addMsg(out, "纵横向分解至少需要两个有本次坐标的点", MsgColor::Red);
    return out;
  }
  const std::size_t last = line.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    // The two end rows take the direction of their only neighbouring segment; interior rows take
    // the tangent of the circle through their neighbours.
    const double theta = i == 0      ? azimuthOf(line[0], line[1])
                         : i == last ? azimuthOf(line[last - 1], line[last])
                                     : travelDirectionAt(line[i - 1], line[i], line[i + 1]);
    const std::size_t r = rows[i];
    const std::optional<double> dx = free.asFloat(r, "dx"), dy = free.asFloat(r, "dy");
    if (!dx || !dy) continue;
    const double c = std::cos(theta), s = std::sin(theta);
    // T is the component along theta and N the component across it, which is the difference
    // rotated by −theta: theta = 0 gives T = dx, N = dy; theta = π/2 gives T = dy, N = −dx.
    free.setValue(r, "T", Value{*dx * c + *dy * s});
    free.setValue(r, "N", Value{-*dx * s + *dy * c});
  }
  // Reported even when no row had dx, dy to project.
  addMsg(out, kSplitDone);
  return out;
}

int cleanComparisonRows(Table& free, bool onlyInvalid) {
  return static_cast<int>(free.deleteRows([&free, onlyInvalid](std::size_t r) {
    // A survey counts as missing only when both its x and y fields are blank; text that is not a
    // number still counts as present.
    const bool noEarlier = !hasFieldText(free, r, "xd") && !hasFieldText(free, r, "yd");
    const bool noNew = !hasFieldText(free, r, "xf") && !hasFieldText(free, r, "yf");
    // For example, a row with only xd, yd is kept when onlyInvalid is set and deleted when it is
    // not.
    return onlyInvalid ? (noEarlier && noNew) : (noEarlier || noNew);
  }));
}

MsgLines markStablePoints(Table& free, const std::vector<std::string>& names) {
  MsgLines out;
  // Names match after trimming and upper-casing on both sides; a name that appears twice in the
  // table maps to its first row.
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    rows.emplace(upperCase(trim(free.asString(r, "name"))), r);
  std::vector<std::size_t> chosen;
  for (const std::string& name : names) {
    auto it = rows.find(upperCase(trim(name)));
    if (it == rows.end())
      addMsg(out, "拟稳点" + name + "不在比较表中", MsgColor::Red);
    else if (!tablePoint(free, it->second, "xd", "yd"))
      addMsg(out, "拟稳点" + name + "没有原测坐标", MsgColor::Red);
    else
      chosen.push_back(it->second);
  }
  // Every name is checked before any pf changes, so one bad name leaves all flags as they were. An
  // empty names list gives no red lines and therefore clears pf on every row.
  if (!out.empty()) return out;
  for (std::size_t r = 0; r < free.rowCount(); ++r) free.setValue(r, "pf", Value{false});
  for (std::size_t r : chosen) free.setValue(r, "pf", Value{true});
  return out;
}

bool loadEarlierCoordinates(Table& free, const std::string& path, MsgLines& out) {
  // Adds the two red lines and yields false, so each failure below can return through it.
  auto bad = [&](const std::string& why) {
    addMsg(out, "读入原测坐标失败", MsgColor::Red);
    addMsg(out, why, MsgColor::Red);
    return false;
  };
  std::vector<std::string> lines;
  try {
    lines = readTextFile(path).lines;
  } catch (const std::exception& e) {
    return bad(path + ": " + e.what());
  }
  struct Earlier {
    std::string name;
    coor_2 p;
  };
  // The whole file is parsed into read before the table is touched, so any failure returns with
  // the table unchanged.
  std::vector<Earlier> read;
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Message prefix carrying the 1-based line number.
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    const std::string line = trim(stripComment(lines[i]));
    if (line.empty() || line[0] == '#') continue;
    const TStringList cells = splitAutoTrimmed(line);
    if (cells.size() < 3)
      return bad(where + "需要 点名,X,Y 三项，只有" + std::to_string(cells.size()) + "项");
    const std::optional<double> x = parseFloat(cells[1]), y = parseFloat(cells[2]);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
      // A line where neither coordinate parses is taken as a caption only if it comes first,
      // before any point and before any other caption. The empty key placed in seen records that
      // the caption was used, so a second such line fails.
      if (read.empty() && seen.empty() && !parseFloat(cells[1]) && !parseFloat(cells[2])) {
        seen.emplace("", 0);  // the caption line
        continue;
      }
      return bad(where + "坐标不是数值: " + (!x ? cells[1] : cells[2]));
    }
    // An empty name is rejected, which also keeps the empty caption key from ever matching a
    // point.
    if (cells[0].empty()) return bad(where + "点名为空");
    const std::string key = upperCase(cells[0]);
    // Duplicates are compared upper-cased, so A1 and a1 clash; the message cites the line where
    // the name first appeared.
    if (auto it = seen.find(key); it != seen.end() && !key.empty())
      return bad(where + "点名" + cells[0] + "重复(第" + std::to_string(it->second) + "行已有)");
    seen.emplace(key, i + 1);
    read.push_back({cells[0], {*x, *y}});
  }
  if (read.empty()) return bad(path + ": 文件中没有坐标");

  std::unordered_map<std::string, std::size_t> rows;
  // Table names are trimmed and upper-cased for matching. Rows appended below are not added to
  // this map, which is enough because read holds no duplicate names.
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    rows.emplace(upperCase(trim(free.asString(r, "name"))), r);
  for (const Earlier& e : read) {
    auto it = rows.find(upperCase(e.name));
    std::size_t r;
    if (it == rows.end()) {
      r = free.append();
      free.setValue(r, "name", Value{e.name});
    } else {
      r = it->second;
    }
    free.setValue(r, "xd", Value{e.p.x});
    free.setValue(r, "yd", Value{e.p.y});
  }
  addMsg(out, "已读入原测坐标" + std::to_string(read.size()) + "点: " + path);
  return true;
}

std::vector<std::string> movedPoints(const Table& free, double limitMm) {
  std::vector<std::string> moved;
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    const std::optional<double> dx = free.asFloat(r, "dx"), dy = free.asFloat(r, "dy");
    // Both dx and dy must parse and the test is strict: dx 3 and dy 4 (5 mm) are not listed for a
    // limit of 5.
    if (dx && dy && std::hypot(*dx, *dy) > limitMm) moved.push_back(free.asString(r, "name"));
  }
  return moved;
}

MsgLines movedPointsReport(const Table& free, double limitMm) {
  MsgLines out;
  const std::vector<std::string> moved = movedPoints(free, limitMm);
  const std::string limit = fmtFixed(limitMm, 1) + "mm";
  if (moved.empty()) {
    addMsg(out, "没有点位较差超过" + limit + "的点。");
  } else {
    addMsg(out,
           "点位较差超过" + limit + "的点(" + std::to_string(moved.size()) + "个): " + joinTexts(moved, ","),
           MsgColor::Red);
  }
  return out;
}

bool hasRedLine(const MsgLines& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const MsgLine& l) { return l.color == MsgColor::Red; });
}

bool chooseStablePointsForCommand(Table& t, const std::string& earlierFile,
                                  const std::vector<std::string>& stable, bool similarity, MsgLines& out) {
  int common = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r)
    if (t.asFloat(r, "xd") && t.asFloat(r, "yd") && t.asFloat(r, "xf") && t.asFloat(r, "yf")) ++common;
  // A named stable point or a similarity request means a fit, which needs two common points; a
  // direct comparison needs one.
  const bool fitted = similarity || !stable.empty();
  if (common < (fitted ? 2 : 1)) {
    addMsg(out,
           earlierFile + ": 与本次平差坐标的公共点只有" + std::to_string(common) + "个" +
               (fitted ? "，变换至少需要2个" : ""),
           MsgColor::Red);
    return false;
  }
  // Named points take precedence over the similarity flag, and the result is false if marking them
  // gave a red line.
  if (!stable.empty()) {
    const MsgLines marked = markStablePoints(t, stable);
    out.insert(out.end(), marked.begin(), marked.end());
    return !hasRedLine(marked);
  }
  if (similarity) {
    // With similarity and no names, every row whose xd and xf parse is proposed. Any red lines
    // that markStablePoints gives for this list are passed on in out.
    std::vector<std::string> all;
    for (std::size_t r = 0; r < t.rowCount(); ++r)
      if (t.asFloat(r, "xd") && t.asFloat(r, "xf")) all.push_back(t.asString(r, "name"));
    const MsgLines marked = markStablePoints(t, all);
    out.insert(out.end(), marked.begin(), marked.end());
  }
  return true;
}

void markAllStable(Table& free, bool on) {
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    if (free.asFloat(r, "xd")) free.setValue(r, "pf", Value{on});
}

}  // namespace orvik
