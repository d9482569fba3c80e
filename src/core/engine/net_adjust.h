// The frame every network type shares: observation text in, least-squares problem out, a fixed
// order of preparation and solution, and the network report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/adjusting_data.h"

namespace orvik {

// Case-insensitive look-up of point names, made once from a name list: name → index, −1 when absent.
class PointLookup {
 public:
  explicit PointLookup(const TStringList& names);
  int operator()(const std::string& name) const;

 private:
  std::unordered_map<std::string, int> map_;
};

// What stopped a network before it could be solved, for the report to name. The points are the
// ones concerned (those left without an approximate value, or the unknown a GPS network leaves
// undetermined); the lines that could not be read are the network's inputProblems.
enum class NetworkProblemKind {
  none,
  inputErrors,             // lines of the text that cannot be used
  textFormat,              // the plane text's layout (textProblems of the plane network)
  pointsWithoutValues,     // points the observations do not reach from the known points
  noKnownPoint,            // a plane network without known coordinates
  oneKnownPointNoAzimuth,  // a plane network with one known point and no azimuth
  undeterminedUnknown,     // a GPS solution failed on an unknown the vectors do not determine
};
struct NetworkProblem {
  NetworkProblemKind kind = NetworkProblemKind::none;
  TStringList points;
  // The GPS scale factor or rotations, when they are the undetermined unknown.
  bool scaleUndetermined = false;
  bool rotationUndetermined = false;
};

// A line of observation text the adjustment cannot use.
struct InputProblem {
  int line = 0;  // from 1; 0 when the problem belongs to no single line
  std::string message;
};

// One observation in a robust iteration: |v|, its standardized residual w (scheme 0 only), the
// threshold c = k·max(σ̂0, σ0), σ̂0 of the iteration, the factor k and σ0.
struct RobustResidual {
  double a = 0.0;
  double w = 0.0;
  double c = 0.0;
  double s0 = 0.0;
  double k = 0.0;
  double sigma0 = 0.0;
};
struct RobustUpdate {
  double variance = 0.0;
  bool changed = false;  // the weight changed (scheme 4: the residual exceeds c)
};
// The new variance of an observation under robust scheme 0-4.
RobustUpdate robustUpdate(int scheme, const RobustResidual& r, double variance, double firstVariance);

// What one solution of a robust iteration gives the re-weighting.
struct RobustSolution {
  std::vector<double> state;              // what the iterations watch settle, in the units of the limit
  std::vector<double> residuals;          // v, one per variance
  std::vector<double> residualCofactors;  // diagonal of Qvv (in the first weights' units)
  double sigma0 = 0.0;                    // σ̂0 of the solution
};
struct RobustSettings {
  int scheme = 0;            // 0-4: equivalent variances, Danish, Huber, IGG, least absolute sum
  double k = 1.9;            // threshold factor
  double limit = 0.2;        // two iterations that change the state alike (within this) end it
  double priorSigma0 = 1.0;  // σ0 of the weights σ0²/variance
};
struct RobustIterations {
  int count = 0;
  bool limitHit = false;  // stopped at the bound without settling
  bool failed = false;    // a solution failed or gave no residual cofactors
};
inline constexpr int kMaxRobustIterations = 50;
// The robust schemes in the order of RobustSettings::scheme.
inline constexpr int kRobustSchemes = 5;
// Re-weights observations with large residuals by changing `variances` (starting from
// firstVariances) and solving again until the solution settles. `initialState` is the state before
// the first solution; `solve` solves with the current variances and returns false on failure.
RobustIterations iterateRobustly(std::vector<double>& variances, const std::vector<double>& firstVariances,
                                 const RobustSettings& settings, std::vector<double> initialState,
                                 const std::function<bool(RobustSolution&)>& solve);

class TNetAdjust : public TadjustingData {
 public:
  TNetAdjust() = default;
  ~TNetAdjust() override = default;

  TStringList surveydata;  // observation text, one item per line
  TStringList netPnts;     // point names: unknown points first (sorted), known points last (sorted)
  int pntSum = 0;
  twoarray approximateCoor;  // approximate (after adjustment: adjusted) values, in netPnts order
  // Covariance of the model's observation rows, in the units of the rows: the variances (the
  // diagonal) and, for groups of correlated rows (a GPS vector), their correlation coefficients.
  // A network fills them when it first builds its model (needBuildDt) and takes its weights from
  // them every time after (applyWeights); robust estimation changes the variances in between.
  std::vector<double> variances;
  std::vector<double> firstVariances;
  struct CorrelatedRows {
    int first = 0;
    int size = 0;
    std::vector<double> correlation;  // size × size, row by row, 1 on the diagonal
  };
  std::vector<CorrelatedRows> correlatedRows;
  // Weights of the model rows: σ0²/variance, and σ0²·C⁻¹ for each group of correlated rows.
  void applyWeights(double sigma0);
  std::uint8_t blunderType = 0;
  double blunderTimes = 1.5;
  double maxBLDVdiff = 0.0;
  bool needBuildDt = false;
  bool prepared = false;
  // Lines of the text that could not be used, in line order (filled while reading).
  std::vector<InputProblem> inputProblems;
  // Lines that were read but look doubtful (a point given twice with the same values).
  std::vector<InputProblem> inputWarnings;
  // The first problem that stopped the network (kind none when there was none).
  NetworkProblem problem;

  // Appends lines of observation text.
  void addSurveyData(const TStringList& data);

  // Moves the known points that observations use to the end of netPnts (unknown points first),
  // both groups sorted; returns the number of unknown points.
  int orderPoints(const TStringList& known);
  // Index of a point name in netPnts (case-insensitive), −1 when absent.
  int pointIndex(std::string_view name) const;

  virtual void setDefaults() = 0;
  virtual void collectPoints() = 0;
  virtual void readObservations() = 0;
  // Returns how many points are still without an approximate value (0 = success).
  virtual int computeApproximateCoordinates() = 0;
  virtual void buildModel() = 0;
  virtual void adjust() = 0;
  virtual void prepareAdjust();

  // Robust adjustment in place of adjust: observations with large residuals are re-weighted by
  // scheme blunderType until the solution settles. bTime > 0 replaces blunderTimes; bMaxVal is
  // not used (the convergence limit is maxBLDVdiff).
  void adjustRobust(double bTime, double bMaxVal = 0.0);
  // The solution as robust estimation watches it, in the units of maxBLDVdiff: by default the
  // approximate values (heights in m); types whose unknowns have other units say so.
  virtual twoarray robustState() const { return approximateCoor; }
  // Iterations of the last robust adjustment, and whether it stopped at the bound without settling.
  int robustIterations = 0;
  bool robustIterationLimitHit = false;

  // The settings of the last robust adjustment.
  RobustSettings robustSettings() const { return {blunderType, blunderTimes, maxBLDVdiff, priorUnitWeight}; }

 protected:
  // Records the problem that stops the network (status kNotEnoughData).
  void stopWith(NetworkProblemKind kind, TStringList points = {});
  void reportInput(int line, const std::string& message) { inputProblems.push_back({line, message}); }
  void warnInput(int line, const std::string& message) { inputWarnings.push_back({line, message}); }
  // Stops the network with inputErrors (status −3) when there are inputProblems.
  void reportInputProblems();

 private:
  // The re-weighting iterations of adjustRobust.
  void robustIterate(double bTime);
};

}  // namespace orvik
