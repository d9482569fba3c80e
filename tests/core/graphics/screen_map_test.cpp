#include "graphics/screen_map.h"

#include "graphics/quab_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"
#include "ezdxf_check.h"

namespace orvik {
namespace {

TEST(ScreenMap, NorthIsUpAndEastIsRight) {
  MapView v(800, 600);
  v.setView({1000, 2000}, 2.0);
  const ScreenPoint c = v.toScreen({1000, 2000});
  EXPECT_DOUBLE_EQ(c.u, 400);
  EXPECT_DOUBLE_EQ(c.v, 300);
  const ScreenPoint n = v.toScreen({1010, 2000});  // 10 m north: 20 px up
  EXPECT_DOUBLE_EQ(n.u, 400);
  EXPECT_DOUBLE_EQ(n.v, 280);
  const ScreenPoint e = v.toScreen({1000, 2010});  // 10 m east: 20 px right
  EXPECT_DOUBLE_EQ(e.u, 420);
  EXPECT_DOUBLE_EQ(e.v, 300);
  const coor_2 w = v.toWorld({123, 456});
  const ScreenPoint back = v.toScreen(w);
  EXPECT_NEAR(back.u, 123, 1e-9);
  EXPECT_NEAR(back.v, 456, 1e-9);
}

TEST(ScreenMap, FitShowsTheWholeDrawing) {
  const TDrawing d = parseDrawCommands({"1,A,0,0", "1,B,100,50", "0RA,0,0,0,0,15.707963,10,0,0"});
  const WorldBox box = fullExtent(d);
  EXPECT_DOUBLE_EQ(box.maxX, 100);
  EXPECT_DOUBLE_EQ(box.maxY, 50);
  MapView v(800, 600);
  v.fit(box);
  for (const coor_2& p : {coor_2{0, 0}, coor_2{100, 50}, coor_2{50, 25}}) {
    const ScreenPoint s = v.toScreen(p);
    EXPECT_GE(s.u, 0);
    EXPECT_LE(s.u, 800);
    EXPECT_GE(s.v, 0);
    EXPECT_LE(s.v, 600);
  }
  // The taller side decides: 100 m north into 90 % of 600 px.
  EXPECT_NEAR(v.scale(), 5.4, 1e-12);
  const WorldBox seen = v.visibleBox();
  EXPECT_LE(seen.minX, 0);
  EXPECT_GE(seen.maxX, 100);
}

TEST(ScreenMap, FitLeavesRoomForTexts) {
  // A title above and to the right of the points: its height and width are in the extent.
  const TDrawing d = parseDrawCommands({"1,A,0,0", "1,B,100,50", "T,100,0,ab中线,10,0,宋体"});
  EXPECT_DOUBLE_EQ(textWidthEstimate("ab中线", 10.0), 32.0);
  const WorldBox box = fullExtent(d);
  EXPECT_DOUBLE_EQ(box.maxX, 110);
  EXPECT_DOUBLE_EQ(box.maxY, 50);
  EXPECT_DOUBLE_EQ(fullExtent(parseDrawCommands({"1,A,0,0", "T,0,40,中线,10"})).maxY, 60);
}

TEST(ScreenMap, ArcExtentIsTheTrueOne) {
  // A half circle of radius 10 about (0, 0) on the east side, from north to south.
  const TDrawing d = parseDrawCommands({"0TA,0,0,0,10,0,180,0,0"});
  const WorldBox b = drawingExtent(d);
  EXPECT_NEAR(b.maxY, 10, 1e-9);
  EXPECT_NEAR(b.minY, 0, 1e-9);
  EXPECT_NEAR(b.minX, -10, 1e-9);
  EXPECT_NEAR(b.maxX, 10, 1e-9);
  const coor2s pts = arcPolyline(d.items[0]);
  for (const coor_2& p : pts) {
    EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-9);
    EXPECT_GE(p.y, -1e-9);
  }
}

TEST(ScreenMap, ZoomKeepsThePointUnderTheMouse) {
  MapView v(640, 480);
  v.setView({500, 500}, 1.0);
  const ScreenPoint mouse{100, 50};
  const coor_2 before = v.toWorld(mouse);
  v.wheel(3, mouse);
  EXPECT_NEAR(v.scale(), std::pow(MapView::kWheelStep, 3), 1e-12);
  const coor_2 after = v.toWorld(mouse);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  v.zoomIn();
  v.zoomOut();
  EXPECT_NEAR(v.scale(), std::pow(MapView::kWheelStep, 3), 1e-12);
  EXPECT_NEAR(v.toWorld(mouse).x, before.x, 1e-9);
}

TEST(ScreenMap, KeysMoveTheViewTheWayTheyPoint) {
  struct Case {
    MapKey key;
    double dNorth, dEast;  // movement of the view centre, metres at 1 px/m on 1000 × 500
  };
  const Case cases[] = {{MapKey::Up, 50, 0},     {MapKey::Down, -50, 0},   {MapKey::Left, 0, -100},
                        {MapKey::Right, 0, 100}, {MapKey::PageUp, 500, 0}, {MapKey::PageDown, -500, 0}};
  for (const Case& c : cases) {
    MapView v(1000, 500);
    v.setView({0, 0}, 1.0);
    v.panKey(c.key);
    EXPECT_NEAR(v.centre().x, c.dNorth, 1e-9) << int(c.key);
    EXPECT_NEAR(v.centre().y, c.dEast, 1e-9) << int(c.key);
  }
  MapView v(1000, 500);
  v.setView({0, 0}, 2.0);
  const coor_2 grabbed = v.toWorld({10, 10});
  v.panPixels(30, -20);  // drag: the grabbed point follows the mouse
  const ScreenPoint s = v.toScreen(grabbed);
  EXPECT_NEAR(s.u, 40, 1e-9);
  EXPECT_NEAR(s.v, -10, 1e-9);
}

TEST(ScreenMap, MeasuringDistancesAndAngles) {
  EXPECT_NEAR(measureDistance({0, 0}, {30, 40}), 50, 1e-12);
  EXPECT_NEAR(measureAzimuth({0, 0}, {0, 10}), kPi / 2, 1e-15);
  // At the vertex, clockwise from the north ray to the east ray: 90°; the other way: 270°.
  EXPECT_NEAR(measureAngle({0, 0}, {10, 0}, {0, 10}), kPi / 2, 1e-15);
  EXPECT_NEAR(measureAngle({0, 0}, {0, 10}, {10, 0}), 3 * kPi / 2, 1e-15);
  EXPECT_NEAR(measureAngle({5, 5}, {6, 5}, {6, 5}), 0, 1e-15);
}

TEST(ScreenMap, SnapsToTheNearestNamedPoint) {
  const TDrawing d = parseDrawCommands({"1,A,0,0", "2,B,10,0", "3,C,10,1"});
  EXPECT_EQ(nearestNamedPoint(d, {9.8, 0.9}, 2)->name, "C");
  EXPECT_EQ(nearestNamedPoint(d, {0.5, 0}, 2)->name, "A");
  EXPECT_EQ(nearestNamedPoint(d, {5, 5}, 2), nullptr);
}

TEST(ScreenMap, PointSymbols) {
  const TDrawing d = parseDrawCommands({"1,K1,0,0", "2,N1,10,0", "PN,K1,T,8,255", "PN,n1,R,6,0"});
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].kind, PrimitiveKind::Symbol);
  EXPECT_EQ(d.items[0].symbolKind, 'T');
  EXPECT_EQ(d.items[1].symbolKind, 'R');
  EXPECT_EQ(d.items[1].text, "N1");
  const SymbolShape t = symbolShape('T', {100, 100}, 8);
  EXPECT_FALSE(t.circle);
  ASSERT_EQ(t.polygon.size(), 4u);
  EXPECT_DOUBLE_EQ(t.polygon[1].v, 96);  // apex up
  const SymbolShape r = symbolShape('R', {100, 100}, 6);
  EXPECT_TRUE(r.circle);
  EXPECT_DOUBLE_EQ(r.radius, 3);
}

