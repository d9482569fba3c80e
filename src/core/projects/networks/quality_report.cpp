/*
 * Works out the quality-control figures of a solved network and renders them for the reports.
 * These are redundancy numbers, standardized residuals, MDBs with their effect on the points,
 * optional iterative snooping and the relative precision of point pairs. Each networkQuality
 * overload, and planeQuality, passes through solvedModelQuality (via figuresOf for networks),
 * describes the model's rows with their units and then adds pair precisions from the solver's
 * cofactors. qualitySummaryLines and the two tables are the building blocks for the text report,
 * the document section and the coloured messages. An empty figures.rows marks a network that was
 * not adjusted; the renderers then give nothing, or "请先平差！" in the message variants.
 */
#include "projects/networks/quality_report.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/angles.h"
#include "geodesy/ellipse.h"

#include "projects/networks/network_reports.h"
#include "shell/docx_writer.h"

namespace orvik {

// The residuals are wrapped in a LeastSquaresResult because observationQuality takes one. The
// external effect is computed only for models of at most externalRowLimit rows; otherwise a null
// point map is passed.
NetworkQuality solvedModelQuality(const LinearModel& model, LeastSquaresSolver& solver,
                                  const std::vector<double>& residuals, int degreesOfFreedom,
                                  double priorSigma0, const QualityOptions& o, const PointUnknowns& points) {
  NetworkQuality q;
  q.options = o;
  q.residuals = residuals;
  LeastSquaresResult solved;
  solved.residuals = residuals;
  // With a limit of 500, a model of 600 rows leaves externalComputed false, and the summary says
  // so.
  q.externalComputed = model.rows() <= o.externalRowLimit;
  q.figures =
      observationQuality(model, solver, solved, priorSigma0, o.test, q.externalComputed ? &points : nullptr);
  if (o.iterative) q.snooping = iterativeSnooping(model, priorSigma0, o.test, o.maxSteps);
  q.degreesOfFreedom = degreesOfFreedom;
  return q;
}

// Observed pairs are (smaller, larger) index pairs. They are kept only when at least one end is an
// unknown point (index below unknownPoints), since two known points have no cofactors. Asked pairs
// are matched by sameText; an end not found is listed in unknownPairPoints and its pair is left
// out.
void addPointPairs(NetworkQuality& q, const std::vector<std::string>& names, int unknownPoints,
                   const std::set<std::pair<int, int>>& observed,
                   const std::vector<std::pair<std::string, std::string>>& asked,
                   const std::function<RelativePrecision(int, int)>& precision) {
  for (const auto& [a, b] : observed)
    if (a < unknownPoints || b < unknownPoints)
      q.pairs.push_back({names[std::size_t(a)], names[std::size_t(b)], true, precision(a, b)});
  auto indexOf = [&names](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (sameText(names[i], name)) return int(i);
    return -1;
  };
  for (const auto& [from, to] : asked) {
    const int a = indexOf(from), b = indexOf(to);
    if (a < 0) q.unknownPairPoints.push_back(from);
    if (b < 0) q.unknownPairPoints.push_back(to);
    if (a >= 0 && b >= 0)
      q.pairs.push_back({names[std::size_t(a)], names[std::size_t(b)], observed.count(std::minmax(a, b)) > 0,
                         precision(a, b)});
  }
}

// Point i owns unknowns perPoint·i … perPoint·i + perPoint − 1: with perPoint 2, point 3 owns 6
// and 7.
PointUnknowns consecutiveUnknowns(int points, int perPoint) {
  PointUnknowns u(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i)
    for (int k = 0; k < perPoint; ++k) u[static_cast<std::size_t>(i)].push_back(perPoint * i + k);
  return u;
}

namespace {

// The figures of any network from its solved model: `points` gives each point's unknowns for the
// external effect.
NetworkQuality figuresOf(const TNetAdjust& net, const QualityOptions& o, const PointUnknowns& points) {
  // Not adjusted, or no solver: empty figures but the options kept, which every renderer reads as
  // "not adjusted".
  if (net.adjustStatus <= 0 || !net.solver) {
    NetworkQuality q;
    q.options = o;
    return q;
  }
  // Without a positive prior unit weight, the solution's σ0 stands in as the prior.
  const double prior = net.priorUnitWeight > 0.0 ? net.priorUnitWeight : net.solution.sigma0;
  return solvedModelQuality(net.model, *net.solver, net.solution.residuals, net.solution.degreesOfFreedom,
                            prior, o, points);
}

// The count is clamped to the number of names.
std::vector<std::string> firstNames(const std::vector<std::string>& names, int count) {
  return {names.begin(), names.begin() + std::min<std::ptrdiff_t>(count, std::ptrdiff_t(names.size()))};
}

// Two decimals with trailing zeros and point dropped: 0.001 gives "0.1%", 0.05 gives "5%".
std::string percent(double p) {
  std::string s = fmtFixed(p * 100.0, 2);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "%";
}

std::string orDash(double v, int decimals) { return std::isfinite(v) ? fmtFixed(v, decimals) : "-"; }

// Decimals of a value in a unit: metres to the tenth of a millimetre, the rest to hundredths.
int decimalsOf(const std::string& unit) { return unit == "m" ? 4 : 2; }

// The points of a description "A→B…" or "A-B,…" as "A至B" for the verdict's advice.
std::string pointsOf(const std::string& description) {
  // The first separator found wins, "→" before "-". The end is the first ',' or ':' after it, or
  // an earlier "的": "A-B,dh=1.234" gives "A至B" and "A→B的距离:" gives "A至B". A description with
  // neither separator is returned whole.
  for (const std::string sep : {"→", "-"}) {
    const std::size_t at = description.find(sep);
    if (at == std::string::npos) continue;
    std::size_t end = description.find_first_of(",:", at);
    const std::size_t kind = description.find("的", at);
    if (kind != std::string::npos && (end == std::string::npos || kind < end)) end = kind;
    return description.substr(0, at) + "至" + description.substr(at + sep.size(), end - at - sep.size());
  }
  return description;
}

// Networks whose rows are all in one unit, that of the unknowns, and which describe their rows
// themselves: the unknown points come first, perPoint unknowns each.
template <class Net>
NetworkQuality describedQuality(const Net& net, const QualityOptions& o, int unknownPoints, int perPoint,
                                const std::string& unit) {
  // Each row is described by the network's own describeObservation, all in the one unit.
  NetworkQuality q = figuresOf(net, o, consecutiveUnknowns(unknownPoints, perPoint));
  for (int r = 0; r < net.model.rows(); ++r) {
    q.observations.push_back(describeObservation(net, r));
    q.units.push_back(unit);
  }
  q.pointNames = firstNames(net.netPnts, unknownPoints);
  q.coordinateUnit = unit;
  return q;
}

}  // namespace

NetworkQuality networkQuality(const TlevelNetAdjust& net, const QualityOptions& o) {
  return describedQuality(net, o, net.unknwnsum, 1, "m");
}

namespace {

// Distance rows are in mm and every other row in seconds. Only rows joining two different points
// mark a pair as observed.
void describePlaneRows(NetworkQuality& q, const PlaneSolution& p, const QualityOptions& o,
                       const std::vector<std::pair<std::string, std::string>>& asked) {
  std::set<std::pair<int, int>> observed;
  for (int r = 0; r < p.model.rows(); ++r) {
    q.observations.push_back(describePlaneObservation(p.observations, p.names, r));
    const PlaneEquationSource source = equationSource(p.observations, r);
    q.units.push_back(source.kind == PlaneEquationSource::Kind::distance ? "mm" : "″");
    if (source.from >= 0 && source.to >= 0 && source.from != source.to)
      observed.insert(std::minmax(source.from, source.to));
  }
  q.pointNames = firstNames(p.names, p.newPoints);
  q.coordinateUnit = "mm";
  // Without figures there are no cofactors to work pair precisions from.
  if (q.figures.rows.empty()) return;
  // Coordinates in mm, the unit of the unknowns and of their cofactors.
  const double sigma0 = o.sigma0 > 0.0 ? o.sigma0 : p.sigma0;
  // A new point i has unknowns 2i and 2i+1; a known point gets −1, i.e. no cofactors. Coordinates
  // are scaled from m to mm to match the unknowns.
  auto precision = [&p, sigma0](int a, int b) {
    auto unknowns = [&p](int i) {
      return i < p.newPoints ? std::array<int, 2>{2 * i, 2 * i + 1} : std::array<int, 2>{-1, -1};
    };
    auto mm = [&p](int i) {
      const coor_2& c = p.coordinates[std::size_t(i)];
      return std::array<double, 2>{c.x * 1000.0, c.y * 1000.0};
    };
    return relativePrecision(p.solver, unknowns(a), unknowns(b), mm(a), mm(b), sigma0);
  };
  addPointPairs(q, p.names, p.newPoints, observed, asked, precision);
}

}  // namespace

NetworkQuality planeQuality(const PlaneSolution& p, const QualityOptions& o,
                            const std::vector<std::pair<std::string, std::string>>& asked) {
  NetworkQuality q = solvedModelQuality(p.model, p.solver, p.residuals, p.degreesOfFreedom, p.priorSigma0, o,
                                        consecutiveUnknowns(p.newPoints, 2));
  describePlaneRows(q, p, o, asked);
  return q;
}

NetworkQuality networkQuality(const TplaneNetAdjust& net, const QualityOptions& o,
                              const std::vector<std::pair<std::string, std::string>>& asked) {
  // With no solver, figuresOf has already returned empty figures, and no rows are described.
  NetworkQuality q = figuresOf(net, o, consecutiveUnknowns(net.sumunknownpoint, 2));
  if (!net.solver) return q;
  coor_2s coordinates;
  for (int i = 0; i < net.pntSum; ++i) coordinates.push_back(net.coor(i));
  const PlaneSolution p{
      net.model,           *net.solver,        net.solution.residuals,     net.solution.degreesOfFreedom,
      net.priorUnitWeight, net.postUnitWeight, net.equationObservations(), net.netPnts,
      net.sumunknownpoint, coordinates};
  describePlaneRows(q, p, o, asked);
  return q;
}

namespace {

// The pairs of a GPS network, every vector's ends and those asked for: the cofactors of each pair's
// coordinate difference (perPoint × perPoint, row by row) handed to toPlane(a, b, d, σ0), which
// turns them into north and east.
template <class Net, class ToPlane>
void addGpsPairs(NetworkQuality& q, const Net& net, const QualityOptions& o,
                 const std::vector<std::pair<std::string, std::string>>& asked, int perPoint,
                 const ToPlane& toPlane) {
  // Without figures or a solver no pairs are added, not even asked ones.
  if (q.figures.rows.empty() || !net.solver) return;
  std::set<std::pair<int, int>> observed;
  for (const auto& v : net.vectors)
    if (v.from != v.to) observed.insert(std::minmax(v.from, v.to));
  const int u = net.unknownPointSum;
  const double sigma0 = o.sigma0 > 0.0 ? o.sigma0 : net.postUnitWeight;
  auto precision = [&](int a, int b) {
    auto cofactor = [&](int p, int i, int r, int c) {
      // A cofactor is zero when either point is a known point (index u or above).
      return p < u && r < u ? net.solver->cofactor(perPoint * p + i, perPoint * r + c) : 0.0;
    };
    std::vector<double> d(std::size_t(perPoint * perPoint));
    // The cofactors of the difference b − a: Q_bb + Q_aa − Q_ab − Q_ba, one perPoint × perPoint
    // block.
    for (int i = 0; i < perPoint; ++i)
      for (int j = 0; j < perPoint; ++j)
        d[std::size_t(perPoint * i + j)] =
            cofactor(b, i, b, j) + cofactor(a, i, a, j) - cofactor(a, i, b, j) - cofactor(b, i, a, j);
    return toPlane(a, b, d, sigma0);
  };
  addPointPairs(q, net.netPnts, u, observed, asked, precision);
}

}  // namespace

NetworkQuality networkQuality(const GpsNetwork3D& net, const QualityOptions& o,
                              const std::vector<std::pair<std::string, std::string>>& asked) {
  NetworkQuality q = describedQuality(net, o, net.unknownPointSum, 3, "cm");
  const TEllipse wgs84(1984);
  // The difference in the horizon of the pair's midpoint (north, east): its cofactors carried
  // from X, Y, Z (cm²) and its horizontal components (mm).
  addGpsPairs(q, net, o, asked, 3, [&](int a, int b, const std::vector<double>& d, double sigma0) {
    const coor_3 pa = net.point(a), pb = net.point(b);
    // mid.x and mid.y are used as the latitude and longitude, in radians, of the chord's midpoint.
    const coor_3 mid = wgs84.XYZ2BLH({(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2});
    const double sb = std::sin(mid.x), cb = std::cos(mid.x), sl = std::sin(mid.y), cl = std::cos(mid.y);
    // The rows are the local north and east unit vectors in X, Y, Z at that latitude and
    // longitude.
    const double axes[2][3] = {{-sb * cl, -sb * sl, cb}, {-sl, cl, 0.0}};
    std::array<double, 4> horizontal{};
    // H = A·D·Aᵀ, the 2 × 2 horizontal block; the factor 100 turns cm² into mm².
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) sum += axes[r][i] * d[std::size_t(3 * i + j)] * axes[c][j];
        horizontal[std::size_t(2 * r + c)] = 100.0 * sum;  // cm² → mm²
      }
    // The pair's difference projected onto north and east, scaled by 1000 into mm, gives the
    // direction and length of the pair.
    const double delta[3] = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    std::array<double, 2> toB{};
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 3; ++i) toB[std::size_t(r)] += 1000.0 * axes[r][i] * delta[i];
    return relativePrecision(horizontal, {0.0, 0.0}, toB, sigma0);
  });
  return q;
}

