#include "projects/road/road_drawing.h"

#include <algorithm>
#include <cmath>

#include "alignment/curve_elements.h"
#include "base/angles.h"
#include "base/text_helpers.h"
#include "graphics/dxf_export.h"
#include "projects/road/road_alignment.h"

namespace orvik {

namespace {
void pointAndName(coor_2 p, const std::string& name, long long colour, double textHeight, TStringList& out);
std::vector<std::pair<std::string, coor_2>> intersectionPoints(const TroadDM& dm);
}  // namespace

TStringList centreLineMapLines(const TroadDM& dm, long long colour) {
  const Table& t = dm.ado_elm;
  TStringList out;
  auto text = [&](std::size_t r, const char* f) { return t.asText(r, t.fieldIndex(f)); };
  const std::string col = std::to_string(colour);
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string head = text(r, "Chainage") + "," + text(r, "X") + "," + text(r, "Y") + "," +
                             text(r, "b") + "," + text(r, "S") + ",";
    const std::string sign = dm.turnOfRow(r) < 0 ? "-" : "";
    switch (curveTypeOf(t.asString(r, "linetype"))) {
      case 1:
        out.push_back("0RA," + head + sign + text(r, "R") + ",," + col);
        break;
      case 2: {
        const std::string r2 = r + 1 < t.rowCount() ? text(r + 1, "R") : "0";
        out.push_back("0RS," + head + sign + text(r, "R") + "," + sign + (r2.empty() ? "0" : r2) + "," + col);
        break;
      }
      default:
        // The colour stands in the ninth field, where the drawing commands read it.
        out.push_back("0RB," + head + ",," + col);
        break;
    }
  }
  return out;
}

TStringList tangentPolygonMapLines(const TroadDM& dm, long long colour) {
  const bool highway = dm.CenterLineDefType == CenterLineDef::highway;
  if (!highway && dm.CenterLineDefType != CenterLineDef::intersectionPoints) return {};
  const Table& t = highway ? dm.ADO_hwjd : dm.ado_RoadJD;
  const char* xf = highway ? "JDX" : "X";
  const char* yf = highway ? "JDY" : "Y";
  TStringList out;
  for (std::size_t r = 1; r < t.rowCount(); ++r) {
    const auto x1 = t.asFloat(r - 1, xf), y1 = t.asFloat(r - 1, yf), x2 = t.asFloat(r, xf),
               y2 = t.asFloat(r, yf);
    if (!x1 || !y1 || !x2 || !y2) continue;
    out.push_back("B," + fmtFixed(*x1, 4) + "," + fmtFixed(*y1, 4) + "," + fmtFixed(*x2, 4) + "," +
                  fmtFixed(*y2, 4) + "," + std::to_string(colour));
  }
  return out;
}

TStringList controlPointMapLines(const TroadDM& dm, long long colour, double textHeight) {
  const Table& t = dm.ado_elm;
  TStringList out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string name = trim(t.asString(r, "Tp"));
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (!name.empty() && x && y) pointAndName({*x, *y}, name, colour, textHeight, out);
  }
  return out;
}

namespace {

// A point, and its name beside it, as map lines.
void pointAndName(coor_2 p, const std::string& name, long long colour, double textHeight, TStringList& out) {
  const std::string at = fmtFixed(p.x, 4) + "," + fmtFixed(p.y, 4), col = std::to_string(colour);
  out.push_back("P," + at + ",,," + col);
  if (!name.empty())
    out.push_back("T," + at + "," + name + "," + fmtFloatShort(textHeight) + "," + col + ",宋体");
}

}  // namespace

TStringList intersectionPointMapLines(const TroadDM& dm, long long colour, double textHeight) {
  TStringList out;
  for (const auto& [name, p] : intersectionPoints(dm)) pointAndName(p, name, colour, textHeight, out);
  return out;
}

TStringList detailPointMapLines(const TroadDM& dm, long long colour, double textHeight) {
  const Table& t = dm.ADO_Roadtl;
  TStringList out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (x && y) pointAndName({*x, *y}, trim(t.asString(r, "chainage")), colour, textHeight, out);
  }
  return out;
}

