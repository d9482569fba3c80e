// Grades, circular vertical curves and design elevations.
#include <gtest/gtest.h>

#include <cmath>

#include "projects/road/road_profile.h"

namespace orvik {
namespace {

VerticalProfile profile(std::vector<GradePoint> pts) {
  VerticalProfile p(std::move(pts));
  MsgLines out;
  EXPECT_TRUE(p.calProfile(out));
  return p;
}

// The circle through the change point's tangents, written directly: centre on the bisector at
// R/cos(Δ/2) from the change point, on the inner side of the grade break.
double circleHeight(double c0, double h0, double iIn, double iOut, double R, double x) {
  const double a = std::atan(iIn), b = std::atan(iOut);
  const double half = (a - b) / 2;  // > 0 at a crest
  const double mid = (a + b) / 2;
  const double d = R / std::cos(half);
  const double s = half > 0 ? -1 : 1;  // the centre lies below a crest
  const double cc = c0 - s * d * std::sin(mid), hc = h0 + s * d * std::cos(mid);
  return hc - s * std::sqrt(R * R - (x - cc) * (x - cc));
}

TEST(RoadProfile, CrestOfTheWorkedExample) {
  const VerticalProfile p = profile({{0, 100}, {500, 105, 10000}, {1000, 100}});
  const GradePoint& g = p.points()[1];
  EXPECT_NEAR(p.points()[0].i, 0.01, 1e-15);
  EXPECT_NEAR(g.i, -0.01, 1e-15);
  EXPECT_NEAR(g.di, -0.02, 1e-15);
  EXPECT_NEAR(g.CS, 400.005, 5e-4);
  EXPECT_NEAR(g.CE, 599.995, 5e-4);
  EXPECT_NEAR(g.Cc, 500, 1e-9);
  EXPECT_NEAR(g.Hc, -9895.49999, 1e-5);
  EXPECT_NEAR(p.heightAt(500), 104.50001, 1e-5);
  EXPECT_NEAR(p.heightAt(450), 104.37501, 1e-5);
}

TEST(RoadProfile, ElevationsInsideAndOutsideEveryCurve) {
  // Crest, sag and a sharp break (R empty).
  const std::vector<GradePoint> pts{{1000, 50}, {1600, 62, 8000}, {2500, 44, 5000}, {3100, 53}, {3800, 60}};
  const VerticalProfile p = profile(pts);
  const double grade[] = {0.02, -0.02, 0.015, 0.01};
  struct Case {
    double x, h;
  } cases[] = {
      {900, 50},                                                       // before the start
      {1200, 50 + 200 * 0.02},                                         // grade line
      {1600, circleHeight(1600, 62, grade[0], grade[1], 8000, 1600)},  // crest middle
      {1530, circleHeight(1600, 62, grade[0], grade[1], 8000, 1530)},  // inside, before
      {1700, circleHeight(1600, 62, grade[0], grade[1], 8000, 1700)},  // inside, after
      {1800, 62 - 200 * 0.02},                                         // past the crest
      {2450, circleHeight(2500, 44, grade[1], grade[2], 5000, 2450)},  // sag
      {2580, circleHeight(2500, 44, grade[1], grade[2], 5000, 2580)},
      {2700, 44 + 200 * 0.015},
      {3100, 53},  // sharp break
      {3400, 53 + 300 * 0.01},
      {3900, 60},  // beyond the end
  };
  for (const Case& c : cases) EXPECT_NEAR(p.heightAt(c.x), c.h, 1e-6) << c.x;
  // Tangent points: the curves join the grade lines without a step.
  for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
    const GradePoint& g = p.points()[k];
    EXPECT_NEAR(p.heightAt(g.CS), p.heightAt(g.CS - 1e-7), 1e-6);
    EXPECT_NEAR(p.heightAt(g.CE), p.heightAt(g.CE - 1e-7), 1e-6);
  }
}

TEST(RoadProfile, TableOutOfOrderIsReported) {
  VerticalProfile p({{0, 10}, {500, 12, 3000}, {500, 11}, {400, 13}});
  MsgLines out;
  EXPECT_FALSE(p.calProfile(out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "纵坡表第3行的连续里程500.0000不大于上一变坡点的500.0000，变坡点必须按里程递增排列");
  EXPECT_EQ(out[0].color, MsgColor::Red);
}

TEST(RoadProfile, OneRowGivesItsHeightEverywhere) {
  const VerticalProfile p = profile({{100, 7.5}});
  EXPECT_EQ(p.heightAt(0), 7.5);
  EXPECT_EQ(p.heightAt(1e6), 7.5);
}

TEST(RoadProfile, ReadsAndWritesTheGradeTable) {
  Table t("ADO_i");
  for (const char* f : {"Chainage", "Height", "R", "i", "slope", "di", "CS", "CE", "Hc", "Cc"})
    t.addField(f, FieldType::Float);
  const double rows[][3] = {{0, 100, 0}, {500, 105, 10000}, {1000, 100, 0}};
  for (const auto& r : rows) {
    const std::size_t k = t.append();
    t.setValue(k, "Chainage", r[0]);
    t.setValue(k, "Height", r[1]);
    if (r[2] != 0) t.setValue(k, "R", r[2]);
  }
  const std::size_t empty = t.append();
  t.setValue(empty, "Chainage", 1200.0);
  MsgLines out;
  VerticalProfile p = VerticalProfile::fromTable(t, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "纵坡表第4行缺少高程，该行未参与计算");
  ASSERT_TRUE(p.calProfile(out));
  p.writeTo(t);
  EXPECT_NEAR(*t.asFloat(0, "i"), 0.01, 1e-15);
  EXPECT_FALSE(t.asFloat(2, "i"));
  EXPECT_FALSE(t.asFloat(0, "di"));
  EXPECT_NEAR(*t.asFloat(1, "CS"), 400.005, 5e-4);
}

}  // namespace
}  // namespace orvik