NetworkQuality networkQuality(const GpsNetwork2D& net, const QualityOptions& o,
                              const std::vector<std::pair<std::string, std::string>>& asked) {
  NetworkQuality q = describedQuality(net, o, net.unknownPointSum, 2, "cm");
  const TEllipse wgs84(1984);
  // ΔB, ΔL (degrees) carried to north and east (mm) with the radii of curvature at the midpoint.
  addGpsPairs(q, net, o, asked, 2, [&](int a, int b, const std::vector<double>& d, double sigma0) {
    const coor_2 pa = net.point(a), pb = net.point(b);
    // Latitudes are in degrees here and are turned into radians for the radii.
    const double midB = (pa.x + pb.x) / 2.0 * kPi / 180.0;
    // mm per degree along north (meridian radius M) and along east (N·cos B).
    const double toMm[2] = {wgs84.M(midB) * kPi / 180.0 * 1000.0,
                            wgs84.N(midB) * std::cos(midB) * kPi / 180.0 * 1000.0};
    std::array<double, 4> horizontal{};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        horizontal[std::size_t(2 * i + j)] = toMm[i] * toMm[j] * d[std::size_t(2 * i + j)];
    return relativePrecision(horizontal, {0.0, 0.0}, {(pb.x - pa.x) * toMm[0], (pb.y - pa.y) * toMm[1]},
                             sigma0);
  });
  return q;
}

