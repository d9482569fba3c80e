#include "projects/tunnel/section_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/angles.h"

namespace orvik {
namespace {

constexpr double kDeg = kPi / 180.0;

DesignElement row(int num, DesignKind k, double S, double H, double R = 0.0, double aDeg = 0.0) {
  return designRow(num, k, S, H, R, aDeg * kDeg);
}

// Walls 2 m high under a half circle of radius 5 about (0, 0), from the left foot to the right.
DesignProfile horseshoe() {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, -5, -2), row(2, DesignKind::Line, -5, 0),
            row(3, DesignKind::Arc, 0, 0, 0, 180), row(4, DesignKind::Line, 5, -2)};
  p.compute(false, 10000.0);
  return p;
}

// A circle of radius 3 about (0, 2) from 30° left of the bottom, 300° clockwise.
DesignProfile circular() {
  DesignProfile p;
  p.rows = {row(1, DesignKind::Point, 3 * std::sin(210 * kDeg), 2 + 3 * std::cos(210 * kDeg)),
            row(2, DesignKind::Arc, 0, 2, 0, 300)};
  p.compute(false, 10000.0);
  return p;
}

TEST(DesignDistance, PointsAgainstPlainGeometry) {
  const DesignLine shoe(horseshoe()), circle(circular());
  const struct {
    const DesignLine* line;
    SectionPoint p;
    double distance;
    int element;
  } cases[] = {
      {&shoe, {5 * std::sin(40 * kDeg), 5 * std::cos(40 * kDeg)}, 0.0, 3},       // on the arc
      {&shoe, {5.1 * std::sin(40 * kDeg), 5.1 * std::cos(40 * kDeg)}, -0.1, 3},  // 0.1 outside
      {&shoe, {1.0, 1.0}, 5 - std::sqrt(2.0), 3},                                // inside: to the arc
      {&shoe, {-4.6, -1.0}, 0.4, 2},                                             // inside: to the wall
      {&shoe, {5.3, -1.0}, -0.3, 4},                                             // outside the wall
      {&shoe, {-5.0, -0.5}, 0.0, 2},                                             // on the wall
      {&shoe, {-5.3, -2.4}, -0.5, 2},  // below the left foot: the element end, outside
      {&circle, {0.0, 2 + 3.25}, -0.25, 2},
      {&circle, {1.0, 2.0}, 2.0, 2},
  };
  for (const auto& c : cases) {
    const DesignDistance d = designDistance(*c.line, c.p);
    EXPECT_NEAR(d.distance, c.distance, 1e-9) << c.p.S << "," << c.p.H;
    EXPECT_EQ(d.element, c.element) << c.p.S << "," << c.p.H;
  }
  PointBreakSummary s;
  const auto b = analysePoints(shoe, {{0, 5.2}, {0, 4.9}, {0, 4.6}, {0, 5}}, &s);
  EXPECT_DOUBLE_EQ(b[0].value, -0.2);
  EXPECT_DOUBLE_EQ(s.maxOver, -0.2);
  EXPECT_DOUBLE_EQ(s.maxUnder, 0.4);
  EXPECT_NEAR(s.meanOver, -0.05, 1e-12);
  EXPECT_NEAR(s.meanUnder, 0.125, 1e-12);
  EXPECT_NEAR(std::cos(b[1].footAzimuth), 1.0, 1e-12);  // straight up to its foot
}

// --- independent polygon areas: densified design line, convex clipping -----------------------

using Polygon = std::vector<SectionPoint>;

double shoelace(const Polygon& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const SectionPoint &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.S * v.H - v.S * u.H;
  }
  return a / 2;
}

// Sutherland–Hodgman: the part of any simple polygon inside a convex one.
Polygon clipByConvex(Polygon subject, Polygon clip) {
  if (shoelace(clip) < 0) std::reverse(clip.begin(), clip.end());
  for (std::size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const SectionPoint a = clip[i], b = clip[(i + 1) % clip.size()];
    auto side = [&](SectionPoint p) { return (b.S - a.S) * (p.H - a.H) - (b.H - a.H) * (p.S - a.S); };
    Polygon in = std::move(subject);
    subject.clear();
    for (std::size_t k = 0; k < in.size(); ++k) {
      const SectionPoint p = in[k], q = in[(k + 1) % in.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) subject.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        subject.push_back({p.S + t * (q.S - p.S), p.H + t * (q.H - p.H)});
      }
    }
  }
  return subject;
}