std::vector<KilometrePost> kilometrePosts(const TroadDM& dm) {
  std::vector<KilometrePost> out;
  const RoadAlignment a = RoadAlignment::fromElements(dm);
  if (a.units().size() < 2 || !a.problems().empty()) return out;
  const Table& chains = dm.ADO_CHNdef;
  for (std::size_t r = 0; r < chains.rowCount(); ++r) {
    const auto k2 = chains.asFloat(r, "K2"), kin = chains.asFloat(r, "kin"),
               length = chains.asFloat(r, "length");
    if (!k2 || !kin || !length || !(*length > 0.0)) continue;
    // Whole kilometres of this chain's stationing, on the line only.
    for (double km = std::ceil(*k2 / 1000.0) * 1000.0; km <= *k2 + *length + 1e-9; km += 1000.0) {
      const double c = *kin + km - *k2;
      if (c < a.startChainage() - 1e-9 || c > a.endChainage() + 1e-9) continue;
      std::string name = trim(chains.asString(r, "K2C"));
      if (name.empty()) name = "K";
      out.push_back(
          {name + std::to_string(static_cast<long long>(std::llround(km / 1000.0))), a.elementPoint(c)});
    }
  }
  return out;
}

TStringList kilometrePostMapLines(const TroadDM& dm, long long colour, double textHeight) {
  TStringList out;
  for (const KilometrePost& k : kilometrePosts(dm))
    pointAndName({k.at.x, k.at.y}, k.name, colour, textHeight, out);
  return out;
}

namespace {

DrawPrimitive circleAt(coor_2 centre, double diameter) {
  DrawPrimitive c;
  c.kind = PrimitiveKind::Arc;
  c.pts = {centre};
  c.radius = diameter / 2.0;
  c.fullCircle = true;
  return c;
}

DrawPrimitive textAt(coor_2 at, const std::string& text, double height) {
  DrawPrimitive t;
  t.kind = PrimitiveKind::Text;
  t.pts = {at};
  t.text = text;
  t.height = height;
  t.font = kRoadCadFont;
  return t;
}

// A marked point: its circle, and its name beside it (up and to the right of the circle).
void markPoint(TDrawing& d, coor_2 p, const std::string& name, double diameter, double textHeight) {
  d.items.push_back(circleAt(p, diameter));
  if (!name.empty())
    d.items.push_back(textAt({p.x + diameter / 2.0, p.y + diameter / 2.0}, name, textHeight));
}

// The intersection points of the table the element table came from, with their names.
std::vector<std::pair<std::string, coor_2>> intersectionPoints(const TroadDM& dm) {
  const bool highway = dm.CenterLineDefType == CenterLineDef::highway;
  if (!highway && dm.CenterLineDefType != CenterLineDef::intersectionPoints) return {};
  const Table& t = highway ? dm.ADO_hwjd : dm.ado_RoadJD;
  std::vector<std::pair<std::string, coor_2>> out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, highway ? "JDX" : "X"), y = t.asFloat(r, highway ? "JDY" : "Y");
    if (x && y) out.push_back({t.asString(r, highway ? "JDname" : "jdName"), {*x, *y}});
  }
  return out;
}

// "曲线资料": the curve elements of each intersection point, as lines of text under its name.
std::vector<DxfTextBlock> curveData(const TroadDM& dm, double textHeight) {
  const bool highway = dm.CenterLineDefType == CenterLineDef::highway;
  if (!highway && dm.CenterLineDefType != CenterLineDef::intersectionPoints) return {};
  // The table, its point and name fields, the rows of interior points, and the values listed.
  const Table& t = highway ? dm.ADO_hwjd : dm.ado_roadcal;
  const char* xf = highway ? "JDX" : "X";
  const char* yf = highway ? "JDY" : "Y";
  const std::size_t first = highway ? 1 : 0,
                    end = highway && t.rowCount() > 0 ? t.rowCount() - 1 : t.rowCount();
  const std::vector<std::pair<const char*, const char*>> values =
      highway ? std::vector<std::pair<const char*, const char*>>{{"R", "R"},   {"Ls1", "LS1"}, {"Ls2", "LS2"},
                                                                 {"T1", "T1"}, {"T2", "T2"},   {"L", "L"}}
              : std::vector<std::pair<const char*, const char*>>{
                    {"R", "R"}, {"Ls1", "L1"}, {"Ls2", "L2"}, {"T", "T"}, {"L", "L"}};
  std::vector<DxfTextBlock> out;
  for (std::size_t r = first; r < end; ++r) {
    const auto x = t.asFloat(r, xf), y = t.asFloat(r, yf);
    if (!x || !y) continue;
    std::string text = t.asString(r, highway ? "JDname" : "jdName");
    for (const auto& [label, field] : values)
      text += std::string("\\P") + label + "=" + fmtFixed(t.asFloat(r, field).value_or(0.0), 3);
    out.push_back({{*x - textHeight * 2.0, *y + textHeight * 2.0}, textHeight, textHeight * 16.0, text});
  }
  return out;
}