TStringList qualitySummaryLines(const NetworkQuality& q) {
  TStringList out;
  if (q.figures.rows.empty()) return out;
  const QualityReport& f = q.figures;
  out.push_back("粗差检验: 显著水平α0=" + percent(q.options.test.alpha0) + "，检验功效β0=" +
                percent(q.options.test.beta0) + "，标准化残差临界值" + fmtFixed(f.factors.critical, 2));
  double sum = 0.0;
  int unchecked = 0, weak = 0;
  for (const ObservationQuality& o : f.rows) {
    // A non-finite w is counted as unchecked; among the rest, a redundancy number below 0.1 is
    // counted as weak.
    sum += o.redundancy;
    if (!std::isfinite(o.w))
      ++unchecked;
    else if (o.redundancy < 0.1)
      ++weak;
  }
  // The redundancy numbers are summed and shown next to the degrees of freedom.
  out.push_back("多余观测分量之和:" + fmtFixed(sum, 3) + "(自由度" + fmtFixed(q.degreesOfFreedom, 0) + ")");

  // In a pre-analysis the values are computed from the design, so no blunder verdict is given.
  if (q.options.preanalysis) {
    out.push_back(
        "精度预估: 观测值由设计坐标算得，没有误差，不作粗差检验；最小可探测粗差按验前单位权中误差计算。");
  } else if (f.flagged >= 0) {
    const auto i = static_cast<std::size_t>(f.flagged);
    out.push_back("粗差探测: 观测值 " + q.observations[i] + " 的标准化残差w=" + fmtFixed(f.rows[i].w, 2) +
                  "，超过临界值" + fmtFixed(f.factors.critical, 2) + "，可能含有粗差，请检查" +
                  pointsOf(q.observations[i]) + "的这一观测。");
  } else {
    out.push_back("粗差探测: 所有观测值的标准化残差均未超过临界值" + fmtFixed(f.factors.critical, 2) +
                  "，未发现粗差。");
  }
  // The snooping block appears when any row was removed or the removal stopped the adjustment.
  if (!q.snooping.steps.empty() || q.snooping.failed) {
    out.push_back("逐次剔除检验:");
    for (std::size_t k = 0; k < q.snooping.steps.size(); ++k) {
      const SnoopingStep& s = q.snooping.steps[k];
      const auto r = static_cast<std::size_t>(s.row);
      out.push_back("第" + std::to_string(k + 1) + "次: 剔除 " + q.observations[r] +
                    "(w=" + fmtFixed(s.w, 2) + "，剔除前单位权中误差" + fmtFixed(s.sigma0, 4) + ")");
    }
    out.push_back(q.snooping.failed
                      ? "剔除后网形不能平差，检验停止。"
                      : "剔除后单位权中误差" + fmtFixed(q.snooping.sigma0, 4) + "，其余观测值未发现粗差。");
  }
  if (unchecked > 0)
    out.push_back(
        "未受其他观测检核的观测值(多余观测分量为0，其中的粗差无法发现):" + std::to_string(unchecked) + "个");
  if (weak > 0) out.push_back("检核较弱的观测值(多余观测分量小于0.1):" + std::to_string(weak) + "个");
  if (!q.externalComputed)
    out.push_back("观测值多于" + std::to_string(q.options.externalRowLimit) +
                  "个，未计算最小可探测粗差对点位的影响。");
  return out;
}

