/*
 * Computes world extents of a drawing, converts between world coordinates (x north, y east) and
 * screen pixels for a pannable, zoomable view, and provides the measuring, snapping and
 * display-setting helpers. MapView holds the window size, world centre and pixels-per-metre scale;
 * toScreen and toWorld are exact inverses of each other, and fit, zoomAt and the pan methods only
 * change centre_ and scale_.
 */
#include "graphics/screen_map.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/angles.h"

namespace orvik {

void WorldBox::add(coor_2 p) {
  // Points with a NaN or infinite coordinate are ignored, so one bad primitive cannot spoil the
  // extent.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (empty) {
    minX = maxX = p.x;
    minY = maxY = p.y;
    empty = false;
    return;
  }
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
  minY = std::min(minY, p.y);
  maxY = std::max(maxY, p.y);
}

void WorldBox::add(const WorldBox& b) {
  if (b.empty) return;
  // The two corners are enough: together they widen this box to cover all of b.
  add(coor_2{b.minX, b.minY});
  add(coor_2{b.maxX, b.maxY});
}

WorldBox namedPointsExtent(const TDrawing& d) {
  WorldBox box;
  for (const NamedPoint& p : d.points) box.add(p.p);
  return box;
}

namespace {

// Whether the counter-clockwise arc from a0 to a1 passes the drawing angle a.
bool arcPasses(const DrawPrimitive& arc, double a) {
  if (arc.fullCircle) return true;
  const double twoPi = 2.0 * kPi;
  // Adding 2π before fmod maps a wrap through east into the range, e.g. start 350°, end 10° gives
  // span 20°, and angle 0 gives rel 10°, so it passes; equal start and end give span 0.
  double span = std::fmod(arc.endAngle - arc.startAngle + twoPi, twoPi);
  double rel = std::fmod(a - arc.startAngle + twoPi, twoPi);
  return rel <= span;
}

// World point on a circle at a drawing angle (counter-clockwise from east).
coor_2 onCircle(coor_2 c, double r, double angle) {
  // Angle 0 gives (c.x, c.y + r), east of the centre; angle π/2 gives (c.x + r, c.y), north, so
  // the angle turns counter-clockwise from east.
  return {c.x + r * std::sin(angle), c.y + r * std::cos(angle)};
}

}  // namespace

WorldBox drawingExtent(const TDrawing& d) {
  WorldBox box;
  for (const DrawPrimitive& p : d.items) {
    if (p.kind == PrimitiveKind::Arc) {
      const coor_2 c = p.pts[0];
      box.add(onCircle(c, p.radius, p.startAngle));
      box.add(onCircle(c, p.radius, p.endAngle));
      // Besides the two ends, the extent of an arc can only reach the east, north, west or south
      // extreme points, and only if the arc passes them.
      for (int q = 0; q < 4; ++q)
        if (arcPasses(p, q * kPi / 2.0)) box.add(onCircle(c, p.radius, q * kPi / 2.0));
      continue;
    }
    for (const coor_2& q : p.pts) box.add(q);
  }
  return box;
}

double textWidthEstimate(const std::string& utf8, double height) {
  double em = 0.0;
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      em += 0.6;
    } else if ((b & 0xC0) != 0x80) {
      em += 1.0;  // the lead byte of a multi-byte character
    }
  }
  return em * std::fabs(height);
}

WorldBox fullExtent(const TDrawing& d) {
  WorldBox box = namedPointsExtent(d);
  box.add(drawingExtent(d));
  for (const DrawPrimitive& p : d.items)
    if (p.kind == PrimitiveKind::Text && !p.pts.empty())
      box.add(coor_2{p.pts[0].x + std::fabs(p.height), p.pts[0].y + textWidthEstimate(p.text, p.height)});
  return box;
}

coor2s arcPolyline(const DrawPrimitive& arc, double maxStep) {
  const double twoPi = 2.0 * kPi;
  const double span = arc.fullCircle ? twoPi : std::fmod(arc.endAngle - arc.startAngle + twoPi, twoPi);
  // n is the smallest chord count whose step does not exceed maxStep, floored at 1e-4 and capped
  // at 100000: a quarter circle with maxStep 0.02 gives ceil(78.54) = 79 chords, 80 points; a full
  // circle ends on its start point.
  const int n = std::clamp(static_cast<int>(std::ceil(span / std::max(maxStep, 1e-4))), 1, 100000);
  coor2s out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) out.push_back(onCircle(arc.pts[0], arc.radius, arc.startAngle + span * i / n));
  return out;
}

void MapView::resize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void MapView::setView(coor_2 centre, double scale) {
  centre_ = centre;
  // The centre is always taken, but a zero, negative or non-finite scale keeps the old one.
  if (scale > 0.0 && std::isfinite(scale)) scale_ = scale;
}

ScreenPoint MapView::toScreen(coor_2 w) const {
  // East (y) runs to the right and north (x) runs up, so x is subtracted from the downward v.
  return {width_ / 2.0 + (w.y - centre_.y) * scale_, height_ / 2.0 - (w.x - centre_.x) * scale_};
}

coor_2 MapView::toWorld(ScreenPoint s) const {
  return {centre_.x - (s.v - height_ / 2.0) / scale_, centre_.y + (s.u - width_ / 2.0) / scale_};
}

