// Transformations fitted on common points: the plane similarity (four parameters), the datum fit
// of two epochs on stable points, the spatial seven-parameter models (Bursa-Wolf and
// Molodensky-Badekas) and the spatial four-parameter model about a base point.
//
// Units: metres; rotations of the spatial models in arc seconds, of the plane models in radians;
// scale changes in ppm (the stable-point fit returns its scale change without a unit).
#pragma once

#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/point_types.h"

namespace orvik {

// Fits target ≈ transform(source) on the first n = min(sizes) pairs with the weights given (at
// least n of them), by iterated weighted least squares; freeScale false holds the scale at 1.
// Result: Δx, Δy (m), α (radians, in (−π, π]), scale change (ppm), σ̂0 (m; 0 for two points).
// With three or more points every source point is replaced by its transformed position.
// Empty result, source untouched, when fewer than two points, too few weights, two coincident
// source points or a singular normal matrix.
onearray fitSimilarity2D(std::vector<coor_2>& source, const std::vector<coor_2>& target,
                         const onearray& weights, bool freeScale);
// x′ = U·x − S·y + dx; y′ = S·x + U·y + dy.
coor_2 applySimilarity2D(const coor_2& p, double U, double S, double dy, double dx);

// Datum fit of the differences second − first on the stable points (stable[i] == 1.0; with none
// flagged all points count, the entries themselves are the weights). On success second holds the
// differences that remain ((I − H)·l, computed point by point), stable the parameters (Δx, Δy,
// ε[, k], 0; a shift only, as its first three entries, when exactly one point is stable). Points
// with weight 0 take no part in the fit. Returns false, changing nothing, when the sizes do not
// fit, a weight is not finite or the parameters are not determined.
bool fitStableDatum2D(std::vector<coor_2>& second, const std::vector<coor_2>& first, onearray& stable,
                      bool withScale);

// Bursa-Wolf ('B'/'b'): 8 × 1 k (ppm), εX, εY, εZ (″), ΔX, ΔY, ΔZ (m), σ̂0 (m).
// Molodensky-Badekas ('M'/'m'): 11 × 1, the same with the rotation centre Xr, Yr, Zr (the mean of
// the source points) before σ̂0. Empty when the solution fails or the model letter is unknown.
twoarray fitSevenParam(const std::vector<coor_3>& source, const std::vector<coor_3>& target, char model);
coor_3 applySevenParam(const coor_3& p, const twoarray& params, char model);

// 5 × 1: k (ppm), εX, εY, εZ (″), σ̂0 (m), about the first point of each system. Empty on failure.
twoarray fitFourParam3D(const std::vector<coor_3>& source, const std::vector<coor_3>& target);
coor_3 applyFourParam3D(const coor_3& p, const coor_3& base1, const coor_3& base2, const twoarray& params);

// A spatial fit on the common points as the GPS window runs it: paramsum 7 (model 'B' or 'M') or
// 4. Fewer than three points, or a failed solution, give empty params and the message to show.
struct SpatialFit {
  twoarray params;
  std::string message;
};
SpatialFit fitSpatialTransform(const std::vector<coor_3>& source, const std::vector<coor_3>& target,
                               int paramsum, char model);

inline constexpr const char* kTooFewCommonPoints = "坐标转换的公共点数不足（至少需要3个）!";
inline constexpr const char* kTransformFitFailed = "计算转换参数失败！";

// The report lines of a spatial fit (heading, scale, rotations, shifts, σ̂0, rotation centre).
std::vector<std::string> spatialTransformReport(const twoarray& params, int paramsum, char model);

}  // namespace orvik
