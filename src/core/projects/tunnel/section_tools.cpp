/*
 * Works on the tables of surveyed sections and scattered points, and draws analysed sections. A
 * section table has one row per point (num, X, Y, H, S) and keeps the chainage in row 1's a.
 * sectionRowsOf reads the rows in num order and writeSectionRows writes them back renumbered; the
 * sort and reverse tools call these two around their reordering. Sections are saved as table files
 * or appended to a picture, and are read back from .svy or .jpg. sectionLayers turns one analysed
 * section into design, survey and value drawings, and sectionsDxf lays many sections out in a grid
 * with a title frame and writes them as a layered DXF.
 */
#include "projects/tunnel/section_tools.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "base/angles.h"
#include "base/text_helpers.h"
#include "graphics/screen_map.h"
#include "shell/project_file.h"
#include "shell/temp_files.h"

namespace orvik {

namespace {

// Returns the extension with its dot, lower-cased byte by byte, so ".SVY" and ".svy" compare
// equal; a path without an extension gives "".
std::string lowerExtension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// All text in the section drawings uses the single font "宋体".
DrawPrimitive textItem(coor_2 at, const std::string& text, double height, long long colour) {
  return textPrimitive(at, text, height, "宋体", colour);
}

// Section plane (S, H) → drawing (x north = H, y east = S), moved by offset.
coor_2 toDrawing(SectionPoint p, coor_2 offset) { return {p.H + offset.x, p.S + offset.y}; }

// The temporary copy of a section table, with row 1's a holding the chainage.
std::string writeTempSection(const Table& t, double chainage, const std::string& folder) {
  // Works on a copy so the caller's row 1 keeps its own a; an empty table is saved without a
  // chainage.
  Table copy = t;
  if (!copy.empty()) copy.setValue(0, "a", chainage);
  // The name is unique within folder; appendSectionToPicture deletes the file again after use.
  const std::string temp = uniqueTempName(folder, "~", ".svy");
  copy.saveToFile(temp);
  return temp;
}

}  // namespace

Table makeSurveyProfileTable(const std::string& name) {
  Table t(name, "实测断面");
  t.addField("num", FieldType::Integer, "序");
  // X, Y, H are the surveyed coordinates and S the offset in the section plane; row 1's a carries
  // the chainage.
  for (const char* f : {"X", "Y", "H", "S", "a"}) t.addField(f, FieldType::Float, "", "0.0000");
  return t;
}

Table makeScatteredTable() {
  Table t("ADO_scattered", "散点");
  t.addField("num", FieldType::Integer, "序");
  for (const char* f : {"X", "Y", "H"}) t.addField(f, FieldType::Float, "", "0.0000");
  t.addField("s", FieldType::Float, "偏距", "0.000");
  // The chainage is stored as text, 15 characters wide.
  t.addField(makeField("chn", FieldType::String, "里程").withWidth(15));
  t.addField("a", FieldType::Float, "超欠值", "0.000");
  return t;
}

void scatteredFromSection(const Table& survey, Table& scattered) {
  // Only num and the coordinates are copied; offset, chainage and value stay empty until
  // analyseScatteredTable fills them.
  scattered.clear();
  for (std::size_t r = 0; r < survey.rowCount(); ++r) {
    const std::size_t row = scattered.append();
    for (const char* f : {"num", "X", "Y", "H"}) scattered.setValue(row, f, survey.value(r, f));
  }
}

MsgLines analyseScatteredTable(const TpProject& p, Table& scattered) {
  MsgLines out;
  std::vector<SurveyedPoint> points;
  // Missing coordinates read as 0, so a blank row is still analysed, at the origin.
  for (std::size_t r = 0; r < scattered.rowCount(); ++r)
    points.push_back({scattered.asString(r, "num"), scattered.asFloat(r, "X").value_or(0.0),
                      scattered.asFloat(r, "Y").value_or(0.0), scattered.asFloat(r, "H").value_or(0.0)});
  const std::vector<ScatteredPoint> result = analyseScattered(p, points, out);
  // Results are written back by position; a result without a value clears the a cell.
  for (std::size_t r = 0; r < result.size() && r < scattered.rowCount(); ++r) {
    scattered.setValue(r, "chn", result[r].chainage);
    scattered.setValue(r, "s", result[r].S);
    scattered.setValue(r, "a", result[r].value ? Value(*result[r].value) : Value());
  }
  return out;
}

void analysisFromScattered(const Table& scattered, Table& analysed) {
  analysed.clear();
  for (std::size_t r = 0; r < scattered.rowCount(); ++r) {
    const std::size_t row = analysed.append();
    // Rows are renumbered 1, 2, … in table order; a cell that does not parse as a number is left
    // unset.
    analysed.setValue(row, "num", static_cast<long long>(r + 1));
    for (const auto& [to, from] : {std::pair{"S", "s"}, {"H", "H"}, {"a", "a"}})
      if (const auto v = scattered.asFloat(r, from)) analysed.setValue(row, to, *v);
  }
}

SectionRows sectionRowsOf(const Table& t) {
  std::vector<std::size_t> order(t.rowCount());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A stable sort by num: a row without a numeric num sorts as 0, ahead of positive numbers, and
  // rows with equal nums keep their table order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return t.asFloat(a, "num").value_or(0.0) < t.asFloat(b, "num").value_or(0.0);
  });
  SectionRows r;
  for (std::size_t row : order) {
    const auto n = t.asFloat(row, "num");
    // The point name is num written short or, when num is missing, the 1-based position in sorted
    // order.
    r.points.push_back({n ? fmtFloatShort(*n) : std::to_string(r.points.size() + 1),
                        t.asFloat(row, "X").value_or(0.0), t.asFloat(row, "Y").value_or(0.0),
                        t.asFloat(row, "H").value_or(0.0)});
    r.plane.push_back({t.asFloat(row, "S").value_or(0.0), t.asFloat(row, "H").value_or(0.0)});
  }
  return r;
}