// Spirals drawn with a point every metre (at least 50 per spiral) instead of the screen's step.
void smoothSpirals(const TroadDM& dm, TDrawing& centre) {
  for (DrawPrimitive& p : centre.items) {
    if (p.kind != PrimitiveKind::Polyline || p.line < 1) continue;
    const TCurveUnit u = dm.rowToUnit(static_cast<std::size_t>(p.line - 1));
    const int n = std::max(50, static_cast<int>(std::min(u.s0, 100000.0)));
    p.pts.clear();
    for (int k = 0; k <= n; ++k) {
      const tPointBear q = unitPoint(u, u.s0 * k / n);
      p.pts.push_back({q.x, q.y});
    }
  }
}

}  // namespace

bool roadDxf(const TroadDM& dm, TStringList& dxf, std::string* why, const RoadCadOptions& o) {
  const TStringList centreLines = centreLineMapLines(dm, 0x0000FF);
  if (centreLines.empty()) {
    if (why) *why = "线路没有线元，请先输入中线并转换";
    return false;
  }
  std::vector<DxfLayer> layers;
  for (const char* name : kRoadCadLayers) layers.push_back({name, 0xFFFFFF, {}, {}});
  auto layer = [&](const char* name) -> DxfLayer& {
    for (DxfLayer& l : layers)
      if (l.name == name) return l;
    return layers.front();
  };
  layer("中线").colour = 0x0000FF;
  layer("切线").colour = 0x00FF00;
  layer("交点").colour = 0xFF0000;
  layer("细部点").colour = 0x00FFFF;
  if (o.centreLine) {
    TDrawing& centre = layer("中线").drawing;
    centre = parseDrawCommands(centreLines);
    if (o.smooth) smoothSpirals(dm, centre);
  }
  if (o.tangents) layer("切线").drawing = parseDrawCommands(tangentPolygonMapLines(dm, 0x00FF00));
  if (o.intersectionPoints) {
    for (const auto& [name, p] : intersectionPoints(dm))
      markPoint(layer("交点").drawing, p, name, o.intersectionDiameter, o.intersectionTextHeight);
    layer("曲线资料").textBlocks = curveData(dm, o.intersectionTextHeight);
  }
  const Table& elm = dm.ado_elm;
  const double side = o.labelsOnRight ? 1.0 : -1.0;
  for (std::size_t r = 0; r < elm.rowCount(); ++r) {
    const std::string name = trim(elm.asString(r, "Tp"));
    const auto x = elm.asFloat(r, "X"), y = elm.asFloat(r, "Y");
    if (name.empty() || !x || !y) continue;
    if (o.controlPoints)
      markPoint(layer("曲控点").drawing, {*x, *y}, name, o.controlDiameter, o.controlTextHeight);
    // The chainage of each control point, beside the line on the chosen side.
    if (o.chainageLabels) {
      const double b = dmsToRad(elm.asFloat(r, "b").value_or(0.0)) + side * kPi / 2.0;
      const double d = o.controlDiameter * 1.5;
      const std::string text = trim(elm.asString(r, "chnOuter"));
      if (!text.empty())
        layer("里程").drawing.items.push_back(
            textAt({*x + d * std::cos(b), *y + d * std::sin(b)}, name + " " + text, o.controlTextHeight));
    }
  }
  if (o.chainageLabels)
    for (const KilometrePost& k : kilometrePosts(dm)) {
      const double b = k.at.b + side * kPi / 2.0, d = o.controlDiameter * 1.5;
      layer("里程").drawing.items.push_back(
          textAt({k.at.x + d * std::cos(b), k.at.y + d * std::sin(b)}, k.name, o.controlTextHeight * 1.5));
    }
  if (o.detailPoints) {
    const Table& t = dm.ADO_Roadtl;
    for (std::size_t r = 0; r < t.rowCount(); ++r) {
      const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
      if (x && y)
        markPoint(layer("细部点").drawing, {*x, *y}, t.asString(r, "chainage"), o.detailDiameter,
                  o.detailTextHeight);
    }
  }
  for (DxfLayer& l : layers)
    for (DrawPrimitive& p : l.drawing.items) p.colour = l.colour;
  // Chinese layer names, texts and the font are stored as they are in a Unicode file.
  DxfResult r = layeredDrawingToDxf(layers, {DxfFormat::Unicode, kRoadCadFont});
  if (!r.problems.empty()) {
    if (why) *why = r.problems.front().message;
    return false;
  }
  dxf = std::move(r.lines);
  return true;
}

}  // namespace orvik
