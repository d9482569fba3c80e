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
  return copyCoordinatesByName(dm.ADO_point, "name", "X", "Y", dm.ADO_free);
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
    const std::optional<coor_2> now = tablePoint(t, r, "xf", "yf");
    if (!now) return fail("点" + t.asString(r, "name") + "没有本次坐标(xf, yf)");
    const std::optional<coor_2> earlier = tablePoint(t, r, "xd", "yd");
    first[position[r]] = earlier.value_or(coor_2{0.0, 0.0});
    second[position[r]] = *now;
    if (isStableRow(t, r) && earlier) {
      stable[position[r]] = 1.0;
      ++flagged;
    }
  }
  // With no quasi-stable point every point with earlier coordinates counts, none without.
  if (flagged == 0)
    for (std::size_t r = 0; r < n; ++r)
      if (tablePoint(t, r, "xd", "yd")) {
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
    if (!hasFieldText(t, r, "xd") && !hasFieldText(t, r, "yd")) continue;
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
  addMsg(out, similarityRotationLine(single ? 0.0 : -stable[2]));
  addMsg(out, "尺度参数:" + fmtFixed(single ? 0.0 : -stable[3] * 1e6, 4) + "ppm");
  addMsg(out, "转换坐标中误差:" + fmtFixed(single ? 0.0 : stable[4] * 1000.0, 4) + "mm");
  return out;
}

MsgLines adoptTransformedResult(TPDM& dm, const PlaneOptions& o) {
  MsgLines out;
  const Table& t = dm.ADO_free;
  bool allEarlier = true;
  for (std::size_t r = 0; r < t.rowCount() && allEarlier; ++r)
    allEarlier = tablePoint(t, r, "xd", "yd").has_value();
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
    earlier[i] = *tablePoint(t, r, "xd", "yd");
    if (isStableRow(t, r)) {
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
