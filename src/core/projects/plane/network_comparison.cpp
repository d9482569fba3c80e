#include "projects/plane/network_comparison.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <Eigen/Dense>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "geodesy/transform.h"
#include "projects/plane/window_adjust.h"
#include "shell/text_file.h"

namespace orvik {

namespace {

std::optional<coor_2> pointOf(const Table& t, std::size_t r, const char* xField, const char* yField) {
  const std::optional<double> x = t.asFloat(r, xField), y = t.asFloat(r, yField);
  if (!x || !y) return std::nullopt;
  return coor_2{*x, *y};
}

bool hasText(const Table& t, std::size_t r, const char* field) {
  return !trim(t.asText(r, t.fieldIndexOrThrow(field))).empty();
}

bool isStable(const Table& t, std::size_t r) {
  const Value& v = t.value(r, "pf");
  const bool* b = std::get_if<bool>(&v);
  return b && *b;
}

void setDifference(Table& t, std::size_t r, coor_2 shown, coor_2 earlier) {
  t.setValue(r, "x", Value{shown.x});
  t.setValue(r, "y", Value{shown.y});
  t.setValue(r, "dx", Value{(shown.x - earlier.x) * 1000.0});
  t.setValue(r, "dy", Value{(shown.y - earlier.y) * 1000.0});
}

// The rotation line: d.mmss from one minute on, seconds below.
std::string rotationLine(double alpha) {
  if (std::fabs(alpha) * kRho >= 60.0) return "旋转参数:" + fmtFixed(radToDms(alpha), 8) + "(d.ms)";
  return "旋转参数:" + fmtFixed(alpha * kRho, 3) + "\"";
}

double azimuthOf(coor_2 from, coor_2 to) { return std::atan2(to.y - from.y, to.x - from.x); }

// The direction of travel at the middle of three points: the tangent of the circle through them,
// or the chord's direction when they lie on a line.
double tangentAt(coor_2 before, coor_2 at, coor_2 after) {
  const double ax = at.x - before.x, ay = at.y - before.y, bx = after.x - before.x, by = after.y - before.y;
  const double chord = std::hypot(bx, by);
  if (chord < 1e-9) return azimuthOf(before, at);
  const double cross = ax * by - ay * bx;
  if (std::fabs(cross) / chord <= 1e-6) return azimuthOf(before, after);
  // Circumcentre relative to `before`.
  const double d = 2.0 * cross, a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  const coor_2 c{before.x + (by * a2 - ay * b2) / d, before.y + (ax * b2 - bx * a2) / d};
  const bool right = std::sin(azimuthOf(before, c) - azimuthOf(before, at)) > 0.0;
  return azimuthOf(c, at) + (right ? kPi / 2 : -kPi / 2);
}

// The cofactors of the transformed coordinates, Q′ = TᵀQT with T = I − E·N⁻¹·EᵀP the datum fit's
// map (E: shift, rotation, scale on the earlier coordinates; P: the stable points' weights), entry
// by entry and never as a whole matrix: with G = Q·E (four solves), F = E·N⁻¹ and K = EᵀQE,
// Q′ij = Qij − pj·Gi·Fj − pi·Gj·Fi + pi·pj·Fi·K·Fj. False when the fit is not determined.
bool transformCofactors(PlaneNetState& n, const std::vector<coor_2>& earlier,
                        const std::vector<double>& weight) {
  const std::size_t points = earlier.size(), m = 2 * points;
  const int unknowns = n.model ? n.model->unknowns() : 0, coordinates = 2 * n.sumunknownpoint;
  if (!n.solver || unknowns < coordinates) return false;
  double xc = 0.0, yc = 0.0;
  for (const coor_2& c : earlier) {
    xc += c.x / double(points);
    yc += c.y / double(points);
  }
  Eigen::MatrixX4d E(m, 4);
  for (std::size_t k = 0; k < points; ++k) {
    const double x = earlier[k].x - xc, y = earlier[k].y - yc;
    E.row(Eigen::Index(2 * k)) << 1.0, 0.0, -y, x;
    E.row(Eigen::Index(2 * k + 1)) << 0.0, 1.0, x, y;
  }
  Eigen::Matrix4d N = Eigen::Matrix4d::Zero();
  for (std::size_t r = 0; r < m; ++r)
    N += weight[r / 2] * E.row(Eigen::Index(r)).transpose() * E.row(Eigen::Index(r));
  const Eigen::FullPivLU<Eigen::Matrix4d> lu(N);
  if (!lu.isInvertible()) return false;
  auto F = std::make_shared<Eigen::MatrixX4d>(E * lu.inverse());
  auto G = std::make_shared<Eigen::MatrixX4d>(Eigen::MatrixX4d::Zero(Eigen::Index(m), 4));
  for (int c = 0; c < 4; ++c) {
    std::vector<double> rhs(std::size_t(unknowns), 0.0);
    for (int i = 0; i < coordinates && std::size_t(i) < m; ++i) rhs[std::size_t(i)] = E(i, c);
    const std::vector<double> column = n.solver->applyCofactor(rhs);
    for (int i = 0; i < coordinates && std::size_t(i) < column.size(); ++i)
      (*G)(i, c) = column[std::size_t(i)];
  }
  const Eigen::Matrix4d K = E.transpose() * *G;
  auto p = std::make_shared<std::vector<double>>(weight);
  std::shared_ptr<LeastSquaresSolver> solver = n.solver;
  n.transformedCofactor = [solver, F, G, K, p](int i, int j) {
    const double pi = (*p)[std::size_t(i) / 2], pj = (*p)[std::size_t(j) / 2];
    const double q = solver->cofactor(i, j);
    return q - pj * G->row(i).dot(F->row(j)) - pi * G->row(j).dot(F->row(i)) +
           pi * pj * (F->row(i) * K * F->row(j).transpose())(0, 0);
  };
  return true;
}

}  // namespace

bool freeRowShown(const std::string& name, FreeRowFilter filter) {
  if (filter == FreeRowFilter::All) return true;
  if (name.empty()) return false;
  const char last = name.back();
  if (last < '0' || last > '9') return false;
  return ((last - '0') % 2 == 1) == (filter == FreeRowFilter::Odd);
}

int copyAdjustedCoordinates(TPDM& dm) {
  Table& f = dm.ADO_free;
  const Table& p = dm.ADO_point;
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t r = 0; r < f.rowCount(); ++r) rows.emplace(f.asString(r, "name"), r);
  int filled = 0;
  for (std::size_t r = 0; r < p.rowCount(); ++r) {
    const std::string name = p.asString(r, "name");
    auto it = rows.find(name);
    std::size_t target;
    if (it == rows.end()) {
      target = f.append();
      f.setValue(target, "name", Value{name});
      rows.emplace(name, target);
    } else {
      target = it->second;
    }
    f.setValue(target, "xf", p.value(r, "X"));
    f.setValue(target, "yf", p.value(r, "Y"));
    ++filled;
  }
  return filled;
}

