// The levelling project's table passes on large tables: closures ("闭合差") of single runs that
// repeat the same few segments many times, as a field book copied into the project again and
// again delivers them, and the table adjustment of a long line.
#include <benchmark/benchmark.h>

#include <string>

#include "projects/levelling/closure.h"
#include "projects/levelling/hdm.h"

namespace {

// rows single runs cycling through a loop A-P-Q-A and a route A-P-B between benchmarks A and B.
orvik::THDM repeatedRows(int rows) {
  orvik::THDM dm;
  const char* const segments[][2] = {{"A", "P"}, {"P", "Q"}, {"Q", "A"}, {"P", "B"}, {"P", "A"}};
  const double dh[] = {1.001, 0.5, -1.502, 0.999, -1.0005};
  for (const auto& [name, h] : {std::pair{"A", 100.0}, std::pair{"B", 102.0}}) {
    const std::size_t r = dm.ADO_H.append();
    dm.ADO_H.setValue(r, "pntname", orvik::Value{std::string(name)});
    dm.ADO_H.setValue(r, "H", orvik::Value{h});
    dm.ADO_H.setValue(r, "mh", orvik::Value{0.0});
  }
  for (int i = 0; i < rows; ++i) {
    const std::size_t r = dm.ADO_D.append();
    const int k = i % 5;
    dm.ADO_D.setValue(r, "this", orvik::Value{std::string(segments[k][0])});
    dm.ADO_D.setValue(r, "that", orvik::Value{std::string(segments[k][1])});
    dm.ADO_D.setValue(r, "dh", orvik::Value{dh[k] + 0.0001 * (i % 7)});
    dm.ADO_D.setValue(r, "s", orvik::Value{1.0});
    dm.ADO_D.setValue(r, "n", orvik::Value{10LL});
  }
  return dm;
}

void BM_closureOfRepeatedRows(benchmark::State& state) {
  const orvik::THDM source = repeatedRows(static_cast<int>(state.range(0)));
  orvik::LevelOptions o;
  o.adjustDataType = 1;
  for (auto _ : state) {
    orvik::THDM dm = source;
    orvik::LevelTree tree;
    const orvik::ClosureResult r = orvik::chkLoopClosure(dm, o, tree);
    benchmark::DoNotOptimize(r.mu);
  }
  state.SetComplexityN(state.range(0));
}

// The table adjustment of one levelling line A-P1-…-Pn-B between two benchmarks, its single runs
// listed from the far end, so that heights carried in table order would reach one point a pass.
void BM_tableAdjustOfReversedLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  orvik::THDM source;
  auto name = [n](int i) {
    return i == 0 ? std::string("A") : i == n + 1 ? std::string("B") : "P" + std::to_string(i);
  };
  for (const auto& [point, h] : {std::pair{"A", 100.0}, std::pair{"B", 100.0 + 0.01 * (n + 1)}}) {
    const std::size_t r = source.ADO_H.append();
    source.ADO_H.setValue(r, "pntname", orvik::Value{std::string(point)});
    source.ADO_H.setValue(r, "H", orvik::Value{h});
    source.ADO_H.setValue(r, "mh", orvik::Value{0.0});
  }
  for (int i = n; i >= 0; --i) {
    const std::size_t r = source.ADO_D.append();
    source.ADO_D.setValue(r, "this", orvik::Value{name(i)});
    source.ADO_D.setValue(r, "that", orvik::Value{name(i + 1)});
    source.ADO_D.setValue(r, "dh", orvik::Value{0.01 + 0.0001 * (i % 3 - 1)});
    source.ADO_D.setValue(r, "s", orvik::Value{0.5});
  }
  orvik::LevelOptions o;
  for (auto _ : state) {
    orvik::THDM dm = source;
    const orvik::MsgLines out = orvik::adjustNet(dm, o);
    bool done = false;
    for (const orvik::MsgLine& l : out) done = done || l.text == "水准平差完成!";
    if (!done) state.SkipWithError("adjustment failed");
    benchmark::DoNotOptimize(out.size());
  }
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_tableAdjustOfReversedLine)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK(BM_closureOfRepeatedRows)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
