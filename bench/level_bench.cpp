// Adjustment of a generated levelling network: a strip of points two wide, each levelled to its
// neighbours along and across the strip, benchmarks every 50 points (the same strip as
// scripts/gen_level_network.py writes for orvik-cli).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/level_net_adjust.h"

namespace {

orvik::TStringList levellingStrip(int points) {
  std::mt19937 gen(42);
  std::normal_distribution<double> noise(0.0, 0.0008);
  std::uniform_real_distribution<double> len(0.4, 1.6);
  std::vector<double> h(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i)
    h[static_cast<std::size_t>(i)] = 100.0 + 5.0 * std::sin(i / 40.0) + (i % 2) * 0.7;
  orvik::TStringList lines;
  auto name = [](int i) { return "P" + std::to_string(i); };
  for (int i = 0; i < points; i += 50)
    lines.push_back(name(i) + "," + std::to_string(h[static_cast<std::size_t>(i)]));
  auto segment = [&](int a, int b) {
    const double s = len(gen);
    const double dh =
        h[static_cast<std::size_t>(b)] - h[static_cast<std::size_t>(a)] + noise(gen) * std::sqrt(s);
    lines.push_back(name(a) + "," + name(b) + "," + std::to_string(dh) + "," + std::to_string(s) + ",10");
  };
  for (int i = 0; i + 2 < points; ++i) segment(i, i + 2);     // along the strip
  for (int i = 0; i + 1 < points; i += 2) segment(i, i + 1);  // across it
  return lines;
}

void BM_levelNetworkAdjust(benchmark::State& state) {
  const orvik::TStringList lines = levellingStrip(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::TlevelNetAdjust net(lines);
    net.priorUnitWeight = 0.001;
    net.adjust();
    if (net.adjustStatus != 1) state.SkipWithError("adjustment failed");
    benchmark::DoNotOptimize(net.solution.x);
  }
}

}  // namespace

BENCHMARK(BM_levelNetworkAdjust)->Arg(1000)->Arg(3000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
