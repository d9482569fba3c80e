// The example tunnel of examples/tunnel: its chainages on ../road/highway.rd and its portal points.
#pragma once

#include "projects/tunnel/breakthrough.h"

namespace orvik::test {

inline BreakthroughState exampleTunnel() {
  BreakthroughState s;
  s.entranceChainage = "K13+200";
  s.exitChainage = "K16+100";
  s.breakthroughChainage = "K14+650";
  s.entrance.point = "JK1";
  s.entrance.backsight = "JK2";
  s.exit.point = "CK1";
  s.exit.backsight = "CK2";
  s.method = OuterMethod::rigorous;
  return s;
}

}  // namespace orvik::test
