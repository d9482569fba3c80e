// The matrix toolkit at the sizes network adjustment meets: products on both paths and the
// Gauss-Jordan inverse of a normal matrix.
#include <benchmark/benchmark.h>

#include <random>

#include "base/matrix.h"

namespace {

using orvik::twoarray;

twoarray dense(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  twoarray m(n, n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) m[i][j] = d(gen);
  return m;
}

// A design matrix as a network gives it: n rows, about four nonzeros each.
twoarray design(std::size_t rows, std::size_t cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::size_t> col(0, cols - 1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  twoarray b(rows, cols);
  for (std::size_t i = 0; i < rows; ++i)
    for (int k = 0; k < 4; ++k) b[i][col(gen)] = d(gen);
  return b;
}

// A normal matrix BᵀB, regular and well conditioned.
twoarray normal(std::size_t n) {
  twoarray b = design(2 * n, n, 7);
  twoarray nm = orvik::matMultiply(orvik::matTranspose(b), b);
  for (std::size_t i = 0; i < n; ++i) nm[i][i] += 1.0;
  return nm;
}

void BM_matMultiplyDense(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const twoarray a = dense(n, 1), b = dense(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(orvik::matMultiplyDense(a, b));
}

void BM_matMultiplyCompressed(benchmark::State& state) {
  // Bᵀ·B for a design matrix of 2n observations and n unknowns: the product of the normal equations.
  const auto n = static_cast<std::size_t>(state.range(0));
  const twoarray b = design(2 * n, n, 3);
  const twoarray bt = orvik::matTranspose(b);
  for (auto _ : state) benchmark::DoNotOptimize(orvik::matMultiply(bt, b));
}

void BM_matInverse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const twoarray m = normal(n);
  for (auto _ : state) benchmark::DoNotOptimize(orvik::matInverse(m));
}

}  // namespace

BENCHMARK(BM_matMultiplyDense)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_matMultiplyCompressed)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_matInverse)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