void compareDirect(Table& free) {
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    if (!hasText(free, r, "xd")) continue;
    const std::optional<coor_2> earlier = pointOf(free, r, "xd", "yd"), now = pointOf(free, r, "xf", "yf");
    if (!earlier || !now) continue;  // a row without both surveys has no difference
    setDifference(free, r, *now, *earlier);
  }
}

MsgLines compareOnStablePoints(TPDM& dm) {
  MsgLines out;
  Table& t = dm.ADO_free;
  const std::size_t n = t.rowCount();
  auto fail = [&](const std::string& why) {
    addMsg(out, kFreeNetworkFailed, MsgColor::Red);
    if (!why.empty()) addMsg(out, why, MsgColor::Red);
    return out;
  };
  if (n == 0) return fail("自由网变换表中没有点");

  // Rows that are exactly the network's points take the network's point order.
  std::vector<std::size_t> position(n);
  bool byNetwork = dm.net.sumpoint == static_cast<int>(n);
  if (byNetwork) {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < dm.net.netpoint.size(); ++i) index.emplace(dm.net.netpoint[i], i);
    std::unordered_set<std::size_t> taken;
    for (std::size_t r = 0; r < n && byNetwork; ++r) {
      auto it = index.find(upperCase(trim(t.asString(r, "name"))));
      byNetwork = it != index.end() && taken.insert(it->second).second;
      if (byNetwork) position[r] = it->second;
    }
  }
  if (!byNetwork)
    for (std::size_t r = 0; r < n; ++r) position[r] = r;

  // Rows without earlier coordinates take part with 0 and without weight; a row without this
  // survey's coordinates cannot be compared at all.
  std::vector<coor_2> first(n), second(n);
  onearray stable(n, 0.0);
  int flagged = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::optional<coor_2> now = pointOf(t, r, "xf", "yf");
    if (!now) return fail("点" + t.asString(r, "name") + "没有本次坐标(xf, yf)");
    const std::optional<coor_2> earlier = pointOf(t, r, "xd", "yd");
    first[position[r]] = earlier.value_or(coor_2{0.0, 0.0});
    second[position[r]] = *now;
    if (isStable(t, r) && earlier) {
      stable[position[r]] = 1.0;
      ++flagged;
    }
  }
  // With no quasi-stable point every point with earlier coordinates counts, none without.
  if (flagged == 0)
    for (std::size_t r = 0; r < n; ++r)
      if (pointOf(t, r, "xd", "yd")) {
        stable[position[r]] = 1.0;
        ++flagged;
      }
  if (flagged == 0) return fail("没有点有原测坐标(xd, yd)");
  const std::vector<coor_2> earlierCopy = first;
  if (!fitStableDatum2D(second, first, stable, true)) return fail("拟稳点不足以确定变换参数");

  dm.freeCoor.assign(n, coor_2{});
  for (std::size_t r = 0; r < n; ++r) {
    const coor_2 d = second[position[r]];
    const coor_2 e = earlierCopy[position[r]];
    dm.freeCoor[position[r]] = {e.x + d.x, e.y + d.y};
    if (!hasText(t, r, "xd") && !hasText(t, r, "yd")) continue;
    t.setValue(r, "dx", Value{d.x * 1000.0});
    t.setValue(r, "dy", Value{d.y * 1000.0});
    t.setValue(r, "x", Value{e.x + d.x});
    t.setValue(r, "y", Value{e.y + d.y});
  }
  dm.freeCoorByNetwork = byNetwork;

  // The fit gives the datum of this survey relative to the earlier one; the report shows the
  // transformation onto the earlier survey. A single stable point is a pure shift, already in
  // that direction.
  const bool single = flagged == 1;
  const double sign = single ? 1.0 : -1.0;
  addMsg(out, "复测网比较的变换参数：");
  addMsg(out, "平移参数:" + fmtFixed(sign * stable[0], 4) + "," + fmtFixed(sign * stable[1], 4) + " (m)");
  addMsg(out, rotationLine(single ? 0.0 : -stable[2]));
  addMsg(out, "尺度参数:" + fmtFixed(single ? 0.0 : -stable[3] * 1e6, 4) + "ppm");
  addMsg(out, "转换坐标中误差:" + fmtFixed(single ? 0.0 : stable[4] * 1000.0, 4) + "mm");
  return out;
}

