// The text-graphics map without its widget: the command list (the project's content), the
// drawing read from it, the view, and the distance and angle measuring by clicks. The window
// forwards its events here and paints `drawing` through `view`.
#pragma once

#include <string>
#include <vector>

#include "graphics/dxf_export.h"
#include "graphics/screen_map.h"

namespace orvik {

enum class MeasureMode { None, Distance, Angle };

// "量距": two clicks, from and to. "量角": three clicks, the vertex, then the point the angle
// starts from, then the point it turns to (clockwise). Clicks within snapPixels of a named point
// take that point's coordinates.
class TMapMeasure {
 public:
  static constexpr double kSnapPixels = 6.0;

  void start(MeasureMode mode);
  void cancel() { start(MeasureMode::None); }
  MeasureMode mode() const { return mode_; }
  // A click at a world point; true when it completed a measurement (then `result` is set and the
  // next click starts a new one in the same mode).
  bool click(coor_2 world, const TDrawing& d, double snapDistance);
  const std::vector<coor_2>& points() const { return points_; }
  // The last result as a line for the status bar, e.g. "距离：50.0000 m  方位角：53.0748".
  const std::string& result() const { return result_; }
  double value() const { return value_; }  // metres or radians

 private:
  MeasureMode mode_ = MeasureMode::None;
  std::vector<coor_2> points_;
  std::string result_;
  double value_ = 0.0;
};

class TQuabMap {
 public:
  TStringList drawCmdTxts;  // one drawing command per line, as saved in the ".tm" file
  TDrawing drawing;         // read from drawCmdTxts by refresh()
  MapView view;
  TMapMeasure measure;

  // Takes new lines, reads them and fits the view to the whole drawing.
  void setCommands(TStringList lines);
  // Reads drawCmdTxts again after they were edited; the view stays.
  void refresh() { drawing = parseDrawCommands(drawCmdTxts); }
  void fitView() { view.fit(fullExtent(drawing)); }
  // A click in measuring mode, in screen pixels.
  bool measureClick(ScreenPoint at) {
    return measure.click(view.toWorld(at), drawing, TMapMeasure::kSnapPixels / view.scale());
  }
  // "Save": the lines and nothing else.
  void save(const std::string& path) const { saveLinesFile(path, drawCmdTxts); }
  // "导出DXF文件": the drawing on the default layer; problems name the skipped lines.
  DxfResult exportDxf(const std::string& path) const;
};

}  // namespace orvik
