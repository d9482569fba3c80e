// Stakes every metre along a 100 km highway alignment (about fifty curves with spirals, a
// profile with vertical curves) and the chainage and offset of 100,000 points beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "projects/road/road_alignment.h"
#include "projects/road/road_input.h"
#include "projects/road/road_profile.h"

namespace {

struct Highway {
  orvik::RoadProject project;
  std::unique_ptr<orvik::RoadAlignment> alignment;
  orvik::VerticalProfile profile;
};

// Built once, on the first call, as a function-local static, so both benchmarks share one
// alignment and the setup stays outside the timed loops. Starting at QD, each leg of 1,600 to
// 2,400 m adds an intersection point carrying a radius and two spiral lengths, and the turn
// alternates left and right. Legs are added until the length reaches 101 km, which leaves margin
// beyond the 100 km being measured.
const Highway& highway() {
  static const Highway h = [] {
    Highway w;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> leg(1600.0, 2400.0), turn(0.15, 0.5), radius(1200.0, 3000.0),
        spiral(120.0, 250.0);
    std::vector<orvik::IntersectionPoint> pts{{"QD", 3000000.0, 500000.0}};
    double az = 0.3, x = pts[0].x, y = pts[0].y, length = 0.0;
    int k = 0;
    while (length < 101000.0) {
      const double d = leg(gen);
      x += d * std::cos(az), y += d * std::sin(az), length += d;
      pts.push_back({"JD" + std::to_string(++k), x, y, radius(gen), spiral(gen), spiral(gen)});
      az += (k % 2 ? 1.0 : -1.0) * turn(gen);
    }
    // The last point becomes the end point ZD, with no curve data.
    pts.back() = {"ZD", x, y};
    orvik::setIntersectionPoints(w.project.dm, pts, 0.0);
    w.project.dm.transform_elmDef(orvik::CenterLineDef::highway, false);
    w.alignment = std::make_unique<orvik::RoadAlignment>(orvik::RoadAlignment::fromElements(w.project.dm));
    std::vector<orvik::GradePoint> grades;
    // A grade point every 800 m; only the first one, at chainage 0, has no vertical curve radius.
    for (double c = 0.0; c <= 101000.0; c += 800.0)
      grades.push_back({c, 100.0 + 20.0 * std::sin(c / 5000.0), c > 0.0 ? 12000.0 : 0.0});
    w.profile = orvik::VerticalProfile(grades);
    orvik::MsgLines out;
    w.profile.calProfile(out);
    return w;
  }();
  return h;
}

void BM_roadStakesEveryMetre(benchmark::State& state) {
  const Highway& h = highway();
  for (auto _ : state) {
    double sum = 0.0;
    for (int c = 0; c < 100000; ++c) {
      const orvik::tPointBear p = h.alignment->elementPoint(c, 0.0);
      sum += p.x + p.y + h.profile.heightAt(c);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_roadStakesEveryMetre)->Unit(benchmark::kMillisecond);

void BM_roadLocate100k(benchmark::State& state) {
  const Highway& h = highway();
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> chainage(0.0, 100000.0), offset(-60.0, 60.0);
  std::vector<orvik::coor_2> points;
  // The test points are produced from known chainages and offsets up to 60 m, so locate is asked
  // only about points that lie beside the alignment.
  for (int i = 0; i < 100000; ++i) {
    const orvik::tPointBear p = h.alignment->elementPoint(chainage(gen), offset(gen));
    points.push_back({p.x, p.y});
  }
  for (auto _ : state) {
    double sum = 0.0;
    for (const orvik::coor_2& p : points)
      if (auto loc = h.alignment->locate(p)) sum += loc->chainage;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_roadLocate100k)->Unit(benchmark::kMillisecond);

}  // namespace
