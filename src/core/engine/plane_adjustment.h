// The one least-squares adjustment of a plane network, whichever path read its text: the
// observation equations at the current coordinates, the coordinate iteration and the Helmert
// matching of direction and distance weights around the sparse solver. The engine object and the
// plane window fill the observations and the options; what they differ in (how weights are formed,
// zero-direction conditions, which Helmert estimate) is an option here, not a second adjustment.
//
// Points: 0 … newPoints − 1 are new, the rest known. Unknowns: x, y of every new point (mm), then
// one orientation per direction set. Rows: directions (sets in order, readings in order), observed
// distances (mm), observed azimuths (″). Conditions: zero-direction conditions when asked for, then
// fixed distances, then fixed azimuths.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/point_types.h"
#include "base/progress.h"
#include "engine/least_squares.h"
#include "engine/variance_components.h"

namespace orvik {

// The directions read at one station towards its targets, sharing one orientation unknown.
struct PlaneDirectionSet {
  int station = -1;
  std::vector<int> targets;
  std::vector<double> readings;  // radians
  std::vector<double> sigmas;    // arc seconds
};

// A distance (m, σ in mm) or an azimuth (radians, σ in arc seconds) from one point to another.
struct PlaneLineObservation {
  int from = -1;
  int to = -1;
  double value = 0.0;
  double sigma = 0.0;
  bool fixed = false;  // held exactly, as a condition
};

struct PlaneObservations {
  std::vector<PlaneDirectionSet> directionSets;
  std::vector<PlaneLineObservation> distances;
  std::vector<PlaneLineObservation> azimuths;

  int directionCount() const;
  int observedDistanceCount() const;
  int observedAzimuthCount() const;
  int fixedCount() const;  // fixed distances and azimuths
};

struct PlaneAdjustmentOptions {
  bool zeroDirectionConditions = false;  // the first direction of every set keeps its reading
  double coordinateTolerance = 2.0;      // mm: converged when no coordinate moves more
  int coordinateIterationLimit = 20;     // the question comes after as many iterations
  bool matching = false;                 // Helmert matching of direction and distance weights
  VarianceComponentMethod matchingMethod = VarianceComponentMethod::simplified;
  double matchingTolerance = 0.1;  // percent: |σ²L − σ²S| / σ²L at most this
  int matchingStepLimit = 20;      // the question comes after as many steps
  // The matching question names the steps made so far, not the limit.
  bool matchingQuestionCountsSteps = false;
  bool useDenseSolver = false;
};

enum class PlaneAdjustmentStop {
  converged,         // the coordinate iteration (and the matching) ended within tolerance
  stoppedAtLimit,    // No to an iteration-count question: the last results stand
  interrupted,       // No to the divergence question: no result
  coincidentPoints,  // two ends of an observation have the same coordinates
  solveFailed,       // the solver failed; `solution` says why
  notFinite,         // the corrections are not finite numbers
  cancelled,         // the user stopped it: no result
};

// One Helmert matching step: the distance weight factor it started from and the distance
// variance component it estimated.
struct PlaneMatchingStep {
  double distanceFactor = 1.0;
  double distanceVariance = 0.0;
};

struct PlaneAdjustmentOutcome {
  PlaneAdjustmentStop stop = PlaneAdjustmentStop::converged;
  bool ok() const {
    return stop == PlaneAdjustmentStop::converged || stop == PlaneAdjustmentStop::stoppedAtLimit;
  }
  LeastSquaresResult solution;  // the last solution (or the failed one)
  int coincidentA = -1, coincidentB = -1;
  int iterations = 0;  // coordinate iterations, all matching steps
  std::vector<PlaneMatchingStep> matchingSteps;
  double directionVariance = 0.0;  // last estimated components (0 without matching)
  double distanceVariance = 0.0;
  bool matchingStoppedAtLimit = false;  // No to the matching-count question
  // The results stand, but the coordinates or the weights had not settled when the user stopped.
  bool converged() const { return stop == PlaneAdjustmentStop::converged && !matchingStoppedAtLimit; }
  double solvedDistanceFactor = 1.0;     // the factor the last solution was weighted with
  double estimatedDistanceFactor = 1.0;  // that factor times the last ratio σ²L / σ²S
};

// What the iteration asks before it goes on; the layer that talks to the user words it.
struct PlaneIterationQuestion {
  enum Kind {
    divergence,      // a correction above 100 m
    iterationLimit,  // `count` coordinate iterations beyond the last question, not converged
    matchingLimit,   // `count` matching steps (the limit or, as the engine words it, the steps made)
  };
  Kind kind = divergence;
  int count = 0;
  double largestCorrection = 0.0;  // mm
};
// True: go on. None: every question is answered No.
using PlaneIterationAsk = std::function<bool(const PlaneIterationQuestion&)>;

// The unknown a failed solution names: a new point's coordinates or a station's orientation.
struct PlaneUnknown {
  int point = -1;
  bool orientation = false;
};

class PlaneAdjustment {
 public:
  PlaneAdjustment(const PlaneObservations& observations, int newPoints, std::vector<coor_2>& coordinates,
                  PlaneAdjustmentOptions options);

  // Sets the weight of every row of a freshly built model, distances multiplied by the factor.
  std::function<void(LinearModel&, double distanceFactor)> weigh;
  // Answers the questions of the iteration.
  PlaneIterationAsk ask;
  // Told of every coordinate iteration; may cancel.
  Progress* progress = nullptr;

  int unknowns() const;
  int firstDistanceRow() const { return directions_; }
  int firstAzimuthRow() const { return directions_ + distances_; }
  int rows() const { return directions_ + distances_ + azimuths_; }
  // Observations plus conditions of fixed values, less the unknowns (zero-direction conditions not
  // counted: they only choose the orientations).
  int redundancy() const;

  // The equations at the current coordinates, every weight 1. False (the two points in `a`, `b`)
  // when an observation joins two points of the same coordinates.
  bool buildModel(LinearModel& model, int* a = nullptr, int* b = nullptr) const;

  // Iterates (and matches) from `distanceFactor`; the model and solver of the last solution stay in
  // `model` and `solver`. The coordinates hold the adjusted ones afterwards.
  PlaneAdjustmentOutcome run(double distanceFactor, LinearModel& model,
                             std::shared_ptr<LeastSquaresSolver>& solver);

  // What unknown u of the model stands for.
  PlaneUnknown unknownAt(int u) const;

 private:
  bool goOn(const PlaneIterationQuestion& q) const { return ask && ask(q); }
  PlaneAdjustmentStop iterate(double distanceFactor, LinearModel& model,
                              std::shared_ptr<LeastSquaresSolver>& solver, PlaneAdjustmentOutcome& out);

  const PlaneObservations& obs_;
  int newPoints_;
  std::vector<coor_2>& coor_;
  PlaneAdjustmentOptions opt_;
  int directions_ = 0, distances_ = 0, azimuths_ = 0;
};

// Whether an adjustment that ended with results settled, or was stopped at a limit by the user.
enum class PlaneConvergence { converged, coordinatesNotConverged, matchingNotConverged };
PlaneConvergence convergenceOf(const PlaneAdjustmentOutcome& outcome);

// Where row `row` of the equations comes from: a direction (index into directionSets' targets),
// an observed distance or an observed azimuth. Kind none for a row that does not exist.
struct PlaneEquationSource {
  enum class Kind { none, direction, distance, azimuth } kind = Kind::none;
  int from = -1, to = -1;
  double value = 0.0;  // radians for directions and azimuths, m for distances
};
PlaneEquationSource equationSource(const PlaneObservations& observations, int row);

}  // namespace orvik
