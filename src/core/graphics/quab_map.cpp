/*
 * Implements the measuring state machine and the map's command and export operations: each click
 * is snapped to a nearby named point and stored, and once two (distance) or three (angle) points
 * are in, the value and its status-bar text are computed; new commands are parsed before the view
 * is fitted to them.
 */
#include "graphics/quab_map.h"

#include "base/angles.h"

namespace orvik {

void TMapMeasure::start(MeasureMode mode) {
  mode_ = mode;
  points_.clear();
  result_.clear();
  value_ = 0.0;
}

bool TMapMeasure::click(coor_2 world, const TDrawing& d, double snapDistance) {
  if (mode_ == MeasureMode::None) return false;
  const std::size_t needed = mode_ == MeasureMode::Distance ? 2 : 3;
  // A completed measurement stays shown until the next click, which clears it and becomes the
  // first point of a new one.
  if (points_.size() >= needed) points_.clear();
  if (const NamedPoint* p = nearestNamedPoint(d, world, snapDistance)) world = p->p;
  points_.push_back(world);
  if (points_.size() < needed) return false;
  if (mode_ == MeasureMode::Distance) {
    value_ = measureDistance(points_[0], points_[1]);
    result_ = "距离：" + fmtFixed(value_, 4) + " m  方位角：" +
              trim(fmtRadAsDms(4, measureAzimuth(points_[0], points_[1])));
  } else {
    value_ = measureAngle(points_[0], points_[1], points_[2]);
    result_ = "角度：" + trim(fmtRadAsDms(4, value_));
  }
  return true;
}

void TQuabMap::setCommands(TStringList lines) {
  drawCmdTxts = std::move(lines);
  // The drawing must be reparsed before fitView(), which fits to the new drawing's extent.
  refresh();
  fitView();
}

DxfResult TQuabMap::exportDxf(const std::string& path) const {
  DxfResult r = drawingToDxf(drawing);
  // The file is saved even when some lines were skipped; the caller reads those from r.
  saveDxfFile(path, r.lines);
  return r;
}

}  // namespace orvik