WorldBox MapView::visibleBox() const {
  WorldBox b;
  b.add(toWorld({0.0, 0.0}));
  b.add(toWorld({static_cast<double>(width_), static_cast<double>(height_)}));
  return b;
}

void MapView::fit(const WorldBox& box, double margin) {
  if (box.empty) return;
  centre_ = {(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
  // usable is the window part left after both margins, at least 0.1.
  const double usable = std::max(1.0 - 2.0 * margin, 0.1);
  const double dx = box.maxX - box.minX, dy = box.maxY - box.minY;
  double s = std::numeric_limits<double>::infinity();
  if (dx > 0.0) s = std::min(s, height_ * usable / dx);
  // World x spans map to the window height and y spans to its width: with margin 0.05, a box 100
  // north by 200 east in 800×600 pixels gives min(540/100, 720/200) = 3.6 px/m. A single point
  // leaves s infinite, so only the centre changes.
  if (dy > 0.0) s = std::min(s, width_ * usable / dy);
  if (std::isfinite(s) && s > 0.0) scale_ = s;
}

void MapView::zoomAt(double factor, ScreenPoint anchor) {
  // The negated test also rejects NaN.
  if (!(factor > 0.0) || !std::isfinite(factor)) return;
  const coor_2 fixed = toWorld(anchor);
  scale_ *= factor;
  // Put the anchored world point back under the anchor.
  const coor_2 now = toWorld(anchor);
  centre_.x += fixed.x - now.x;
  centre_.y += fixed.y - now.y;
}

void MapView::wheel(double notches, ScreenPoint mouse) { zoomAt(std::pow(kWheelStep, notches), mouse); }

void MapView::panPixels(double du, double dv) {
  // Dragging the picture right (du > 0) means looking further west; dragging down (dv > 0) means
  // looking further north.
  centre_.y -= du / scale_;
  centre_.x += dv / scale_;
}

void MapView::panKey(MapKey key) {
  const double stepU = width_ * kArrowPart, stepV = height_ * kArrowPart;
  switch (key) {
    case MapKey::Left:
      // Left moves the picture right, so the view looks further west.
      panPixels(stepU, 0.0);
      break;
    case MapKey::Right:
      panPixels(-stepU, 0.0);
      break;
    case MapKey::Up:
      panPixels(0.0, stepV);
      break;
    case MapKey::Down:
      panPixels(0.0, -stepV);
      break;
    case MapKey::PageUp:
      panPixels(0.0, height_);
      break;
    case MapKey::PageDown:
      panPixels(0.0, -height_);
      break;
  }
}

double measureDistance(coor_2 a, coor_2 b) { return pointDistance(a, b); }

double measureAzimuth(coor_2 a, coor_2 b) { return inverseProblem(a, b).second; }

double measureAngle(coor_2 vertex, coor_2 from, coor_2 to) {
  double a = measureAzimuth(vertex, to) - measureAzimuth(vertex, from);
  // One correction each way suffices, as both azimuths lie in [0, 2π): to 30°, from 350° gives
  // −320° + 360° = 40°.
  if (a < 0.0) a += 2.0 * kPi;
  if (a >= 2.0 * kPi) a -= 2.0 * kPi;
  return a;
}

const NamedPoint* nearestNamedPoint(const TDrawing& d, coor_2 p, double maxDistance) {
  const NamedPoint* best = nullptr;
  double bestD = maxDistance;
  for (const NamedPoint& q : d.points) {
    const double dist = pointDistance(p, q.p);
    // Inclusive, so a point exactly at maxDistance snaps, and on equal distances the later point
    // in d.points wins.
    if (dist <= bestD) {
      bestD = dist;
      best = &q;
    }
  }
  return best;
}

SymbolShape symbolShape(char kind, ScreenPoint at, double size) {
  SymbolShape s;
  s.centre = at;
  s.radius = std::fabs(size) / 2.0;
  if (kind != 'T') {
    s.circle = true;
    return s;
  }
  const double r = s.radius, c = std::cos(kPi / 6.0), h = std::sin(kPi / 6.0);
  // Screen v grows downwards, so the vertex at v − r is the apex on top; the first vertex repeats
  // to close the outline.
  s.polygon = {{at.u - r * c, at.v + r * h},
               {at.u, at.v - r},
               {at.u + r * c, at.v + r * h},
               {at.u - r * c, at.v + r * h}};
  return s;
}

double zoomStepFactor(double percent) {
  // The negated tests also catch NaN; 900 % gives the largest factor, 10.
  if (!(percent > 0.0) || !(percent <= 900.0)) return 1.2;
  return 1.0 + percent / 100.0;
}

double screenLineWidthMm(int index) {
  static constexpr double kWidths[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.5, 2.0, 3.0};
  // The list has 14 widths, indices 0 to 13.
  if (index < 0 || index >= static_cast<int>(std::size(kWidths))) return 0.3;
  return kWidths[index];
}

double textPixelHeight(double worldHeight, double scale, double minPixels, double maxPixels) {
  const double px = std::fabs(worldHeight) * scale;
  // NaN and infinite heights or scales give the maximum.
  if (!std::isfinite(px)) return maxPixels;
  return std::clamp(px, minPixels, maxPixels);
}

}  // namespace orvik