MsgLines compareBySimilarity(Table& free) {
  MsgLines out;
  std::vector<coor_2> source, target;
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    if (!isStable(free, r)) continue;
    const std::optional<coor_2> now = pointOf(free, r, "xf", "yf"), earlier = pointOf(free, r, "xd", "yd");
    if (!now || !earlier) continue;
    source.push_back(*now);
    target.push_back(*earlier);
  }
  if (source.size() < 2) return out;
  const onearray weights(source.size(), 1.0);
  const onearray fit = fitSimilarity2D(source, target, weights, true);
  if (fit.size() < 5) {
    addMsg(out, kFreeNetworkFailed, MsgColor::Red);
    addMsg(out, "拟稳点的位置不足以确定相似变换(点重合或法方程奇异)", MsgColor::Red);
    return out;
  }
  const double k = 1.0 + fit[3] * 1e-6;
  const double U = k * std::cos(fit[2]), S = k * std::sin(fit[2]);
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    const std::optional<coor_2> now = pointOf(free, r, "xf", "yf");
    if (!now) continue;
    const coor_2 moved = applySimilarity2D(*now, U, S, fit[1], fit[0]);
    free.setValue(r, "x", Value{moved.x});
    free.setValue(r, "y", Value{moved.y});
    if (const std::optional<coor_2> earlier = pointOf(free, r, "xd", "yd"))
      setDifference(free, r, moved, *earlier);
  }
  addMsg(out, "变换参数：");
  addMsg(out, "平移参数:" + fmtFixed(fit[0], 4) + "," + fmtFixed(fit[1], 4) + "(m)");
  addMsg(out, rotationLine(fit[2]));
  addMsg(out, "尺度参数:" + fmtFixed(fit[3], 4) + "ppm");
  addMsg(out, "转换坐标中误差:" + fmtFixed(fit[4] * 1000.0, 4) + "mm");
  return out;
}