TEST(ScreenMap, SettingsOfTheScreenMap) {
  // Zoom step in percent; unusable settings fall back to the default step.
  const std::vector<std::pair<double, double>> zoom = {
      {20.0, 1.2}, {100.0, 2.0}, {5.0, 1.05}, {0.0, 1.2}, {-10.0, 1.2}, {1e6, 1.2}, {std::nan(""), 1.2}};
  for (const auto& [percent, factor] : zoom) EXPECT_DOUBLE_EQ(zoomStepFactor(percent), factor) << percent;
  EXPECT_DOUBLE_EQ(screenLineWidthMm(0), 0.1);
  EXPECT_DOUBLE_EQ(screenLineWidthMm(2), 0.3);
  EXPECT_DOUBLE_EQ(screenLineWidthMm(13), 3.0);
  EXPECT_DOUBLE_EQ(screenLineWidthMm(14), 0.3);
  EXPECT_DOUBLE_EQ(screenLineWidthMm(-1), 0.3);
  // Texts follow the zoom, within legible limits.
  EXPECT_DOUBLE_EQ(textPixelHeight(10.0, 2.0), 20.0);
  EXPECT_DOUBLE_EQ(textPixelHeight(10.0, 0.1), 8.0);
  EXPECT_DOUBLE_EQ(textPixelHeight(10.0, 1e6), 2000.0);
  EXPECT_DOUBLE_EQ(textPixelHeight(-10.0, 2.0), 20.0);
}