// The design line from a to b (both on it) as a dense polyline.
Polygon densify(const DesignLine& d, const DesignDistance& a, const DesignDistance& b, int steps) {
  Polygon out;
  for (std::size_t i = a.piece; i <= b.piece; ++i) {
    const double t0 = i == a.piece ? a.t : 0.0, t1 = i == b.piece ? b.t : 1.0;
    const int n = d.pieces()[i].arc ? steps : 1;
    // Joints once: a near-zero clipping edge would point anywhere.
    for (int k = i == a.piece ? 0 : 1; k <= n; ++k) out.push_back(d.at(i, t0 + (t1 - t0) * k / n));
  }
  return out;
}

// A surveyed line waving about the design line: radial offsets on the arcs, square ones on walls.
Polygon wavySurvey(const DesignLine& d, double amplitude, int waves, int count) {
  Polygon out;
  for (int k = 0; k < count; ++k) {
    const double u = static_cast<double>(k) / (count - 1);  // share of the whole line
    const double w = amplitude * std::sin(waves * kPi * u) * (k == 0 || k == count - 1 ? 0 : 1);
    const double pos = u * d.pieces().size();
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(pos), d.pieces().size() - 1);
    const double t = pos - i;
    const DesignLine::Piece& e = d.pieces()[i];
    const SectionPoint on = d.at(i, t);
    if (e.arc) {
      const double r = std::hypot(on.S - e.C.S, on.H - e.C.H);
      out.push_back({e.C.S + (on.S - e.C.S) * (r + w) / r, e.C.H + (on.H - e.C.H) * (r + w) / r});
    } else {  // outward is left of the direction of travel
      const double len = std::hypot(e.B.S - e.A.S, e.B.H - e.A.H);
      out.push_back({on.S - w * (e.B.H - e.A.H) / len, on.H + w * (e.B.S - e.A.S) / len});
    }
  }
  return out;
}

TEST(BreakAreas, MatchIndependentPolygonClippingOnSectionsCrossingManyTimes) {
  const DesignLine shoe(horseshoe()), circle(circular());
  const struct {
    const DesignLine* line;
    double amplitude;
    int waves, count;
    SectionPoint moveEnds;  // first point moved by it, last by its mirror (with firstLast)
  } cases[] = {
      {&shoe, 0.3, 7, 61, {0, 0}},    {&shoe, 0.25, 12, 60, {0, 0}},    {&circle, 0.2, 9, 60, {0, 0}},
      {&circle, 0.15, 4, 37, {0, 0}}, {&shoe, 0.3, 5, 50, {-0.2, 0.3}},
  };
  for (const auto& c : cases) {
    Polygon survey = wavySurvey(*c.line, c.amplitude, c.waves, c.count);
    const bool firstLast = c.moveEnds.S != 0 || c.moveEnds.H != 0;
    survey.front().S += c.moveEnds.S;
    survey.front().H += c.moveEnds.H;
    survey.back().S -= c.moveEnds.S;
    survey.back().H += c.moveEnds.H;
    const BreakAreas areas = breakAreas(*c.line, survey, firstLast);
    EXPECT_GT(areas.crossings.size(), 4u);
    // Both lines closed by the same chord between the ends on the design line.
    const DesignDistance a = designDistance(*c.line, survey.front());
    const DesignDistance b = designDistance(*c.line, survey.back());
    Polygon surveyed = survey;
    if (firstLast) {
      surveyed.insert(surveyed.begin(), a.foot);
      surveyed.push_back(b.foot);
    }
    const Polygon design = densify(*c.line, a, b, 2000);
    // Clockwise positive; the design area from 10⁶ chords is exact to 10⁻¹⁰ m².
    const double sArea = -shoelace(surveyed), dArea = -shoelace(densify(*c.line, a, b, 1000000));
    const double common = std::fabs(shoelace(clipByConvex(surveyed, design)));

    EXPECT_NEAR(areas.over, sArea - common, 1e-3) << c.waves;
    EXPECT_NEAR(areas.under, dArea - common, 1e-3) << c.waves;
    EXPECT_NEAR(areas.over - areas.under, sArea - dArea, 1e-6) << c.waves;
    EXPECT_GT(areas.over, 0.1);
    EXPECT_GT(areas.under, 0.1);
  }
}

TEST(BreakAreas, NoCrossingNoRegions) {
  const DesignLine shoe(horseshoe());
  const BreakAreas inside = breakAreas(shoe, {{-4, -1}, {0, 4}, {4, -1}}, false);
  EXPECT_EQ(inside.over, 0.0);
  EXPECT_EQ(inside.under, 0.0);
  EXPECT_TRUE(inside.regions.empty());
}

}  // namespace
}  // namespace orvik
