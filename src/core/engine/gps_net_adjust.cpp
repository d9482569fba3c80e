/*
 * Reads GPS baseline data into a least-squares network adjustment, either as 3-D Cartesian vectors
 * or as 2-D latitude and longitude differences. For each kind, collectPoints gathers the point and
 * session names. readObservations parses the precision line, the option line, the known points and
 * the vectors. computeApproximateCoordinates carries positions from the held points along the
 * vectors, and buildModel writes one row per vector component into `model`. adjust, after
 * prepareAdjust when not yet prepared, builds the model, solves it and moves the point
 * coordinates. The GpsNetworkBase parts check input, test covariances, build vector rows with
 * optional scale and rotation columns, and turn a datum defect into a named problem.
 */
#include "engine/gps_net_adjust.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "base/angles.h"
#include "base/input_check.h"
#include "base/text_helpers.h"

namespace orvik {

namespace {
// Fields of a data line: the trimmed line cut at commas, each field trimmed.
TStringList trimmedFields(const std::string& line) { return splitTrimmed(trim(line), ","); }

// `seen` holds the upper-cased names already added, so names that differ only in ASCII case are
// added once.
void addName(TStringList& list, std::unordered_map<std::string, int>& seen, const std::string& name) {
  if (seen.emplace(upperCase(name), 0).second) list.push_back(upperCase(name));
}

// Parses fields[first, first+count) as numbers; reports the first that is not one.
bool readNumbers(const TStringList& f, std::size_t first, std::size_t count, double* out, const char* what,
                 const std::function<void(const std::string&)>& report) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = parseFloat(f[first + i]);
    // The loop stops at the first bad field, so `out` holds only the values read before it.
    if (!v) {
      report(std::string(what) + "“" + f[first + i] + "”不是数值");
      return false;
    }
    out[i] = *v;
  }
  return true;
}

constexpr double kSecondsPerRadian = 206265.0;  // the rotation unknowns are in these arc seconds
// Mean radius of the Earth, m: turns the metric vector precision into degrees of latitude and longitude.
constexpr double kEarthRadius = 6371000.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared parts

bool GpsNetworkBase::checkKnownPoint(PointDefinitions& known, int lineNo, const std::string& name,
                                     const std::vector<double>& values) {
  // known.add answers for a name given before: a conflicting repeat is an error, a matching one
  // only a warning, and in both cases this line is dropped.
  if (const auto repeat = known.add("已知点", name, lineNo, values)) {
    if (repeat->conflicting) {
      reportInput(lineNo, repeat->message);
      return false;
    }
    warnInput(lineNo, repeat->message);
    return false;  // the first line holds the same values
  }
  // A non-empty reason from samePosition rejects the line.
  if (const std::string why = known.samePosition("已知点", name, lineNo, values); !why.empty()) {
    reportInput(lineNo, why);
    return false;
  }
  // The first value that fails checkCoordinate is reported together with the point name.
  for (std::size_t c = 0; c < values.size(); ++c) {
    if (const std::string why = checkCoordinate("坐标", values[c]); !why.empty()) {
      reportInput(lineNo, "已知点" + name + "的" + why);
      return false;
    }
  }
  return true;
}

// The first reason among the components, or "" when every component passes.
std::string GpsNetworkBase::checkVectorComponents(const std::vector<double>& components) {
  for (double c : components)
    if (std::string why = checkCoordinate("基线分量", c); !why.empty()) return why;
  return "";
}

bool GpsNetworkBase::readPrecisionLine(const std::string& line, int lineNo, double& sigma0) {
  const TStringList f = trimmedFields(line);
  if (trim(line).empty() || f.size() < 2 || f.size() > 5) {
    reportInput(lineNo, "精度行应为 a(mm),b(ppm)[,σ0(mm)] 或 a,b,aR,bR[,σ0(mm)]");
    return false;
  }
  double v[5] = {};
  if (!readNumbers(f, 0, f.size(), v, "精度", [&](const std::string& m) { reportInput(lineNo, m); }))
    return false;
  networkA = v[0];
  networkB = v[1];
  // Four or five fields give the vectors their own a and b, e.g. "5,1,2,0.5" gives vector a = 2
  // and b = 0.5. Two or three fields reuse the network values.
  vectorA = f.size() >= 4 ? v[2] : networkA;
  vectorB = f.size() >= 4 ? v[3] : networkB;
  // An odd count ends with σ0 itself, e.g. "5,1,3" gives σ0 = 3. With 2 or 4 fields σ0 comes from
  // distanceError with the network a and b at 1000.
  if (f.size() == 3 || f.size() == 5) {
    sigma0 = v[f.size() - 1];
  } else {
    sigma0 = distanceError(distanceErrorForm == 1, 1000.0, networkB, networkA);
  }
  // Written as !(σ0 > 0) so that a NaN is rejected as well.
  if (!(sigma0 > 0)) {
    reportInput(lineNo, "验前单位权中误差必须大于零");
    return false;
  }
  // Both zero would give a zero default variance to every vector.
  if (vectorA < 0 || vectorB < 0 || (vectorA == 0 && vectorB == 0)) {
    reportInput(lineNo, "基线默认精度 a、b 不能为负，也不能同时为零");
    return false;
  }
  return true;
}

