// The plane window's outputs of the page "图表&R": the network plan as drawing commands for the
// text-graphics window ("屏幕图形"), the plan as a layered DXF drawing ("C&AD网图") and the batch
// report of the chosen tables and texts to a .docx or .xlsx file ("输出").
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/progress.h"
#include "graphics/dxf_export.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// What the screen plan shows and how (the group "屏幕绘图参数" and its samples).
struct PlanDrawOptions {
  bool names = true;              // "点名"
  bool symbols = true;            // "点位符号"
  bool lines = true;              // "连线"
  bool errorEllipses = false;     // "点位误差椭圆"
  bool observationTypes = false;  // "观测值类型"
  int nameSize = 9;               // sample "控制点"
  int symbolSize = 6;             // sample "△○"
  long long nameColour = 0x000000;
  long long symbolColour = 0x0000FF;
  long long knownColour = 0xFF0000;  // sample "已知点"
  long long lineColour = 0x808080;   // sample "───"
};
PlanDrawOptions planDrawOptionsOf(const PlaneOptions& o);

// The network structure the plan draws: the window's own scan when it has one, otherwise a quiet
// scan of text with approximate coordinates (the window's state stays as it is).
PlaneNetwork planNetwork(TPDM& dm, const TStringList& text, const PlaneOptions& o, MsgLines& out);

// "屏幕图形" runs "计算近似坐标" first when neither ADO_point nor ADO_approxiatecoor has two rows.
bool planNeedsApproxCoords(const TPDM& dm);

// The plan as drawing commands: point definitions (from ADO_point when it has rows, otherwise
// ADO_approxiatecoor; the six precision fields with error ellipses), then the symbol and name
// lines, the connecting lines and the observation-type lines, each as the options choose. Sides
// to a point without coordinates are left out; error ellipses are drawn enlarged, with their
// scale written under the drawing.
TStringList networkPlanLines(const TPDM& dm, const PlaneNetwork& net, const PlanDrawOptions& o);

// The CAD drawing's sizes and parts (the group of "C&AD网图").
struct CadPlanOptions {
  bool names = true;  // "点名,字高:"
  double nameHeight = 8;
  bool linesAndTypes = true;  // "点与线,点尺寸:"
  double symbolSize = 8;
  bool directionValues = false;  // "注方向观测值,字高："
  double valueHeight = 8;
  bool distanceValues = false;  // "注距离观测值"
  double a = 10;                // "a="
  double b = 2;                 // "b="
};
CadPlanOptions cadPlanOptionsOf(const PlaneOptions& o);

inline constexpr const char* kCadLayerPointsLines = "点与线";
inline constexpr const char* kCadLayerNames = "点名";
inline constexpr const char* kCadLayerTypes = "观测值类型";
inline constexpr const char* kCadLayerValues = "观测值";

inline constexpr const char* kNoPointsToDraw = "没有已知坐标的点，无法绘制网图";
// The CAD plan on its four layers as drawing commands (layer → lines), points at the coordinates
// of the tables (ADO_point, then ADO_approxiatecoor) or else the network's own; the last layer
// ("观测值") has no commands, its values are the text blocks of cadValueBlocks. Empty with the
// reason in *why when a size is not positive or no point has coordinates.
std::vector<std::pair<std::string, TStringList>> cadPlanCommands(const TPDM& dm, const PlaneNetwork& net,
                                                                 const CadPlanOptions& o, std::string* why);
inline constexpr const char* kCadTextFont = "宋体";
// The observation values beside each point as one multi-line text per point that has any: the
// direction readings (target:D-M-S) and distances, the font and height given in the content.
std::vector<DxfTextBlock> cadValueBlocks(const TPDM& dm, const PlaneNetwork& net, const CadPlanOptions& o);
// The plan as the lines of a Unicode DXF file (the four layers by their names, text style font
// "宋体", the values as MTEXT); false with the reason.
bool cadPlanDxf(const TPDM& dm, const PlaneNetwork& net, const CadPlanOptions& o, TStringList& dxf,
                std::string* why);

// The parts of the batch report in output order ("批量报表").
enum class ReportPart : int {
  RawData = 0,
  ApproxCoords,
  DistanceReduction,
  Closures,
  NetworkInfo,
  Coordinates,
  WeakestPoint,
  Directions,
  Distances,
  Sides,
  WeakestSide,
  FreeNetwork,
  Count
};
inline constexpr int kReportPartCount = static_cast<int>(ReportPart::Count);
// The check boxes' captions, the parts' titles in the report.
const char* reportPartCaption(ReportPart part);
// Parts only a word-processor document takes.
bool reportPartIsText(ReportPart part);

enum class ReportTarget { Word, Excel };  // "输出到": "Ms Word", "Ms Excel"

struct BatchReportRequest {
  std::array<bool, kReportPartCount> parts{};
  ReportTarget target = ReportTarget::Word;
  std::vector<std::string> closureLines;  // the closure list as text
  std::string networkName;                // "测量网名称："
  std::string networkSummary;             // lines of the network summary
};
// The report options kept with the window, in and out of the request.
BatchReportRequest batchReportRequestOf(const PlaneOptions& o);
void storeBatchReportParts(const BatchReportRequest& r, PlaneOptions& o);

// Writes the chosen parts to path (.docx for Word, .xlsx for Excel): every table rounded by its
// rounding list and titled with its caption. progress sees one step per part and may cancel; a
// cancelled or failed report leaves path as it was. False with the reason ("已取消" when
// cancelled).
bool writeBatchReport(const TPDM& dm, const BatchReportRequest& r, const std::string& path,
                      Progress* progress = nullptr, std::string* error = nullptr);
inline constexpr const char* kReportCancelled = "已取消";
// Under the title of a chosen table that has no rows (Word; a sheet keeps its header row).
inline constexpr const char* kReportNoRows = "（无数据）";

class PlaneProject;
// The command line's "drawing" (the CAD plan as DXF) and "report" (the batch report, .docx or
// .xlsx by the extension of path; every part when the options choose none). ok tells whether the
// file was written.
MsgLines runPlaneOutputCommand(PlaneProject& p, const std::string& command, const std::string& path,
                               Progress* progress, bool* ok);

}  // namespace orvik
