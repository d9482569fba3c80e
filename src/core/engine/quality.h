// What an adjustment says about its own quality, from the one least-squares core: redundancy
// numbers, standardised residuals and data snooping, the minimal detectable bias of every
// observation and its largest effect on a point, and relative error ellipses of point pairs.
// Every figure comes from sparse rows and selected cofactors (or single solves with the factor);
// nothing forms Qvv or Qxx whole.
#pragma once

#include <array>
#include <limits>
#include <vector>

#include "engine/least_squares.h"
#include "engine/plane_precision.h"

namespace orvik {

struct QualitySettings {
  double alpha0 = 0.001;  // significance level of data snooping, two-sided
  double beta0 = 0.80;    // power of the test against a bias of the size of the MDB
};

// Quantile of the standard normal distribution, p in (0, 1).
double normalQuantile(double p);

struct TestFactors {
  double critical = 0.0;  // critical value of |w|: the (1 − α0/2) quantile
  double delta0 = 0.0;    // √λ0: the shift of w the test detects with power β0
};
TestFactors testFactors(const QualitySettings& settings);

// Below this redundancy number no other observation checks a row: its w is undefined and its
// bias undetectable.
inline constexpr double kUncheckedRedundancy = 1e-6;

struct ObservationQuality {
  double redundancy = 0.0;  // rᵢ, the row's share of the degrees of freedom
  // wᵢ = (Pv)ᵢ / (σ0·√(P·Qvv·P)ᵢᵢ), v/(σ0·√qvv) for uncorrelated rows; NaN for an unchecked row.
  double w = std::numeric_limits<double>::quiet_NaN();
  // The smallest bias the test finds with power β0: δ0·σ0/√(P·Qvv·P)ᵢᵢ, in the row's units.
  double mdb = std::numeric_limits<double>::infinity();
  // The largest shift of one point that a bias of the MDB causes (the length of the point's
  // coordinate change, in the unknowns' units), and that point; NaN/−1 when not asked for or the
  // row is unchecked.
  double externalEffect = std::numeric_limits<double>::quiet_NaN();
  int externalPoint = -1;
};

struct QualityReport {
  TestFactors factors;
  std::vector<ObservationQuality> rows;  // one per model row
  int flagged = -1;  // the row with the largest |w| above the critical value; −1 when none
};

// Each point's unknowns (one for a height, two for plane x and y, three for X, Y, Z), for the
// external reliability; a point without unknowns has an empty list.
using PointUnknowns = std::vector<std::vector<int>>;

// The figures of every row of a solved model. priorSigma0 is the σ0 of the weights (1 for
// weights 1/σ²). With points given, the external reliability too: one solve with the factor per
// checked row.
QualityReport observationQuality(const LinearModel& model, LeastSquaresSolver& solver,
                                 const LeastSquaresResult& result, double priorSigma0,
                                 const QualitySettings& settings, const PointUnknowns* points = nullptr);

// Iterative data snooping: the flagged row is left out and the rest solved again, until no row is
// flagged, the degrees of freedom run out or maxSteps rows are out. Works on the linearised model
// of the final iteration, which a blunder of centimetres leaves accurate to far below the test's
// resolution.
struct SnoopingStep {
  int row = -1;         // row of the original model
  double w = 0.0;       // its standardised residual when it was flagged
  double sigma0 = 0.0;  // σ̂0 of the solution it was flagged in
};
struct SnoopingResult {
  std::vector<SnoopingStep> steps;
  double sigma0 = 0.0;  // σ̂0 of the last solution
  bool failed = false;  // a solution without the flagged rows failed (the network fell apart)
};
SnoopingResult iterativeSnooping(const LinearModel& model, double priorSigma0,
                                 const QualitySettings& settings, int maxSteps);

// The model without some rows (a row of a correlated group leaves the group's covariance without
// its row and column).
LinearModel modelWithoutRows(const LinearModel& model, const std::vector<int>& excluded);

// Scale of the 1σ ellipse to the 95 % ellipse of a plane position: √χ²₂(0.95).
inline constexpr double kEllipse95 = 2.4477468306808161;

// The relative ellipse of two plane points and the precision of their distance.
struct RelativePrecision {
  ErrorEllipse ellipse;   // 1σ
  double distance = 0.0;  // between the points' coordinates
  double distanceSigma = 0.0;
  double ratio = 0.0;  // K of 1 : K (distance / its σ); 0 when σ is 0
};
// p and q: (x unknown, y unknown) of each point, −1 for a fixed coordinate; pxy and qxy their
// coordinates (x, y).
RelativePrecision relativePrecision(LeastSquaresSolver& solver, std::array<int, 2> p, std::array<int, 2> q,
                                    std::array<double, 2> pxy, std::array<double, 2> qxy, double sigma0);
// The same from the cofactors (xx, xy, yx, yy) of the coordinate difference q − p, where a window
// carried them from another coordinate form.
RelativePrecision relativePrecision(const std::array<double, 4>& difference, std::array<double, 2> pxy,
                                    std::array<double, 2> qxy, double sigma0);

}  // namespace orvik