void writeSectionRows(Table& t, const std::vector<SurveyedPoint>& points,
                      const std::vector<SectionPoint>& plane, std::optional<double> chainage) {
  // Rows are renumbered from 1 and only row 1's a is written, so a values in other rows are
  // dropped; S is written only where plane has an entry.
  t.clear();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::size_t r = t.append();
    t.setValue(r, "num", static_cast<long long>(i + 1));
    t.setValue(r, "X", points[i].X);
    t.setValue(r, "Y", points[i].Y);
    t.setValue(r, "H", points[i].H);
    if (i < plane.size()) t.setValue(r, "S", plane[i].S);
  }
  if (!t.empty() && chainage) t.setValue(0, "a", *chainage);
}

std::optional<coor_2> stationPoint(const TunnelRoad& road, const StationInput& s, MsgLines& out) {
  // Typed X, Y need no road; any other mode passes first and second to the road, which must be
  // ready.
  if (s.mode == StationMode::XYH) return coor_2{s.first, s.second};
  const auto at = road.ready() ? road.queryRoadCoor(s.first, s.second) : std::nullopt;
  if (!at) {
    addMsg(out, "测站里程 " + fmtFixed(s.first, 3) + " 不在线路中线上", MsgColor::Red);
    return std::nullopt;
  }
  return coor_2{at->x, at->y};
}

std::optional<SectionPoint> stationInPlane(const TunnelRoad& road, const StationInput& s, MsgLines& out) {
  // In chainage/offset mode the typed offset is already the section S; otherwise the typed X, Y
  // are located on the road to get the offset.
  if (s.mode == StationMode::ChainageOffset) return SectionPoint{s.second, s.H};
  const auto at = road.ready() ? road.locate({s.first, s.second}) : std::nullopt;
  if (!at) {
    addMsg(out, "测站 X=" + fmtFixed(s.first, 3) + ", Y=" + fmtFixed(s.second, 3) + " 不在线路中线上",
           MsgColor::Red);
    return std::nullopt;
  }
  return SectionPoint{at->offset, s.H};
}

