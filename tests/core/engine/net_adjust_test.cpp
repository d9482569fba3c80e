/*
 * Checks that orderPoints lists unknown points first, sorted by name, and known points last,
 * returns the unknown count, and matches point names without regard to case.
 */
#include "engine/net_adjust.h"

#include <gtest/gtest.h>

#include "engine/level_net_adjust.h"

namespace orvik {
namespace {

TEST(OrderPoints, UnknownFirstKnownLastUnusedKnownIgnored) {
  TlevelNetAdjust net;
  net.netPnts = {"C", "A", "B"};
  EXPECT_EQ(net.orderPoints({"B", "Z"}), 2);
  EXPECT_EQ(net.netPnts, (TStringList{"A", "C", "B"}));
  EXPECT_EQ(net.pntSum, 3);
}

TEST(OrderPoints, NamesCompareWithoutCase) {
  TlevelNetAdjust net;
  net.netPnts = {"p2", "BM1", "P1"};
  EXPECT_EQ(net.orderPoints({"bm1"}), 2);
  // The known point takes the spelling given in the known list; pointIndex returns -1 for a name
  // that is absent.
  EXPECT_EQ(net.netPnts, (TStringList{"P1", "p2", "bm1"}));
  EXPECT_EQ(net.pointIndex("P2"), 1);
  EXPECT_EQ(net.pointIndex("X"), -1);
}

}  // namespace
}  // namespace orvik