// Session names fold to upper case, so "s1" and "S1" share one index; a new name takes the next
// index and is appended to sessions. An empty name gives −1 and is not recorded.
int GpsNetworkBase::sessionIndex(const std::string& name) {
  if (name.empty()) return -1;
  const auto [it, added] = sessionLookup_.emplace(upperCase(name), static_cast<int>(sessions.size()));
  if (added) sessions.push_back(it->first);
  return it->second;
}

void GpsNetworkBase::clearSessions() {
  // Both must be cleared together, since sessionIndex takes new indices from sessions.size().
  sessions.clear();
  sessionLookup_.clear();
}

void GpsNetworkBase::reportSingularCovariance(int line, const std::string& from, const std::string& to) {
  reportInput(line, "基线" + from + "-" + to + "的协方差阵不正定（奇异），无法定权");
  // The count lets closeInput tell whether every input problem was a singular covariance.
  ++singularCovariances_;
}

void GpsNetworkBase::closeInput(std::size_t vectors) {
  // No problems together with no vectors is itself reported as a problem.
  if (inputProblems.empty() && vectors == 0) reportInput(0, "没有基线向量数据");
  reportInputProblems();
  // When there is at least one problem and every problem is a singular covariance, the status
  // becomes kComputationFailed.
  if (!inputProblems.empty() && singularCovariances_ == inputProblems.size())
    adjustStatus = kComputationFailed;
}

int GpsNetworkBase::carryCoordinates(int dim, const std::vector<std::array<int, 2>>& ends,
                                     const std::vector<std::array<double, 3>>& deltas,
                                     std::vector<bool>& set) {
  // Propagates positions from the set points along the vectors. Passes repeat until all points are
  // set or a pass sets nothing, so the order of the vectors only affects how many passes are
  // needed.
  int missing = static_cast<int>(std::count(set.begin(), set.end(), false));
  bool changed = true;
  const auto d = static_cast<std::size_t>(dim);
  while (changed && missing > 0) {
    changed = false;
    for (std::size_t v = 0; v < ends.size(); ++v) {
      const auto a = static_cast<std::size_t>(ends[v][0]), b = static_cast<std::size_t>(ends[v][1]);
      // Both ends set or both unset: this vector carries nothing in this pass.
      if (set[a] == set[b]) continue;
      // If only `to` is set, the delta is subtracted. E.g. A set at X = 100 and a vector B→A with
      // ΔX = 5 give B = 100 − 5 = 95.
      const double sign = set[a] ? 1.0 : -1.0;
      const std::size_t from = set[a] ? a : b, to = set[a] ? b : a;
      for (std::size_t c = 0; c < d; ++c)
        approximateCoor[to * d + c][0] = approximateCoor[from * d + c][0] + sign * deltas[v][c];
      set[to] = true;
      changed = true;
      --missing;
    }
  }
  adjustStatus = kNotAdjusted;
  // The points still without a value are named in a pointsWithoutValues stop, and their count is
  // returned.
  if (missing > 0) {
    TStringList without;
    for (std::size_t i = 0; i < set.size(); ++i)
      if (!set[i]) without.push_back(netPnts[i]);
    stopWith(NetworkProblemKind::pointsWithoutValues, std::move(without));
  }
  return missing;
}