MsgLines splitAlongLine(Table& free) {
  MsgLines out;
  std::vector<std::size_t> rows;
  std::vector<coor_2> line;
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    if (const std::optional<coor_2> p = pointOf(free, r, "xf", "yf")) {
      rows.push_back(r);
      line.push_back(*p);
    }
  if (line.size() < 2) {
    addMsg(out, "纵横向分解至少需要两个有本次坐标的点", MsgColor::Red);
    return out;
  }
  const std::size_t last = line.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    const double theta = i == 0      ? azimuthOf(line[0], line[1])
                         : i == last ? azimuthOf(line[last - 1], line[last])
                                     : tangentAt(line[i - 1], line[i], line[i + 1]);
    const std::size_t r = rows[i];
    const std::optional<double> dx = free.asFloat(r, "dx"), dy = free.asFloat(r, "dy");
    if (!dx || !dy) continue;
    const double c = std::cos(theta), s = std::sin(theta);
    free.setValue(r, "T", Value{*dx * c + *dy * s});
    free.setValue(r, "N", Value{-*dx * s + *dy * c});
  }
  addMsg(out, kSplitDone);
  return out;
}

MsgLines adoptTransformedResult(TPDM& dm, const PlaneOptions& o) {
  MsgLines out;
  const Table& t = dm.ADO_free;
  bool allEarlier = true;
  for (std::size_t r = 0; r < t.rowCount() && allEarlier; ++r)
    allEarlier = pointOf(t, r, "xd", "yd").has_value();
  PlaneNetState& n = dm.net;
  if (!n.adjusted || !dm.freeCoorByNetwork || !allEarlier || dm.freeCoor.size() != std::size_t(n.sumpoint) ||
      n.approxiatecoor.size() < dm.freeCoor.size()) {
    addMsg(out, "没有可采用的变换结果：需要平差后，对与网点一一对应且都有原测坐标的表做拟稳点比较。",
           MsgColor::Red);
    return out;
  }
  // The earlier coordinates and the weights of the fit, in the network's point order.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < n.netpoint.size(); ++i) index.emplace(n.netpoint[i], i);
  std::vector<coor_2> earlier(dm.freeCoor.size());
  std::vector<double> weight(dm.freeCoor.size(), 0.0);
  int flagged = 0;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto at = index.find(upperCase(trim(t.asString(r, "name"))));
    if (at == index.end() || at->second >= earlier.size()) {
      addMsg(out, kFreeNetworkFailed, MsgColor::Red);
      addMsg(out, "点" + t.asString(r, "name") + "不是网点", MsgColor::Red);
      return out;
    }
    const std::size_t i = at->second;
    earlier[i] = *pointOf(t, r, "xd", "yd");
    if (isStable(t, r)) {
      weight[i] = 1.0;
      ++flagged;
    }
  }
  if (flagged == 0) std::fill(weight.begin(), weight.end(), 1.0);
  // One stable point only shifts: the cofactors stay as they are.
  if (flagged != 1 && !transformCofactors(n, earlier, weight)) {
    addMsg(out, kFreeNetworkFailed, MsgColor::Red);
    return out;
  }
  for (std::size_t i = 0; i < dm.freeCoor.size(); ++i) n.approxiatecoor[i] = dm.freeCoor[i];
  fillResultTables(dm);
  const MsgLines sides = computeSides(dm, o);
  out.insert(out.end(), sides.begin(), sides.end());
  return out;
}

