/*
 * Turns the road project's tables into drawings: comma-separated map-line commands for the screen,
 * and a layered DXF for export. The centre line comes from the element table (one command per
 * row), the tangent polygon, intersection points and curve data from whichever intersection-point
 * table produced it, detail points from the stake table, and kilometre posts from the chain table
 * placed on a RoadAlignment. roadScreenMapLines gathers the ticked map lists, with text heights
 * scaled to the extent of the element coordinates. roadDxf reuses the centre-line commands, swaps
 * spiral polylines for Bézier chains fitted within a tolerance, adds markers and labels per
 * option, and refuses a line with no elements or with alignment problems.
 */
#include "projects/road/road_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "alignment/curve_elements.h"
#include "base/angles.h"
#include "base/text_helpers.h"
#include "graphics/dxf_export.h"
#include "projects/road/road_alignment.h"

namespace orvik {

namespace {
// Declared here so the public functions above their definitions can call them.
void pointAndName(coor_2 p, const std::string& name, long long colour, double textHeight,
                  const std::string& font, TStringList& out);
std::vector<std::pair<std::string, coor_2>> intersectionPoints(const TroadDM& dm);
}  // namespace

// Row kind comes from curveTypeOf of linetype: 1 is an arc (0RA), 2 a spiral (0RS) whose start
// radius is its own R and whose end radius is the next row's R, or "0" on the last row or when
// that R is empty; anything else is a straight (0RB). A left turn (turnOfRow < 0) puts "-" before
// both radii, so a left spiral with R 500 followed by a row with R 300 reads
// "...,-500,-300,colour".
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

// Drawn only for the two intersection-point methods. A pair of consecutive rows is skipped when
// any of its four coordinates is missing, so one bad row drops both legs touching it: with rows
// 0–3 and row 2 lacking Y, only leg 0–1 remains.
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

// Only element rows with a non-blank Tp name and both coordinates are marked.
TStringList controlPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                 const std::string& font) {
  const Table& t = dm.ado_elm;
  TStringList out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const std::string name = trim(t.asString(r, "Tp"));
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (!name.empty() && x && y) pointAndName({*x, *y}, name, colour, textHeight, font, out);
  }
  return out;
}

namespace {

// A point, and its name beside it, as map lines.
void pointAndName(coor_2 p, const std::string& name, long long colour, double textHeight,
                  const std::string& font, TStringList& out) {
  // A point command followed by a text command at the same place; the text is left out when the
  // name is empty.
  const std::string at = fmtFixed(p.x, 4) + "," + fmtFixed(p.y, 4), col = std::to_string(colour);
  out.push_back("P," + at + ",,," + col);
  if (!name.empty())
    out.push_back("T," + at + "," + name + "," + fmtFloatShort(textHeight) + "," + col + "," + font);
}

}  // namespace

// Empty for the element method, since intersectionPoints then returns nothing.
TStringList intersectionPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                      const std::string& font) {
  TStringList out;
  for (const auto& [name, p] : intersectionPoints(dm)) pointAndName(p, name, colour, textHeight, font, out);
  return out;
}

// Each stake is labelled with its trimmed chainage text; rows lacking a coordinate are skipped.
TStringList detailPointMapLines(const TroadDM& dm, long long colour, double textHeight,
                                const std::string& font) {
  const Table& t = dm.ADO_Roadtl;
  TStringList out;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (x && y) pointAndName({*x, *y}, trim(t.asString(r, "chainage")), colour, textHeight, font, out);
  }
  return out;
}

// Empty when the alignment has fewer than two units or reports problems. Each chain row with K2,
// kin and a positive length contributes every whole thousand of its stationing from
// ceil(K2/1000)·1000 to K2+length, mapped to continuous chainage kin+km−K2 and kept only inside
// the alignment. Example: K2=1350, kin=0, length 2000 gives km 2000 and 3000 at chainages 650 and
// 1650, named "K2" and "K3" when K2C is blank.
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

