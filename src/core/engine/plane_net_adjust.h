// Horizontal control network of direction sets, distances and azimuths, read from the observation
// text (engine/plane_text.h) by the strict rules: an unreadable line stops the network with its
// message, an azimuth without σ is fixed, points are sorted by name, one direction set per
// occupation of a station.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net_adjust.h"
#include "engine/plane_adjustment.h"
#include "engine/plane_network.h"
#include "engine/plane_text.h"
#include "engine/variance_components.h"

namespace orvik {

struct PointPair {
  int from = -1;
  int to = -1;
};

// The distances as read: with `combined`, one row per line, its ends smaller index first.
struct DistanceTable {
  bool combined = false;
  std::vector<PointPair> lines;
  // Per line: [0] distance (m), [1] σ (mm; ≤ 0 a fixed distance); combined also
  // [2], [3] the first measurement and its σ, [4], [5] the second.
  twoarray values;
};

struct AzimuthTable {
  std::vector<PointPair> lines;
  twoarray values;  // [0] azimuth (radians), [1] σ (arc seconds; 0 fixed)
};

// A "B" line: station, target and the point of its third field (−1 when it names none).
struct BesideLine {
  int station = -1;
  int target = -1;
  int third = -1;
};

// Where the last solution of a plane network failed, when the solver could tell.
struct PlaneSolveFailure {
  SolveFailure reason = SolveFailure::none;
  int point = -1;            // netPnts index of the point whose unknown is not determined
  bool orientation = false;  // the unknown is the orientation of a direction set at `point`
  int row = -1;              // the observation row the failure belongs to, −1 when none
  int coincidentA = -1;      // two points of one observation at the same coordinates
  int coincidentB = -1;
};

class TplaneNetAdjust : public TNetAdjust {
 public:
  TplaneNetAdjust();
  explicit TplaneNetAdjust(const TStringList& data);

  double ma = 1.8;                             // default direction σ, arc seconds
  double msa = 2.0;                            // distance σ, fixed part, mm
  double msb = 2.0;                            // distance σ, proportional part, mm/km
  std::vector<PlaneDirectionSet> occupations;  // one direction set per occupation of a station
  DistanceTable distanceTable;
  AzimuthTable azimuthTable;
  std::vector<BesideLine> besideLines;
  int sumunknownpoint = 0;
  int sumbear = 0;  // direction sets = orientation unknowns
  int sumdirection = 0;
  int sumdistance = 0;              // observed distances
  int sumknowndist = 0;             // fixed distances
  int sumazimuth = 0;               // observed azimuths
  int sumknownazim = 0;             // fixed azimuths
  double segma_L = 0.0;             // last variance component of directions
  double segma_S = 0.0;             // last variance component of distances
  std::uint8_t distWeightType = 0;  // 0: √(a² + (b·S)²), 1: a + b·S
  bool distAverage = true;          // combine a distance measured from both ends first
  bool HelmertIterate = false;
  // How each matching step estimates the two variance components.
  VarianceComponentMethod helmertMethod = VarianceComponentMethod::simplified;
  double maxIteratevalue = 2.0;         // mm
  double maxHelmertIterateValue = 0.1;  // percent
  double K_sa = 1.0;                    // weight factor of distances relative to directions
  int maxIterateTime = 40;
  int maxHelmertIterateTime = 20;
  double priorPrecisionType = 0.0;  // 0: σ0 = ma, −1: σ0 from the 1 km distance σ, else the value

  // Answers the questions of the iteration; none: every question is answered No.
  PlaneIterationAsk ask;

  // The observations as the adjustment takes them, made from the tables above when the model is
  // first built (needBuildDt), with `variances` in the order of the equations.
  PlaneObservations observations;

  // Problems of the text found by checkObservationText (collectPoints) and by readObservations.
  std::vector<std::string> textProblems;
  // How many points each construction of computeApproximateCoordinates placed (or, for the azimuth
  // steps, how many azimuths it found).
  std::vector<int> approxSteps;
  int iterations = 0;    // coordinate iterations of the last adjust
  int helmertSteps = 0;  // variance-component steps of the last adjust
  // Whether the last adjust settled; otherwise the user stopped the coordinate iteration or the
  // matching and the results are only provisional.
  PlaneConvergence convergence = PlaneConvergence::converged;
  PlaneSolveFailure solveFailure;  // of the last adjust

  // Problem lines of an observation text (see the messages below); empty when it is sound.
  static TStringList checkObservationText(const TStringList& lines);

  void setDefaults() override;
  void collectPoints() override;
  void readObservations() override;
  void countObservations();
  int computeApproximateCoordinates() override;
  // The observation equations at the current approximate coordinates as rows of `model` (the
  // layout of PlaneAdjustment). Weights come from `variances` every time.
  void buildModel() override;
  void adjust() override;
  void prepareAdjust() override;
  // The observations in the order of the equations (from the tables before the model is built),
  // for naming an equation's row.
  PlaneObservations equationObservations() const;

  // Coordinates in mm, the unit of the unknowns and of maxBLDVdiff.
  twoarray robustState() const override { return matScale(approximateCoor, 1000.0); }
  coor_2 coor(int i) const {
    return {approximateCoor[2 * static_cast<std::size_t>(i)][0],
            approximateCoor[2 * static_cast<std::size_t>(i) + 1][0]};
  }
  bool isNewPoint(int i) const { return i < sumunknownpoint; }
  // Cofactor (mm²) of two coordinate unknowns of the last solution (2i: x of point i, 2i + 1: y);
  // 0 for known points or without a solution.
  double coordinateCofactor(int i, int j) const;
  // Index of a point name (case-insensitive), −1 when absent; constant time.
  int pointNo(const std::string& name) const;

 private:
  void rebuildIndex();
  void report(int line, const std::string& message);
  PlaneTextRules textRules() const;
  static std::string findingText(const PlaneTextFinding& f);
  void recordSolveFailure(const PlaneAdjustment& adjustment, const PlaneAdjustmentOutcome& outcome);
  void chooseSigma0();
  void makeObservations();
  PlaneObservations observationsFromTables() const;
  PlaneNetwork networkForApproximation() const;
  std::vector<coor_2> coordinates() const;
  void setCoordinates(const std::vector<coor_2>& c);
  PlaneAdjustmentOptions adjustmentOptions() const;
  void weigh(LinearModel& m, double distanceFactor);

  std::unordered_map<std::string, int> nameIndex_;
  std::vector<int> sourceLine_;  // surveydata index → line number in the text as given
  PlaneText text_;               // the text as read by collectPoints
};

}  // namespace orvik