std::optional<tPointBear> independentReference(const std::vector<SurveyedPoint>& points,
                                               std::optional<coor_2> station) {
  // Needs at least two points with some spread among them; otherwise there is no reference.
  if (points.size() < 2) return std::nullopt;
  double mx = 0.0, my = 0.0;
  for (const SurveyedPoint& p : points) mx += p.X, my += p.Y;
  mx /= static_cast<double>(points.size());
  my /= static_cast<double>(points.size());
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const SurveyedPoint& p : points) {
    sxx += (p.X - mx) * (p.X - mx);
    syy += (p.Y - my) * (p.Y - my);
    sxy += (p.X - mx) * (p.Y - my);
  }
  if (sxx + syy < 1e-18) return std::nullopt;
  // The principal axis: the orthogonal fit, whatever the line's bearing.
  double az = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
  const double dx = points.back().X - points.front().X, dy = points.back().Y - points.front().Y;
  // The axis points two ways and is turned to run from the first point towards the last; in the
  // example dy > 0 keeps π/2, and the returned section bearing is 0.
  if (dx * std::cos(az) + dy * std::sin(az) < 0.0) az += kPi;
  // Without a station the centroid serves as the reference point.
  const coor_2 at = station.value_or(coor_2{mx, my});
  // The section runs across the direction: points along the fitted line lie on its right.
  return tPointBear{at.x, at.y, az - kPi / 2.0};
}

void sortAroundStation(Table& t, SectionPoint station) {
  SectionRows rows = sectionRowsOf(t);
  // Row 1's chainage is saved before the rows are rebuilt.
  const std::optional<double> keep = t.empty() ? std::nullopt : t.asFloat(0, "a");
  std::vector<std::size_t> order(rows.points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Ordered by the azimuth from each point to the station, in [0, 2π); points with equal
    // azimuths keep their num order.
    return sectionAzimuth(rows.plane[a], station) < sectionAzimuth(rows.plane[b], station);
  });
  std::vector<SurveyedPoint> points;
  std::vector<SectionPoint> plane;
  for (std::size_t i : order) points.push_back(rows.points[i]), plane.push_back(rows.plane[i]);
  writeSectionRows(t, points, plane, keep);
}

void reverseSection(Table& t, bool flipS) {
  SectionRows rows = sectionRowsOf(t);
  const std::optional<double> keep = t.empty() ? std::nullopt : t.asFloat(0, "a");
  std::reverse(rows.points.begin(), rows.points.end());
  std::reverse(rows.plane.begin(), rows.plane.end());
  if (flipS)
    for (SectionPoint& p : rows.plane) p.S = -p.S;
  writeSectionRows(t, rows.points, rows.plane, keep);
}

DesignProfile designFromSection(const std::vector<SectionPoint>& plane) {
  DesignProfile d;
  for (std::size_t i = 0; i < plane.size(); ++i)
    d.rows.push_back(designRow(static_cast<int>(i + 1), i == 0 ? DesignKind::Point : DesignKind::Line,
                               plane[i].S, plane[i].H));
  return d;
}

bool saveSectionFile(const Table& t, double chainage, const std::string& path, MsgLines& out) {
  try {
    // The chainage goes into a copy, so the caller's table is left unchanged.
    Table copy = t;
    if (!copy.empty()) copy.setValue(0, "a", chainage);
    copy.saveToFile(path);
    return true;
  } catch (const std::exception& e) {
    addMsg(out, path + ": 保存失败: " + e.what(), MsgColor::Red);
    return false;
  }
}

