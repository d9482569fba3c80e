// The editing and output side of surveyed tunnel sections: the station in either mode, sections
// not tied to the centre line, sorting and reversing the points, the section table and its ".SVY"
// file, the text survey format, turning a section into a design profile, and the section drawing
// for the screen and for DXF files.
#pragma once

#include <map>

#include <optional>
#include <string>
#include <vector>

#include "graphics/dxf_export.h"
#include "projects/tunnel/tunnel_project.h"

namespace orvik {

inline constexpr const char* kSectionFileRefused = "请选择\".SVY\"或Orvik保存的\".JPG\"格式的文件.";
inline constexpr const char* kSectionFileBad = "载入了错误格式的文件！";
inline constexpr const char* kIndependentSection = "独立断面";

// The surveyed section tables (ADO_surveyProfile, ADO_SCal): num "序", X, Y, H, S, a.
Table makeSurveyProfileTable(const std::string& name = "ADO_surveyProfile");
// The scattered points (ADO_scattered): num "序", X, Y, H, s "偏距", chn "里程", a "超欠值".
Table makeScatteredTable();
// "散点分析": the edited section's points (num, X, Y, H) as the scattered points, results emptied.
void scatteredFromSection(const Table& survey, Table& scattered);
// "查询": each scattered point's chainage, offset and over/under value written to its row.
MsgLines analyseScatteredTable(const TpProject& p, Table& scattered);
// "取用超欠值": the scattered points' offset, height and value as the analysis table (S, H, a).
void analysisFromScattered(const Table& scattered, Table& analysed);

// One section as the editing page holds it: the points in the order of num, their S (the section
// plane) and the chainage carried in row 1's a.
struct SectionRows {
  std::vector<SurveyedPoint> points;
  std::vector<SectionPoint> plane;
};
SectionRows sectionRowsOf(const Table& t);
// Rewrites the table from points (and S when given), numbered 1, 2, …; row 1's a = chainage.
void writeSectionRows(Table& t, const std::vector<SurveyedPoint>& points,
                      const std::vector<SectionPoint>& plane, std::optional<double> chainage);

// The station ("测站"): "XYH方式" takes X, Y as typed; "里程+偏距方式" the road point at the
// continuous chainage and offset.
enum class StationMode { XYH, ChainageOffset };
struct StationInput {
  StationMode mode = StationMode::XYH;
  double first = 0.0;   // X, or the continuous chainage
  double second = 0.0;  // Y, or the offset (right positive)
  double H = 0.0;
};
// X, Y of the station; nothing, with the reason, when the chainage is not on the line.
std::optional<coor_2> stationPoint(const TunnelRoad& road, const StationInput& s, MsgLines& out);
// The station in the section plane: H = its height, S = its offset (typed, or from the inverse
// of X, Y); nothing, with the reason, off the line.
std::optional<SectionPoint> stationInPlane(const TunnelRoad& road, const StationInput& s, MsgLines& out);

// "独立断面": the reference point (the station when given, else the mean of the points) and the
// direction across which S is measured: a straight line fitted through the points (orthogonal
// fit), turned so that the points along it from the first towards the last have S > 0.
// Nothing for fewer than two distinct points.
std::optional<tPointBear> independentReference(const std::vector<SurveyedPoint>& points,
                                               std::optional<coor_2> station);

// "排序": the points renumbered in ascending order of the azimuth, in the section plane, from each
// point to the station; row 1's a keeps its value.
void sortAroundStation(Table& t, SectionPoint station);
// "逆转": the order reversed (num = count − num + 1); with flipS ("S坐标换符号") every S changes
// sign. Row 1's a keeps its value.
void reverseSection(Table& t, bool flipS);

// "转换为设计断面": row 1 a "P" at the first point, every further point an "L" to it.
DesignProfile designFromSection(const std::vector<SectionPoint>& plane);

// ".SVY": the table with row 1's a set to the continuous chainage while saving; false, with the
// reason, when it could not be written.
bool saveSectionFile(const Table& t, double chainage, const std::string& path, MsgLines& out);
// Loads a ".SVY" file, or the data appended to a section picture (".jpg"), into t; its outer
// chainage text is the file name without extension. Other extensions: kSectionFileRefused;
// unreadable files: kSectionFileBad. Both in red, t unchanged.
bool loadSectionFile(Table& t, const std::string& path, MsgLines& out);
// "保存图形数据": appends the section table to a picture already written at picturePath.
bool appendSectionToPicture(const Table& t, double chainage, const std::string& picturePath, MsgLines& out);

// "导出到TXT文件": "0,X,Y,H,CHA-chainage", then number, X, Y, H per point.
TStringList sectionText(const std::string& chainageText, std::optional<coor_3> station,
                        const std::vector<SurveyedPoint>& points);

// How a section is drawn; colours are Windows RGB numbers, line types the screen names.
struct SectionDrawOptions {
  bool designLine = true;             // "设计断面线"
  bool surveyLine = true;             // "实测断面线"
  bool centreLine = true;             // "中心线"
  long long designColour = 0x0000FF;  // "红"
  long long surveyColour = 0x000000;  // "黑"
  long long centreColour = 0x00FF00;  // "绿"
  std::string designLinetype = "实线";
  std::string surveyLinetype = "点线";
  int labelEvery = 1;  // "超欠值注记密度:每" n "个点注记一次"; 0: no labels
  double valueTextHeight = 0.2;
  double chainageTextHeight = 0.3;
  bool markAreas = true;  // "超欠挖面积,"
  double areaTextHeight = 0.25;
  bool chainageLabel = true;  // "断面里程:" below the section
  bool legend = false;        // "绘制图例": the two lines and their names above the section
};
// Colour names "红", "黄", "绿", "青", "蓝", "品红", "黑" → colour numbers, in this order.
inline constexpr const char* kSectionColourNames[] = {"红", "黄", "绿", "青", "蓝", "品红", "黑"};
long long sectionColour(std::string_view name);
inline constexpr const char* kSectionLinetypes[] = {"实线", "虚线", "点线", "点划线", "双点划线"};

// The layers of a section drawing, in the DXF's order.
struct SectionLayers {
  TDrawing design;  // "设计线"
  TDrawing survey;  // "实测线"
  TDrawing values;  // "超欠值": over/under values, chainage and areas
};
// The section in drawing coordinates (x north = H, y east = S), moved by offset; the texts below
// the section.
SectionLayers sectionLayers(const SectionAnalysis& a, const SectionDrawOptions& o, coor_2 offset = {});

// "输出到CAD" to a "DXF图形交换文件": one or more sections in a grid ("多图排列").
struct SectionCadOptions {
  SectionDrawOptions draw;
  bool byRows = true;         // "按行排列": "每行列数", otherwise "每列行数"
  int perLine = 10;           // "每行列数" / "每列行数"
  double rowSpace = -20.0;    // "行间间距"
  double columnSpace = 20.0;  // "列间间距"
  bool border = false;        // "绘制图框"
  double borderWidth = 0.0;   // "宽:", 0 = automatic
  double borderHeight = 0.0;  // "高:", 0 = automatic
  double borderLeft = 2.0;    // "左空:"
  double borderTop = 2.0;     // "上空:"
  std::string title = "隧道断面测量";
  double titleHeight = 0.3;
  std::string surveyGroup, surveyors, surveyDate;  // "测量单位:", "测量人员:", "测量时间:"
  double groupHeight = 0.18, surveyorsHeight = 0.18, dateHeight = 0.18;
  std::map<std::string, LineTypeDef> lineTypes;  // "载入线型": definitions that replace the built-in ones
};
inline constexpr const char* kSectionCadLayers[] = {"设计线", "实测线", "超欠值", "图框"};
// A Unicode DXF with the four layers; false, with the reason, when there is nothing to draw.
bool sectionsDxf(const std::vector<SectionAnalysis>& sections, const SectionCadOptions& o, TStringList& dxf,
                 std::string* why);
// The same written to path: "断面图已保存到:" + path, or the reason in red.
bool writeSectionsDxf(const std::vector<SectionAnalysis>& sections, const SectionCadOptions& o,
                      const std::string& path, MsgLines& out);

}  // namespace orvik

namespace orvik {

// The hint shown after clicking a cell of the design profile (ADO_designprofile) or the library
// (ADO_g); empty for other fields.
std::string designGridHint(const Table& t, const std::string& field, std::size_t row);

}  // namespace orvik
