/*
 * Builds the quality figures of the GPS window's last adjustment from the 3-D or plane solution
 * kept in dm.net. It then labels each residual row with the vector component it came from. On a
 * plane it adds the relative precision of point pairs. Pairs joined by an observed vector are
 * gathered while labelling and passed to addPointPairs together with the pairs asked for.
 */
#include "projects/gps/gps_quality.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "projects/networks/network_reports.h"

namespace orvik {

NetworkQuality gpsNetworkQuality(const TGPSDM& dm, bool plane, const QualityOptions& options,
                                 const std::vector<std::pair<std::string, std::string>>& pairs) {
  const GpsNetState& n = dm.net;
  // An invalid solution or one without residuals gives figures that are empty apart from the
  // options.
  const GpsSolution& s = plane ? n.solution2D : n.solution3D;
  if (!s.valid() || s.residuals.empty()) {
    NetworkQuality empty;
    empty.options = options;
    return empty;
  }
  NetworkQuality q = solvedModelQuality(*s.model, *s.solver, s.residuals, s.degreesOfFreedom, s.priorSigma0,
                                        options, consecutiveUnknowns(s.unknownPoints, s.dim));
  const TStringList& names = plane ? n.points2D : n.points3D;
  std::set<std::pair<int, int>> observed;
  auto addVector = [&](int from, int to, const std::vector<std::pair<const char*, double>>& components) {
    for (const auto& [component, value] : components) {
      q.observations.push_back(
          describeVectorComponent(names[std::size_t(from)], names[std::size_t(to)], component, value));
      q.units.push_back("cm");
    }
    // Stored as (smaller, larger) index, so A to B and B to A count as one pair. A vector from a
    // point to itself adds descriptions but no pair.
    if (from != to) observed.insert(std::minmax(from, to));
  };
  if (plane) {
    // The plane vectors are the rows of ado_vct2d, in the order of the model.
    const Table& t = dm.ado_vct2d;
    std::unordered_map<std::string, int> index;
    for (std::size_t i = 0; i < names.size(); ++i) index.emplace(names[i], int(i));
    auto indexOf = [&index](const std::string& name) {
      // A name matches only when, trimmed and upper-cased, it equals an entry of points2D as
      // stored. A row with an unknown end is skipped.
      const auto it = index.find(upperCase(trim(name)));
      return it == index.end() ? -1 : it->second;
    };
    // Stops once the descriptions cover every residual; each plane vector adds two.
    for (std::size_t r = 0; r < t.rowCount() && q.observations.size() < s.residuals.size(); ++r) {
      const int a = indexOf(t.asString(r, "this")), b = indexOf(t.asString(r, "that"));
      if (a < 0 || b < 0) continue;
      addVector(a, b, {{"Dx", t.asFloat(r, "DX").value_or(0.0)}, {"Dy", t.asFloat(r, "DY").value_or(0.0)}});
    }
  } else {
    for (const GpsVectorRecord& v : n.vectors3D)
      addVector(v.start, v.end, {{"DX", v.delta[0]}, {"DY", v.delta[1]}, {"DZ", v.delta[2]}});
  }
  // A description for every row, whatever happened to the table since the adjustment.
  q.observations.resize(s.residuals.size());
  q.units.resize(s.residuals.size(), "cm");
  // Names of the unknown points: the first unknownPoints entries, capped at the number of names.
  q.pointNames.assign(names.begin(), names.begin() + std::min<std::ptrdiff_t>(s.unknownPoints, names.size()));
  q.coordinateUnit = "cm";
  if (q.figures.rows.empty()) return q;

  // Relative precision on the plane, with the covariances the result tables show (σ̂0 included), mm.
  const bool onPlane = plane || n.gaussPropagated;
  // The 3-D way has plane precision only after the result was propagated to the Gauss plane.
  if (!onPlane) return q;
  const std::vector<coor_2>& xy = plane ? n.plane : n.gauss;
  // Coordinates are passed in mm (times 1000), so the Gauss covariance is multiplied by 1000
  // squared to become mm². The plane covariance is taken from the solution as it is.
  auto covariance = [&](int i, int j) { return plane ? s.covariance(i, j) : 1e6 * n.gaussCovariance(i, j); };
  const double scale =
      options.sigma0 > 0.0 && n.sigma0Posterior > 0.0 ? options.sigma0 / n.sigma0Posterior : 1.0;
  auto precision = [&](int a, int b) {
    std::array<double, 4> d{};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        d[std::size_t(2 * i + j)] = covariance(2 * b + i, 2 * b + j) + covariance(2 * a + i, 2 * a + j) -
                                    covariance(2 * a + i, 2 * b + j) - covariance(2 * b + i, 2 * a + j);
    const coor_2 pa = xy[std::size_t(a)], pb = xy[std::size_t(b)];
    return relativePrecision(d, {pa.x * 1000.0, pa.y * 1000.0}, {pb.x * 1000.0, pb.y * 1000.0}, scale);
  };
  // Pairs are added only when there is a plane coordinate for every name.
  if (xy.size() >= names.size()) addPointPairs(q, names, s.unknownPoints, observed, pairs, precision);
  return q;
}

MsgLines gpsQualityCommand(const TGPSDM& dm, bool plane, const QualityOptions& options,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  return qualityMessages(gpsNetworkQuality(dm, plane, options, pairs));
}

}  // namespace orvik
