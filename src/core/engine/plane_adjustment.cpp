/*
 * Builds and solves the least-squares adjustment of a plane network. buildModel linearizes the
 * directions, distances and azimuths at the current coordinates into a LinearModel. iterate
 * rebuilds, weighs and solves that model again and again, adding the corrections to the new points
 * until none moves more than the tolerance. run wraps iterate in Helmert matching, which rescales
 * the distance weight factor by the ratio of the direction and distance variance components. The
 * coordinates vector is held by reference, so it is changed in place on every pass.
 */
#include "engine/plane_adjustment.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "engine/plane_geometry.h"

namespace orvik {

namespace {

// Corrections beyond this (mm) ask whether the iteration should go on.
constexpr double kDivergence = 100000.0;

// ρ·arcsin(sin(x)): an angular misclosure in arc seconds, folded into (−90°, 90°].
double foldedSeconds(double x) { return kRho * std::asin(std::sin(x)); }

// Passing false counts the observed values, which become rows; passing true counts the fixed ones,
// which become conditions.
int countIf(const std::vector<PlaneLineObservation>& v, bool fixed) {
  return static_cast<int>(
      std::count_if(v.begin(), v.end(), [fixed](const auto& o) { return o.fixed == fixed; }));
}

}  // namespace

// Walks the rows in the same order buildModel adds them. For example, with sets of 3 and 2
// targets, row 6 leaves k = 1 after the sets, which is the second non-fixed distance.
PlaneEquationSource equationSource(const PlaneObservations& obs, int row) {
  using Kind = PlaneEquationSource::Kind;
  if (row < 0) return {};
  auto k = static_cast<std::size_t>(row);
  for (const PlaneDirectionSet& set : obs.directionSets) {
    if (k < set.targets.size()) return {Kind::direction, set.station, set.targets[k], set.readings[k]};
    k -= set.targets.size();
  }
  // Observed distances and azimuths only, in the order of their equations.
  for (const PlaneLineObservation& d : obs.distances)
    if (!d.fixed && k-- == 0) return {Kind::distance, d.from, d.to, d.value};
  // A row past the last observed azimuth falls through and returns Kind none.
  for (const PlaneLineObservation& z : obs.azimuths)
    if (!z.fixed && k-- == 0) return {Kind::azimuth, z.from, z.to, z.value};
  return {};
}

int PlaneObservations::directionCount() const {
  int n = 0;
  for (const PlaneDirectionSet& s : directionSets) n += static_cast<int>(s.targets.size());
  return n;
}
int PlaneObservations::observedDistanceCount() const { return countIf(distances, false); }
int PlaneObservations::observedAzimuthCount() const { return countIf(azimuths, false); }
int PlaneObservations::fixedCount() const { return countIf(distances, true) + countIf(azimuths, true); }

PlaneConvergence convergenceOf(const PlaneAdjustmentOutcome& outcome) {
  // The coordinate limit is checked first, so an outcome stopped on both limits reports the
  // coordinates as not converged.
  if (outcome.stop == PlaneAdjustmentStop::stoppedAtLimit) return PlaneConvergence::coordinatesNotConverged;
  if (outcome.matchingStoppedAtLimit) return PlaneConvergence::matchingNotConverged;
  return PlaneConvergence::converged;
}

PlaneAdjustment::PlaneAdjustment(const PlaneObservations& observations, int newPoints,
                                 std::vector<coor_2>& coordinates, PlaneAdjustmentOptions options)
    : obs_(observations), newPoints_(newPoints), coor_(coordinates), opt_(options) {
  directions_ = obs_.directionCount();
  distances_ = obs_.observedDistanceCount();
  azimuths_ = obs_.observedAzimuthCount();
}

// Two columns per new point, then one per set. For example, 3 new points and 2 sets give 8
// unknowns, with the orientations in columns 6 and 7.
int PlaneAdjustment::unknowns() const { return 2 * newPoints_ + static_cast<int>(obs_.directionSets.size()); }

// Fixed values enter as conditions, so each one adds to the redundancy like an observation.
int PlaneAdjustment::redundancy() const { return rows() + obs_.fixedCount() - unknowns(); }

PlaneUnknown PlaneAdjustment::unknownAt(int u) const {
  const int coordinates = 2 * newPoints_;
  if (u < 0) return {};
  // Columns come in pairs per point: u = 5 is point 2, and u / 2 gives that point.
  if (u < coordinates) return {u / 2, false};
  const auto set = static_cast<std::size_t>(u - coordinates);
  if (set >= obs_.directionSets.size()) return {};
  return {obs_.directionSets[set].station, true};
}

bool PlaneAdjustment::buildModel(LinearModel& model, int* a, int* b) const {
  const int orientations = 2 * newPoints_;
  model.reset(unknowns());
  // One equation's unknowns and coefficients: two points and an orientation at most.
  std::vector<int> index;
  std::vector<double> coef;
  auto add = [&](int col, double value) {
    index.push_back(col);
    coef.push_back(value);
  };
  auto side = [&](int p, int q, PlaneSide& ln) {
    index.clear();
    coef.clear();
    // A zero or non-finite side length means the two ends coincide. The indices are reported and
    // false is returned before any coefficient is formed.
    ln = lineBetween(coor_[std::size_t(p)], coor_[std::size_t(q)]);
    if (ln.s > 0 && std::isfinite(ln.s)) return true;
    if (a != nullptr) *a = p;
    if (b != nullptr) *b = q;
    return false;
  };
  auto isNew = [this](int p) { return p < newPoints_; };
  auto angular = [&](int p, int q, const PlaneSide& ln) {
    // Whether each end is new is passed along, since only new points have coordinate columns.
    azimuthCoefficients(p, q, ln, isNew(p), isNew(q), add);
  };
  auto linear = [&](int p, int q, const PlaneSide& ln) {
    distanceCoefficients(p, q, ln, isNew(p), isNew(q), add);
  };

  std::vector<int> firstRow;  // per set: its first direction's row
  for (std::size_t s = 0; s < obs_.directionSets.size(); ++s) {
    const PlaneDirectionSet& set = obs_.directionSets[s];
    const int p = set.station;
    PlaneSide ln;
    if (!side(p, set.targets[0], ln)) return false;
    // Orientation from the first target and its reading: with a set not reduced to a first reading
    // of 0 the misclosures would otherwise carry that reading and fold wrongly beyond 90°.
    const double z0 = ln.alpha - set.readings[0];
    firstRow.push_back(model.rows());
    for (std::size_t k = 0; k < set.targets.size(); ++k) {
      if (!side(p, set.targets[k], ln)) return false;
      angular(p, set.targets[k], ln);
      // Each direction row also takes the column of its set's orientation, placed after all the
      // coordinate columns.
      add(orientations + static_cast<int>(s), -kRho);
      // The first target's row starts with a misclosure of 0, because z0 was taken from that same
      // side and reading.
      model.addRow(index, coef, foldedSeconds(z0 + set.readings[k] - ln.alpha), 1.0);
    }
  }
  for (const PlaneLineObservation& d : obs_.distances) {
    if (d.fixed) continue;
    PlaneSide ln;
    if (!side(d.from, d.to, ln)) return false;
    linear(d.from, d.to, ln);
    // The distance misclosure is in mm: observed 100.012 m against a computed 100.000 m gives 12.
    model.addRow(index, coef, (d.value - ln.s) * 1000.0, 1.0);
  }
  for (const PlaneLineObservation& z : obs_.azimuths) {
    if (z.fixed) continue;
    PlaneSide ln;
    if (!side(z.from, z.to, ln)) return false;
    angular(z.from, z.to, ln);
    model.addRow(index, coef, foldedSeconds(z.value - ln.alpha), 1.0);
  }
  if (opt_.zeroDirectionConditions)
    for (int r : firstRow) model.addCondition(model.rowIndex(r), model.rowCoef(r), 0.0);
  for (const PlaneLineObservation& d : obs_.distances) {
    if (!d.fixed) continue;
    PlaneSide ln;
    if (!side(d.from, d.to, ln)) return false;
    linear(d.from, d.to, ln);
    model.addCondition(index, coef, (d.value - ln.s) * 1000.0);
  }
  for (const PlaneLineObservation& z : obs_.azimuths) {
    if (!z.fixed) continue;
    PlaneSide ln;
    if (!side(z.from, z.to, ln)) return false;
    angular(z.from, z.to, ln);
    model.addCondition(index, coef, foldedSeconds(z.value - ln.alpha));
  }
  return true;
}

PlaneAdjustmentStop PlaneAdjustment::iterate(double distanceFactor, LinearModel& model,
                                             std::shared_ptr<LeastSquaresSolver>& solver,
                                             PlaneAdjustmentOutcome& out) {
  // A limit below 1 is raised to 1.
  const int limit = std::max(1, opt_.coordinateIterationLimit);
  int k = 0;
  for (;;) {
    if (!buildModel(model, &out.coincidentA, &out.coincidentB)) return PlaneAdjustmentStop::coincidentPoints;
    if (weigh) weigh(model, distanceFactor);
    // A fresh solver is made on every pass. The last one stays in `solver` for run's
    // variance-component estimate.
    if (opt_.useDenseSolver)
      solver = std::make_shared<DenseLeastSquares>();
    else
      solver = std::make_shared<SparseLeastSquares>();
    out.solution = solver->solve(model);
    if (!out.solution.ok()) return PlaneAdjustmentStop::solveFailed;
    // `out` is shared across all matching steps, so this counts every coordinate iteration made by
    // run.
    ++out.iterations;
    if (progress != nullptr && !progress->step("平差迭代", out.iterations, limit))
      return PlaneAdjustmentStop::cancelled;
    const std::vector<double>& x = out.solution.x;
    double m = 0.0;
    // m is the largest correction among the coordinate columns only; the orientation columns are
    // not checked.
    for (std::size_t i = 0; i < 2 * std::size_t(newPoints_); ++i) m = std::max(m, std::abs(x[i]));
    if (!std::isfinite(m)) return PlaneAdjustmentStop::notFinite;
    for (std::size_t p = 0; p < std::size_t(newPoints_); ++p) {
      // The corrections are in mm and the coordinates in m.
      coor_[p].x += x[2 * p] / 1000.0;
      coor_[p].y += x[2 * p + 1] / 1000.0;
    }
    // The coordinates have already moved when the divergence question is asked.
    if (m > kDivergence && !goOn({PlaneIterationQuestion::divergence, 0, m}))
      return PlaneAdjustmentStop::interrupted;
    if (m <= opt_.coordinateTolerance) return PlaneAdjustmentStop::converged;
    // With limit 20, the question comes on the 21st iteration without convergence. A Yes takes k
    // back to 1, so the next question comes 20 iterations later.
    if (++k > limit) {
      if (!goOn({PlaneIterationQuestion::iterationLimit, limit, m}))
        return PlaneAdjustmentStop::stoppedAtLimit;
      k -= limit;
    }
  }
}

PlaneAdjustmentOutcome PlaneAdjustment::run(double distanceFactor, LinearModel& model,
                                            std::shared_ptr<LeastSquaresSolver>& solver) {
  PlaneAdjustmentOutcome out;
  out.solvedDistanceFactor = out.estimatedDistanceFactor = distanceFactor;
  // Matching needs redundancy, at least one direction and at least one distance, since both
  // variance groups must be estimated.
  const bool matching = opt_.matching && redundancy() >= 1 && directions_ > 0 && distances_ > 0;
  const int stepLimit = std::max(1, opt_.matchingStepLimit);
  double factor = distanceFactor;
  bool matchingEnded = false;
  int h = 0;
  for (;;) {
    // Each step is recorded with the factor it starts from. Its variance is filled in only once
    // that step has solved.
    if (matching && !matchingEnded) out.matchingSteps.push_back({factor, 0.0});
    out.stop = iterate(factor, model, solver, out);
    // Only a failure under a factor other than the last solved one rolls back. A failure on the
    // first solve is returned as it is.
    if (out.stop == PlaneAdjustmentStop::solveFailed && !out.matchingSteps.empty() &&
        factor != out.solvedDistanceFactor) {
      // The matching drove the two groups' weights so far apart that the system no longer solves:
      // it ends with the weights of the last solution.
      out.matchingSteps.pop_back();
      factor = out.estimatedDistanceFactor = out.solvedDistanceFactor;
      matchingEnded = true;
      continue;
    }
    if (!out.ok()) return out;
    out.solvedDistanceFactor = out.estimatedDistanceFactor = factor;
    if (!matching || matchingEnded) return out;

    // Row groups: directions take rows 0 … directions_ − 1 and distances the rows after them.
    // Azimuth rows belong to neither group.
    const RowGroup groups[] = {{0, directions_}, {directions_, distances_}};
    const VarianceComponents c =
        estimateVarianceComponents(model, *solver, out.solution.residuals, groups, opt_.matchingMethod);
    // Without a positive estimate for both groups the weights stay as they are.
    if (!c.usable()) return out;
    const double sL = c.sigma2[0], sS = c.sigma2[1];
    out.directionVariance = sL;
    out.distanceVariance = sS;
    out.matchingSteps.back().distanceVariance = sS;
    // For example, with factor 1, sL = 4 and sS = 1, the factor becomes 4 for the next solve, and
    // weigh multiplies it into the distance weights.
    factor *= sL / sS;
    out.estimatedDistanceFactor = factor;
    // The tolerance is a percentage: 0.1 means a relative difference of at most 0.001.
    if (std::abs(sL - sS) / sL <= opt_.matchingTolerance / 100.0) return out;
    // Same pattern as the coordinate limit: a Yes allows another stepLimit steps before the
    // question comes again.
    if (++h > stepLimit) {
      const int named = opt_.matchingQuestionCountsSteps ? h : stepLimit;
      if (!goOn({PlaneIterationQuestion::matchingLimit, named, 0.0})) {
        out.matchingStoppedAtLimit = true;
        return out;
      }
      h -= stepLimit;
    }
  }
}

}  // namespace orvik
