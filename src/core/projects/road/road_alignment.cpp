#include "projects/road/road_alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "projects/road/road_dm.h"

namespace orvik {

namespace {

// Largest error of the three-term clothoid series tolerated, m.
constexpr double kSeriesTolerance = 0.0005;
// A foot point this far outside an element's ends still belongs to it: points given to a tenth
// of a millimetre at the very start or end of the line.
constexpr double kEndSlack = 2e-4;
// Rings of grid cells searched around a point before every element is tried.
constexpr long kMaxRings = 12;

}  // namespace

RoadAlignment::RoadAlignment(curves_ units) : units_(std::move(units)) {
  checkSeriesReach();
  buildGrid();
}

RoadAlignment RoadAlignment::fromElements(const TroadDM& dm) {
  curves_ units;
  units.reserve(dm.ado_elm.rowCount());
  for (std::size_t r = 0; r < dm.ado_elm.rowCount(); ++r) units.push_back(dm.rowToUnit(r));
  RoadAlignment a(std::move(units));
  return a;
}

double RoadAlignment::startChainage() const { return units_.empty() ? 0.0 : units_.front().startchainage; }
double RoadAlignment::endChainage() const {
  return units_.empty() ? 0.0 : units_.back().startchainage + units_.back().s0;
}

void RoadAlignment::checkSeriesReach() {
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const TCurveUnit& u = units_[i];
    if (u.curvetype != Tcurvetype::spiral || u.r1 == u.r2 || u.s0 <= 0.0) continue;
    // The sharp end's radius and the clothoid length from the origin to it.
    const double rMin = u.r1 == 0.0 ? u.r2 : u.r2 == 0.0 ? u.r1 : std::min(u.r1, u.r2);
    const double a2 = u.r1 != 0.0 && u.r2 != 0.0 ? u.r1 * u.r2 * u.s0 / std::fabs(u.r2 - u.r1) : rMin * u.s0;
    const double l = a2 / rMin;
    const double tau = l / (2.0 * rMin);
    // The first left-out terms of x and y.
    const double error = l * std::max(std::pow(tau, 6) / 9360.0, std::pow(tau, 7) / 75600.0);
    if (!(error > kSeriesTolerance)) continue;
    addMsg(problems_,
           "第" + std::to_string(i + 1) + "个线元(缓和曲线,里程" + fmtFixed(u.startchainage, 4) +
               ")的切线角" + fmtFixed(tau * 180.0 / kPi, 2) + "°过大，级数计算的坐标误差约" +
               fmtFixed(error * 1000.0, 1) + "mm，不能计算该线路的坐标",
           MsgColor::Red);
  }
}

std::size_t RoadAlignment::findElementRow(double x) const {
  if (units_.empty()) return 0;
  if (x <= units_.front().startchainage) return 0;
  if (x >= units_.back().startchainage) return units_.size() - 1;
  // Last element whose start lies strictly below x.
  const auto it = std::lower_bound(units_.begin(), units_.end(), x,
                                   [](const TCurveUnit& u, double v) { return u.startchainage < v; });
  return static_cast<std::size_t>(it - units_.begin()) - 1;
}

tPointBear RoadAlignment::elementPoint(double chainage, double offset, double offsetAngle) const {
  if (units_.empty()) return {};
  const TCurveUnit& u = units_[findElementRow(chainage)];
  return unitCoordinate(u, chainage - u.startchainage, offset, offsetAngle);
}