namespace {

// A table of texts with these column titles.
Table textTable(const char* name, const std::vector<std::string>& titles) {
  // Each column is a string field named c1, c2, … with its title.
  Table t(name, name);
  for (std::size_t c = 0; c < titles.size(); ++c)
    t.addField("c" + std::to_string(c + 1), FieldType::String, titles[c]);
  return t;
}

void appendTextRow(Table& t, const std::vector<std::string>& cells) {
  const std::size_t r = t.append();
  for (std::size_t c = 0; c < cells.size(); ++c) t.setValue(r, static_cast<int>(c), Value{cells[c]});
}

// The table as comma-separated lines, its titles first.
void appendTableLines(const Table& t, TStringList& out) {
  std::string head;
  for (int c = 0; c < t.fieldCount(); ++c) head += (c ? "," : "") + t.fieldAt(c).title();
  out.push_back(head);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    std::string line;
    for (int c = 0; c < t.fieldCount(); ++c) line += (c ? "," : "") + t.asText(r, c);
    out.push_back(line);
  }
}

}  // namespace

Table qualityObservationTable(const NetworkQuality& q) {
  Table t = textTable("观测值的检验与可靠性",
                      {"观测值", "残差", "多余观测分量r", "标准化残差w", "最小可探测粗差MDB", "单位",
                       "MDB对点位的最大影响(" + q.coordinateUnit + ")", "影响最大的点"});
  const QualityReport& f = q.figures;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    const ObservationQuality& o = f.rows[i];
    // The text lines are comma-separated: a description's own commas become blanks.
    std::string observation = q.observations[i];
    std::replace(observation.begin(), observation.end(), ',', ' ');
    appendTextRow(t, {observation, fmtFixed(q.residuals[i], 4), fmtFixed(o.redundancy, 3), orDash(o.w, 2),
                      orDash(o.mdb, decimalsOf(q.units[i])), q.units[i],
                      orDash(o.externalEffect, decimalsOf(q.coordinateUnit)),
                      o.externalPoint >= 0 ? q.pointNames[static_cast<std::size_t>(o.externalPoint)] : "-"});
  }
  return t;
}