int cleanComparisonRows(Table& free, bool onlyInvalid) {
  return static_cast<int>(free.deleteRows([&free, onlyInvalid](std::size_t r) {
    const bool noEarlier = !hasText(free, r, "xd") && !hasText(free, r, "yd");
    const bool noNew = !hasText(free, r, "xf") && !hasText(free, r, "yf");
    return onlyInvalid ? (noEarlier && noNew) : (noEarlier || noNew);
  }));
}

MsgLines markStablePoints(Table& free, const std::vector<std::string>& names) {
  MsgLines out;
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    rows.emplace(upperCase(trim(free.asString(r, "name"))), r);
  std::vector<std::size_t> chosen;
  for (const std::string& name : names) {
    auto it = rows.find(upperCase(trim(name)));
    if (it == rows.end())
      addMsg(out, "拟稳点" + name + "不在比较表中", MsgColor::Red);
    else if (!pointOf(free, it->second, "xd", "yd"))
      addMsg(out, "拟稳点" + name + "没有原测坐标", MsgColor::Red);
    else
      chosen.push_back(it->second);
  }
  if (!out.empty()) return out;
  for (std::size_t r = 0; r < free.rowCount(); ++r) free.setValue(r, "pf", Value{false});
  for (std::size_t r : chosen) free.setValue(r, "pf", Value{true});
  return out;
}

bool loadEarlierCoordinates(Table& free, const std::string& path, MsgLines& out) {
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
  std::vector<Earlier> read;
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    const std::string line = trim(stripComment(lines[i]));
    if (line.empty() || line[0] == '#') continue;
    const TStringList cells = splitAutoTrimmed(line);
    if (cells.size() < 3)
      return bad(where + "需要 点名,X,Y 三项，只有" + std::to_string(cells.size()) + "项");
    const std::optional<double> x = parseFloat(cells[1]), y = parseFloat(cells[2]);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
      if (read.empty() && seen.empty() && !parseFloat(cells[1]) && !parseFloat(cells[2])) {
        seen.emplace("", 0);  // the caption line
        continue;
      }
      return bad(where + "坐标不是数值: " + (!x ? cells[1] : cells[2]));
    }
    if (cells[0].empty()) return bad(where + "点名为空");
    const std::string key = upperCase(cells[0]);
    if (auto it = seen.find(key); it != seen.end() && !key.empty())
      return bad(where + "点名" + cells[0] + "重复(第" + std::to_string(it->second) + "行已有)");
    seen.emplace(key, i + 1);
    read.push_back({cells[0], {*x, *y}});
  }
  if (read.empty()) return bad(path + ": 文件中没有坐标");

  std::unordered_map<std::string, std::size_t> rows;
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

std::vector<DifferencePoint> differenceChartSeries(Table& free) {
  free.applyRounding();
  std::vector<DifferencePoint> series;
  for (std::size_t r = 0; r < free.rowCount(); ++r) {
    const std::optional<double> yd = free.asFloat(r, "yd"), dx = free.asFloat(r, "dx"),
                                dy = free.asFloat(r, "dy");
    if (yd && dx && dy && std::isfinite(*yd) && std::isfinite(*dx) && std::isfinite(*dy))
      series.push_back({free.asString(r, "name"), *yd, *dx, *dy});
  }
  std::stable_sort(series.begin(), series.end(),
                   [](const DifferencePoint& a, const DifferencePoint& b) { return a.yd < b.yd; });
  return series;
}

}  // namespace orvik

namespace orvik {

void markAllStable(Table& free, bool on) {
  for (std::size_t r = 0; r < free.rowCount(); ++r)
    if (free.asFloat(r, "xd")) free.setValue(r, "pf", Value{on});
}

}  // namespace orvik
