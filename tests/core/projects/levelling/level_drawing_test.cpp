/*
 * Checks the network sketch. levelNetworkLayout places each point of a THDM at a fixed, finite
 * position with clear space between points, and levelNetworkDrawing turns the model and a loop
 * tree into draw-command strings that parseDrawCommands accepts without problems.
 */
#include "projects/levelling/level_drawing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/draw_commands.h"

namespace orvik {
namespace {

// A known point A, the loop A-B-C-A and a spur C-D give four points.
THDM loopNetwork() {
  THDM dm;
  dm.readDataFromIn1ToDataset(
      {"A,100", "A,B,1.001,1,10", "B,C,2.001,1,10", "C,A,-2.999,1,10", "C,D,0.5,1,10"}, false);
  return dm;
}

TEST(LevelDrawing, LayoutIsDeterministicFiniteAndKeepsSegmentsApart) {
  const THDM dm = loopNetwork();
  // Two calls on the same model must give equal coordinates, and each pair of points must be more
  // than 20 units apart.
  const auto a = levelNetworkLayout(dm), b = levelNetworkLayout(dm);
  ASSERT_EQ(a.size(), 4u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_TRUE(std::isfinite(a[i].x) && std::isfinite(a[i].y));
    for (std::size_t j = i + 1; j < a.size(); ++j)
      EXPECT_GT(std::hypot(a[i].x - a[j].x, a[i].y - a[j].y), 20.0) << a[i].name << " " << a[j].name;
  }
  EXPECT_TRUE(a[0].known);
  EXPECT_FALSE(a[1].known);
  EXPECT_TRUE(levelNetworkLayout(THDM()).empty());
}

TEST(LevelDrawing, CommandsDrawWithoutProblems) {
  const THDM dm = loopNetwork();
  // The level-0 entry heads the loop; level-1 entries list its points and then its closure text.
  const LevelTree tree{{"A ◎,点数=3", 0}, {"A", 1}, {"B", 1},
                       {"C", 1},          {"A", 1}, {" S=3.000km fh=3.00mm  <   限差:6.93mm  合限", 1}};
  const TStringList cmds = levelNetworkDrawing(dm, tree);
  const TDrawing d = parseDrawCommands(cmds);
  EXPECT_TRUE(d.problems.empty());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "PN,A,T,9,255"), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "BN,C,D,0"), cmds.end());
  const auto closure = std::find_if(cmds.begin(), cmds.end(), [](const std::string& c) {
    return c.rfind("T,", 0) == 0 && c.find("fh=3.00mm") != std::string::npos;
  });
  ASSERT_NE(closure, cmds.end());
  EXPECT_NE(closure->find(",32768"), std::string::npos);  // within tolerance: green
}

}  // namespace
}  // namespace orvik
