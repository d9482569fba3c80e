// The screen map without widgets: the extent of a drawing, the view transform between world
// coordinates (x north, y east, metres) and screen pixels (u to the right, v downwards) with its
// zoom and pan steps, the measuring functions and the point-symbol shapes. North is up and east
// to the right. The window only paints what these give.
#pragma once

#include <vector>

#include "graphics/draw_commands.h"

namespace orvik {

struct WorldBox {
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  bool empty = true;

  void add(coor_2 p);
  void add(const WorldBox& b);
};

WorldBox namedPointsExtent(const TDrawing& d);
// Every drawn primitive (arcs by their true extent); named points that draw nothing are not in it.
WorldBox drawingExtent(const TDrawing& d);
// Both together, with the room texts take to the right of and above their insertion points:
// what a window fits its view to.
WorldBox fullExtent(const TDrawing& d);
// The width a text of the given height takes, estimated: Latin characters 0.6 of the height,
// others (Chinese) the full height.
double textWidthEstimate(const std::string& utf8, double height);

// The arc of an Arc primitive as world points, no chord turning more than maxStep radians.
coor2s arcPolyline(const DrawPrimitive& arc, double maxStep = 0.02);

struct ScreenPoint {
  double u = 0.0;  // pixels to the right
  double v = 0.0;  // pixels down
};

enum class MapKey { Left, Right, Up, Down, PageUp, PageDown };

class MapView {
 public:
  // Zoom factors: the "放大"/"缩小" commands and the zoom keys, and one wheel notch.
  static constexpr double kZoomStep = 2.0;
  static constexpr double kWheelStep = 1.25;
  // An arrow key moves the picture by this part of the window, a page key by a whole window.
  static constexpr double kArrowPart = 0.1;

  MapView() = default;
  MapView(int width, int height) : width_(width), height_(height) {}

  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  coor_2 centre() const { return centre_; }
  double scale() const { return scale_; }  // pixels per metre
  void setView(coor_2 centre, double scale);

  ScreenPoint toScreen(coor_2 world) const;
  coor_2 toWorld(ScreenPoint s) const;
  // The world box the window shows (for skipping invisible elements).
  WorldBox visibleBox() const;

  // Whole box in view with a margin of the given part of the window on each side; an empty box
  // leaves the view unchanged, a single point keeps the scale.
  void fit(const WorldBox& box, double margin = 0.05);
  // Zoom by factor (> 1 enlarges) keeping the world point under the screen point where it is.
  void zoomAt(double factor, ScreenPoint anchor);
  void zoomIn() { zoomAt(kZoomStep, {width_ / 2.0, height_ / 2.0}); }
  void zoomOut() { zoomAt(1.0 / kZoomStep, {width_ / 2.0, height_ / 2.0}); }
  // Wheel notches (positive: away from the user, enlarges) about the mouse position.
  void wheel(double notches, ScreenPoint mouse);
  // Moves the picture by du, dv pixels (dragging).
  void panPixels(double du, double dv);
  // The view moves the way the key points (Up looks further north, the picture moves down):
  // arrows by a tenth of the window, PageUp/PageDown by a whole window height.
  void panKey(MapKey key);

 private:
  int width_ = 800;
  int height_ = 600;
  coor_2 centre_;
  double scale_ = 1.0;
};

// Measuring on the map.
double measureDistance(coor_2 a, coor_2 b);
// Azimuth from a to b, radians clockwise from north, in [0, 2π).
double measureAzimuth(coor_2 a, coor_2 b);
// The angle at vertex turning clockwise from the ray towards `from` to the ray towards `to`, in
// [0, 2π) (a surveyor's horizontal angle, left point to right point).
double measureAngle(coor_2 vertex, coor_2 from, coor_2 to);

// The named point nearest to a world point within maxDistance, or nullptr.
const NamedPoint* nearestNamedPoint(const TDrawing& d, coor_2 p, double maxDistance);

// The screen shape of a "PN" symbol of the given size in pixels: an upright triangle around a
// known point ('T'), a circle around any other point.
struct SymbolShape {
  bool circle = false;
  ScreenPoint centre;
  double radius = 0.0;
  std::vector<ScreenPoint> polygon;  // closed: the first vertex repeats at the end
};
SymbolShape symbolShape(char kind, ScreenPoint at, double size);

// The zoom factor of one "放大" step from the zoom-step setting in percent (20 → 1.2); a setting
// that is not a usable percentage (not above 0, above 900, not a number) gives the default 1.2.
double zoomStepFactor(double percent);

// The screen line widths the settings offer, by index ("0.1mm" … "3.0mm"); an index outside the
// list gives 0.3 mm, the default.
double screenLineWidthMm(int index);

// Pixel height of a text of the given world height at the view scale, never below minPixels so
// that labels stay legible when zoomed out, and never above maxPixels.
double textPixelHeight(double worldHeight, double scale, double minPixels = 8.0, double maxPixels = 2000.0);

}  // namespace orvik