void RoadAlignment::buildGrid() {
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
  double total = 0.0;
  for (const TCurveUnit& u : units_) {
    if (!(u.s0 > 0.0)) continue;
    total += u.s0;
    for (double f : {0.0, 0.5, 1.0}) {
      const tPointBear p = unitPoint(u, f * u.s0);
      minX = std::min(minX, p.x - u.s0 / 2.0), maxX = std::max(maxX, p.x + u.s0 / 2.0);
      minY = std::min(minY, p.y - u.s0 / 2.0), maxY = std::max(maxY, p.y + u.s0 / 2.0);
    }
  }
  if (total <= 0.0 || !std::isfinite(total) || !std::isfinite(maxX - minX) || !std::isfinite(maxY - minY))
    return;
  // About four cells per piece of the line, each piece one cell long; at most about four million
  // cells.
  const double area = (maxX - minX) * (maxY - minY);
  const double pieces = std::max(1.0, total / 20.0);
  cell_ = std::max({20.0, std::sqrt(area / (4.0 * pieces)), std::sqrt(area / 4e6), total / 1e6,
                    (maxX - minX) / 4e6, (maxY - minY) / 4e6});
  x0_ = minX, y0_ = minY;
  nx_ = static_cast<long>((maxX - minX) / cell_) + 1;
  ny_ = static_cast<long>((maxY - minY) / cell_) + 1;

  ends_.resize(units_.size());
  tried_.assign(units_.size(), 0);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const TCurveUnit& u = units_[i];
    if (!(u.s0 > 0.0)) continue;
    ++elementsWithLength_;
    const tPointBear e = unitPoint(u, u.s0);
    const double turn = std::fabs(e.b - u.startpnt.b);
    ends_[i] = {u.startpnt, e, std::isfinite(turn) && turn < 0.9 * kPi};
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // cell, element
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const TCurveUnit& u = units_[i];
    if (!(u.s0 > 0.0)) continue;
    const long n = std::max(1L, static_cast<long>(std::ceil(u.s0 / cell_)));
    const double h = u.s0 / static_cast<double>(n);
    long lastCell = -1;
    for (long k = 0; k < n; ++k) {
      // Every point of a piece of length h lies within h/2 of its middle.
      const tPointBear m = unitPoint(u, (static_cast<double>(k) + 0.5) * h);
      const long i0 = std::max(0L, static_cast<long>((m.x - h / 2.0 - x0_) / cell_));
      const long i1 = std::min(nx_ - 1, static_cast<long>((m.x + h / 2.0 - x0_) / cell_));
      const long j0 = std::max(0L, static_cast<long>((m.y - h / 2.0 - y0_) / cell_));
      const long j1 = std::min(ny_ - 1, static_cast<long>((m.y + h / 2.0 - y0_) / cell_));
      for (long a = i0; a <= i1; ++a)
        for (long b = j0; b <= j1; ++b) {
          const long c = a * ny_ + b;
          if (c == lastCell) continue;
          entries.emplace_back(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i));
          lastCell = c;
        }
    }
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  cellStart_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
  for (const auto& e : entries) ++cellStart_[e.first + 1];
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  cellElements_.resize(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) cellElements_[k] = entries[k].second;
}

std::optional<RoadLocation> RoadAlignment::locate(coor_2 p) const {
  if (cellStart_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  const double fx = std::floor((p.x - x0_) / cell_), fy = std::floor((p.y - y0_) / cell_);
  // Far outside the grid the rings start where they first touch it.
  const double limit = static_cast<double>(std::max(nx_, ny_)) + 2.0;
  if (std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9) return std::nullopt;
  const long ci = static_cast<long>(fx), cj = static_cast<long>(fy);
  const long gapX = ci < 0 ? -ci : ci >= nx_ ? ci - nx_ + 1 : 0;
  const long gapY = cj < 0 ? -cj : cj >= ny_ ? cj - ny_ + 1 : 0;
  std::optional<RoadLocation> best;
  double bestAbs = std::numeric_limits<double>::max();
  if (++search_ == 0) {
    std::fill(tried_.begin(), tried_.end(), 0);
    search_ = 1;
  }
  std::size_t triedCount = 0;
  auto consider = [&](std::uint32_t e) {
    if (tried_[e] == search_) return;
    tried_[e] = search_;
    ++triedCount;
    const Ends& w = ends_[e];
    if (w.wedge) {
      const double ahead = (p.x - w.start.x) * std::cos(w.start.b) + (p.y - w.start.y) * std::sin(w.start.b);
      const double past = (p.x - w.end.x) * std::cos(w.end.b) + (p.y - w.end.y) * std::sin(w.end.b);
      if (ahead < -kEndSlack || past > kEndSlack) return;
    }
    const TCurveUnit& u = units_[e];
    const coor_3 r = unitReverse(u, p, kLocateTolerance);
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return;
    if (r.x < -kEndSlack || r.x > u.s0 + kEndSlack) return;
    const double a = std::fabs(r.y);
    if (a < bestAbs) {
      bestAbs = a;
      best = RoadLocation{u.startchainage + r.x, r.z * a, e};
    }
  };
  auto visit = [&](long a, long b) {
    if (a < 0 || a >= nx_ || b < 0 || b >= ny_) return;
    const std::size_t c = static_cast<std::size_t>(a * ny_ + b);
    for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) consider(cellElements_[k]);
  };
  for (long r = std::max(gapX, gapY);
       static_cast<double>(r) <= limit + static_cast<double>(std::max(gapX, gapY)); ++r) {
    for (long a = std::max(ci - r, 0L); a <= std::min(ci + r, nx_ - 1); ++a) {
      if (a == ci - r || a == ci + r) {
        for (long b = std::max(cj - r, 0L); b <= std::min(cj + r, ny_ - 1); ++b) visit(a, b);
      } else {
        visit(a, cj - r);
        visit(a, cj + r);
      }
    }
    // Everything within r cells of the point has been looked at.
    if (best && bestAbs <= static_cast<double>(r) * cell_) break;
    if (triedCount == elementsWithLength_) break;
    // Far from the line the rings would cover ever more empty cells: the remaining elements are
    // fewer, and their end normals rule most of them out at once.
    if (r >= kMaxRings) {
      for (std::uint32_t e = 0; e < units_.size(); ++e)
        if (units_[e].s0 > 0.0) consider(e);
      break;
    }
  }
  return best;
}

}  // namespace orvik
