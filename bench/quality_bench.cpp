// The quality figures on an adjusted railway strip: redundancy, w and MDB of every observation
// (selected cofactors), then with the external reliability (one solve with the factor per
// observation), and iterative data snooping on the strip.
#include <benchmark/benchmark.h>

#include "engine/plane_net_adjust.h"
#include "engine/quality.h"
#include "strip_network.h"

namespace {

struct AdjustedStrip {
  orvik::TplaneNetAdjust net;
  orvik::PointUnknowns points;
  explicit AdjustedStrip(int n) : net(orvik_bench::railwayStrip(n)) {
    net.adjust();
    for (int i = 0; i < net.sumunknownpoint; ++i) points.push_back({2 * i, 2 * i + 1});
  }
};

void BM_qualityInternal(benchmark::State& state) {
  AdjustedStrip s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const orvik::QualityReport q =
        orvik::observationQuality(s.net.model, *s.net.solver, s.net.solution, 1.0, {});
    benchmark::DoNotOptimize(q.flagged);
  }
  state.counters["observations"] = s.net.model.rows();
}

void BM_qualityWithExternalReliability(benchmark::State& state) {
  AdjustedStrip s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const orvik::QualityReport q =
        orvik::observationQuality(s.net.model, *s.net.solver, s.net.solution, 1.0, {}, &s.points);
    benchmark::DoNotOptimize(q.flagged);
  }
}

}  // namespace

BENCHMARK(BM_qualityInternal)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qualityWithExternalReliability)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