bool appendSectionToPicture(const Table& t, double chainage, const std::string& picturePath, MsgLines& out) {
  std::string temp;
  try {
    // The temporary file goes beside the picture; if it cannot be written, the function stops
    // before the picture is touched.
    temp = writeTempSection(t, chainage, std::filesystem::path(picturePath).parent_path().string());
  } catch (const std::exception& e) {
    addMsg(out, picturePath + ": 保存失败: " + e.what(), MsgColor::Red);
    return false;
  }
  std::string why;
  const bool ok = appendBlock(temp, picturePath, false, true, &why);
  std::error_code ec;
  // The temporary file is removed whether or not the append worked; a failed removal is ignored.
  std::filesystem::remove(temp, ec);
  if (!ok) addMsg(out, picturePath + ": 保存失败: " + why, MsgColor::Red);
  return ok;
}

bool loadSectionFile(Table& t, const std::string& path, MsgLines& out) {
  const std::string ext = lowerExtension(path);
  // Only .svy and .jpg are accepted, in any letter case.
  if (ext != ".svy" && ext != ".jpg") {
    addMsg(out, kSectionFileRefused, MsgColor::Red);
    return false;
  }
  // fresh keeps t's fields but not its rows; t is replaced only after a successful load, so a
  // failed load leaves it as it was.
  Table fresh = t;
  fresh.clear();
  std::string temp;
  try {
    std::string source = path;
    if (ext == ".jpg") {
      temp = uniqueTempName(std::filesystem::temp_directory_path().string(), "~", ".svy");
      // A picture carries the section as its last appended block, which is extracted to a
      // temporary .svy.
      if (!extractLastBlock(path, temp)) throw std::runtime_error("no section data");
      source = temp;
    }
    fresh.loadFromFile(source);
  } catch (const std::exception&) {
    if (!temp.empty()) removeTempFiles({temp});
    addMsg(out, kSectionFileBad, MsgColor::Red);
    return false;
  }
  if (!temp.empty()) removeTempFiles({temp});
  t = std::move(fresh);
  return true;
}

TStringList sectionText(const std::string& chainageText, std::optional<coor_3> station,
                        const std::vector<SurveyedPoint>& points) {
  TStringList lines;
  // Writes a header line of 0, the station X, Y, Z with 4 decimals (empty fields without a
  // station) and CHA- with the chainage text, then one line per point: name, X, Y, H.
  lines.push_back("0," + (station ? fmtFixed(station->x, 4) : std::string()) + "," +
                  (station ? fmtFixed(station->y, 4) : std::string()) + "," +
                  (station ? fmtFixed(station->z, 4) : std::string()) + ",CHA-" + chainageText);
  for (const SurveyedPoint& p : points)
    lines.push_back(p.name + "," + fmtFixed(p.X, 4) + "," + fmtFixed(p.Y, 4) + "," + fmtFixed(p.H, 4));
  return lines;
}

long long sectionColour(std::string_view name) {
  // Indexed in step with kSectionColourNames; an unknown name gives 0x000000, the same as the last
  // entry.
  static const long long colours[] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x000000};
  for (std::size_t i = 0; i < std::size(kSectionColourNames); ++i)
    if (name == kSectionColourNames[i]) return colours[i];
  return 0x000000;
}

