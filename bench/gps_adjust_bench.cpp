// The GPS window's geocentric adjustment with every result table (geodetic and Gauss coordinates
// with their propagated errors, distances and azimuths with their precision) on a grid network of
// 2,000 points and 6,000 vectors held at its four corners.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <string>

#include "base/angles.h"
#include "projects/gps/gps_adjust.h"

namespace {

// Fills the vector table with three vectors per grid cell (east, north, diagonal) and fixes the
// four corners in 3D. For 40×50 that gives 49·40 + 39·50 + 39·49 = 5,821 vectors, so 179 crossing
// diagonals bring the total to 6,000.
orvik::GpsProject gridProject(int rows, int cols) {
  orvik::GpsProject p;
  p.dm.createADOS(104.0, 0.0, 500000.0);
  const orvik::TEllipse wgs(1984);
  auto name = [cols](int r, int c) { return "P" + std::to_string(r * cols + c); };
  auto at = [&](int r, int c) {
    // About 1.5 km apart, heights varying over 100 m.
    return wgs.BLH2XYZ({(30.0 + r * 0.0135) * orvik::kPi / 180, (104.0 + c * 0.0155) * orvik::kPi / 180,
                        500 + 50 * std::sin(r * 0.3) * std::cos(c * 0.2)});
  };
  int k = 0;
  // The coordinate differences are exact plus a perturbation of at most 3 mm driven by k, so the
  // adjustment has residuals. k is raised before the session name is built: k = 1 and 2 fall in
  // S1, and from k = 3 each session holds three vectors.
  auto add = [&](int r1, int c1, int r2, int c2) {
    const orvik::coor_3 a = at(r1, c1), b = at(r2, c2);
    orvik::Table& t = p.dm.ADO_vct;
    const std::size_t row = t.append();
    ++k;
    t.setValue(row, "this", orvik::Value{name(r1, c1)});
    t.setValue(row, "that", orvik::Value{name(r2, c2)});
    t.setValue(row, "DX", orvik::Value{b.x - a.x + 0.003 * std::sin(k * 1.3)});
    t.setValue(row, "DY", orvik::Value{b.y - a.y + 0.003 * std::cos(k * 0.7)});
    t.setValue(row, "DZ", orvik::Value{b.z - a.z + 0.003 * std::sin(k * 2.1)});
    for (const char* f : {"Dxx", "Dyy", "Dzz"}) t.setValue(row, f, orvik::Value{0.09});
    t.setValue(row, "Dxy", orvik::Value{0.01});
    t.setValue(row, "sessn", orvik::Value{"S" + std::to_string(k / 3 + 1)});
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) add(r, c, r, c + 1);
      if (r + 1 < rows) add(r, c, r + 1, c);
      if (r + 1 < rows && c + 1 < cols) add(r, c, r + 1, c + 1);
    }
  // Crossing diagonals in the first squares up to 6,000 vectors.
  for (int i = 0; k < 6000 && i < (rows - 1) * (cols - 1); ++i)
    add(i / (cols - 1), i % (cols - 1) + 1, i / (cols - 1) + 1, i % (cols - 1));
  // Only the corners are known, so every other point gets its coordinates from the adjustment.
  for (const auto& [r, c] : {std::pair{0, 0}, {0, cols - 1}, {rows - 1, 0}, {rows - 1, cols - 1}}) {
    const orvik::coor_3 x = at(r, c);
    orvik::Table& s = p.dm.ADO_knwnpnt;
    const std::size_t row = s.append();
    s.setValue(row, "descr", orvik::Value{std::string(orvik::kSheetFixed3D)});
    s.setValue(row, "pName", orvik::Value{name(r, c)});
    s.setValue(row, "X", orvik::Value{x.x});
    s.setValue(row, "Y", orvik::Value{x.y});
    s.setValue(row, "Z", orvik::Value{x.z});
  }
  return p;
}

void BM_gpsWindowAdjust3D(benchmark::State& state) {
  const orvik::GpsProject source = gridProject(40, 50);  // 2,000 points, 6,000 vectors
  for (auto _ : state) {
    // The adjustment writes its result tables into the project, so each pass starts from a fresh
    // copy of the untouched source.
    orvik::GpsProject p = source;
    bool ok = false;
    benchmark::DoNotOptimize(orvik::adjustGpsNetwork(p, &ok).size());
    if (!ok) state.SkipWithError("adjustment failed");
    state.counters["vectors"] = static_cast<double>(p.dm.ADO_vct.rowCount());
    state.counters["pairs"] = static_cast<double>(p.dm.ADO_gDA.rowCount());
  }
  // Peak resident memory of the whole process; on Linux ru_maxrss is in kilobytes, hence the
  // division by 1024 to give MB.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_gpsWindowAdjust3D)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
