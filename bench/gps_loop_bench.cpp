// The GPS project's loop search and closure check on a strip network of triangles, as a long
// corridor survey observed in sessions of three receivers delivers it.
#include <benchmark/benchmark.h>

#include <string>

#include "projects/gps/gdm.h"
#include "projects/gps/loop_closure.h"

namespace {

// A strip of points two abreast, joined along, across and by one diagonal per square: about
// 3 vectors per pair of points; sessions of three vectors.
orvik::TGPSDM strip(int vectors) {
  orvik::TGPSDM dm;
  int added = 0;
  auto add = [&](int a, int b) {
    const std::size_t r = dm.ADO_vct.append();
    dm.ADO_vct.setValue(r, "this", orvik::Value{"P" + std::to_string(a)});
    dm.ADO_vct.setValue(r, "that", orvik::Value{"P" + std::to_string(b)});
    const double dx = (b / 2 - a / 2) * 900.0, dy = (b % 2 - a % 2) * 700.0;
    dm.ADO_vct.setValue(r, "DX", orvik::Value{dx + 0.001 * (added % 5)});
    dm.ADO_vct.setValue(r, "DY", orvik::Value{dy});
    dm.ADO_vct.setValue(r, "DZ", orvik::Value{0.002 * (added % 3)});
    dm.ADO_vct.setValue(r, "sessn", orvik::Value{"S" + std::to_string(added / 3 + 1)});
    ++added;
  };
  for (int i = 0; added < vectors; i += 2) {
    add(i, i + 1);
    add(i, i + 2);
    add(i + 1, i + 3);
    add(i, i + 3);
  }
  return dm;
}

void BM_searchLoops(benchmark::State& state) {
  const orvik::TGPSDM dm = strip(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvik::searchLoops(dm.ADO_vct, 6).loops.size());
}
BENCHMARK(BM_searchLoops)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_checkLoopClosures(benchmark::State& state) {
  const orvik::TGPSDM source = strip(static_cast<int>(state.range(0)));
  orvik::LoopCheckSettings s;
  for (auto _ : state) {
    orvik::TGPSDM dm = source;
    benchmark::DoNotOptimize(orvik::checkLoopClosures(dm, s).loops);
  }
}
BENCHMARK(BM_checkLoopClosures)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