// The prior σ0 is named when the options set one; otherwise the posterior one is named.
std::string qualityPairCaption(const NetworkQuality& q) {
  return std::string("点对的相对精度(σ0=") + (q.options.sigma0 > 0.0 ? "验前" : "后验") +
         "单位权中误差，95%椭圆为1σ椭圆的" + fmtFixed(kEllipse95, 4) + "倍):";
}

Table qualityPairTable(const NetworkQuality& q) {
  Table t = textTable("点对的相对精度",
                      {"起点", "终点", "观测边", "长半轴(mm)", "短半轴(mm)", "长轴方位(d.ms)",
                       "95%长半轴(mm)", "95%短半轴(mm)", "边长(m)", "边长中误差(mm)", "相对精度"});
  for (const PairPrecision& p : q.pairs) {
    const RelativePrecision& r = p.precision;
    // Distances are held in mm and shown in m; a ratio that is not positive shows "-".
    appendTextRow(t,
                  {p.from, p.to, p.observed ? "是" : "否", fmtFixed(r.ellipse.E, 2), fmtFixed(r.ellipse.F, 2),
                   fmtFixed(radToDms(r.ellipse.T), 4), fmtFixed(kEllipse95 * r.ellipse.E, 2),
                   fmtFixed(kEllipse95 * r.ellipse.F, 2), fmtFixed(r.distance / 1000.0, 4),
                   fmtFixed(r.distanceSigma, 2), r.ratio > 0.0 ? "1/" + fmtFixed(r.ratio, 0) : "-"});
  }
  return t;
}