TStringList kilometrePostMapLines(const TroadDM& dm, long long colour, double textHeight,
                                  const std::string& font) {
  TStringList out;
  for (const KilometrePost& k : kilometrePosts(dm))
    pointAndName({k.at.x, k.at.y}, k.name, colour, textHeight, font, out);
  return out;
}

// Scales text with the larger side of the element coordinates' bounding box, never taken below
// 100, so an empty or tiny line still gets a usable height.
double roadMapTextHeight(const TroadDM& dm, int pointSize) {
  const Table& t = dm.ado_elm;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool any = false;
  for (std::size_t r = 0; r < t.rowCount(); ++r) {
    const auto x = t.asFloat(r, "X"), y = t.asFloat(r, "Y");
    if (!x || !y) continue;
    // The first valid point seeds the box, so the initial zeros never widen it.
    minX = any ? std::min(minX, *x) : *x, maxX = any ? std::max(maxX, *x) : *x;
    minY = any ? std::min(minY, *y) : *y, maxY = any ? std::max(maxY, *y) : *y;
    any = true;
  }
  const double extent = std::max({maxX - minX, maxY - minY, 100.0});
  return pointSize * extent / kRoadMapReferencePixels;
}

// Every list is built, but only ticked items are appended, always in this fixed order; each item's
// sample supplies its colour, point size and font.
TStringList roadScreenMapLines(const TroadDM& dm, const std::array<bool, kRoadMapItemCount>& ticked,
                               const RoadMapSamples& samples) {
  TStringList out;
  auto add = [&](RoadMapItem item, const TStringList& more) {
    if (ticked[std::size_t(item)]) out.insert(out.end(), more.begin(), more.end());
  };
  auto sample = [&](RoadMapItem item) -> const RoadMapSample& { return samples[std::size_t(item)]; };
  auto height = [&](RoadMapItem item) { return roadMapTextHeight(dm, sample(item).size); };
  using I = RoadMapItem;
  add(I::centreLine, centreLineMapLines(dm, sample(I::centreLine).colour));
  add(I::tangents, tangentPolygonMapLines(dm, sample(I::tangents).colour));
  add(I::intersections, intersectionPointMapLines(dm, sample(I::intersections).colour,
                                                  height(I::intersections), sample(I::intersections).font));
  add(I::controlPoints, controlPointMapLines(dm, sample(I::controlPoints).colour, height(I::controlPoints),
                                             sample(I::controlPoints).font));
  add(I::detailPoints, detailPointMapLines(dm, sample(I::detailPoints).colour, height(I::detailPoints),
                                           sample(I::detailPoints).font));
  add(I::kilometrePosts, kilometrePostMapLines(dm, sample(I::kilometrePosts).colour,
                                               height(I::kilometrePosts), sample(I::kilometrePosts).font));
  return out;
}

