// The centre line as drawing commands: every element drawn, each starting where the one before
// ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "graphics/draw_commands.h"
#include "graphics/dxf_export.h"
#include "projects/road/road_drawing.h"
#include "projects/road/road_input.h"

namespace orvik {
namespace {

// Two curves of the highway method, the first turning left with equal spirals, the second right
// with an entry spiral only.
void twoCurves(RoadProject& prj) {
  setIntersectionPoints(
      prj.dm,
      {{"QD", 0, 0}, {"JD1", 800, 300, 600, 100, 100}, {"JD2", 1500, -200, 500, 80, 0}, {"ZD", 2300, 0}},
      0.0);
  prj.dm.transform_elmDef(CenterLineDef::highway, false);
}

TEST(RoadDrawing, CentreLineCommandsDrawTheElementsEndToEnd) {
  RoadProject prj;
  twoCurves(prj);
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

namespace orvik {
namespace {

coor_2 bezierAt(const coor2s& c, std::size_t segment, double t) {
  const coor_2* p = &c[3 * segment];
  const double u = 1.0 - t;
  const double b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  coor_2 q{0.0, 0.0};
  for (int k = 0; k < 4; ++k) q.x += b[k] * p[k].x, q.y += b[k] * p[k].y;
  return q;
}

// Spirals in the drawing: Bézier segments end to end, tangent at both ends, and every point of the
// clothoid within the tolerance of the curve drawn, for gentle and sharp, entry, exit and
// incomplete spirals.
TEST(RoadDrawing, SpiralBezierChainsFollowTheClothoid) {
  const struct {
    double r1, r2, length;
    int kLR;
  } cases[] = {{0, 600, 100, 1},   {800, 0, 120, -1}, {0, 60, 150, 1},
               {300, 900, 80, -1}, {900, 300, 80, 1}, {0, 2000, 30, 1}};
  for (double tolerance : {kSpiralFitTolerance, kSmoothSpiralFitTolerance})
    for (const auto& c : cases) {
      TCurveUnit u;
      u.curvetype = Tcurvetype::spiral;
      u.r1 = c.r1, u.r2 = c.r2, u.s0 = c.length, u.kLR = c.kLR;
      u.startpnt = {1000.0, 2000.0, 0.7};
      const coor2s chain = spiralBezierChain(u, tolerance);
      ASSERT_EQ(chain.size() % 3, 1u);
      const std::size_t segments = chain.size() / 3;
      const tPointBear end = unitPoint(u, u.s0);
      EXPECT_NEAR(chain.front().x, 1000.0, 1e-9);
      EXPECT_NEAR(chain.back().x, end.x, 1e-9);
      EXPECT_NEAR(chain.back().y, end.y, 1e-9);
      // The first inner point on the start tangent, the last on the end tangent.
      auto across = [](coor_2 from, coor_2 to, double b) {
        return -(to.x - from.x) * std::sin(b) + (to.y - from.y) * std::cos(b);
      };
      EXPECT_NEAR(across(chain[0], chain[1], 0.7), 0.0, 1e-9);
      if (segments > 1) {
        EXPECT_NEAR(across(chain.back(), chain[chain.size() - 2], end.b), 0.0, 1e-9);
      }
      // Every clothoid point near the drawn curve, sampled finely: a point of piece s against
      // the curve of segments s − 1 to s + 1.
      double worst = 0.0;
      for (int j = 0; j <= 200; ++j) {
        const double along = u.s0 * j / 200.0;
        const tPointBear q = unitPoint(u, along);
        const std::size_t piece = std::min(segments - 1, std::size_t(along / u.s0 * double(segments)));
        std::vector<coor_2> drawn;
        for (std::size_t s = piece == 0 ? 0 : piece - 1; s < std::min(segments, piece + 2); ++s)
          for (int k = 0; k <= 100; ++k) drawn.push_back(bezierAt(chain, s, k / 100.0));
        double best = 1e9;
        for (std::size_t k = 0; k + 1 < drawn.size(); ++k) {
          const coor_2 a = drawn[k], b = drawn[k + 1];
          const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
          const double t = l2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
          best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
        }
        worst = std::max(worst, best);
      }
      EXPECT_LT(worst, tolerance * 1.1) << c.r1 << " " << c.r2 << " " << c.length;
    }
  // A short gentle spiral is the one Bézier of its control points.
  TCurveUnit gentle;
  gentle.curvetype = Tcurvetype::spiral;
  gentle.r2 = 2000, gentle.s0 = 30, gentle.kLR = 1;
  const coor2s one = spiralBezierChain(gentle, kSpiralFitTolerance);
  const auto control = spiralCtrlPnts(gentle);
  ASSERT_EQ(one.size(), 4u);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(std::hypot(one[k].x - control[k].x, one[k].y - control[k].y), 0.0, 1e-12);
}

// "曲线资料" stands outside the curve, clear of the intersection point, for either turn.
TEST(RoadDrawing, CurveDataBlockLiesOutsideTheCurve) {
  const double width = 60, height = 40, gap = 9;
  for (double incoming : {0.3, 2.0, 4.5})
    for (double turn : {0.6, -0.6, 2.5, -2.5, 0.0}) {
      const coor_2 jd{500, 700};
      const coor_2 c = curveDataCorner(jd, incoming, turn, width, height, gap);
      // The arc's middle lies inside the angle of the legs; every corner of the block lies on the
      // other side of the point, at least the gap away along the bisector.
      const double bx = -std::cos(incoming) + std::cos(incoming + turn),
                   by = -std::sin(incoming) + std::sin(incoming + turn);
      const double n = std::hypot(bx, by);
      const double ox = n > 1e-9 ? -bx / n : std::cos(incoming + kPi / 2),
                   oy = n > 1e-9 ? -by / n : std::sin(incoming + kPi / 2);
      for (const coor_2 k :
           {c, coor_2{c.x - height, c.y}, coor_2{c.x, c.y + width}, coor_2{c.x - height, c.y + width}})
        EXPECT_GE((k.x - jd.x) * ox + (k.y - jd.y) * oy, gap - 1e-9) << incoming << " " << turn;
      // Both legs run away from the block.
      EXPECT_LE(-std::cos(incoming) * ox - std::sin(incoming) * oy, 1e-12);
      EXPECT_LE(std::cos(incoming + turn) * ox + std::sin(incoming + turn) * oy, 1e-12);
    }
}

// The CAD drawing: spirals as SPLINE entities on "中线" (no polylines), control points as named
// triangles on "控制点", the curve data as one block per curve on "曲线资料".
TEST(RoadDrawing, CadDrawingHasSplinesControlPointsAndCurveData) {
  RoadProject prj;
  twoCurves(prj);
  RoadCadOptions o;
  o.surveyPoints = {{"测站", {100, 50}}, {"后视", {900, 20}}};
  TStringList dxf;
  std::string why;
  ASSERT_TRUE(roadDxf(prj.dm, dxf, &why, o)) << why;
  std::size_t spiralRows = 0;
  for (std::size_t r = 0; r < prj.dm.ado_elm.rowCount(); ++r)
    spiralRows +=
        curveTypeOf(prj.dm.ado_elm.asString(r, "linetype")) == 2 && *prj.dm.ado_elm.asFloat(r, "S") > 0;
  auto entitiesOn = [&](const std::string& kind, const std::string& layer) {
    std::size_t n = 0;
    for (std::size_t k = 0; k + 3 < dxf.size(); k += 1)
      if (dxf[k] == "0" && dxf[k + 1] == kind) {
        for (std::size_t j = k + 2; j + 1 < dxf.size() && dxf[j] != "0"; j += 2)
          if (dxf[j] == "8") {
            n += dxf[j + 1] == layer;
            break;
          }
      }
    return n;
  };
  EXPECT_EQ(spiralRows, 3u);
  EXPECT_EQ(entitiesOn("SPLINE", "中线"), spiralRows);
  EXPECT_EQ(entitiesOn("POLYLINE", "中线"), 0u);
  EXPECT_EQ(entitiesOn("LINE", "控制点"), 6u);
  EXPECT_EQ(entitiesOn("TEXT", "控制点"), 2u);
  EXPECT_EQ(entitiesOn("MTEXT", "曲线资料"), 2u);

  // Spirals beyond the reach of the clothoid series are named, not drawn.
  RoadProject sharp;
  setIntersectionPoints(sharp.dm, {{"QD", 0, 0}, {"JD1", 600, 0, 100, 120, 120}, {"ZD", 600, 600}}, 0.0);
  sharp.dm.transform_elmDef(CenterLineDef::highway, false);
  EXPECT_FALSE(roadDxf(sharp.dm, dxf, &why));
  EXPECT_NE(why.find("切线角"), std::string::npos) << why;
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// "屏幕图示": only the ticked items, each in its sample's colour, names in its font and sized by it.
TEST(RoadDrawing, ScreenMapFollowsTheSamples) {
  RoadProject prj;
  twoCurves(prj);
  RoadMapSamples samples = defaultRoadMapSamples();
  samples[std::size_t(RoadMapItem::centreLine)].colour = 0x123456;
  samples[std::size_t(RoadMapItem::controlPoints)] = {0x00FF00, 20, "黑体"};
  std::array<bool, kRoadMapItemCount> ticked{};
  ticked[std::size_t(RoadMapItem::centreLine)] = ticked[std::size_t(RoadMapItem::controlPoints)] = true;
  const TStringList lines = roadScreenMapLines(prj.dm, ticked, samples);
  const double height = roadMapTextHeight(prj.dm, 20);
  EXPECT_NEAR(height, 20 * 2300 / kRoadMapReferencePixels, 1e-9);
  std::size_t centre = 0, names = 0;
  for (const std::string& l : lines) {
    const TStringList f = splitBy(l, ",");
    if (f[0].rfind("0R", 0) == 0) {
      ++centre;
      EXPECT_EQ(f.back(), std::to_string(0x123456)) << l;
    } else if (f[0] == "T") {
      ++names;
      EXPECT_EQ(f[5], std::to_string(0x00FF00)) << l;
      EXPECT_EQ(f[6], "黑体") << l;
      EXPECT_NEAR(std::stod(f[4]), height, 1e-6) << l;
    } else {
      EXPECT_EQ(f[0], "P") << l;
    }
  }
  EXPECT_EQ(centre, prj.dm.ado_elm.rowCount());
  EXPECT_GT(names, 5u);
  const TDrawing d = parseDrawCommands(lines);
  EXPECT_TRUE(d.problems.empty());
}

}  // namespace
}  // namespace orvik
