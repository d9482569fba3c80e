// The least-squares core on a strip-shaped problem like a railway control network: every point
// tied to its six successors by a distance row and by a direction row from each end (with the
// station's orientation unknown). Solution, then the diagonal of Qxx by selected inversion.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/least_squares.h"

namespace {

orvik::LinearModel stripModel(int points) {
  const int orientation = 2 * points;
  orvik::LinearModel m(3 * points);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> c(-1.0, 1.0);
  for (int i = 0; i < points; ++i)
    for (int d = 1; d <= 6 && i + d < points; ++d) {
      const int j = i + d;
      const std::vector<int> distance{2 * i, 2 * i + 1, 2 * j, 2 * j + 1};
      m.addRow(distance, std::vector<double>{c(gen), c(gen), c(gen), c(gen)}, c(gen), 1.0);
      for (int station : {i, j}) {
        const std::vector<int> direction{2 * i, 2 * i + 1, 2 * j, 2 * j + 1, orientation + station};
        m.addRow(direction, std::vector<double>{c(gen), c(gen), c(gen), c(gen), -1.0}, c(gen), 1.0);
      }
    }
  for (int i = 0; i < 4; ++i) m.addRow(std::vector<int>{i}, std::vector<double>{1.0}, 0.0, 100.0);
  return m;
}

void BM_sparseSolve(benchmark::State& state) {
  const orvik::LinearModel m = stripModel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    orvik::SparseLeastSquares s;
    benchmark::DoNotOptimize(s.solve(m));
    double trace = 0.0;
    for (int i = 0; i < m.unknowns(); ++i) trace += s.cofactor(i, i);
    benchmark::DoNotOptimize(trace);
    state.counters["factor_nonzeros"] = static_cast<double>(s.factorNonzeros());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_sparseSolve)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
