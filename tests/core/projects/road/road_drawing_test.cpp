// The centre line as drawing commands: every element drawn, each starting where the one before
// ended.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/draw_commands.h"
#include "graphics/dxf_export.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_input.h"

namespace orvik {
namespace {

TEST(RoadDrawing, CentreLineCommandsDrawTheElementsEndToEnd) {
  RoadProject prj;
  setIntersectionPoints(
      prj.dm,
      {{"QD", 0, 0}, {"JD1", 800, 300, 600, 100, 100}, {"JD2", 1500, -200, 500, 80, 0}, {"ZD", 2300, 0}},
      0.0);
  prj.dm.transform_elmDef(CenterLineDef::highway, false);
  const TStringList lines = centreLineMapLines(prj.dm, 255);
  ASSERT_EQ(lines.size(), prj.dm.ado_elm.rowCount());
  EXPECT_EQ(lines[0].rfind("0RB,0,0,0,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), ",,,255");
  // JD1 turns left: its arc and spirals carry negative radii.
  bool left = false;
  for (const std::string& l : lines) left = left || l.find(",-600,") != std::string::npos;
  EXPECT_TRUE(left);
  const TDrawing d = parseDrawCommands(lines);
  EXPECT_TRUE(d.problems.empty()) << d.problems.front().message;
  std::size_t drawn = 0;
  for (std::size_t r = 0; r < prj.dm.ado_elm.rowCount(); ++r) drawn += *prj.dm.ado_elm.asFloat(r, "S") > 0.0;
  ASSERT_EQ(d.items.size(), lines.size());
  for (const DrawPrimitive& p : d.items) EXPECT_EQ(p.colour, 255);
  for (std::size_t k = 0; k + 1 < d.items.size(); ++k) {
    // Arcs hold their centre, not their ends.
    if (d.items[k].kind == PrimitiveKind::Arc || d.items[k + 1].kind == PrimitiveKind::Arc ||
        d.items[k].pts.empty())
      continue;
    const coor_2 end = d.items[k].pts.back();
    const coor_2 next = d.items[k + 1].pts.empty() ? end : d.items[k + 1].pts.front();
    EXPECT_LT(std::hypot(end.x - next.x, end.y - next.y), 1e-3) << k;
  }
  EXPECT_GT(drawn, 5u);
  EXPECT_TRUE(drawCommandsToDxf(lines).problems.empty());
}

}  // namespace
}  // namespace orvik
