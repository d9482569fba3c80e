/*
 * Turns drawings into DXF text lines by driving TDxfWriter. layeredDrawingToDxf gathers every
 * layer's points, items and problems into one drawing to fit the view. It then writes the header,
 * the VPORT, LTYPE, LAYER and optional STYLE tables, each layer's entities, splines and text
 * blocks in layer order, and the end of file. Drawing points have x north and y east, so each is
 * handed to the writer as (y, x), making DXF X east and Y north.
 */
#include "graphics/dxf_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "base/safe_save.h"
#include "graphics/screen_map.h"

namespace orvik {

namespace {
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
// The VPORT entry's aspect ratio (group 41): the view is twice as wide as high.
constexpr double kViewAspect = 2.0;

}  // namespace

// Each segment takes four control points and shares its last with the next, hence the stride of 3;
// trailing points that make no full segment are ignored. Only t = k/steps for k ≥ 1 is sampled, so
// a shared endpoint appears once: 7 control points with 16 steps give 1 + 2·16 = 33 points.
coor2s bezierChainPoints(const coor2s& c, int steps) {
  coor2s out;
  if (c.empty()) return out;
  out.push_back(c.front());
  for (std::size_t s = 0; s + 3 < c.size(); s += 3)
    for (int k = 1; k <= steps; ++k) {
      const double t = double(k) / steps, u = 1.0 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      out.push_back({b0 * c[s].x + b1 * c[s + 1].x + b2 * c[s + 2].x + b3 * c[s + 3].x,
                     b0 * c[s].y + b1 * c[s + 1].y + b2 * c[s + 2].y + b3 * c[s + 3].y});
    }
  return out;
}

DxfView dxfViewOf(const TDrawing& d) {
  WorldBox box = namedPointsExtent(d);
  if (box.empty) box = drawingExtent(d);
  DxfView v;
  if (box.empty) return v;
  // DXF X is east, so the centre's cx comes from the y range and cy from the x range.
  v.cx = (box.minY + box.maxY) / 2.0;
  v.cy = (box.minX + box.maxX) / 2.0;
  // The view is twice as wide as high, so its height must cover the north extent and half the east
  // extent: a box 100 north by 400 east gives h = max(100, 200) = 200.
  v.h = std::max(box.maxX - box.minX, (box.maxY - box.minY) / kViewAspect);
  // A single point gives a height of 0, and a NaN extent fails the test too; either becomes 1.
  if (!(v.h > 0.0)) v.h = 1.0;
  return v;
}

DxfResult drawingToDxf(const TDrawing& d, const std::string& layer) {
  return layeredDrawingToDxf({DxfLayer{layer, 0xFFFFFF, d, {}}});  // white: colour index 7
}

DxfResult layeredDrawingToDxf(const std::vector<DxfLayer>& layers, const DxfFileOptions& file) {
  DxfResult r;
  TDrawing all;  // for the view over every layer
  for (const DxfLayer& l : layers) {
    r.problems.insert(r.problems.end(), l.drawing.problems.begin(), l.drawing.problems.end());
    all.points.insert(all.points.end(), l.drawing.points.begin(), l.drawing.points.end());
    all.items.insert(all.items.end(), l.drawing.items.begin(), l.drawing.items.end());
  }
  TDxfWriter w(file.format);
  w.header();
  w.beginSection("TABLES");
  w.beginTable("VPORT");
  const DxfView view = dxfViewOf(all);
  w.vport(view.cx, view.cy, view.h);
  w.endTable();
  // Every line type a layer uses, each defined once.
  std::vector<std::string> lineTypes;
  for (const DxfLayer& l : layers)
    if (std::find(lineTypes.begin(), lineTypes.end(), lineTypeName(l.lineType)) == lineTypes.end())
      lineTypes.push_back(lineTypeName(l.lineType));
  w.beginTable("LTYPE");
  for (const std::string& t : lineTypes) {
    // Loaded definitions are keyed by upper-case name, so a library entry replaces the built-in
    // definition of that name whatever its case.
    const auto loaded = file.lineTypes.find(upperCase(t));
    w.ltype(loaded != file.lineTypes.end() ? loaded->second : lineTypeDef(t));
  }
  w.endTable();
  w.beginTable("LAYER");
  for (const DxfLayer& l : layers) w.layer(l.name, l.colour, lineTypeName(l.lineType));
  w.endTable();
  // With no font no STYLE table is opened here; in the Unicode layout the writer still adds a
  // default one when the section ends.
  if (!file.textFont.empty()) {
    w.beginTable("STYLE");
    w.style("STANDARD", file.textFont);
    w.endTable();
  }
  w.endSection();

  w.beginSection("ENTITIES");
  for (const DxfLayer& l : layers) {
    const std::string& layer = l.name;
    for (const DrawPrimitive& p : l.drawing.items) {
      switch (p.kind) {
        case PrimitiveKind::Point:
          w.point(layer, p.colour, p.pts[0].y, p.pts[0].x);
          break;
        case PrimitiveKind::Line:
          w.line(layer, p.colour, p.pts[0].y, p.pts[0].x, p.pts[1].y, p.pts[1].x);
          break;
        case PrimitiveKind::Arc:
          // A full circle is written as 0° to 360°; otherwise the radian angles, counter-clockwise
          // from east, become degrees.
          w.arc(layer, p.colour, p.pts[0].y, p.pts[0].x, p.radius,
                p.fullCircle ? 0.0 : p.startAngle * kRadToDeg, p.fullCircle ? 360.0 : p.endAngle * kRadToDeg);
          break;
        case PrimitiveKind::Text:
          w.text(layer, p.colour, p.pts[0].y, p.pts[0].x, p.height, p.text);
          break;
        case PrimitiveKind::Polyline: {
          coor2s v;
          v.reserve(p.pts.size());
          for (const coor_2& q : p.pts) v.push_back({q.y, q.x});
          w.polyline(layer, p.colour, v);
          break;
        }
        case PrimitiveKind::Symbol:
          break;  // point symbols belong to the screen map only
      }
    }
    // Splines and text blocks take the layer's colour, not an item's, and come after all of the
    // layer's items.
    for (const coor2s& c : l.splines) {
      coor2s drawn;
      for (const coor_2& q : c) drawn.push_back({q.y, q.x});
      // The classic layout has no SPLINE, so there each chain is flattened to 16 points per Bézier
      // segment.
      if (file.format == DxfFormat::Unicode)
        w.bezierSpline(layer, l.colour, drawn);
      else
        w.polyline(layer, l.colour, bezierChainPoints(drawn, 16));
    }
    // Colour 0 makes mtext write no colour group.
    if (file.format == DxfFormat::Unicode)
      for (const DxfTextBlock& b : l.textBlocks)
        w.mtext(layer, 0, b.at.y, b.at.x, b.height, b.width, b.content);
  }
  w.endSection();
  w.eof();
  r.lines = std::move(w.lines);
  return r;
}

DxfResult drawCommandsToDxf(const TStringList& commands, const std::string& layer) {
  return drawingToDxf(parseDrawCommands(commands), layer);
}

std::string badLayerNameReason(const std::string& layer) {
  if (layer.empty()) return "图层名为空";
  // The file has the classic layout without a header (no code page), where names are plain
  // letters, digits, "$", "-" and "_"; other names are not read back alike by every program.
  for (unsigned char c : layer)
    if (!(std::isalnum(c) && c < 0x80) && c != '$' && c != '-' && c != '_')
      return "图层名“" + layer + "”只能由英文字母、数字和 $ - _ 组成";
  return {};
}

void saveLinesFile(const std::string& path, const TStringList& lines) {
  std::string bytes;
  // Every line, the last one included, ends in CR LF.
  for (const std::string& l : lines) bytes += l + "\r\n";
  std::string error;
  if (!writeFileAtomic(path, bytes, &error)) throw std::runtime_error(error);
}

}  // namespace orvik