SectionLayers sectionLayers(const SectionAnalysis& a, const SectionDrawOptions& o, coor_2 offset) {
  SectionLayers l;
  WorldBox box;
  if (a.design) {
    for (const DesignLine::Piece& p : a.design->pieces()) {
      // The box takes every piece's ends even when the design line is not drawn, so the layout
      // does not change when it is switched off.
      box.add(toDrawing(p.A, offset));
      box.add(toDrawing(p.B, offset));
      if (!o.designLine) continue;
      if (!p.arc) {
        l.design.items.push_back(
            linePrimitive(toDrawing(p.A, offset), toDrawing(p.B, offset), o.designColour));
        continue;
      }
      DrawPrimitive arc;
      arc.kind = PrimitiveKind::Arc;
      arc.colour = o.designColour;
      arc.pts = {toDrawing(p.C, offset)};
      arc.radius = p.r;
      // The arc runs clockwise from theta0 by sweep, but the drawing arc is given
      // counter-clockwise, so for a positive sweep it starts at the sweep's end and ends at
      // theta0.
      const double from = p.sweep > 0.0 ? p.theta0 + p.sweep : p.theta0;  // counter-clockwise start
      const double to = p.sweep > 0.0 ? p.theta0 : p.theta0 + p.sweep;
      arc.startAngle = azimuthToDrawingAngle(from);
      arc.endAngle = azimuthToDrawingAngle(to);
      // A sweep of a full turn or more is drawn as a whole circle.
      arc.fullCircle = std::fabs(p.sweep) >= 2.0 * kPi - 1e-9;
      l.design.items.push_back(arc);
      // The arc's extent by its points every few degrees.
      for (int k = 0; k <= 16; ++k)
        box.add(toDrawing(a.design->at(&p - a.design->pieces().data(), k / 16.0), offset));
    }
  }
  // The survey polyline is built even when it is not drawn, so its points still widen the box.
  if (!a.points.empty()) {
    DrawPrimitive survey;
    survey.kind = PrimitiveKind::Polyline;
    survey.colour = o.surveyColour;
    for (const AnalysedPoint& p : a.points) {
      survey.pts.push_back(toDrawing(p.plane, offset));
      box.add(survey.pts.back());
    }
    if (o.surveyLine) l.survey.items.push_back(survey);
  }
  // With an empty box there is nothing to place against, so no centre line, legend or labels are
  // added.
  if (box.empty) return l;
  // The centre line is S = 0, running over the box's height plus 0.5 at each end.
  if (o.centreLine)
    l.design.items.push_back(
        linePrimitive({box.minX - 0.5, offset.y}, {box.maxX + 0.5, offset.y}, o.centreColour));
  if (o.legend) {
    // Above the section's left end: a short piece of each line and its name.
    const double h = o.chainageTextHeight, len = 4.0 * h;
    double x = box.maxX + 2.0 * h;
    const struct {
      bool on;
      long long colour;
      const char* name;
      TDrawing* layer;
    } entries[] = {{o.surveyLine, o.surveyColour, "实测断面线", &l.survey},
                   {o.designLine, o.designColour, "设计断面线", &l.design}};
    for (const auto& e : entries) {
      if (!e.on) continue;
      e.layer->items.push_back(linePrimitive({x, box.minY}, {x, box.minY + len}, e.colour));
      l.values.items.push_back(textItem({x - h / 2.0, box.minY + len + h / 2.0}, e.name, h, 0));
      x += 1.5 * h;
    }
  }
  // Value labels need a design line; every labelEvery-th point, starting from the first, gets its
  // value with 3 decimals.
  if (o.labelEvery > 0 && a.design)
    for (std::size_t i = 0; i < a.points.size(); i += static_cast<std::size_t>(o.labelEvery)) {
      const coor_2 at = toDrawing(a.points[i].plane, offset);
      l.values.items.push_back(textItem(at, fmtFixed(a.points[i].result.value, 3), o.valueTextHeight, 0));
    }
  // Below the section: its chainage and, when asked, the two areas.
  double y = box.minX - 1.5 * o.chainageTextHeight;
  // y holds the drawing x (the H direction): the chainage line sits 1.5 text heights below the box
  // and each area line another 1.5 heights lower, all at the left edge.
  const double left = box.minY;
  if (o.chainageLabel)
    l.values.items.push_back(textItem({y, left}, "断面里程:" + a.name, o.chainageTextHeight, 0));
  // The area lines keep their place below the chainage line even when the chainage label is off.
  if (o.markAreas && a.areas) {
    y -= 1.5 * o.areaTextHeight;
    l.values.items.push_back(textItem(
        {y, left}, "超挖面积:" + fmtFixed(std::fabs(a.areas->over), 4) + "平方米", o.areaTextHeight, 0));
    y -= 1.5 * o.areaTextHeight;
    l.values.items.push_back(
        textItem({y, left}, "欠挖面积:" + fmtFixed(a.areas->under, 4) + "平方米", o.areaTextHeight, 0));
  }
  return l;
}

