/*
 * Tests the common-point coordinate transform on a small network. network() fills a TGPSDM's
 * transform table with five points: the first four are flagged as common points (cyd) and get
 * targets from applySevenParam, and the fifth has source coordinates only. transformCoordinates
 * estimates the parameters or takes them as given, writes transformed X and the differences
 * dx/dy/dz back into that table, and returns message lines and parameter text fields. A failed run
 * must leave X empty. loadCommonPoints is tested separately on text lines, some of them bad.
 */
#include "projects/gps/coordinate_transform.h"

#include <gtest/gtest.h>

#include "base/text_helpers.h"
#include "geodesy/transform.h"

namespace orvik {
namespace {

// Four common points and one point to transform, the targets made with known Bursa-Wolf
// parameters: 3 ppm, rotations 1″, −2″, 0.5″, shifts 10, −20, 5 m.
TGPSDM network(const char* model = "B") {
  // Order as in the header comment: scale in ppm, three rotations, three shifts.
  // SevenParametersAreFoundAndApplied reads the scale back from fields[0].
  const twoarray known = {{3}, {1}, {-2}, {0.5}, {10}, {-20}, {5}, {0}};
  const coor_3 points[] = {{-2000000, 4500000, 3800000},
                           {-2010000, 4495000, 3805000},
                           {-1995000, 4505000, 3790000},
                           {-2005000, 4510000, 3796000},
                           {-2001000, 4502000, 3799000}};
  TGPSDM dm;
  Table& t = dm.ADO_coordTranverse;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t r = t.append();
    t.setValue(r, "pname", Value{"P" + std::to_string(i + 1)});
    t.setValue(r, "X1", Value{points[i].x});
    t.setValue(r, "Y1", Value{points[i].y});
    t.setValue(r, "Z1", Value{points[i].z});
    // Rows 0 to 3 are common points; row 4 is only transformed.
    t.setValue(r, "cyd", Value{i < 4});
    // Row 4 gets no X2/Y2/Z2, so no difference can be formed for it.
    if (i == 4) continue;
    // Only the first character of the model string is passed on as the model selector.
    const coor_3 q = applySevenParam(points[i], known, *model);
    t.setValue(r, "X2", Value{q.x});
    t.setValue(r, "Y2", Value{q.y});
    t.setValue(r, "Z2", Value{q.z});
  }
  return dm;
}

TEST(CoordinateTransform, SevenParametersAreFoundAndApplied) {
  TGPSDM dm = network();
  // With a default choice the parameters are fitted from the four common points with the Bursa
  // model.
  const TransformOutcome o = transformCoordinates(dm, {});
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.lines.front().text, "布尔莎模型7参数转换结果：");
  // The targets are exact, so the fitted scale comes back as 3 ppm to 1e-6.
  EXPECT_NEAR(textToFloat(o.fields[0]), 3, 1e-6);
  const Table& t = dm.ADO_coordTranverse;
  for (std::size_t r = 0; r < 4; ++r)
    for (const char* f : {"dx", "dy", "dz"}) EXPECT_NEAR(t.asFloat(r, f).value_or(99), 0, 1e-3);
  EXPECT_FALSE(t.asFloat(4, "dx").has_value());  // no target: no difference
  // The seven-parameter result leaves the eighth field empty.
  EXPECT_TRUE(o.fields[7].empty());

  // The same parameters typed in give the same coordinates.
  TransformChoice given;
  given.useGiven = true;
  // The fitted parameter texts are fed back unchanged as given parameters.
  given.fields = o.fields;
  const double x = t.asFloat(4, "X").value();
  // A fresh network is used because dm already holds transformed values.
  TGPSDM again = network();
  ASSERT_TRUE(transformCoordinates(again, given).ok);
  EXPECT_NEAR(again.ADO_coordTranverse.asFloat(4, "X").value(), x, 1e-6);
}

// Each case must fail with the first message line shown, followed by the common failure line, and
// must write no X at all.
TEST(CoordinateTransform, FailuresLeaveTheTableAlone) {
  struct Case {
    int commonPoints;
    int paramsum;
    bool useGiven;
    const char* firstLine;
  } cases[] = {
      {2, 7, false, "坐标转换的公共点数不足（至少需要3个）!"},
      {4, 7, true, "参数dk不是数值: x"},
  };
  for (const Case& c : cases) {
    TGPSDM dm = network();
    // Rows from commonPoints up to 4 lose their common-point flag, so the first case keeps only
    // two.
    for (std::size_t r = static_cast<std::size_t>(c.commonPoints); r < 5; ++r)
      dm.ADO_coordTranverse.setValue(r, "cyd", Value{false});
    TransformChoice choice;
    choice.paramsum = c.paramsum;
    choice.useGiven = c.useGiven;
    // The non-numeric dk text matters only in the case that uses given parameters.
    choice.fields[0] = "x";
    const TransformOutcome o = transformCoordinates(dm, choice);
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.lines.size(), 2u);
    EXPECT_EQ(o.lines[0].text, c.firstLine);
    EXPECT_EQ(o.lines[1].text, "转换失败！");
    EXPECT_FALSE(dm.ADO_coordTranverse.asFloat(0, "X").has_value());
  }
}

TEST(CoordinateTransform, FourParametersAboutTheFirstPoint) {
  TGPSDM dm = network();
  TransformChoice c;
  c.paramsum = 4;
  const TransformOutcome o = transformCoordinates(dm, c);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.lines.front().text, "4参数转换结果:");
  // The four-parameter result fills fewer fields than the seven-parameter one, so fields[4] stays
  // empty.
  EXPECT_TRUE(o.fields[4].empty());
  // Scale and rotations are the same about any point; the first point maps onto its target.
  EXPECT_NEAR(textToFloat(o.fields[0]), 3, 1e-6);
  // The four-parameter fit is centred on the first point, so its difference is zero to 1e-6.
  EXPECT_NEAR(dm.ADO_coordTranverse.asFloat(0, "dx").value_or(99), 0, 1e-6);
}

// The line starting with // counts as a header and is not reported. A full-width comma separates
// fields as well as a space. "B 1 2 3" has no target, so it loads with cyd false. Message line
// numbers count from 1, header included.
TEST(CoordinateTransform, CommonPointTextNamesBadLines) {
  TGPSDM dm;
  MsgLines out;
  const int n = loadCommonPoints(
      dm.ADO_coordTranverse,
      {"// name X1 Y1 Z1 X2 Y2 Z2", "A，1，2，3，4，5，6", "B 1 2 3", "C 1 x 3", "D 1 2"}, "points.txt", out);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "points.txt:第4行:坐标不是数值，已跳过");
  EXPECT_EQ(out[1].text, "points.txt:第5行:需要 点名,X1,Y1,Z1[,X2,Y2,Z2]，已跳过");
  EXPECT_EQ(std::get<bool>(dm.ADO_coordTranverse.value(0, "cyd")), true);
  EXPECT_EQ(std::get<bool>(dm.ADO_coordTranverse.value(1, "cyd")), false);
}

}  // namespace
}  // namespace orvik
