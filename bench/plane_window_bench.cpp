// The plane window's own adjustment path on the generated railway control strips of
// plane_bench.cpp: the approximate coordinates alone, and the whole adjustment with its
// precision (sparse normal equations; cofactors by selected inversion).
#include <benchmark/benchmark.h>

#include "projects/plane/window_adjust.h"
#include "strip_network.h"

namespace {

void BM_planeWindowApproximateCoordinates(benchmark::State& state) {
  const orvik::TStringList lines = orvik_bench::railwayStrip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::TPDM dm;
    orvik::TStringList text = lines;
    orvik::MsgLines out;
    if (orvik::computeApproxCoords(dm, text, orvik::PlaneOptions{}, false, out) != 0)
      state.SkipWithError("points left without coordinates");
    benchmark::DoNotOptimize(dm.net.approxiatecoor);
  }
}

void BM_planeWindowAdjust(benchmark::State& state) {
  const orvik::TStringList lines = orvik_bench::railwayStrip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::TPDM dm;
    orvik::TStringList text = lines;
    orvik::MsgLines out;
    if (!orvik::windowAdjust(dm, text, orvik::PlaneOptions{}, nullptr, out))
      state.SkipWithError("adjustment failed");
    state.counters["iterations"] = dm.net.coordIterations;
    state.counters["unknowns"] = static_cast<double>(dm.net.XX.size());
    state.counters["freedom"] = dm.net.freedom;
    benchmark::DoNotOptimize(dm.net.XX);
  }
}

}  // namespace

// The strips of the timing table: 1,000 to 10,000 points.
BENCHMARK(BM_planeWindowApproximateCoordinates)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planeWindowAdjust)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
