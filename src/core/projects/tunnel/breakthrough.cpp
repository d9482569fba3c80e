/*
 * Estimates the breakthrough error of a tunnel driven from both portals, working on one shared
 * BreakthroughState. locateBreakthrough turns the chainage texts into the breakthrough point G and
 * the plane azimuth α, and every later step needs them. The outside lateral error comes either
 * from a closed formula or from propagating the network covariance of the portal and backsight
 * points. innerRemainder leaves the part of the allowance that is left for the inside traverse.
 * simulateTraverse, traverseFactors and requiredAnglePrecision then turn that remainder into the
 * angle precision the traverse must reach, and estimateBreakthrough runs all of these in that
 * order.
 */
#include "projects/tunnel/breakthrough.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "base/matrix.h"
#include "base/text_helpers.h"
#include "engine/plane_precision.h"
#include "projects/road/road_dm.h"

namespace orvik {

namespace {
// Writes the reason only when a target is given and always returns false, so callers can write
// `return fail(...)`.
bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Continuous chainage of a stationing text with the chain names ignored; nothing for text that is
// not a chainage or lies in no chain.
std::optional<double> continuousChainage(const TunnelRoad& road, std::string_view text) {
  // Text without any digit, including empty text, is refused before any parsing.
  const std::string t = trim(text);
  if (t.empty() || !std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Without chain definitions the text is parsed directly; otherwise a negative result from
  // innerChainage counts as lying in no chain.
  if (road.dm.ADO_CHNdef.empty()) return parseChainage(t).value;
  const double k = innerChainage(road.dm.ADO_CHNdef, t, true);
  if (k < 0.0) return std::nullopt;
  return k;
}

// Unit vector of an azimuth in (x, y).
std::array<double, 2> unitOf(double azimuth) { return {std::cos(azimuth), std::sin(azimuth)}; }

// Computes uᵀQu with Q stored as xx xy yx yy; for example Q = {4, 1, 1, 9} gives 4 for u = (1, 0)
// and 9 for u = (0, 1).
double quadratic(const std::array<double, 4>& q, const std::array<double, 2>& u) {
  return u[0] * u[0] * q[0] + u[0] * u[1] * (q[1] + q[2]) + u[1] * u[1] * q[3];
}

// The curve length where the centre line at s is an arc or spiral, else the straight one unless
// the line a straight step ahead (or behind, when walking back) is a curve.
double stepAt(const RoadAlignment& line, double s, const TraverseSides& sides, int direction) {
  // Any element type other than a straight counts as curved.
  const auto curved = [&](double k) {
    return line.units()[line.findElementRow(k)].curvetype != Tcurvetype::beeline;
  };
  // With straight 400 and curve 300, a point at 1000 on a straight whose curve starts at 1300 gets
  // 300, because 1400 is already curved.
  if (curved(s) || curved(s + direction * sides.straight)) return sides.curve;
  return sides.straight;
}

// The cap is checked against the total length divided by the shortest side before any point is
// generated.
constexpr std::size_t kMostTraversePoints = 100000;
}  // namespace

std::optional<TunnelPosition> locateBreakthrough(const TunnelRoad& road, std::string_view entrance,
                                                 std::string_view exit, std::string_view breakthrough,
                                                 MsgLines& out) {
  if (!road.ready()) {
    addMsg(out, "没有载入数据", MsgColor::Red);
    return std::nullopt;
  }
  // Each label is paired with its text so that the red line names the chainage that failed.
  const std::pair<const char*, std::string_view> texts[] = {
      {"进口里程", entrance}, {"出口里程", exit}, {"贯通点里程", breakthrough}};
  std::array<double, 3> k{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto c = continuousChainage(road, texts[i].second);
    // A chainage counts as on the line only when the road also gives a coordinate for it.
    if (!c || !road.queryRoadCoor(*c)) {
      addMsg(out, std::string(texts[i].first) + "“" + std::string(texts[i].second) + "”不在中线上",
             MsgColor::Red);
      return std::nullopt;
    }
    k[i] = *c;
  }
  TunnelPosition p;
  p.entrance = k[0];
  p.exit = k[1];
  p.breakthrough = k[2];
  const coor_3 g = *road.queryRoadCoor(p.breakthrough);
  p.point = {g.x, g.y};
  // The z of the road coordinate is taken as the tangent azimuth; adding 90° gives the lateral
  // direction α.
  p.planeAzimuth = normRad(g.z + kPi / 2.0);
  // Absolute values, so this step does not check the order of the chainages; simulateTraverse
  // does.
  p.entranceLength = std::fabs(p.breakthrough - p.entrance);
  p.exitLength = std::fabs(p.exit - p.breakthrough);
  p.totalLength = std::fabs(p.exit - p.entrance);
  return p;
}

std::optional<double> maxSightOnCurve(double width, double clearance, double radius) {
  // Circles of radius R + w − c and R − w + c: width 8, clearance 0.2, R 1000 give 1003.8 and
  // 996.2, so the sight is 2·√(7.6·2000) ≈ 246.6 m.
  const double w = width / 2.0, c = clearance;
  const double outer = w + radius - c, inner = c + radius - w;
  // The inner circle must exist and lie inside the outer one.
  if (!(w > c) || !(inner > 0.0)) return std::nullopt;
  return 2.0 * std::sqrt(outer * outer - inner * inner);
}

std::optional<PortalValues> portalValues(const ControlNetworkFile& net, std::size_t point,
                                         std::optional<std::size_t> backsight,
                                         std::optional<coor_2> breakthrough, std::string* error) {
  PortalValues v;
  const coor_2 p = net.coordinates(point);
  // Without G both breakthrough fields stay empty, and fillPortal then keeps the boxes as they
  // were.
  if (breakthrough) {
    const auto [d, az] = inverseProblem(p, *breakthrough);
    v.distanceToBreakthrough = d;
    v.azimuthToBreakthrough = az;
  }
  // Without a backsight no covariance is read, so no azimuth error is produced.
  if (!backsight) return v;
  const coor_2 b = net.coordinates(*backsight);
  const auto [s, az] = inverseProblem(p, b);
  v.backsightLength = s;
  v.backsightAzimuth = az;
  // The block holds x and y of the point, then of the backsight: 4 × 4, row-major, indexed i·4 +
  // j.
  const auto q = net.covarianceOf({point, *backsight}, error);
  if (!q) return std::nullopt;
  // The engine's side error works in mm²; the file holds m².
  const CofactorLookup lookup = [&](long i, long j) {
    return (*q)[std::size_t(i) * 4 + std::size_t(j)] * 1e6;
  };
  const twoarray coor{{p.x}, {p.y}, {b.x}, {b.y}};
  // Of the side error between the two points in coor, only its azimuth part in arc seconds is
  // kept.
  v.azimuthErrorSec = sideError(0, 1, lookup, 2, 1.0, coor).azimuthSec;
  return v;
}

double outerErrorApprox(const ApproximateInput& in) {
  // The lateral shift from an azimuth error is L·mβ/ρ metres times 1000; L = 1500 m and 1″ give
  // about 7.27 mm, and m0 = 20 with two such sides gives about 22.5 mm.
  const double entrance = 1000.0 * in.entranceDistance * in.entranceAzimuthErrorSec / kRho *
                          std::sin(in.entranceAzimuth - in.planeAzimuth);
  const double exit =
      1000.0 * in.exitDistance * in.exitAzimuthErrorSec / kRho * std::sin(in.planeAzimuth - in.exitAzimuth);
  return std::sqrt(in.coordinateErrorMm * in.coordinateErrorMm + entrance * entrance + exit * exit);
}

std::optional<RigorousOuterError> outerErrorStrict(const PortalPoints& portals, const std::vector<double>& q,
                                                   coor_2 breakthrough, double planeAzimuth,
                                                   std::string* error) {
  // 64 values, because there are four points with x and y each.
  if (q.size() != 64) {
    fail(error, "协方差阵应为8×8");
    return std::nullopt;
  }
  const auto& [p1, b1, p2, b2] = portals.xy;
  const auto [F, J] = inverseProblem(p1, b1);
  const auto [H, I] = inverseProblem(p2, b2);
  if (F == 0.0 || H == 0.0) {
    fail(error, F == 0.0 ? "进口进洞点与进口后视点重合" : "出口进洞点与出口后视点重合");
    return std::nullopt;
  }
  const double dY1 = breakthrough.y - p1.y, dX1 = breakthrough.x - p1.x;
  const double dY2 = breakthrough.y - p2.y, dX2 = breakthrough.x - p2.x;
  const double sJ = std::sin(J), cJ = std::cos(J), sI = std::sin(I), cI = std::cos(I);
  // Rows: x and y of G carried from the exit minus G carried from the entrance, by the
  // coordinates of P1, B1, P2, B2.
  const twoarray A{{dY1 * sJ / F - 1, -dY1 * cJ / F, -dY1 * sJ / F, dY1 * cJ / F, 1 - dY2 * sI / H,
                    dY2 * cI / H, dY2 * sI / H, -dY2 * cI / H},
                   {-dX1 * sJ / F, dX1 * cJ / F - 1, dX1 * sJ / F, -dX1 * cJ / F, dX2 * sI / H,
                    1 - dX2 * cI / H, -dX2 * sI / H, dX2 * cI / H}};
  // The 64 values are copied row-major into Q.
  twoarray Q(8, 8);
  std::copy(q.begin(), q.end(), Q[0]);
  // D = A·Q·Aᵀ is the 2 × 2 covariance of the difference of the two carried positions of G.
  const twoarray D = matMultiply(matMultiply(A, Q), matTranspose(A));
  RigorousOuterError r;
  r.difference = {D[0][0], D[0][1], D[1][0], D[1][1]};
  // The variances along α and along α + 90°.
  const double lateral = quadratic(r.difference, unitOf(planeAzimuth));
  const double longitudinal = quadratic(r.difference, unitOf(planeAzimuth + kPi / 2.0));
  // Rounding may leave a variance of zero a hair below it; more than that is a matrix that is
  // no covariance.
  const double scale = 1e-12 * (std::fabs(D[0][0]) + std::fabs(D[1][1]) + 1e-30);
  if (!std::isfinite(lateral) || !std::isfinite(longitudinal) || lateral < -scale || longitudinal < -scale) {
    fail(error, "进洞点、后视点的协方差阵不是半正定的，无法估算");
    return std::nullopt;
  }
  // Values within the tolerance are clamped to zero before the root; the result is converted from
  // m to mm.
  r.lateralMm = 1000.0 * std::sqrt(std::max(0.0, lateral));
  r.longitudinalMm = 1000.0 * std::sqrt(std::max(0.0, longitudinal));
  return r;
}

std::optional<RigorousOuterError> outerErrorStrict(const ControlNetworkFile& net,
                                                   const std::array<std::size_t, 4>& portals,
                                                   coor_2 breakthrough, double planeAzimuth,
                                                   std::string* error) {
  // The block of the four points in portal order; the other overload checks that it is 8 × 8.
  const auto q = net.covarianceOf({portals.begin(), portals.end()}, error);
  if (!q) return std::nullopt;
  PortalPoints p;
  for (std::size_t i = 0; i < 4; ++i) p.xy[i] = net.coordinates(portals[i]);
  return outerErrorStrict(p, *q, breakthrough, planeAzimuth, error);
}

std::optional<double> innerRemainder(double totalMm, double outerMm) {
  // Mq = 65 and Mo = 30 give √3325 ≈ 57.7 mm. The negated test also refuses NaN.
  const double d = totalMm * totalMm - outerMm * outerMm;
  if (!(d >= 0.0)) return std::nullopt;
  return std::sqrt(d);
}

std::optional<std::vector<TraverseRow>> simulateTraverse(const TunnelRoad& road,
                                                         const TunnelPosition& position,
                                                         const TraverseSides& sides,
                                                         const std::string& entranceName,
                                                         coor_2 entrancePoint, const std::string& exitName,
                                                         coor_2 exitPoint, MsgLines& out) {
  const RoadAlignment* line = road.alignment();
  const double ki = position.entrance, kg = position.breakthrough, ko = position.exit;
  if (!line) {
    addMsg(out, "没有载入数据", MsgColor::Red);
    return std::nullopt;
  }
  if (!(sides.straight > 0.0) || !(sides.curve > 0.0)) {
    addMsg(out, "导线边长度应大于0", MsgColor::Red);
    return std::nullopt;
  }
  // The order is strict, so equal chainages are refused.
  if (!(ki < kg && kg < ko)) {
    addMsg(out, "贯通点里程应在进口里程与出口里程之间", MsgColor::Red);
    return std::nullopt;
  }
  const double shortest = std::min(sides.straight, sides.curve);
  if ((ko - ki) / shortest > double(kMostTraversePoints)) {
    addMsg(out, "导线边太短：点数超过" + std::to_string(kMostTraversePoints), MsgColor::Red);
    return std::nullopt;
  }
  std::vector<TraverseRow> rows;
  // Each point is named by its outer chainage text; L and D stay empty until traverseFactors.
  const auto add = [&](double s, int num) {
    const coor_3 c = *road.queryRoadCoor(s);
    rows.push_back({num, road.outerChainage(s), c.x, c.y, std::nullopt, std::nullopt});
  };
  // Points from the entrance up to, but not including, G are numbered from 1 upward; G takes the
  // next number.
  for (double s = ki; s < kg; s += stepAt(*line, s, sides, +1)) add(s, int(rows.size()) + 1);
  add(kg, int(rows.size()) + 1);
  // Exit-side points count down from `last`, so after sorting they follow G in chainage order. For
  // example, 6 rows with ko − kg = 1000 and shortest 300 give 6 + 3 + 2 = 11.
  int num = int(rows.size()) + int(std::lround((ko - kg) / shortest)) + 2;
  const int last = num;
  for (double s = ko; s > kg; s -= stepAt(*line, s, sides, -1)) add(s, num--);
  rows.push_back({0, entranceName, entrancePoint.x, entrancePoint.y, std::nullopt, std::nullopt});
  rows.push_back({last + 1, exitName, exitPoint.x, exitPoint.y, std::nullopt, std::nullopt});
  // Sorting by number puts the entrance portal (0) first and the exit portal (last + 1) at the
  // end.
  std::sort(rows.begin(), rows.end(),
            [](const TraverseRow& a, const TraverseRow& b) { return a.num < b.num; });
  return rows;
}

TraverseSums traverseFactors(std::vector<TraverseRow>& rows, TraverseComputation what, coor_2 breakthrough,
                             double planeAzimuth) {
  TraverseSums sums;
  const auto xy = [&](std::size_t i) { return coor_2{rows[i].x, rows[i].y}; };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TraverseRow& r = rows[i];
    // Both values are cleared so that switching computation leaves no stale values; in angles mode
    // the last row keeps none.
    r.L.reset();
    r.D.reset();
    if (what == TraverseComputation::projection) {
      const auto [d, az] = inverseProblem(breakthrough, xy(i));
      r.D = std::fabs(d * std::sin(az - planeAzimuth));  // Rx: distance to the breakthrough plane
      r.L = 0.0;
      // The first row has no leg, so its dy is 0.
      if (i > 0) {
        const auto [leg, legAz] = inverseProblem(xy(i - 1), xy(i));
        r.L = std::fabs(leg * std::cos(legAz - planeAzimuth));  // dy: the leg on the plane
      }
      sums.sumRx2 += *r.D * *r.D;
      sums.sumDy2 += *r.L * *r.L;
    } else if (i + 1 < rows.size()) {
      const auto [ahead, aheadAz] = inverseProblem(xy(i), xy(i + 1));
      r.D = ahead;
      if (i > 0) {
        const double back = inverseProblem(xy(i), xy(i - 1)).second;
        // The left angle is ahead minus back, wrapped into [0, 2π): back 3.0 and ahead 1.0 give
        // −2.0 + 2π ≈ 4.283.
        double left = std::fmod(aheadAz - back, 2.0 * kPi);
        if (left < 0.0) left += 2.0 * kPi;
        r.L = left;
      }
    }
  }
  return sums;
}

std::optional<AnglePrecision> requiredAnglePrecision(double innerMm, double distanceDenominator,
                                                     const TraverseSums& sums, std::string* error) {
  // The sum is zero when the projection has not been run or every row lies on the plane.
  if (!(sums.sumRx2 > 0.0)) {
    fail(error, "导线影响参数∑Rx为0：请先计算到贯通面投影、距离");
    return std::nullopt;
  }
  if (!(distanceDenominator > 0.0)) {
    fail(error, "测距精度的分母应大于0");
    return std::nullopt;
  }
  // Mi is converted from mm to m²; Mi = 50, Σdy² = 1e6 and K = 20000 give 2.5e-3 − 2.5e-3 = 0,
  // which is refused.
  const double left = innerMm * innerMm / 1e6 - sums.sumDy2 / (distanceDenominator * distanceDenominator);
  if (!(left > 0.0)) {
    fail(error, "测距误差的影响已用尽洞内剩余值Mi，没有留给测角的误差");
    return std::nullopt;
  }
  AnglePrecision p;
  // Mi = 60 with the same distances and ΣRx² = 4e6 gives ρ·√(1.1e-3/4e6) ≈ 3.42″.
  p.singleSec = kRho * std::sqrt(left / sums.sumRx2);
  p.doubleSec = std::sqrt(2.0) * p.singleSec;
  return p;
}

bool fillPortal(PortalSide& side, const ControlNetworkFile& net,
                const std::optional<TunnelPosition>& position, std::string* error) {
  // The point must exist; an empty backsight name means there is no backsight, while a named one
  // must exist.
  const auto point = net.find(side.point);
  if (!point) return fail(error, "控制网中没有点" + side.point);
  std::optional<std::size_t> backsight;
  if (!side.backsight.empty()) {
    backsight = net.find(side.backsight);
    if (!backsight) return fail(error, "控制网中没有点" + side.backsight);
  }
  const auto v = portalValues(net, *point, backsight,
                              position ? std::optional<coor_2>(position->point) : std::nullopt, error);
  if (!v) return false;
  // Only the values produced are copied; the others keep what the user entered.
  if (v->distanceToBreakthrough) side.distanceToBreakthrough = *v->distanceToBreakthrough;
  if (v->azimuthToBreakthrough) side.azimuthToBreakthrough = *v->azimuthToBreakthrough;
  if (v->backsightLength) side.backsightLength = *v->backsightLength;
  if (v->backsightAzimuth) side.backsightAzimuth = *v->backsightAzimuth;
  if (v->azimuthErrorSec) side.azimuthErrorSec = *v->azimuthErrorSec;
  return true;
}

bool estimateOuterError(BreakthroughState& s, const ControlNetworkFile* net, std::string* error) {
  // Both methods need the position.
  if (!s.position) return fail(error, "请先查询贯通点坐标和贯通面方位");
  if (s.method == OuterMethod::approximate) {
    ApproximateInput in;
    in.coordinateErrorMm = s.coordinateErrorMm;
    in.entranceDistance = s.entrance.distanceToBreakthrough;
    in.entranceAzimuth = s.entrance.azimuthToBreakthrough;
    in.entranceAzimuthErrorSec = s.entrance.adoptedAzimuthErrorSec;
    in.exitDistance = s.exit.distanceToBreakthrough;
    in.exitAzimuth = s.exit.azimuthToBreakthrough;
    in.exitAzimuthErrorSec = s.exit.adoptedAzimuthErrorSec;
    in.planeAzimuth = s.position->planeAzimuth;
    s.lateralMm = outerErrorApprox(in);
    // The approximate method gives no longitudinal error, so an earlier rigorous value is cleared.
    s.longitudinalMm.reset();
    return true;
  }
  if (!net) return fail(error, "严密估算需要控制网平差结果数据");
  std::array<std::size_t, 4> points{};
  const std::string* names[] = {&s.entrance.point, &s.entrance.backsight, &s.exit.point, &s.exit.backsight};
  for (std::size_t i = 0; i < 4; ++i) {
    // An empty name counts as missing without a lookup.
    const auto p = names[i]->empty() ? std::nullopt : net->find(*names[i]);
    if (!p) return fail(error, "严密估算需要进口、出口的进洞点和后视点");
    points[i] = *p;
  }
  const auto r = outerErrorStrict(*net, points, s.position->point, s.position->planeAzimuth, error);
  if (!r) return false;
  s.lateralMm = r->lateralMm;
  s.longitudinalMm = r->longitudinalMm;
  return true;
}

}  // namespace orvik

