// Adjustment of generated railway control strips: pairs of control points on both sides of a
// gently curving line every 60 m, a free station every 120 m on the line reading directions and
// distances to the eight nearest pairs, every tenth pair known.
#include <benchmark/benchmark.h>

#include "engine/plane_net_adjust.h"
#include "strip_network.h"

namespace {

using orvik_bench::railwayStrip;

void BM_planeApproximateCoordinates(benchmark::State& state) {
  const orvik::TStringList lines = railwayStrip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::TplaneNetAdjust net(lines);
    net.collectPoints();
    net.readObservations();
    net.countObservations();
    if (net.computeApproximateCoordinates() != 0) state.SkipWithError("points left without coordinates");
    benchmark::DoNotOptimize(net.approximateCoor);
  }
}

void BM_planeNetworkAdjust(benchmark::State& state) {
  const orvik::TStringList lines = railwayStrip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::TplaneNetAdjust net(lines);
    net.adjust();
    if (net.adjustStatus != 1) state.SkipWithError("adjustment failed");
    state.counters["iterations"] = net.iterations;
    state.counters["unknowns"] = net.unknwnsum;
    benchmark::DoNotOptimize(net.solution.x);
  }
}

}  // namespace

// The strips of the timing table: 1,000 to 10,000 points.
BENCHMARK(BM_planeApproximateCoordinates)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planeNetworkAdjust)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