// Cholesky factorisation that reads only the lower triangle of m. It fails at the first pivot that
// is not positive, NaN included. E.g. {{1,2},{2,1}}: l10 = 2, then the second pivot is 1 − 4 = −3,
// so the result is false. An empty matrix passes.
bool GpsNetworkBase::positiveDefinite(const std::vector<std::vector<double>>& m) {
  const std::size_t n = m.size();
  std::vector<std::vector<double>> l(n, std::vector<double>(n, 0.0));
  for (std::size_t j = 0; j < n; ++j) {
    double d = m[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    if (!(d > 0)) return false;
    l[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = m[i][j];
      for (std::size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = s / l[j][j];
    }
  }
  return true;
}

void GpsNetworkBase::addVectorRows(int dim, int from, int to, const std::vector<int>& extraColumns,
                                   const std::vector<std::vector<double>>& extraCoef, const double* reduced,
                                   const double* covariance) {
  // Index of this vector's first row, kept as the start of its correlation group.
  const int first = model.rows();
  std::vector<int> index;
  std::vector<double> coef;
  for (int c = 0; c < dim; ++c) {
    index.clear();
    coef.clear();
    // Columns are dim·point + component, and only points below unknownPointSum have columns, so a
    // held end adds no term.
    if (from < unknownPointSum) {
      index.push_back(dim * from + c);
      coef.push_back(-1.0);
    }
    if (to < unknownPointSum) {
      index.push_back(dim * to + c);
      coef.push_back(1.0);
    }
    // Zero extra coefficients are left out of the sparse row.
    for (std::size_t e = 0; e < extraColumns.size(); ++e) {
      const double a = extraCoef[static_cast<std::size_t>(c)][e];
      if (a == 0.0) continue;
      index.push_back(extraColumns[e]);
      coef.push_back(a);
    }
    model.addRow(index, coef, reduced[c], 1.0);
  }
  // Without needBuildDt only the rows are written; variances and correlations are not collected.
  if (!needBuildDt) return;
  const auto d = static_cast<std::size_t>(dim);
  CorrelatedRows group{first, dim, std::vector<double>(d * d, 0.0)};
  for (std::size_t i = 0; i < d; ++i) {
    // One variance per row, appended in row order. Each correlation is cij/√(cii·cjj); e.g. cxx =
    // 4, cyy = 9, cxy = 3 give 3/6 = 0.5.
    variances.push_back(covariance[i * d + i]);
    for (std::size_t j = 0; j < d; ++j)
      group.correlation[i * d + j] =
          i == j ? 1.0 : covariance[i * d + j] / std::sqrt(covariance[i * d + i] * covariance[j * d + j]);
  }
  correlatedRows.push_back(std::move(group));
}

void GpsNetworkBase::solveAndMovePoints(int dim, double toCoordinates) {
  // Weights are applied from the prior unit weight before the solution.
  applyWeights(priorUnitWeight);
  solveModel();
  if (adjustStatus < 0) {
    const int unknown = solution.unknown;
    const int pointColumns = dim * unknownPointSum;
    if (solution.failure == SolveFailure::datumDefect && unknown >= 0) {
      // The status stays that of the failed solution; the problem names what it left undetermined.
      problem = NetworkProblem{NetworkProblemKind::undeterminedUnknown, {}};
      if (unknown < pointColumns) {
        // A point column names its point by integer division, e.g. dim 3 and column 7 give point
        // 2.
        problem.points.push_back(netPnts[static_cast<std::size_t>(unknown / dim)]);
      } else {
        // Past the point block, the first column is the scale when it is estimated; any other
        // column is taken as a rotation.
        problem.scaleUndetermined = estimateScale && unknown == pointColumns;
        problem.rotationUndetermined = !problem.scaleUndetermined;
      }
    }
    return;
  }
  const auto n = static_cast<std::size_t>(dim) * static_cast<std::size_t>(unknownPointSum);
  // Only the point columns move coordinates, scaled by toCoordinates; the scale and rotation
  // values stay in solution.x.
  for (std::size_t i = 0; i < n; ++i) approximateCoor[i][0] += solution.x[i] * toCoordinates;
}

double GpsNetworkBase::solvedValue(std::size_t column) const {
  // 0 unless the last adjustment succeeded and the column exists.
  return adjustStatus > 0 && column < solution.x.size() ? solution.x[column] : 0.0;
}

// ---------------------------------------------------------------------------------------------
// 3-D vectors

GpsNetwork3D::GpsNetwork3D() { setDefaults(); }

GpsNetwork3D::GpsNetwork3D(const TStringList& data) : GpsNetwork3D() { addSurveyData(data); }

void GpsNetwork3D::setDefaults() {
  // Centimetres match the model rows, which buildModel writes in cm, and the prior σ0, which is
  // turned from mm to cm.
  ErrUnit = "cm";
  maxBLDVdiff = 0.02;
  prepared = false;
}

void GpsNetwork3D::collectPoints() {
  netPnts.clear();
  clearSessions();
  TStringList known;
  std::unordered_map<std::string, int> seen, seenKnown;
  // 3-D data start on the seventh line. Four fields are a known point; five or more are a vector.
  for (std::size_t li = 6; li < surveydata.size(); ++li) {
    const TStringList f = trimmedFields(surveydata[li]);
    if (trim(surveydata[li]).empty()) continue;
    if (f.size() == 4) {
      addName(known, seenKnown, f[0]);
    } else if (f.size() >= 5) {
      addName(netPnts, seen, f[0]);
      addName(netPnts, seen, f[1]);
      // With 12 or more fields the session follows the six covariance values; otherwise it is the
      // sixth field.
      if (f.size() >= 6) sessionIndex(f.size() >= 12 ? f[11] : f[5]);
    }
  }
  // orderPoints returns the number of points that are not held. Those come first, since the later
  // steps treat indices from unknownPointSum on as held.
  unknownPointSum = orderPoints(known);
}

void GpsNetwork3D::readObservations() {
  inputProblems.clear();
  inputWarnings.clear();
  singularCovariances_ = 0;
  vectors.clear();
  surveySum = 0;
  // Three rows per network point, in netPnts order: X, Y, Z at rows 3i, 3i+1 and 3i+2.
  approximateCoor = twoarray(3 * static_cast<std::size_t>(pntSum), 1);
  estimateRotations = estimateScale = false;

  if (surveydata.empty() || trim(surveydata[0]).empty()) {
    reportInput(1, "第1行应为精度行：a(mm),b(ppm)");
  } else {
    double sigma = 0.0;
    if (readPrecisionLine(surveydata[0], 1, sigma)) priorUnitWeight = sigma / 10.0;  // mm → cm
  }
  if (surveydata.size() > 3) {
    const TStringList opt = trimmedFields(surveydata[3]);
    // The fourth line switches the options, and only a literal "1" turns one on.
    estimateRotations = !opt.empty() && opt[0] == "1";
    estimateScale = opt.size() > 1 && opt[1] == "1";
  }

  const PointLookup lookup(netPnts);
  PointDefinitions known;
  for (std::size_t li = 6; li < surveydata.size(); ++li) {
    const int lineNo = static_cast<int>(li) + 1;
    if (trim(surveydata[li]).empty()) continue;
    const TStringList f = trimmedFields(surveydata[li]);
    auto report = [&](const std::string& m) { reportInput(lineNo, m); };
    if (f.size() <= 3) {
      report("数据行只有" + std::to_string(f.size()) +
             "个字段：已知点应为 点名,X,Y,Z，基线向量应为 起点,终点,ΔX,ΔY,ΔZ[,协方差][,时段]");
      continue;
    }
    if (f.size() == 4) {
      double xyz[3];
      if (!readNumbers(f, 1, 3, xyz, "坐标", report)) continue;
      if (!checkKnownPoint(known, lineNo, f[0], {xyz[0], xyz[1], xyz[2]})) continue;
      // A known point that no vector uses has no index; it is only checked.
      if (const int i = lookup(f[0]); i >= 0)
        for (std::size_t c = 0; c < 3; ++c) approximateCoor[3 * static_cast<std::size_t>(i) + c][0] = xyz[c];
      continue;
    }
    GpsVector3D v;
    v.line = lineNo;
    // Point names are compared ignoring ASCII case.
    if (f[0].empty() || f[1].empty() || sameText(f[0], f[1])) {
      report("基线" + f[0] + "-" + f[1] + "的起点与终点不能为空或相同");
      continue;
    }
    double d[3];
    if (!readNumbers(f, 2, 3, d, "基线分量", report)) continue;
    if (const std::string why = checkVectorComponents({d[0], d[1], d[2]}); !why.empty()) {
      report(why);
      continue;
    }
    v.from = lookup(f[0]);
    v.to = lookup(f[1]);
    v.dx = d[0];
    v.dy = d[1];
    v.dz = d[2];
    // Twelve or more fields carry cxx, cyy, czz, cxy, cxz, cyz in fields 5 to 10, and the
    // covariance must be positive definite.
    if (f.size() >= 12) {
      double c[6];
      if (!readNumbers(f, 5, 6, c, "协方差", report)) continue;
      v.cxx = c[0];
      v.cyy = c[1];
      v.czz = c[2];
      v.cxy = c[3];
      v.cxz = c[4];
      v.cyz = c[5];
      if (!positiveDefinite({{v.cxx, v.cxy, v.cxz}, {v.cxy, v.cyy, v.cyz}, {v.cxz, v.cyz, v.czz}})) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      v.session = sessionIndex(f[11]);
    } else {
      // Default covariance from the linear vector precision: m mm over the whole vector, shared
      // equally by the three components, as a variance in cm².
      const double s = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // b is in ppm of a length in m, so b·s/1000 is in mm. E.g. a = 5, b = 1 and s = 1000 m give
      // m = 6 mm, σ = 6/(10·√3) ≈ 0.346 cm and a variance ≈ 0.12 cm².
      const double m = vectorA + vectorB * s / 1000.0;
      const double sigmaCm = m / (10.0 * std::sqrt(3.0));
      v.cxx = v.cyy = v.czz = sigmaCm * sigmaCm;
      // A vector of zero length with a = 0 gets no precision at all.
      if (!(v.cxx > 0)) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      // With 6 to 11 fields the sixth field is the session and the remaining fields are not read.
      if (f.size() >= 6) v.session = sessionIndex(f[5]);
    }
    vectors.push_back(v);
  }
  // Three rows for each accepted vector.
  surveySum = 3 * static_cast<int>(vectors.size());
  closeInput(vectors.size());
}

int GpsNetwork3D::computeApproximateCoordinates() {
  // An empty network has nothing to carry.
  if (pntSum == 0) return 0;
  // Holding one point also removes its three columns from the model, because unknownPointSum
  // shrinks.
  if (unknownPointSum == pntSum) {
    // A free network is held at its last point, placed at the origin.
    --unknownPointSum;
    for (std::size_t c = 0; c < 3; ++c)
      approximateCoor[3 * static_cast<std::size_t>(pntSum - 1) + c][0] = 0.0;
  }
  std::vector<bool> set(static_cast<std::size_t>(pntSum), false);
  for (int i = unknownPointSum; i < pntSum; ++i) set[static_cast<std::size_t>(i)] = true;
  std::vector<std::array<int, 2>> ends;
  std::vector<std::array<double, 3>> deltas;
  for (const GpsVector3D& v : vectors) {
    ends.push_back({v.from, v.to});
    deltas.push_back({v.dx, v.dy, v.dz});
  }
  return carryCoordinates(3, ends, deltas, set);
}

// Rotations need at least three held points and the scale at least two. E.g. 4 unknown points with
// both estimated give columns 0–11 for points, 12 for the scale, 13–15 for the rotations, and
// width 16.
void GpsNetwork3D::buildModel() {
  const int known = pntSum - unknownPointSum;
  if (known < 3) estimateRotations = false;
  if (known < 2) estimateScale = false;
  const int scaleColumn = 3 * unknownPointSum, rotationColumn = scaleColumn + (estimateScale ? 1 : 0);
  std::vector<int> extraColumns;
  if (estimateScale) extraColumns.push_back(scaleColumn);
  if (estimateRotations)
    for (int c = 0; c < 3; ++c) extraColumns.push_back(rotationColumn + c);
  model.reset(rotationColumn + (estimateRotations ? 3 : 0));
  if (needBuildDt) {
    variances.clear();
    correlatedRows.clear();
  }
  // Rows are written in cm, and the scale unknown is in ppm of the vector.
  const double toCm = 100.0;
  // Arc seconds to radians, times the factor to cm.
  const double f = toCm / kSecondsPerRadian;
  std::vector<std::vector<double>> extraCoef(3);
  for (const GpsVector3D& v : vectors) {
    const double d[3] = {v.dx, v.dy, v.dz};
    // The rotations εX, εY, εZ acting on the vector, row by row.
    const double rotation[3][3] = {
        {0.0, -v.dz * f, v.dy * f}, {v.dz * f, 0.0, -v.dx * f}, {-v.dy * f, v.dx * f, 0.0}};
    for (std::size_t c = 0; c < 3; ++c) {
      extraCoef[c].clear();
      if (estimateScale) extraCoef[c].push_back(d[c] * toCm / 1e6);
      if (estimateRotations) extraCoef[c].insert(extraCoef[c].end(), rotation[c], rotation[c] + 3);
    }
    const auto p = static_cast<std::size_t>(v.from), q = static_cast<std::size_t>(v.to);
    double reduced[3];
    // Observed minus approximate coordinate difference, in cm.
    for (std::size_t c = 0; c < 3; ++c)
      reduced[c] = (d[c] - (approximateCoor[3 * q + c][0] - approximateCoor[3 * p + c][0])) * toCm;
    const double covariance[9] = {v.cxx, v.cxy, v.cxz, v.cxy, v.cyy, v.cyz, v.cxz, v.cyz, v.czz};
    addVectorRows(3, v.from, v.to, extraColumns, extraCoef, reduced, covariance);
  }
}

void GpsNetwork3D::adjust() {
  // A negative status left by the preparation ends the adjustment before any model is built.
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0) return;
  buildModel();
  // The point corrections come in cm and are moved back to metres.
  solveAndMovePoints(3, 1.0 / 100.0);
}

// X, Y, Z of point i in netPnts order; they are adjusted values after a successful adjust.
coor_3 GpsNetwork3D::point(int i) const {
  const auto r = 3 * static_cast<std::size_t>(i);
  return {approximateCoor[r][0], approximateCoor[r + 1][0], approximateCoor[r + 2][0]};
}

double GpsNetwork3D::scalePpm() const {
  // The column right after the point block; 0 when the scale is not estimated or the solution
  // failed.
  return estimateScale ? solvedValue(3 * static_cast<std::size_t>(unknownPointSum)) : 0.0;
}

coor_3 GpsNetwork3D::rotationsSec() const {
  if (!estimateRotations) return {};
  // The three rotations follow the point block and the scale column, if there is one.
  const auto c = 3 * static_cast<std::size_t>(unknownPointSum) + (estimateScale ? 1 : 0);
  return {solvedValue(c), solvedValue(c + 1), solvedValue(c + 2)};
}

// ---------------------------------------------------------------------------------------------
// 2-D vectors (latitude and longitude differences)

GpsNetwork2D::GpsNetwork2D() { setDefaults(); }

GpsNetwork2D::GpsNetwork2D(const TStringList& data) : GpsNetwork2D() { addSurveyData(data); }

void GpsNetwork2D::setDefaults() {
  // σ0 comes from the precision line in mm and the default covariances are the squares of the
  // vector precision turned into degrees, so σ̂0 is in mm as well.
  ErrUnit = "mm";
  maxBLDVdiff = 0.02;
  prepared = false;
}

// Blank lines are dropped and the rest upper-cased, keeping their 1-based line numbers. The 2-D
// header positions therefore count only non-blank lines.
std::vector<std::pair<int, std::string>> GpsNetwork2D::usedLines() const {
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t i = 0; i < surveydata.size(); ++i) {
    std::string t = upperCase(trim(surveydata[i]));
    if (!t.empty()) out.emplace_back(static_cast<int>(i) + 1, std::move(t));
  }
  return out;
}

