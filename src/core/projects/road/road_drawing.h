// The road centre line as drawing commands for the text-graphics window ("屏幕图示", "线路中心线").
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/point_types.h"
#include "projects/road/road_dm.h"
#include "projects/road/road_options.h"

namespace orvik {

// One command per element of the element table: "0RB" straights, "0RA" arcs, "0RS" spirals, a
// negative radius for a left-hand element; colour is the centre line's colour number.
TStringList centreLineMapLines(const TroadDM& dm, long long colour);
// "交点连线": the polygon of the intersection points of the table the element table came from
// (none for elements entered directly).
TStringList tangentPolygonMapLines(const TroadDM& dm, long long colour);
// "曲控点": a point and its control-point name at the start of every element that has one.
TStringList controlPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                 const std::string& font = "宋体");

// "交点": the intersection points with their names (none for elements entered directly).
TStringList intersectionPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                      const std::string& font = "宋体");
// "细部点": the rows of the coordinate table that have coordinates, named by their chainage text.
TStringList detailPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                const std::string& font = "宋体");
// "公里桩": a point and its name (chain name and kilometre, "K13") at every whole kilometre of the
// stationing along the line, chain by chain.
struct KilometrePost {
  std::string name;
  tPointBear at;  // on the centre line; b the tangent
};
std::vector<KilometrePost> kilometrePosts(const TroadDM& dm);
TStringList kilometrePostMapLines(const TroadDM& dm, long long colour, double textHeight,
                                  const std::string& font = "宋体");

// "屏幕图示": the lines of the ticked items (in the order of kRoadMapItemCaptions), each in the
// colour of its sample label, names in its font. Name heights follow the sample's point size: at
// the view fitted to the whole line they stand about that many pixels tall on a screen of
// kRoadMapReferencePixels.
inline constexpr double kRoadMapReferencePixels = 1000.0;
TStringList roadScreenMapLines(const TroadDM& dm, const std::array<bool, kRoadMapItemCount>& ticked,
                               const RoadMapSamples& samples);
// The drawing height of a name of `pointSize` on the map of this line.
double roadMapTextHeight(const TroadDM& dm, int pointSize);

// What "CAD绘图" draws; sizes in drawing units (m).
struct RoadCadOptions {
  bool centreLine = true;      // "中线"
  bool chainageLabels = true;  // "里程注记"
  bool labelsOnRight = true;   // "右侧" (else "左侧")
  bool controlPoints = true;   // "曲控点"
  double controlDiameter = 10.0;
  double controlTextHeight = 5.0;
  bool intersectionPoints = true;  // "交点"
  double intersectionDiameter = 8.0;
  double intersectionTextHeight = 7.0;
  bool detailPoints = true;  // "细部点": the rows of the coordinate table
  double detailDiameter = 6.0;
  double detailTextHeight = 5.0;
  bool tangents = true;  // "切线": the intersection-point polygon
  bool smooth = false;   // "平滑处理": spirals fitted ten times closer
  // "控制点": survey points drawn as triangles with their names (the stake-out station and
  // backsight, or any list the caller has).
  std::vector<std::pair<std::string, coor_2>> surveyPoints{};
};

// How closely the drawn spirals follow the true clothoid, m.
inline constexpr double kSpiralFitTolerance = 0.001;
inline constexpr double kSmoothSpiralFitTolerance = 0.0001;
// A spiral element as cubic Bézier segments joined end to end (3n + 1 control points, x north,
// y east): the element is cut into 1, 2, 4, … equal pieces, each drawn with the Bézier control
// points of a spiral, until every piece stays within `tolerance` of the clothoid. The first inner
// point lies on the start tangent, the last on the end tangent.
coor2s spiralBezierChain(const TCurveUnit& u, double tolerance);
// The largest distance from points along the spiral to the drawn Bézier chain, m.
double bezierChainDeviation(const TCurveUnit& u, const coor2s& chain);

// Where "曲线资料" of an intersection point goes: the top left corner of a text block of the given
// size (north extent `height`, east extent `width`) placed on the outer side of the curve, on the
// bisector of the two legs, clear of the point's marker by `gap`. `incoming` is the azimuth of the
// leg arriving at the point, `turn` the signed turning angle (radians, right positive).
coor_2 curveDataCorner(coor_2 jd, double incoming, double turn, double width, double height, double gap);

// The layers of the road drawing, in this order.
inline constexpr const char* kRoadCadLayers[] = {"中线",   "切线", "交点",     "曲控点",
                                                 "细部点", "里程", "曲线资料", "控制点"};
inline constexpr const char* kRoadCadFont = "宋体";

// "CAD绘图": a Unicode DXF with the eight layers (those not chosen stay empty) and the text font
// "宋体"; false with the reason when a command could not be drawn or nothing is there to draw.
bool roadDxf(const TroadDM& dm, TStringList& dxf, std::string* why, const RoadCadOptions& o = {});

}  // namespace orvik