namespace orvik {

bool estimateBreakthrough(BreakthroughState& s, const TunnelRoad& road, const ControlNetworkFile* net,
                          MsgLines& out) {
  // Each run recomputes the position from the texts; on failure the position stays empty.
  s.position = locateBreakthrough(road, s.entranceChainage, s.exitChainage, s.breakthroughChainage, out);
  if (!s.position) return false;
  // An empty sight distance does not stop the run.
  s.sightDistance = maxSightOnCurve(s.tunnelWidth, s.wallClearance, s.curveRadius);
  const auto failed = [&](const std::string& why) {
    addMsg(out, why, MsgColor::Red);
    return false;
  };
  std::string error;
  // Portal boxes are filled only with a network and a named point; otherwise the user's values are
  // used.
  if (net)
    for (PortalSide* side : {&s.entrance, &s.exit})
      if (!side->point.empty() && !fillPortal(*side, *net, s.position, &error)) return failed(error);
  if (!estimateOuterError(s, net, &error)) return failed(error);
  // A Mo the user already set is kept; otherwise it takes the lateral error just estimated.
  if (!s.outerUsedMm) s.outerUsedMm = s.lateralMm;
  s.innerMm = innerRemainder(s.totalMm, *s.outerUsedMm);
  if (!s.innerMm) return failed("洞外使用值Mo大于总误差Mq，洞内没有剩余误差");
  const auto portal = [&](const PortalSide& side) {
    // A point not found in the network gives coordinates (0, 0).
    const auto i = net && !side.point.empty() ? net->find(side.point) : std::nullopt;
    return i ? net->coordinates(*i) : coor_2{};
  };
  if (!net || s.entrance.point.empty() || s.exit.point.empty())
    return failed("模拟导线需要控制网中的进口进洞点和出口进洞点");
  const auto rows = simulateTraverse(road, *s.position, s.sides, s.entrance.point, portal(s.entrance),
                                     s.exit.point, portal(s.exit), out);
  if (!rows) return false;
  s.traverse = *rows;
  // The computation is forced to projection, because only it produces the sums that the estimate
  // needs.
  s.computation = TraverseComputation::projection;
  s.sums = traverseFactors(s.traverse, s.computation, s.position->point, s.position->planeAzimuth);
  s.precision = requiredAnglePrecision(*s.innerMm, s.distanceDenominator, *s.sums, &error);
  if (!s.precision) return failed(error);
  // A precision the user already adopted is kept.
  if (!s.adoptedPrecisionSec) s.adoptedPrecisionSec = s.precision->singleSec;
  return true;
}

}  // namespace orvik
