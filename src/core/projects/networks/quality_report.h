// The quality section of a network adjustment's report: the redundancy of every observation, the
// blunder test (data snooping, once or by leaving out the flagged observation step by step), the
// smallest blunder each observation would reveal and its largest effect on a point, in the words
// of an engineer's report.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/text_helpers.h"
#include "engine/gps_net_adjust.h"
#include "engine/level_net_adjust.h"
#include "engine/plane_adjustment.h"
#include "engine/plane_net_adjust.h"
#include "engine/quality.h"
#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

class DocxContent;

struct QualityOptions {
  QualitySettings test;
  bool iterative = false;  // leave the flagged observation out and test again
  int maxSteps = 10;       // at most this many observations left out
  // The effect of each observation's MDB on the points costs one solve per observation: done up
  // to this many observations (a few tenths of a second), left out above.
  int externalRowLimit = 4000;
  // σ0 of the pairs' ellipses; 0: σ̂0 of the adjustment. Pre-analysis gives the a-priori σ0.
  double sigma0 = 0.0;
  // A pre-analysis: the observations are error-free, so there is no blunder test to report.
  bool preanalysis = false;
};

// The relative precision of two points.
struct PairPrecision {
  std::string from, to;
  bool observed = false;  // an observation joins them
  RelativePrecision precision;
};

// What the quality section shows of one network.
struct NetworkQuality {
  QualityOptions options;
  QualityReport figures;
  std::vector<double> residuals;  // v of each row
  SnoopingResult snooping;        // with QualityOptions::iterative
  bool externalComputed = false;  // the network has no more rows than externalRowLimit
  double degreesOfFreedom = 0.0;
  std::vector<std::string> observations;  // each row in the report's words
  std::vector<std::string> units;         // each row's unit ("mm", "″", "m", "cm")
  std::vector<std::string> pointNames;    // the points of externalPoint
  std::string coordinateUnit;             // unit of the external effect
  // Plane and GPS networks: every observed pair, then the pairs asked for, with σ̂0 of the
  // adjustment (coordinates and ellipses in mm).
  std::vector<PairPrecision> pairs;
  std::vector<std::string> unknownPairPoints;  // names of asked-for pairs that are not points
};

// The relative precision of every observed pair (indexes into names, smaller first) with a point
// among the first unknownPoints, then of the pairs asked for by name; names not in the list are
// noted in unknownPairPoints.
void addPointPairs(NetworkQuality& q, const std::vector<std::string>& names, int unknownPoints,
                   const std::set<std::pair<int, int>>& observed,
                   const std::vector<std::pair<std::string, std::string>>& asked,
                   const std::function<RelativePrecision(int, int)>& precision);

// Unknowns perPoint·i … perPoint·i + perPoint − 1 for each of the first `points` points.
PointUnknowns consecutiveUnknowns(int points, int perPoint);

// The figures of any solved model: residuals v of its rows, the σ0 of its weights and each point's
// unknowns.
NetworkQuality solvedModelQuality(const LinearModel& model, LeastSquaresSolver& solver,
                                  const std::vector<double>& residuals, int degreesOfFreedom,
                                  double priorSigma0, const QualityOptions& options,
                                  const PointUnknowns& points);

// A solved plane network as the engine object and the window both hold it: rows in the order of
// `observations` (directions, distances, azimuths), unknowns x, y of the new points first (mm).
struct PlaneSolution {
  const LinearModel& model;
  LeastSquaresSolver& solver;
  const std::vector<double>& residuals;
  int degreesOfFreedom = 0;
  double priorSigma0 = 0.0;  // σ0 of the weights
  double sigma0 = 0.0;       // σ̂0 of the adjustment, for the pairs' ellipses
  const PlaneObservations& observations;
  const std::vector<std::string>& names;  // new points first
  int newPoints = 0;
  const coor_2s& coordinates;  // adjusted, m
};
NetworkQuality planeQuality(const PlaneSolution& solution, const QualityOptions& options = {},
                            const std::vector<std::pair<std::string, std::string>>& pairs = {});

// The figures of an adjusted network (empty figures when it was not adjusted).
NetworkQuality networkQuality(const TlevelNetAdjust& net, const QualityOptions& options = {});
// `pairs`: point pairs whose relative precision is asked for beside the observed ones.
NetworkQuality networkQuality(const TplaneNetAdjust& net, const QualityOptions& options = {},
                              const std::vector<std::pair<std::string, std::string>>& pairs = {});
// GPS pairs: the relative ellipse and 1:K of the horizontal components, in the horizon (north,
// east) of the pair's midpoint.
NetworkQuality networkQuality(const GpsNetwork3D& net, const QualityOptions& options = {},
                              const std::vector<std::pair<std::string, std::string>>& pairs = {});
// B, L networks: the same in north and east from the radii of curvature at the pair's midpoint.
NetworkQuality networkQuality(const GpsNetwork2D& net, const QualityOptions& options = {},
                              const std::vector<std::pair<std::string, std::string>>& pairs = {});

// The section: the test's parameters, the sum of the redundancy numbers, the verdict of the
// blunder test naming the observation by its points, the steps of iterative snooping, the poorly
// checked observations, a table of every observation and, for plane and GPS networks, the relative
// ellipses (1σ and 95 %) and 1:K of the point pairs.
TStringList qualityReportLines(const NetworkQuality& q);
// Its parts: the lines before the tables (no title), the table of observations, the caption and
// table of the pairs, as texts the way the section shows them.
TStringList qualitySummaryLines(const NetworkQuality& q);
Table qualityObservationTable(const NetworkQuality& q);
std::string qualityPairCaption(const NetworkQuality& q);
Table qualityPairTable(const NetworkQuality& q);
// The section in a document, the tables as tables (nothing when there are no figures).
void addQualitySection(DocxContent& doc, const NetworkQuality& q);
// The same lines for a window's message pane, the verdict naming a suspected blunder in red;
// "请先平差！" without figures.
MsgLines qualityMessages(const NetworkQuality& q);
// The section without its tables, for a page that shows them in grids: the title, the lines
// before the tables (the verdict in red) and the asked-for points that are not in the network;
// "请先平差！" without figures.
MsgLines qualityVerdictMessages(const NetworkQuality& q);

// Point pairs typed one a line as "A,B" (blank lines and lines without two names left out).
std::vector<std::pair<std::string, std::string>> readPointPairs(const TStringList& lines);

}  // namespace orvik