bool sectionsDxf(const std::vector<SectionAnalysis>& sections, const SectionCadOptions& o, TStringList& dxf,
                 std::string* why) {
  std::vector<DxfLayer> layers;
  // Layers 0 to 3 take the design, survey, value and frame drawings, in that order.
  for (const char* name : kSectionCadLayers) layers.push_back({name, 0xFFFFFF, {}, {}});
  layers[0].colour = o.draw.designColour;
  layers[0].lineType = o.draw.designLinetype;
  layers[1].colour = o.draw.surveyColour;
  layers[1].lineType = o.draw.surveyLinetype;
  // perLine below 1 counts as 1.
  const int perLine = std::max(1, o.perLine);
  int drawn = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionAnalysis& a = sections[i];
    // A section with nothing to draw is skipped without leaving a gap in the grid.
    if (a.points.empty() && !a.design) continue;
    const int along = drawn % perLine, across = drawn / perLine;
    // Cells fill along a line of perLine first. Example: perLine = 3 and drawn = 5 give along = 2
    // and across = 1, that is row 1, column 2 with byRows, and row 2, column 1 without it.
    const int row = o.byRows ? across : along, column = o.byRows ? along : across;
    // Each section stands on its own base: the design height, or its lowest point.
    double base = a.designHeight.value_or(0.0);
    if (!a.designHeight && !a.points.empty()) {
      base = a.points.front().plane.H;
      for (const AnalysedPoint& p : a.points) base = std::min(base, p.plane.H);
    }
    // Rows step along x (the H direction), and subtracting base puts each section's base at
    // row·rowSpace; columns step along S.
    const coor_2 offset{row * o.rowSpace - base, column * o.columnSpace};
    const SectionLayers s = sectionLayers(a, o.draw, offset);
    for (int k = 0; k < 3; ++k) {
      const TDrawing& from = k == 0 ? s.design : k == 1 ? s.survey : s.values;
      layers[static_cast<std::size_t>(k)].drawing.items.insert(
          layers[static_cast<std::size_t>(k)].drawing.items.end(), from.items.begin(), from.items.end());
    }
    ++drawn;
  }
  // When no section was drawn, dxf is left untouched and the reason is reported.
  if (drawn == 0) {
    if (why) *why = "没有可绘制的断面";
    return false;
  }
  TDrawing all;
  for (std::size_t k = 0; k < 3; ++k)
    all.items.insert(all.items.end(), layers[k].drawing.items.begin(), layers[k].drawing.items.end());
  // The frame is laid out from the extent of everything drawn.
  const WorldBox box = fullExtent(all);
  TDrawing& frame = layers[3].drawing;
  // The top leaves borderTop plus two title heights above the drawing.
  const double top = box.maxX + o.borderTop + 2.0 * o.titleHeight;
  const double left = box.minY - o.borderLeft;
  const double width = o.borderWidth > 0.0 ? o.borderWidth : box.maxY - box.minY + 2.0 * o.borderLeft;
  // A border size of zero or less is derived: the width spans the drawing plus borderLeft on each
  // side, and the height reaches from the top to borderTop below the drawing, plus room for the
  // three foot lines.
  const double height = o.borderHeight > 0.0 ? o.borderHeight
                                             : top - box.minX + o.borderTop +
                                                   1.5 * (o.groupHeight + o.surveyorsHeight + o.dateHeight);
  if (!o.title.empty())
    frame.items.push_back(textItem(
        {top - 1.5 * o.titleHeight, left + width / 2.0 - textWidthEstimate(o.title, o.titleHeight) / 2.0},
        o.title, o.titleHeight, 0));
  // The survey's names at the foot, the date lowest.
  double foot = top - height + 0.5 * o.dateHeight;
  // The foot lines are written upwards in this order, and an empty value is skipped without
  // leaving a gap.
  const struct {
    const char* label;
    const std::string& value;
    double height;
  } feet[] = {{"测量时间:", o.surveyDate, o.dateHeight},
              {"测量人员:", o.surveyors, o.surveyorsHeight},
              {"测量单位:", o.surveyGroup, o.groupHeight}};
  for (const auto& f : feet) {
    if (f.value.empty()) continue;
    frame.items.push_back(
        textItem({foot, left + o.borderLeft / 2.0}, std::string(f.label) + f.value, f.height, 0));
    foot += 1.5 * f.height;
  }
  if (o.border) {
    // The corners run clockwise from the top left, and the four lines close the rectangle.
    const coor_2 c[] = {{top, left}, {top, left + width}, {top - height, left + width}, {top - height, left}};
    for (int k = 0; k < 4; ++k) frame.items.push_back(linePrimitive(c[k], c[(k + 1) % 4], 0));
  }
  // Writes Unicode DXF with 宋体 as the text font and the line types taken from the options.
  const DxfResult r = layeredDrawingToDxf(layers, {DxfFormat::Unicode, "宋体", o.lineTypes});
  dxf = r.lines;
  return true;
}

