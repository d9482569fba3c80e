// Turns a drawing command list into a DXF file: one layer, the view fitted to the drawing, the
// entities in command order.
#pragma once

#include <string>
#include <vector>

#include "graphics/draw_commands.h"
#include "graphics/dxf_writer.h"

namespace orvik {

inline constexpr const char* kDefaultDxfLayer = "MyLayer99";

// The initial view of the drawing, in drawing coordinates.
struct DxfView {
  double cx = 0.0;  // centre, east
  double cy = 0.0;  // centre, north
  double h = 1.0;   // view height
};

// Fitted to the named points when there are any, otherwise to every drawn entity.
DxfView dxfViewOf(const TDrawing& d);

struct DxfResult {
  TStringList lines;                  // group code and value, alternating
  std::vector<DrawProblem> problems;  // lines that were skipped, with the reason
};

DxfResult drawingToDxf(const TDrawing& d, const std::string& layer = kDefaultDxfLayer);

// A multi-line text block: top left corner (x north, y east), text height, width, MTEXT content.
struct DxfTextBlock {
  coor_2 at;
  double height = 1.0;
  double width = 1.0;
  std::string content;
};

// Points along a chain of cubic Bézier segments (3n + 1 control points), `steps` per segment.
coor2s bezierChainPoints(const coor2s& controlPoints, int steps);

// One layer of a drawing written in layers: its name, colour number and what is drawn on it.
struct DxfLayer {
  std::string name;
  long long colour = 0xFFFFFF;
  TDrawing drawing;
  std::vector<DxfTextBlock> textBlocks;  // written as MTEXT, Unicode files only
  // Cubic Bézier chains, 3n + 1 control points each (x north, y east): SPLINE in a Unicode file, a
  // polyline along the curve in a classic one.
  std::vector<coor2s> splines{};
  std::string lineType = "实线";  // screen line style ("实线", "虚线", …) of the layer
};
// How a layered drawing is written: the file's layout and the font of its text style (none: no
// style table).
struct DxfFileOptions {
  DxfFormat format = DxfFormat::Classic;
  std::string textFont;
  // Line types loaded from a library file ("载入线型"), in place of the built-in ones of that name.
  std::map<std::string, LineTypeDef> lineTypes = {};
};
// The layers in order, the view fitted to all of them.
DxfResult layeredDrawingToDxf(const std::vector<DxfLayer>& layers, const DxfFileOptions& file = {});
DxfResult drawCommandsToDxf(const TStringList& commands, const std::string& layer = kDefaultDxfLayer);

// Why a layer name cannot be used (letters, digits, "$", "-", "_" only); empty when it can.
std::string badLayerNameReason(const std::string& layer);

// Writes the lines with CR LF line ends through a temporary file renamed into place, so a failed
// write never leaves a half-written file. Throws std::runtime_error naming the file. Used for DXF
// files and for saving a command list as a ".tm" file (plain UTF-8 lines).
void saveLinesFile(const std::string& path, const TStringList& lines);
inline void saveDxfFile(const std::string& path, const TStringList& lines) { saveLinesFile(path, lines); }

}  // namespace orvik
