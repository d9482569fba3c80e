// The tunnel cross-section project (".tp"): the road it lies on, the design profile being edited,
// the design library and the window's options; the surveyed sections read from text and their
// analysis against the design profile in force at their chainage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "projects/tunnel/design_section.h"
#include "projects/tunnel/section_analysis.h"
#include "projects/tunnel/tunnel_road.h"

namespace orvik {

inline constexpr const char* kTunnelProjectExt = ".tp";
inline constexpr const char* kTunnelOpenFailed = "打开项目文件失败！ ";
inline constexpr const char* kTunnelRoadLoaded = "已载入";

// The options the analysis uses, by their stored value names.
struct TpOptions {
  bool firstLastPointToNearestLine = false;  // "首末点按就近设计线"
  bool autoClockWise = true;                 // "自动转为顺时针方向"
  std::string despath;                       // "默认路径:" of the design library
  int imgSize = 100;                         // "图形尺寸："
};
// Sets an option by its stored value name; false, with the reason, for an unknown name or value.
bool setTpOption(TpOptions& o, std::string_view name, std::string_view value, std::string* error);

class TpProject {
 public:
  TunnelRoad road;
  Table designProfile = makeDesignProfileTable("ADO_designprofile");
  Table library = makeDesignLibraryTable();
  TpOptions options;
  std::string fileName;
  // "直接使用": the profile being edited applies everywhere, the library is not asked.
  bool useDesignDirectly = false;
  // "独立断面": sections reduced on a line fitted through their points, not on the centre line.
  bool independentSections = false;
  // "测站点为断面中心": the section's station, when its text gives one, is the reference point.
  bool stationIsCentre = false;

  // ado_elm, ADO_i, ADO_designprofile, ADO_g, ADO_CHNdef, via a temporary file.
  bool saveContent(const std::string& fname, MsgLines& out);
  // On failure "打开项目文件失败！ " and nothing changes.
  bool openPrjFile(const std::string& fname, MsgLines& out);
  // The folder of the project file (relative design file names are looked up there when no
  // default path is set).
  std::string folder() const;
};

struct SurveyedPoint {
  std::string name;
  double X = 0.0, Y = 0.0, H = 0.0;
};

// One section of the text survey data: the header "0,X,Y,H,CHA-chainage", then number, X, Y, H.
struct SurveyedSection {
  std::string chainageText;  // after "CHA-": a stationing, or "*" to be found from the points
  std::optional<coor_3> station;
  std::vector<SurveyedPoint> points;
  int line = 0;  // line number of the header in the text
};

// "分解": splits the text at every line holding "CHA-" (case ignored); a first line without one
// is read as "1,,,,CHA-*". Lines that are not points are named in red with their line number and
// left out; a group of fewer than two lines is no section.
std::vector<SurveyedSection> parseSurveyText(const TStringList& lines, MsgLines& out);

struct AnalysedPoint {
  SurveyedPoint point;
  SectionPoint plane;  // S, H in the section plane
  PointBreak result;
};

struct SectionAnalysis {
  std::string name;        // outer chainage (or the text as given when it is not on the line)
  double chainage = -1.0;  // continuous; −1 when the section cannot be placed on the line
  std::string designFile;  // "" when none was found
  std::optional<double> designHeight;
  bool reversed = false;  // turned clockwise ("自动转为顺时针方向")
  std::vector<AnalysedPoint> points;
  PointBreakSummary summary;
  std::optional<BreakAreas> areas;   // nothing without a design line
  std::optional<DesignLine> design;  // placed at the design height
  MsgLines messages;
};

// The design profile in force at a continuous chainage (the library, with the fallback to its
// first row, or the profile being edited with "直接使用"), not yet placed; nothing, with
// "没找到设计断面", when there is none.
std::optional<DesignProfile> designProfileAt(const TpProject& p, double chainage, std::string* file,
                                             MsgLines& out);

// "刷新图形" of the analysis page: the points already in the section plane against the design
// profile in force at the chainage, placed at designHeight ("设计标高").
SectionAnalysis compareProfile(const TpProject& p, double chainage, double designHeight,
                               const std::vector<SectionPoint>& plane);

// Into the section plane of a reference point and direction: S = ± horizontal distance from the
// reference, + on the right of the direction.
std::vector<SectionPoint> toSectionPlane(const std::vector<SurveyedPoint>& points, tPointBear reference);
// Signed area of the section line, positive when it runs clockwise (H up, S right).
double clockwiseArea(const std::vector<SectionPoint>& points);

// The whole analysis of one section: chainage, reduction on the centre line, design profile from
// the library placed at the grade-line height, per-point values and areas.
SectionAnalysis analyseSection(const TpProject& p, const SurveyedSection& s);

// "散点分析" (ADO_scattered): every point on its own, at the chainage the road's inverse gives it,
// against the design profile in force there.
struct ScatteredPoint {
  SurveyedPoint point;
  std::string chainage;         // `chn` "里程": outer chainage; "" off the line
  double S = 0.0;               // `s` "偏距", 3 decimals
  std::optional<double> value;  // `a` "超欠值", 3 decimals; nothing without a design line
};
std::vector<ScatteredPoint> analyseScattered(const TpProject& p, const std::vector<SurveyedPoint>& points,
                                             MsgLines& out);

}  // namespace orvik
