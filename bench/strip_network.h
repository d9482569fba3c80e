// Generated railway control strips for the plane benchmarks: pairs of control points on both
// sides of a gently curving line every 60 m, a free station every 120 m on the line reading
// directions and distances to the eight nearest pairs, every tenth pair known.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/angles.h"
#include "base/text_helpers.h"

namespace orvik_bench {

using orvik::coor_2;

// Control pairs are round(points·2/5), at least 4, and the remaining points become stations. For
// 1,000 points: 400 pairs (800 control points), 200 stations, and a strip of 399·60 = 23,940 m.
inline orvik::TStringList railwayStrip(int points) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::normal_distribution<double> dirNoise(0.0, 1.0 / orvik::kRho);  // 1″
  std::normal_distribution<double> distNoise(0.0, 0.001);             // about 1 mm
  const double pairSpacing = 60.0, radius = 3000.0, halfWidth = 4.0;
  const int pairs = std::max(4, static_cast<int>(std::lround(points * 2.0 / 5.0)));
  const int stations = std::max(1, points - 2 * pairs);
  const double length = (pairs - 1) * pairSpacing;
  auto axis = [&](double s) { return coor_2{s, radius * 0.05 * std::sin(s / radius)}; };

  std::vector<std::pair<std::string, coor_2>> control;
  orvik::TStringList lines{"1,1,1"};
  for (int k = 0; k < pairs; ++k) {
    const double s = k * pairSpacing;
    const coor_2 a = axis(s), b = axis(s + 1.0);
    // Axis direction at s, taken from a point 1 m further on. Each control point is set 4 m to
    // either side, perpendicular to that direction, with ±0.3 m of jitter.
    const double t = std::atan2(b.y - a.y, b.x - a.x);
    for (int side : {-1, 1}) {
      const coor_2 p{a.x - side * halfWidth * std::sin(t) + jitter(gen),
                     a.y + side * halfWidth * std::cos(t) + jitter(gen)};
      const std::string name = "C" + std::to_string(k) + (side < 0 ? "L" : "R");
      control.push_back({name, p});
      // Every tenth pair and the last pair are written as known coordinates.
      if (k % 10 == 0 || k == pairs - 1)
        lines.push_back(name + "," + orvik::fmtFixed(p.x, 4) + "," + orvik::fmtFixed(p.y, 4));
    }
  }
  for (int j = 0; j < stations; ++j) {
    // Stations sit at the midpoints of equal intervals along the strip.
    const double s = (j + 0.5) * length / stations;
    const coor_2 st = axis(s);
    lines.push_back("S" + std::to_string(j));
    const int centre = static_cast<int>(std::lround(s / pairSpacing));
    // The first of the eight target pairs is clamped so the window stays inside the strip: a
    // centre of 2 gives first = 0, and near the end first = pairs − 8.
    const int first = std::clamp(centre - 4, 0, std::max(0, pairs - 8));
    double first_az = 0.0;
    for (int k = first; k < std::min(pairs, first + 8); ++k)
      for (int side = 0; side < 2; ++side) {
        const auto& [name, p] = control[std::size_t(2 * k + side)];
        const auto [d, az] = orvik::inverseProblem(st, p);
        // The first target fixes the zero direction and carries no noise, so every other reading
        // is relative to it.
        if (k == first && side == 0) first_az = az;
        const double reading =
            orvik::normRad(az - first_az + (k == first && side == 0 ? 0.0 : dirNoise(gen)));
        lines.push_back(name + ",L," +
                        orvik::fmtFixed(orvik::radToDms(reading == 2 * orvik::kPi ? 0.0 : reading), 8));
        lines.push_back(name + ",S," + orvik::fmtFixed(d + distNoise(gen), 4));
      }
  }
  return lines;
}

}  // namespace orvik_bench