TEST(QuabMap, OpenZoomMeasureAndExport) {
  TQuabMap map;
  map.view.resize(800, 600);
  map.setCommands({"1,A,100,100", "2,B,130,140", "BN,A,B,255", "DS,A,B,0"});
  ASSERT_EQ(map.drawing.items.size(), 1u);
  map.view.zoomIn();
  // Clicks a few pixels off the points snap to them: 30 m north and 40 m east is 50 m.
  map.measure.start(MeasureMode::Distance);
  const ScreenPoint a = map.view.toScreen({100, 100}), b = map.view.toScreen({130, 140});
  EXPECT_FALSE(map.measureClick({a.u + 2, a.v - 1}));
  EXPECT_TRUE(map.measureClick({b.u - 1, b.v + 2}));
  EXPECT_DOUBLE_EQ(map.measure.value(), 50.0);
  EXPECT_EQ(map.measure.result(), "距离：50.0000 m  方位角：53.0748");
  // An angle: at A from north round to B.
  map.measure.start(MeasureMode::Angle);
  map.measureClick(a);
  map.measureClick(map.view.toScreen({200, 100}));
  EXPECT_TRUE(map.measureClick(b));
  EXPECT_EQ(map.measure.result(), "角度：53.0748");
  // Far from any point a click stays where it is.
  map.measure.start(MeasureMode::Distance);
  map.measureClick(map.view.toScreen({115, 115}));
  EXPECT_NEAR(map.measure.points()[0].x, 115, 1e-9);
  // Edited lines are read again; the unknown "DS" line stays in the list.
  map.drawCmdTxts.push_back("TN,A,2,0");
  map.refresh();
  EXPECT_EQ(map.drawing.items.size(), 2u);
  EXPECT_EQ(map.drawCmdTxts.size(), 5u);
  // Export: the same writer as orvik-cli dxf, read back by ezdxf.
  const auto path = test::ezdxfTempDir() / "quab_map.dxf";
  const DxfResult r = map.exportDxf(path.string());
  EXPECT_TRUE(r.problems.empty());
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto back = test::ezdxfRead(path);
  EXPECT_TRUE(back.ok) << back.errors;
  EXPECT_THAT(back.listing, testing::EndsWith("\nLINE\nTEXT A\n"));
}

}  // namespace
}  // namespace orvik