void GpsNetwork2D::collectPoints() {
  netPnts.clear();
  clearSessions();
  TStringList known;
  std::unordered_map<std::string, int> seen, seenKnown;
  const auto lines = usedLines();
  // Known points have 3 or 4 fields and vectors more than 4, starting from the fifth non-blank
  // line.
  for (std::size_t k = 4; k < lines.size(); ++k) {
    const TStringList f = trimmedFields(lines[k].second);
    if (f.size() == 3 || f.size() == 4) {
      addName(known, seenKnown, f[0]);
    } else if (f.size() > 4) {
      addName(netPnts, seen, f[0]);
      addName(netPnts, seen, f[1]);
      // Five or six fields put the session in the fifth field, eight or more in the eighth; seven
      // fields name no session.
      if (f.size() <= 6) sessionIndex(f[4]);
      if (f.size() >= 8) sessionIndex(f[7]);
    }
  }
  unknownPointSum = orderPoints(known);
}

void GpsNetwork2D::readObservations() {
  inputProblems.clear();
  inputWarnings.clear();
  singularCovariances_ = 0;
  vectors.clear();
  surveySum = 0;
  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1);
  estimateRotations = estimateScale = false;
  const auto lines = usedLines();
  if (lines.empty()) {
    reportInput(0, "没有数据");
  } else {
    double sigma = 0.0;
    // σ0 stays in mm, as ErrUnit says.
    if (readPrecisionLine(lines[0].second, lines[0].first, sigma)) priorUnitWeight = sigma;
  }
  if (lines.size() > 3) {
    const TStringList opt = trimmedFields(lines[3].second);
    estimateRotations = !opt.empty() && opt[0] == "1";
    estimateScale = opt.size() > 1 && opt[1] == "1";
  }
  const PointLookup lookup(netPnts);
  PointDefinitions known;
  int knownLines = 0;
  for (std::size_t k = 4; k < lines.size(); ++k) {
    const int lineNo = lines[k].first;
    const TStringList f = trimmedFields(lines[k].second);
    auto report = [&](const std::string& m) { reportInput(lineNo, m); };
    if (f.size() <= 2) {
      report("数据行只有" + std::to_string(f.size()) +
             "个字段：已知点应为 点名,B,L，基线向量应为 起点,终点,ΔB,ΔL[,协方差][,时段]");
      continue;
    }
    // B and L are given in the form checkDms accepts, checked as angles, and stored in degrees; a
    // fourth field is not read.
    if (f.size() <= 4) {
      double bl[2];
      if (!readNumbers(f, 1, 2, bl, "经纬度", report)) continue;
      std::string why = checkDms("纬度", bl[0]);
      if (why.empty()) why = checkDms("经度", bl[1]);
      if (why.empty()) why = checkLatitude("纬度", dmsToDeg(bl[0]));
      if (why.empty()) why = checkLongitude("经度", dmsToDeg(bl[1]));
      if (!why.empty()) {
        report("已知点" + f[0] + "的" + why);
        continue;
      }
      if (!checkKnownPoint(known, lineNo, f[0], {bl[0], bl[1]})) continue;
      ++knownLines;
      if (const int i = lookup(f[0]); i >= 0) {
        approximateCoor[2 * static_cast<std::size_t>(i)][0] = dmsToDeg(bl[0]);
        approximateCoor[2 * static_cast<std::size_t>(i) + 1][0] = dmsToDeg(bl[1]);
      }
      continue;
    }
    if (f[0].empty() || f[1].empty() || sameText(f[0], f[1])) {
      report("基线" + f[0] + "-" + f[1] + "的起点与终点不能为空或相同");
      continue;
    }
    double d[2];
    if (!readNumbers(f, 2, 2, d, "基线分量", report)) continue;
    std::string why = checkDms("基线分量ΔB", d[0]);
    if (why.empty()) why = checkDms("基线分量ΔL", d[1]);
    if (!why.empty()) {
      report("基线" + f[0] + "-" + f[1] + "的" + why);
      continue;
    }
    GpsVector2D v;
    v.line = lineNo;
    v.from = lookup(f[0]);
    v.to = lookup(f[1]);
    v.dB = dmsToDeg(d[0]);
    v.dL = dmsToDeg(d[1]);
    // Seven or more fields carry cBB, cLL, cBL in fields 4 to 6.
    if (f.size() >= 7) {
      double c[3];
      if (!readNumbers(f, 4, 3, c, "协方差", report)) continue;
      v.cBB = c[0];
      v.cLL = c[1];
      v.cBL = c[2];
      if (!positiveDefinite({{v.cBB, v.cBL}, {v.cBL, v.cLL}})) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      if (f.size() >= 8) v.session = sessionIndex(f[7]);
    } else {
      v.defaultCovariance = true;  // needs the latitude: made in buildModel
      // With a = 0, a zero vector would get a zero default variance in buildModel.
      if (vectorA == 0.0 && v.dB == 0.0 && v.dL == 0.0) {
        reportSingularCovariance(lineNo, f[0], f[1]);
        continue;
      }
      v.session = sessionIndex(f[4]);
    }
    vectors.push_back(v);
  }
  // The 2-D network has no free-network hold, so without a known point nothing could be carried.
  if (knownLines == 0 && !vectors.empty()) reportInput(0, "没有已知点：二维网需要至少一个已知点的经纬度");
  surveySum = 2 * static_cast<int>(vectors.size());
  closeInput(vectors.size());
}

