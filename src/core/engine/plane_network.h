// A plane network as the observation text gives it, point by point: the points (new ones first),
// the records of distances and azimuths and the direction set of every point, and the "B" lines.
// The approximate-coordinate computation works on it; the plane window keeps it as the working
// state of its network scan, and the engine object builds it from its own tables.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/matrix.h"
#include "base/point_types.h"
#include "base/text_helpers.h"

namespace orvik {

// Value of a distance or azimuth that was not observed.
inline constexpr double kNotObserved = -555.0;
inline bool observed(double v) { return v != kNotObserved; }

struct tdistance_azimuth {
  double distance = kNotObserved;  // m
  double azimuth = kNotObserved;   // radians
};

// The observations made from one point, exactly as read (point numbers as decimal text).
struct tstation {
  TStringList aim;                       // targets of the distance/azimuth records
  TStringList aim_L;                     // targets of the directions, in reading order
  std::vector<tdistance_azimuth> lines;  // parallel to aim
  onearray L;                            // direction readings, radians; parallel to aim_L
  onearray ms;                           // distance errors, mm; parallel to aim (0: a fixed distance)
  onearray mz;                           // azimuth errors, arc seconds; parallel to aim (0: a fixed azimuth)
  onearray ml;                           // direction errors, arc seconds; parallel to aim_L
};
using tnetdata = std::vector<tstation>;

// A "B" line: the station, its target and the point named in the line's third field.
struct beside {
  int point1 = -1;
  int point2 = -1;
  int point3 = -1;
};

using coor_2s = std::vector<coor_2>;

struct PlaneNetwork {
  TStringList netpoint;    // new points first (order of first appearance), then the known points
  TStringList knownpoint;  // point numbers as decimal text
  TStringList unknownpoint;
  int sumpoint = 0;
  int sumunknownpoint = 0;
  coor_2s netcoor;         // from the known-point lines (0, 0 for new points)
  coor_2s approxiatecoor;  // approximate, then adjusted coordinates
  tnetdata Net;            // observations as read
  std::vector<beside> linebeside;
};

// A point number written as decimal text; −1 when it is none.
int pointNumber(const std::string& s);

// One point's records with an index by target (Net keeps the targets as decimal text).
struct StationIndex {
  std::vector<int> aim;    // record targets
  std::vector<int> aim_L;  // direction targets
  std::unordered_map<int, std::size_t> rec, dir;
};
std::vector<StationIndex> indexNet(const tnetdata& net);
// The index of the distance/azimuth record of `st` for `target`, made (both values −555, errors 0)
// when there is none yet; `records` maps the station's targets to their records.
std::size_t stationRecord(tstation& st, std::unordered_map<int, std::size_t>& records, int target);

// The constructions of the approximate-coordinate cascade.
enum class ApproxStep : int {
  DerivedFigure = 0,
  Polar,
  TraverseAzimuth,
  AzimuthIntersection,
  DistanceIntersection,
  DistanceAndAngle,
  Resection,
  Count
};

// What the approximate-coordinate cascade is doing, for the window's "显示处理过程". Points are
// netpoint indexes.
enum class ApproxProcessStep {
  networkPoints,              // the points of the network
  nearAzimuthPass,            // a pass of orientation and polar points begins
  knownSides,                 // sides between the known points: points are the known points
  knownAzimuth,               // the azimuth between two known points written
  knownDistance,              // the distance between two known points written
  reverseAzimuth,             // an azimuth written the other way round: from, to
  stationAzimuth,             // an azimuth found inside a station's direction set: station, target
  polarPoint,                 // a point placed by azimuth and distance
  farAzimuthPass,             // a pass of azimuths carried along chains of stations begins
  farAzimuthChain,            // a chain tried: its points
  farAzimuthComputed,         // a chain that gave an azimuth
  azimuthIntersectionPass,    //
  azimuthIntersectionPoint,   // a point placed by intersecting azimuths
  distanceIntersectionPass,   //
  distanceIntersectionPoint,  // a point placed by intersecting distances
  distanceAndAnglePass,       // a pass of one distance and one angle begins
  resectionPass,              //
  resectionPoint,             // a point placed by resection
};
struct ApproxProcessEvent {
  ApproxProcessStep step;
  std::vector<int> points;
};
using ApproxProcessSink = std::function<void(const ApproxProcessEvent&)>;

// Approximate coordinates: the cascade of constructions from the known points (known pairs,
// reverse azimuths and distances, derived figures, orientation and polar points, far azimuths,
// azimuth and distance intersection, one distance and one angle, resection), then the placement by
// rigid parts of the network for what is left. `approxiatecoor` receives the coordinates,
// `knownpoint`/`unknownpoint` the points placed and not placed. The process steps go to
// `processMessage` (none: not told); constructionCounts, when given, how many points each
// construction placed (by ApproxStep; for the derived figures the directions they added, for the far
// azimuths the passes that wrote one). Returns the number of points left without coordinates.
int approximateCoordinates(PlaneNetwork& n, const ApproxProcessSink& processMessage,
                           std::vector<int>* constructionCounts = nullptr);

}  // namespace orvik