namespace {

// A full circle is an Arc primitive with the radius set to half the diameter.
DrawPrimitive circleAt(coor_2 centre, double diameter) {
  DrawPrimitive c;
  c.kind = PrimitiveKind::Arc;
  c.pts = {centre};
  c.radius = diameter / 2.0;
  c.fullCircle = true;
  return c;
}

DrawPrimitive textAt(coor_2 at, const std::string& text, double height) {
  return textPrimitive(at, text, height, kRoadCadFont);
}

// A marked point: its circle, and its name beside it (up and to the right of the circle).
void markPoint(TDrawing& d, coor_2 p, const std::string& name, double diameter, double textHeight) {
  d.items.push_back(circleAt(p, diameter));
  // The name sits half a diameter to the right and above the centre, clear of the circle.
  if (!name.empty())
    d.items.push_back(textAt({p.x + diameter / 2.0, p.y + diameter / 2.0}, name, textHeight));
}

// The intersection points of the table the element table came from, with their names.
std::vector<std::pair<std::string, coor_2>> intersectionPoints(const TroadDM& dm) {
  // Same table choice as the tangent polygon; rows lacking a coordinate are left out.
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

// "曲线资料": the curve elements of each intersection point, a block of text on the outer side of
// its curve.
std::vector<DxfTextBlock> curveData(const TroadDM& dm, double textHeight, double markerDiameter) {
  const bool highway = dm.CenterLineDefType == CenterLineDef::highway;
  if (!highway && dm.CenterLineDefType != CenterLineDef::intersectionPoints) return {};
  // The table, its point and name fields, the rows of interior points, and the values listed.
  const Table& t = highway ? dm.ADO_hwjd : dm.ado_roadcal;
  const char* xf = highway ? "JDX" : "X";
  const char* yf = highway ? "JDY" : "Y";
  // The highway table leaves out its first and last rows; the calculation table uses every row. An
  // empty highway table gives end 0, so the loop does not run.
  const std::size_t first = highway ? 1 : 0,
                    end = highway && t.rowCount() > 0 ? t.rowCount() - 1 : t.rowCount();
  // Each pair is the label shown and the field read; the two tables name their spiral and tangent
  // lengths differently.
  const std::vector<std::pair<const char*, const char*>> values =
      highway ? std::vector<std::pair<const char*, const char*>>{{"R", "R"},   {"Ls1", "LS1"}, {"Ls2", "LS2"},
                                                                 {"T1", "T1"}, {"T2", "T2"},   {"L", "L"}}
              : std::vector<std::pair<const char*, const char*>>{{"R", "R"},  {"Ls1", "L1"}, {"Ls2", "L2"},
                                                                 {"T1", "T"}, {"T2", "T2"},  {"L", "L"}};
  // MTEXT lines stand about 5/3 of the text height apart.
  const double width = textHeight * 12.0, height = textHeight * double(values.size() + 2) * 5.0 / 3.0;
  // With six values a block holds eight lines (name, angle, six values): height 8·5/3 ≈ 13.3 text
  // heights, width 12 text heights.
  std::vector<DxfTextBlock> out;
  for (std::size_t r = first; r < end; ++r) {
    const auto x = t.asFloat(r, xf), y = t.asFloat(r, yf);
    if (!x || !y) continue;
    // Angles are stored in DMS form; a negative turn is labelled α左, otherwise α右.
    const double turn = dmsToRad(t.asFloat(r, "angle").value_or(0.0));
    // The highway table's azimuth is treated as the leg after the point, so the turn is subtracted
    // to get the incoming azimuth; the calculation table's direction is used as it stands.
    const double incoming = highway ? dmsToRad(t.asFloat(r, "azimuth").value_or(0.0)) - turn
                                    : dmsToRad(t.asFloat(r, "direction").value_or(0.0));
    std::string text = t.asString(r, highway ? "JDname" : "jdName");
    // \P is the MTEXT paragraph break, one value per line.
    text += std::string("\\P") + (turn < 0.0 ? "α左=" : "α右=") + degToDmsText(std::fabs(turn) * 180.0 / kPi);
    for (const auto& [label, field] : values)
      text += std::string("\\P") + label + "=" + fmtFixed(t.asFloat(r, field).value_or(0.0), 3);
    // The gap clears the marker circle plus one text height.
    const coor_2 corner =
        curveDataCorner({*x, *y}, incoming, turn, width, height, markerDiameter / 2.0 + textHeight);
    out.push_back({corner, textHeight, width, text});
  }
  return out;
}

// A control point: a triangle about it, a point at its centre and its name beside it.
void markControlPoint(TDrawing& d, coor_2 p, const std::string& name, double size, double textHeight) {
  coor_2 corners[3];
  for (int k = 0; k < 3; ++k) {
    const double a = k * 2.0 * kPi / 3.0;
    corners[k] = {p.x + size / 2.0 * std::cos(a), p.y + size / 2.0 * std::sin(a)};
  }
  for (int k = 0; k < 3; ++k) {
    DrawPrimitive side;
    side.kind = PrimitiveKind::Line;
    side.pts = {corners[k], corners[(k + 1) % 3]};
    d.items.push_back(side);
  }
  DrawPrimitive dot;
  dot.kind = PrimitiveKind::Point;
  dot.pts = {p};
  d.items.push_back(dot);
  if (!name.empty()) d.items.push_back(textAt({p.x + size / 2.0, p.y + size / 2.0}, name, textHeight));
}

// The projection parameter is clamped to [0,1] so the nearest point stays on the segment; a
// zero-length segment measures to a. Example: p=(1,1), a=(0,0), b=(2,0) gives t=0.5 and distance
// 1.
double distanceToSegment(coor_2 p, coor_2 a, coor_2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

}  // namespace

// The single cubic from spiralCtrlPnts is kept when close enough; otherwise the piece count
// doubles from 2 until the deviation meets the tolerance or 4096 pieces are reached, whichever
// comes first. The chain always holds 1+3n points.
coor2s spiralBezierChain(const TCurveUnit& u, double tolerance) {
  const auto whole = spiralCtrlPnts(u);
  coor2s chain(whole.begin(), whole.end());
  if (bezierChainDeviation(u, chain) <= tolerance) return chain;
  // The cubic parabola behind those control points strays from a long or sharp clothoid, and
  // stays off it however finely it is cut. Pieces instead: each Bézier starts and ends on the
  // clothoid along its tangents, its handles as long as those of a circular arc of the same turn.
  constexpr int kMostPieces = 4096;
  for (int pieces = 2;; pieces *= 2) {
    chain.assign(1, whole.front());
    tPointBear a = unitPoint(u, 0.0);
    for (int k = 1; k <= pieces; ++k) {
      const tPointBear b = unitPoint(u, u.s0 * k / pieces);
      // remainder brings the azimuth change into [−π, π], so a change that crosses north does not
      // read as almost a full turn.
      const double turn = std::fabs(std::remainder(b.b - a.b, 2.0 * kPi)), length = u.s0 / pieces;
      // For a circular arc of turn θ and length L the handle is L·4/3·tan(θ/4)/θ, tending to L/3
      // on a straight. A quarter circle of radius R (L=πR/2) gives about 0.5523R.
      const double handle = turn > 1e-12 ? length * 4.0 / 3.0 * std::tan(turn / 4.0) / turn : length / 3.0;
      chain.push_back({a.x + handle * std::cos(a.b), a.y + handle * std::sin(a.b)});
      chain.push_back({b.x - handle * std::cos(b.b), b.y - handle * std::sin(b.b)});
      chain.push_back({b.x, b.y});
      a = b;
    }
    // The last point is set to the single curve's end point, so both forms finish on the same
    // point.
    chain.back() = whole.back();
    if (pieces >= kMostPieces || bezierChainDeviation(u, chain) <= tolerance) return chain;
  }
}

// Fewer than three points make no whole segment and read as zero deviation. The result is the
// worst, over 17 samples per piece, of the nearest distance from a true clothoid point to the
// flattened Bézier polyline.
double bezierChainDeviation(const TCurveUnit& u, const coor2s& chain) {
  const std::size_t segments = chain.size() / 3;
  if (segments == 0) return 0.0;
  constexpr int kSteps = 64, kSamples = 16;
  double worst = 0.0;
  for (std::size_t s = 0; s < segments; ++s) {
    // Points of piece s against the polyline of its segment and the neighbours, so that a point
    // near a join finds its nearest part.
    const std::size_t from = s == 0 ? 0 : s - 1, to = std::min(segments, s + 2);
    const coor2s drawn = bezierChainPoints(
        coor2s(chain.begin() + std::ptrdiff_t(3 * from), chain.begin() + std::ptrdiff_t(3 * to + 1)), kSteps);
    for (int j = 0; j <= kSamples; ++j) {
      // Samples assume equal arc length per piece, which holds for chains built by
      // spiralBezierChain.
      const tPointBear q = unitPoint(u, u.s0 * (double(s) + double(j) / kSamples) / double(segments));
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k + 1 < drawn.size(); ++k)
        best = std::min(best, distanceToSegment({q.x, q.y}, drawn[k], drawn[k + 1]));
      worst = std::max(worst, best);
    }
  }
  return worst;
}

// Example: incoming 0, turn π/2 gives (bx, by) = (−1, 1), so the block direction is (0.707,
// −0.707), away from the inside of the bend.
coor_2 curveDataCorner(coor_2 jd, double incoming, double turn, double width, double height, double gap) {
  // The legs leave the point backwards and forwards; the curve lies between them, the block on
  // the other side.
  const double bx = -std::cos(incoming) + std::cos(incoming + turn),
               by = -std::sin(incoming) + std::sin(incoming + turn);
  // n is the length of the sum of the backward and forward unit legs; it is near zero only when
  // the line goes straight on.
  const double n = std::hypot(bx, by);
  // A point where the line goes straight on has no inside: the block goes to its right.
  const double ox = n > 1e-9 ? -bx / n : std::cos(incoming + kPi / 2.0),
               oy = n > 1e-9 ? -by / n : std::sin(incoming + kPi / 2.0);
  // The centre as far out as the block's half extent in that direction, so that all of it lies
  // beyond the gap.
  const double reach = gap + std::fabs(ox) * height / 2.0 + std::fabs(oy) * width / 2.0;
  return {jd.x + ox * reach + height / 2.0, jd.y + oy * reach - width / 2.0};
}

// Returns false, with the reason in *why when given, on no element rows, alignment problems or DXF
// writer problems; dxf is then left as it was. A layer name missing from kRoadCadLayers resolves
// to the first layer.
bool roadDxf(const TroadDM& dm, TStringList& dxf, std::string* why, const RoadCadOptions& o) {
  const TStringList centreLines = centreLineMapLines(dm, 0x0000FF);
  if (centreLines.empty()) {
    if (why) *why = "线路没有线元，请先输入中线并转换";
    return false;
  }
  // A line whose points cannot be trusted is not drawn either.
  if (const RoadAlignment a = RoadAlignment::fromElements(dm); !a.problems().empty()) {
    if (why) *why = a.problems().front().text;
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
  layer("控制点").colour = 0xFF00FF;
  if (o.centreLine) {
    // Straights and arcs as lines and arcs; spirals as Bézier chains instead of the map's polylines.
    DxfLayer& centre = layer("中线");
    centre.drawing = parseDrawCommands(centreLines);
    auto& items = centre.drawing.items;
    for (const DrawPrimitive& p : items)
      if (p.kind == PrimitiveKind::Polyline && p.line >= 1) {
        const TCurveUnit u = dm.rowToUnit(static_cast<std::size_t>(p.line - 1));
        if (u.s0 > 0.0)
          centre.splines.push_back(
              spiralBezierChain(u, o.smooth ? kSmoothSpiralFitTolerance : kSpiralFitTolerance));
      }
    // Every polyline is removed after the pass, whether or not a chain replaced it.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const DrawPrimitive& p) { return p.kind == PrimitiveKind::Polyline; }),
                items.end());
  }
  if (o.tangents) layer("切线").drawing = parseDrawCommands(tangentPolygonMapLines(dm, 0x00FF00));
  if (o.intersectionPoints) {
    for (const auto& [name, p] : intersectionPoints(dm))
      markPoint(layer("交点").drawing, p, name, o.intersectionDiameter, o.intersectionTextHeight);
    layer("曲线资料").textBlocks = curveData(dm, o.intersectionTextHeight, o.intersectionDiameter);
  }
  // Survey points are drawn whenever given; no option switches them off.
  for (const auto& [name, p] : o.surveyPoints)
    markControlPoint(layer("控制点").drawing, p, name, o.intersectionDiameter, o.intersectionTextHeight);
  const Table& elm = dm.ado_elm;
  // Labels stand 1.5 control diameters from the point, perpendicular to the element's azimuth, on
  // the side chosen by labelsOnRight.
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
  // Every primitive takes its layer's colour, replacing whatever the map commands gave it.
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