int GpsNetwork2D::computeApproximateCoordinates() {
  // Unlike the 3-D network, no point is held when all are unknown.
  std::vector<bool> set(static_cast<std::size_t>(pntSum), false);
  for (int i = unknownPointSum; i < pntSum; ++i) set[static_cast<std::size_t>(i)] = true;
  std::vector<std::array<int, 2>> ends;
  std::vector<std::array<double, 3>> deltas;
  for (const GpsVector2D& v : vectors) {
    ends.push_back({v.from, v.to});
    // The third delta is not used, since carryCoordinates reads only two components here.
    deltas.push_back({v.dB, v.dL, 0.0});
  }
  return carryCoordinates(2, ends, deltas, set);
}

void GpsNetwork2D::buildModel() {
  const int known = pntSum - unknownPointSum;
  // One rotation column; both it and the scale need at least two held points.
  if (known < 2) estimateRotations = estimateScale = false;
  const int scaleColumn = 2 * unknownPointSum, rotationColumn = scaleColumn + (estimateScale ? 1 : 0);
  std::vector<int> extraColumns;
  if (estimateScale) extraColumns.push_back(scaleColumn);
  if (estimateRotations) extraColumns.push_back(rotationColumn);
  model.reset(rotationColumn + (estimateRotations ? 1 : 0));
  if (needBuildDt) {
    variances.clear();
    correlatedRows.clear();
  }
  std::vector<std::vector<double>> extraCoef(2);
  for (GpsVector2D& v : vectors) {
    extraCoef[0].clear();
    extraCoef[1].clear();
    if (estimateScale) {
      extraCoef[0].push_back(v.dB * 100.0 / 1e6);
      extraCoef[1].push_back(v.dL * 100.0 / 1e6);
    }
    if (estimateRotations) {
      extraCoef[0].push_back(v.dL * 100.0 / kSecondsPerRadian);
      extraCoef[1].push_back(-v.dB * 100.0 / kSecondsPerRadian);
    }
    const auto p = static_cast<std::size_t>(v.from), q = static_cast<std::size_t>(v.to);
    // Reduced observations stay in degrees, so adjust moves points with a factor of 1.
    const double reduced[2] = {v.dB - (approximateCoor[2 * q][0] - approximateCoor[2 * p][0]),
                               v.dL - (approximateCoor[2 * q + 1][0] - approximateCoor[2 * p + 1][0])};
    // The default covariance is recomputed on each build from the current latitude of the start
    // point.
    if (needBuildDt && v.defaultCovariance) {
      // The linear vector precision m (mm) over the ground length, shared by the two components
      // and turned into degrees of latitude and of longitude at the vector's start.
      const double lat = approximateCoor[2 * p][0] * kPi / 180.0;
      // The floor keeps the division finite near the poles.
      const double cosLat = std::max(std::cos(lat), 1e-6);
      const double dbRad = v.dB * kPi / 180.0, dlRad = v.dL * kPi / 180.0 * cosLat;
      const double s = kEarthRadius * std::sqrt(dbRad * dbRad + dlRad * dlRad);
      const double m = (vectorA + vectorB * s / 1000.0) / std::sqrt(2.0);
      const double degPerMm = 180.0 / (kPi * kEarthRadius * 1000.0);
      v.cBB = (m * degPerMm) * (m * degPerMm);
      // E.g. latitude 30°, ΔB = 0.01°, ΔL = 0, a = 5, b = 1: s ≈ 1112 m, m ≈ 4.32 mm, cBB ≈
      // 1.51e-15 deg² and cLL ≈ 2.01e-15 deg².
      v.cLL = v.cBB / (cosLat * cosLat);
      v.cBL = 0.0;
    }
    const double covariance[4] = {v.cBB, v.cBL, v.cBL, v.cLL};
    addVectorRows(2, v.from, v.to, extraColumns, extraCoef, reduced, covariance);
  }
}

void GpsNetwork2D::adjust() {
  if (!prepared) prepareAdjust();
  // A negative status left by the preparation ends the adjustment here.
  if (adjustStatus < 0) return;
  buildModel();
  solveAndMovePoints(2, 1.0);
}

// B and L of point i in degrees.
coor_2 GpsNetwork2D::point(int i) const {
  const auto r = 2 * static_cast<std::size_t>(i);
  return {approximateCoor[r][0], approximateCoor[r + 1][0]};
}

}  // namespace orvik
