// The CPIII checks on the generated railway strips of plane_bench.cpp: the check alone on an
// adjusted strip (the length errors of every observed pair from selected cofactors, the
// corrections and point errors), the comparison of every pair of neighbouring stations, and the
// command line's "cpiii" with the batch report from the observation text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "projects/plane/cpiii_checks.h"
#include "projects/plane/network_drawing.h"
#include "projects/plane/obs_text.h"
#include "projects/plane/plane_project.h"
#include "projects/plane/window_adjust.h"
#include "strip_network.h"

namespace {

// An adjusted strip without its sides table, so that the check takes the observed pairs.
orvik::PlaneProject adjustedStrip(int points) {
  orvik::PlaneProject p;
  p.in2 = orvik_bench::railwayStrip(points);
  p.options.autoFillMeasLine = false;
  orvik::MsgLines out;
  std::string info;
  orvik::adjustNetPath(p.dm, p.in2, p.options, nullptr, out, info);
  return p;
}

void BM_cpiiiCheck(benchmark::State& state) {
  orvik::PlaneProject p = adjustedStrip(static_cast<int>(state.range(0)));
  if (!p.dm.net.adjusted) state.SkipWithError("adjustment failed");
  for (auto _ : state) {
    const orvik::MsgLines lines = orvik::checkCpiiiTolerances(p.dm, p.options);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["pairs"] = static_cast<double>(orvik::observedSidePrecisions(p.dm.net).size());
}

void BM_cpiiiAllNeighbourStations(benchmark::State& state) {
  orvik::PlaneProject p = adjustedStrip(static_cast<int>(state.range(0)));
  orvik::textToTable(p.dm, p.in2);
  const orvik::TStringList stations = orvik::cpiiiStations(p.dm.ADO_Raw);
  for (auto _ : state) {
    const orvik::MsgLines lines = orvik::compareNeighbourStations(p.dm, stations, true, "", "", 1.0);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["stations"] = static_cast<double>(stations.size());
}

// From the text: adjustment, "检查" and the report as .docx.
void BM_cpiiiFromTextToReport(benchmark::State& state) {
  const orvik::TStringList lines = orvik_bench::railwayStrip(static_cast<int>(state.range(0)));
  const std::string report =
      (std::filesystem::temp_directory_path() / ("orvik_cpiii_bench_" + std::to_string(getpid()) + ".docx"))
          .string();
  for (auto _ : state) {
    orvik::PlaneProject p;
    p.in2 = lines;
    bool ok = false;
    orvik::runCpiiiCommand(p, orvik::CpiiiRequest{}, nullptr, ok);
    if (!ok) state.SkipWithError("cpiii failed");
    orvik::runPlaneOutputCommand(p, "report", report, nullptr, &ok);
    if (!ok) state.SkipWithError("report failed");
  }
  std::filesystem::remove(report);
}

}  // namespace

BENCHMARK(BM_cpiiiCheck)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpiiiAllNeighbourStations)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpiiiFromTextToReport)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
