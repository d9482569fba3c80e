/*
 * Tests input checks: full-width forms in a line become ASCII, range checks return an empty string
 * when a value passes and a message naming the value otherwise, and a registry of point
 * definitions reports points given twice and different points at one position.
 */
#include "base/input_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvik {
namespace {

TEST(InputCheck, FullWidthFormsReadAsAscii) {
  // Full-width digits and punctuation turn ASCII while full-width letters stay as they are.
  EXPECT_EQ(normaliseInputLine("Ａ１，Ｐ，１．００１；２：３"), "Ａ1,Ｐ,1.001;2:3");
  EXPECT_EQ(normaliseInputLine("H，S，－2580.004"), "H,S,-2580.004");
  EXPECT_EQ(normaliseInputLine("点　１"), "点 1");
  // Other Chinese text, and a line cut inside a character, stay as they are.
  EXPECT_EQ(normaliseInputLine("水准点、（甲）"), "水准点、（甲）");
  EXPECT_EQ(normaliseInputLine("A\xEF\xBC"), "A\xEF\xBC");
}

TEST(InputCheck, RangesOfWhatNumbersMeasure) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string why;
    bool bad;
  };
  const Case cases[] = {
      {checkLatitude("B", 90.0), false},
      {checkLatitude("B", -90.5), true},
      {checkLatitude("B", nan), true},
      {checkLongitude("L", 359.0), false},
      {checkDms("a", 30.5959), false},
      {checkDms("a", -30.5959), false},
      {checkDms("a", 30.0568), true},
      {checkDms("a", 30.7700), true},
      {checkDms("a", 0.0108040024), false},
      {checkPositive("S", 0.001), false},
      {checkPositive("S", 0.0), true},
      {checkPositive("S", inf), true},
      {checkHeight("H", -430.0), false},
      {checkHeight("H", 1e308), true},
      {checkCoordinate("X", -1331580.4775), false},
      {checkCoordinate("X", 1e308), true},
  };
  for (const Case& c : cases) EXPECT_EQ(!c.why.empty(), c.bad) << c.why;
  EXPECT_EQ(checkHeight("已知点A的高程", 1e308), "已知点A的高程为1e+308m，超出±20000m");
}

TEST(InputCheck, PointGivenTwiceNamesBothLines) {
  PointDefinitions d;
  // The first definition of a name reports nothing.
  EXPECT_FALSE(d.add("已知点", "A", 3, {100.0}));
  // Names match regardless of case, and the message uses the spelling of the latest line.
  const auto same = d.add("已知点", "a", 5, {100.0});
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->conflicting);
  EXPECT_EQ(same->message, "已知点a在第3行与第5行重复给出(值相同)");
  const auto other = d.add("已知点", "A", 6, {200.0});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->conflicting);
  EXPECT_EQ(other->message, "已知点A在第3行与第6行给出的值不同");
  EXPECT_EQ(d.samePosition("已知点", "K1", 7, {1.0, 2.0}), "");
  // Repeating the same name at the same position is not reported; only a second name there is.
  EXPECT_EQ(d.samePosition("已知点", "K1", 8, {1.0, 2.0}), "");
  EXPECT_EQ(d.samePosition("已知点", "K2", 9, {1.0, 2.0}), "已知点K1(第7行)与已知点K2(第9行)的位置相同");
}

}  // namespace
}  // namespace orvik
