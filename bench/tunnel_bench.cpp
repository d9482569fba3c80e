// Over- and under-break of 200 surveyed sections of 60 points each against a mirrored horseshoe
// (crown arc, haunch arcs, walls): the per-point distances and the areas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "base/angles.h"
#include "projects/tunnel/section_analysis.h"

namespace {

using namespace orvik;

// Builds one half of the design from four elements, computes it, mirrors it into the full
// horseshoe and wraps it as the design line that the analysis measures against.
DesignLine horseshoe() {
  auto el = [](int num, const char* kind, double S, double H, double R, double aDeg) {
    return designRow(num, designKindOf(kind), S, H, R, aDeg * kPi / 180.0);
  };
  DesignProfile p;
  p.rows = {el(1, "P", 0, 7.2, 0, 0), el(2, "R", 0, 1.7, 0, 70), el(3, "TR", 0, 0, 8, 20),
            el(4, "L", 5.651, 0, 0, 0)};
  p.compute(false, 10000.0);
  ProfileMirror m;
  m.mirror(p);
  return DesignLine(p);
}

void BM_TunnelSections(benchmark::State& state) {
  const DesignLine line = horseshoe();
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  std::vector<std::vector<SectionPoint>> sections(200);
  for (auto& s : sections)
    for (int i = 0; i < 60; ++i) {
      // Spreads the 60 points evenly over the pieces: the integer part of u picks the piece and
      // the rest is the fraction along it. With n pieces, i = 59 gives u = n, which is clamped to
      // piece n−1 at fraction 1.
      const double u = i / 59.0 * static_cast<double>(line.pieces().size());
      const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(u), line.pieces().size() - 1);
      const SectionPoint on = line.at(k, u - static_cast<double>(k));
      // Noise of ±0.25 in both S and H puts points both outside and inside the design, so both
      // over- and under-break occur.
      s.push_back({on.S + noise(gen), on.H + noise(gen)});
    }
  for (auto _ : state) {
    double total = 0.0;
    for (const auto& s : sections) {
      const auto values = analysePoints(line, s);
      const BreakAreas a = breakAreas(line, s, true);
      // Adding the first point value keeps the per-point analysis part of the measured result.
      total += a.over + a.under + values.front().value;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_TunnelSections)->Unit(benchmark::kMillisecond);

}  // namespace
