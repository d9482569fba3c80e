// Closure checks of plane networks: figures computed by hand (an independent script of the
// stated formulas) from small fixtures with known angle and distance errors.
#include "projects/plane/closure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "projects/plane/plane_project.h"

namespace orvik {
namespace {

// Reads the fixture from the plane folder of the test data, one entry per line; if the file cannot
// be opened, the loop never runs and the list comes back empty.
TStringList readFixture(const std::string& name) {
  std::ifstream in(std::string(ORVIK_TEST_DATA) + "/plane/" + name);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Options with only the two listing switches and the angle pre-distribution set, everything else
// at its default, so each case differs from the others only in what it asks to be listed.
PlaneOptions listing(bool maxClosure, bool minClosure, bool distribute = false) {
  PlaneOptions o;
  o.maxClosure = maxClosure;
  o.minClosure = minClosure;
  o.preDistrAngle = distribute;
  return o;
}

// Scans the fixture into a fresh data module and expects the scan to report nothing, so any
// complaint about a fixture shows up here rather than as a wrong closure.
std::vector<ClosureLine> search(const std::string& fixture, const PlaneOptions& o) {
  TPDM dm;
  MsgLines notes;
  const PlaneNetState net = scanNetworkQuietly(dm, readFixture(fixture), o, notes);
  EXPECT_TRUE(notes.empty());
  return searchClosures(net, o).lines;
}

// The seven displayed fields in the order of the table, so a whole closure line can be compared
// with one vector.
std::vector<std::string> columns(const ClosureLine& l) {
  return {l.type, l.fx, l.fy, l.fa, l.length, l.relative, l.route};
}

// The fixture with some lines left out (by a predicate on the trimmed line).
TStringList without(const std::string& fixture, const std::function<bool(const std::string&)>& drop) {
  // Keeps the fixture's lines in order, dropping each one the predicate accepts.
  TStringList out;
  for (const std::string& l : readFixture(fixture))
    if (!drop(l)) out.push_back(l);
  return out;
}

// Like search, but the scan's notes are not checked, because texts with lines removed may
// legitimately produce them.
std::vector<ClosureLine> searchText(const TStringList& text, const PlaneOptions& o) {
  TPDM dm;
  MsgLines notes;
  return searchClosures(scanNetworkQuietly(dm, text, o, notes), o).lines;
}

using Columns = std::vector<std::string>;

TEST(Closure, ConnectingTraverseInBothDirections) {
  // B→A oriented start, C→D oriented end; angle errors +3″, −2″, +4″, −1″, distance errors
  // +4, −3, +5 mm. The reversed direction has the larger closure.
  const Columns backward = {"附合导线(4) √", "-0.0080 < 0.0137",  "-0.0056 < 0.0101", "-4.01 < 8.49",
                            "551.968",       "1/56376 < 1/40000", "D,C,P2,P1,A,B"};
  const Columns forward = {"附合导线(4) √", "-0.0017 < 0.0137",  "0.0080 < 0.0099", "4.01 < 8.49",
                           "551.968",       "1/67885 < 1/40000", "B,A,P1,P2,C,D"};
  struct Case {
    bool max, min;
    std::vector<Columns> expected;
  };
  // Each case names the lines it expects: the maximum switch gives the backward route, the minimum
  // switch the forward one, both give backward then forward, and with neither a connecting
  // traverse is not listed.
  for (const Case& c : std::vector<Case>{{true, false, {backward}},
                                         {false, true, {forward}},
                                         {true, true, {backward, forward}},
                                         {false, false, {}}}) {
    const auto lines = search("closure-traverse.in2", listing(c.max, c.min));
    ASSERT_EQ(lines.size(), c.expected.size()) << c.max << c.min;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(columns(lines[i]), c.expected[i]);
  }
  // With the angle closure distributed first, both directions close alike.
  const auto distributed = search("closure-traverse.in2", listing(true, false, true));
  // Only the maximum switch is on, so a single line results; the angle closure keeps its value
  // while fx and the relative precision change.
  ASSERT_EQ(distributed.size(), 1u);
  EXPECT_EQ(distributed[0].fa, "-4.01 < 8.49");
  EXPECT_EQ(distributed[0].relative, "1/72475 < 1/40000");
  EXPECT_EQ(distributed[0].fx, "-0.0032 < 0.0137");
}

TEST(Closure, TraverseToUnorientedKnownPointAndAzimuthConnection) {
  // C no longer observes D: the traverse ends at C, which orients nothing.
  const auto toPoint =
      searchText(without("closure-traverse.in2", [](const std::string& l) { return l.rfind("D,L", 0) == 0; }),
                 listing(false, false));
  // The figure is now a traverse to a point, with three in its count instead of four and an empty
  // angle column, since no orientation closes at its end.
  ASSERT_EQ(toPoint.size(), 1u);
  EXPECT_EQ(columns(toPoint[0]), (Columns{"附合点(3) √", "-0.0017 < 0.0137", "0.0080 < 0.0099", "", "551.968",
                                          "1/67885<1/40000", "B,A,P1,P2,C"}));
  // Without distances only the orientations connect.
  const auto angles =
      searchText(without("closure-traverse.in2",
                         [](const std::string& l) { return l.find(",S,") != std::string::npos; }),
                 listing(true, true));
  // With every distance line dropped, one azimuth connection remains even though both switches are
  // on; its coordinate, length and relative columns stay empty.
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_EQ(angles[0].type, "附合方位(4)");
  EXPECT_EQ(angles[0].fa, "4.01 < 8.49");
  EXPECT_TRUE(angles[0].fx.empty() && angles[0].length.empty() && angles[0].relative.empty());
  EXPECT_EQ(angles[0].route, "B,A,P1,P2,C,D");
}

TEST(Closure, LoopsWithAndWithoutDistances) {
  // Angle errors +2″, −3″, +1.5″, +2.5″ (sum 3″); distance errors +6, −4, +3, +2 mm.
  const auto full = search("closure-loop.in2", listing(true, true));
  // Both switches on: the same loop is listed twice, along opposite routes, with the same angle
  // closure but different coordinate closures and relative precisions.
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(columns(full[0]), (Columns{"闭合环(4) √", "0.0037 < 0.0124", "0.0098 < 0.0135", "-3.00 < 8.49",
                                       "1315.390", "1/125446 < 1/40000", "Q1,Q4,Q3,Q2"}));
  EXPECT_EQ(columns(full[1]), (Columns{"闭合环(4) √", "0.0007 < 0.0124", "-0.0046 < 0.0135", "-3.00 < 8.49",
                                       "1315.390", "1/285154 < 1/40000", "Q3,Q2,Q1,Q4"}));
  // Pre-distributing the angle closure and asking for the minimum gives a single line whose
  // relative precision, 1/179255, differs from both undistributed routes.
  const auto distributed = search("closure-loop.in2", listing(false, true, true));
  ASSERT_EQ(distributed.size(), 1u);
  EXPECT_EQ(distributed[0].relative, "1/179255 < 1/40000");

  // Angles only: listed whatever the max/min options say.
  const auto angles = search("closure-loop-angles.in2", listing(false, false));
  // A loop observed with angles only is listed even though neither switch is on, with only the
  // angle closure filled in.
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_EQ(columns(angles[0]), (Columns{"角度闭合(4) √", "", "", "-3.00 < 8.49", "", "", "Q1,Q4,Q3,Q2"}));

  // Q3 observes only Q2: a closed traverse from Q3 back to Q3.
  const auto point = search("closure-loop-point.in2", listing(false, false));
  // The closed traverse gets the coordinate closures of the Q3,Q2,Q1,Q4 route from the full loop,
  // but no angle closure.
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(columns(point[0]), (Columns{"闭合点(4) √", "0.0007 < 0.0124", "-0.0046 < 0.0135", "", "1315.390",
                                        "1/285154 < 1/40000", "Q3,Q2,Q1,Q4"}));
}

TEST(Closure, ExactLoopHasUnboundedRelativePrecision) {
  // A square of 100 m sides with exact angles: no closure, nothing to divide by.
  const TStringList square = {"1,3,2",    "S1",       "S4,L,0",   "S2,L,270", "S2,S,100", "S2",
                              "S1,L,0",   "S3,L,270", "S3,S,100", "S3",       "S2,L,0",   "S4,L,270",
                              "S4,S,100", "S4",       "S3,L,0",   "S1,L,270", "S1,S,100"};
  // Every angle and side is exact, so the coordinate closure is zero and the relative precision
  // has no finite denominator.
  const auto lines = searchText(square, listing(true, false));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, "闭合环(4) √");
  // The zero closure is printed with ∞ rather than causing a division by zero.
  EXPECT_EQ(lines[0].relative, "1/∞ < 1/40000");
  EXPECT_EQ(lines[0].fa, "0.00 < 5.66");
}

TEST(Closure, TightToleranceMarksTheFigure) {
  PlaneOptions o = listing(true, false);
  // Raising the required relative precision to 1/100000 makes the same traverse fail: it is marked
  // × and the comparison turns to >.
  o.DistRelativePrecision = 100000;
  const auto lines = search("closure-traverse.in2", o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, "附合导线(4) ×");
  EXPECT_EQ(lines[0].relative, "1/56376 > 1/100000");
}

TEST(Closure, NamedLoop) {
  TPDM dm;
  MsgLines notes;
  const PlaneOptions o = listing(true, false);
  const PlaneNetState net = scanNetworkQuietly(dm, readFixture("closure-loop.in2"), o, notes);
  std::vector<ClosureLine> lines;
  std::string message;
  // Names are trimmed and matched regardless of case (" q1" finds Q1), and the repeated closing
  // points do not add corners. Walked in this order, the loop's angle closure is +3.00, the
  // opposite sign of the searched Q1,Q4,Q3,Q2 route.
  ASSERT_TRUE(namedLoopClosure(net, {" q1", "Q2 ", "Q3", "Q4", "Q1", "Q2"}, o, lines, message)) << message;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(columns(lines[0]), (Columns{"闭合环(4) √", "0.0097 < 0.0134", "-0.0039 < 0.0125", "3.00 < 8.49",
                                        "1315.390", "1/125446 < 1/40000", "Q1,Q2,Q3,Q4"}));
  // An unknown point name fails with the fixed message.
  EXPECT_FALSE(namedLoopClosure(net, {"Q1", "Q9", "Q3", "Q1"}, o, lines, message));
  EXPECT_EQ(message, "环点名错误!");
  // A loop of only two distinct points fails, with some message.
  EXPECT_FALSE(namedLoopClosure(net, {"Q1", "Q2", "Q1"}, o, lines, message));
  EXPECT_FALSE(message.empty());
  // Q1 and Q3 do not observe each other: two angles missing.
  EXPECT_FALSE(namedLoopClosure(net, {"Q1", "Q3", "Q2", "Q4"}, o, lines, message));
  // A failed call leaves the earlier result in place rather than clearing or extending it.
  EXPECT_EQ(lines.size(), 1u);
}

TEST(Closure, MeanAngleErrorAgainstGrade) {
  std::vector<ClosureLine> lines(3);
  lines[0].type = "闭合环(4) √";
  lines[0].fa = "6.00 < 9.80";
  lines[1].type = "闭合环(5) √";
  lines[1].fa = "-4.00 < 10.95";
  lines[2].type = "角度闭合(3) √";
  lines[2].fa = "3.00 < 8.49";
  PlaneOptions o;
  // The mean angle error comes from the closures weighted by their corner counts: sqrt((6²/4 +
  // 4²/5 + 3²/3)/3) = sqrt(15.2/3) ≈ 2.25, above the 1.00 grade. Angle-only loops are counted
  // together with the closed loops in the caption.
  o.prePrecision = 0;  // 1.0″
  AngleClosureError e = angleClosureError(lines, o);
  EXPECT_EQ(fmtFixed(e.m, 2), "2.25");
  EXPECT_EQ(e.caption, "由3个闭合环角度闭合差计算的测角中误差(\")=");
  EXPECT_EQ(e.comparison, ">1.00");
  EXPECT_FALSE(e.withinGrade);

  // Brace order follows columns(): type, fx, fy, fa, length, relative, route. With this azimuth
  // closure the sum becomes 15.2 + 2²/4 = 16.2, over 4 closures, ≈ 2.01, within 2.50.
  lines.push_back({"附合方位(4)", "", "", "2.00 < 6.00", "", "", "A,B"});
  o.prePrecision = 2;  // 2.5″
  e = angleClosureError(lines, o);
  EXPECT_EQ(e.caption, "由3个闭合环角度与1个附合方位共4个闭合差计算的测角中误差(\")=");
  EXPECT_EQ(e.comparison, "<2.50");
  const TStringList text = closureListText(lines, e);
  // Each figure gives a header row and a route row, so four figures give eight rows, followed by a
  // blank row and the summary row.
  ASSERT_EQ(text.size(), 10u);
  EXPECT_EQ(text[0], "1  闭合环(4) √:, Fa(\")=6.00 < 9.80");
  EXPECT_EQ(text[6], "4  附合方位(4):, Fa(\")=2.00 < 6.00");
  EXPECT_EQ(text[7], "环线:  A,B");
  EXPECT_EQ(text[8], "");
  EXPECT_EQ(text[9],
            "由3个闭合环角度与1个附合方位共4个闭合差计算的测角中误差(\")=" + fmtFixed(e.m, 2) + "<2.50");
}

TEST(Closure, CommandListsFiguresOrSaysThereAreNone) {
  PlaneProject p;
  p.in2 = readFixture("closure-traverse.in2");
  p.options = listing(true, false);
  bool ok = false;
  // One figure gives its header and route lines. The mean angle error here is sqrt(4.01²/4) ≈
  // 2.00, with the traverse counted as an azimuth connection, and a completion line closes the
  // output.
  MsgLines out = runPlaneCommand(p, "closure", nullptr, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].text,
            "1  附合导线(4) √: Fx(mm)=-0.0080 < 0.0137, Fy(mm)=-0.0056 < 0.0101, Fa(\")=-4.01 < 8.49, "
            "距离(m)=551.968, 相对精度K=1/56376 < 1/40000");
  EXPECT_EQ(out[1].text, "环线:  D,C,P2,P1,A,B");
  EXPECT_EQ(out[3].text, "由1个附合方位闭合差计算的测角中误差(\")=2.00");
  EXPECT_EQ(out[4].text, "闭合环搜索完毕,闭合差计算完成!");
  // The window's working state is not the search's business.
  EXPECT_FALSE(p.dm.net.scanned);

  // A network with no traverse, azimuth connection or loop fails, and its last line is red.
  p.in2 = readFixture("no-path.in2");
  out = runPlaneCommand(p, "closure", nullptr, &ok);
  EXPECT_FALSE(ok);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().text, "网中没有可计算闭合差的附合导线、附合方位或闭合环。");
  EXPECT_EQ(out.back().color, MsgColor::Red);

  // Empty observation text fails before any search is made.
  p.in2 = {};
  out = runPlaneCommand(p, "closure", nullptr, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.back().text, "观测数据为空，无法搜索闭合差。");
}

TEST(Closure, BadTextIsNamedAndDoesNotCrash) {
  PlaneProject p;
  p.in2 = readFixture("closure-loop.in2");
  p.in2[3] = "Q2,L,27x.1957";
  p.in2.insert(p.in2.begin() + 4, "Q2,S,-5");
  p.options = listing(true, false);
  bool ok = false;
  const MsgLines out = runPlaneCommand(p, "closure", nullptr, &ok);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].text.rfind("第4行数值无法识别", 0), 0u) << out[0].text;
  EXPECT_EQ(out[1].text.rfind("第5行距离不大于0", 0), 0u) << out[1].text;
}

}  // namespace
}  // namespace orvik