TStringList qualityReportLines(const NetworkQuality& q) {
  TStringList out;
  if (q.figures.rows.empty()) return out;
  out.push_back("质量控制");
  const TStringList summary = qualitySummaryLines(q);
  out.insert(out.end(), summary.begin(), summary.end());
  appendTableLines(qualityObservationTable(q), out);
  if (!q.pairs.empty()) {
    out.push_back(qualityPairCaption(q));
    appendTableLines(qualityPairTable(q), out);
  }
  for (const std::string& n : q.unknownPairPoints) out.push_back("点对中的点" + n + "不在网中。");
  return out;
}

// The same order as qualityReportLines, written as document paragraphs and tables.
void addQualitySection(DocxContent& doc, const NetworkQuality& q) {
  if (q.figures.rows.empty()) return;
  doc.paragraph("质量控制", true, true);
  doc.reportLines(qualitySummaryLines(q));
  doc.table(qualityObservationTable(q));
  if (!q.pairs.empty()) {
    doc.paragraph(qualityPairCaption(q));
    doc.table(qualityPairTable(q));
  }
  for (const std::string& n : q.unknownPairPoints) doc.paragraph("点对中的点" + n + "不在网中。");
}

namespace {

void addQualityLine(MsgLines& out, const std::string& line) {
  // Only the line naming a flagged observation is red.
  addMsg(out, line, line.rfind("粗差探测: 观测值", 0) == 0 ? MsgColor::Red : MsgColor::Normal);
}

}  // namespace

MsgLines qualityMessages(const NetworkQuality& q) {
  // Without figures this falls back to the verdict messages, which ask for an adjustment first.
  if (q.figures.rows.empty()) return qualityVerdictMessages(q);
  MsgLines out;
  for (const std::string& line : qualityReportLines(q)) addQualityLine(out, line);
  return out;
}

// The summary and the unknown pair points only, without the tables.
MsgLines qualityVerdictMessages(const NetworkQuality& q) {
  MsgLines out;
  if (q.figures.rows.empty()) {
    addMsg(out, "请先平差！", MsgColor::Red);
    return out;
  }
  addMsg(out, "质量控制");
  for (const std::string& line : qualitySummaryLines(q)) addQualityLine(out, line);
  for (const std::string& n : q.unknownPairPoints)
    addMsg(out, "点对中的点" + n + "不在网中。", MsgColor::Red);
  return out;
}

// A line needs two non-blank ends; extra fields are ignored and other lines are dropped silently.
std::vector<std::pair<std::string, std::string>> readPointPairs(const TStringList& lines) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : lines) {
    const TStringList ends = splitBy(line, ",");
    if (ends.size() >= 2 && !trim(ends[0]).empty() && !trim(ends[1]).empty())
      out.emplace_back(trim(ends[0]), trim(ends[1]));
  }
  return out;
}

}  // namespace orvik