bool writeSectionsDxf(const std::vector<SectionAnalysis>& sections, const SectionCadOptions& o,
                      const std::string& path, MsgLines& out) {
  TStringList dxf;
  std::string why;
  // A failure in either the drawing or the file write ends in a red message and false; success
  // reports the saved path.
  if (!sectionsDxf(sections, o, dxf, &why)) {
    addMsg(out, why, MsgColor::Red);
    return false;
  }
  try {
    saveDxfFile(path, dxf);
  } catch (const std::exception& e) {
    addMsg(out, e.what(), MsgColor::Red);
    return false;
  }
  addMsg(out, "断面图已保存到:" + path);
  return true;
}

}  // namespace orvik

namespace orvik {

std::string designGridHint(const Table& t, const std::string& field, std::size_t row) {
  // Field names are compared upper-cased, so "mile" and "MILE" give the same hint.
  const std::string f = upperCase(field);
  // The library table ADO_g has its own hints; any other table is treated as a design profile.
  if (t.name() == "ADO_g") {
    if (f == "MILE") return "输入里程";
    if (f == "FILENAME") return "输入或选择一个设计断面文件名";
    return {};
  }
  // The hint for S, H, R and a depends on the type in that row; a row past the end counts as
  // having no type.
  const DesignKind k = row < t.rowCount() ? designKindOf(t.asString(row, "type")) : DesignKind::None;
  if (f == "NUM") return "序：用数字大小来调整各行记录的先后顺序";
  if (f == "TYPE") return "类型：按空格键切换 L/DL/R/TR/P/L";
  if (f == "S" || f == "H") {
    switch (k) {
      case DesignKind::Line:
        return "S、H：输入直线终点坐标";
      case DesignKind::Arc:
        return "S、H：输入圆心坐标";
      case DesignKind::Point:
        return "S、H：输入（起）点坐标";
      case DesignKind::DeltaLine:
      case DesignKind::TangentArc:
        return "S、H：请在R、a字段中输入数据";
      case DesignKind::None:
        return "S、H：请先选择类型";
    }
  }
  if (f == "R" || f == "A") {
    switch (k) {
      case DesignKind::DeltaLine:
        return "R、a:输入直线终点的坐标增量值dS、dH";
      case DesignKind::Arc:
        return "R、a:R字段不用输入，在a字段中输入顺时针幅角(度.分秒)";
      case DesignKind::TangentArc:
        return "R、a:与上段圆曲线相切，输入半径R和顺时针幅角(度.分秒)";
      case DesignKind::Line:
      case DesignKind::Point:
        return "R、a:请在S、H字段中输入数据";
      case DesignKind::None:
        return "R、a:请先选择类型";
    }
  }
  return {};
}

}  // namespace orvik
