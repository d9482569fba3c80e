// Variance components of groups of observations (directions, distances, …) from one solved
// least-squares model: the step that Helmert variance-component matching repeats, re-weighting
// the groups until their components agree.
#pragma once

#include <span>
#include <vector>

#include "engine/least_squares.h"

namespace orvik {

// Consecutive rows [first, first + count) of the model that share one variance component.
struct RowGroup {
  int first = 0;
  int count = 0;
};

enum class VarianceComponentMethod {
  // σ̂²ᵢ = vᵢᵀPᵢvᵢ / Σ rⱼ over the group's redundancy numbers rⱼ.
  simplified,
  // Helmert's estimate: S·σ̂² = w with wᵢ = vᵢᵀPᵢvᵢ, Sᵢᵢ = nᵢ − 2·tr(N⁻¹Nᵢ) + tr(N⁻¹Nᵢ·N⁻¹Nᵢ) and
  // Sᵢⱼ = tr(N⁻¹Nᵢ·N⁻¹Nⱼ); the traces come from one column N⁻¹·bₖᵀ per row, so memory stays linear.
  strict,
};

struct VarianceComponents {
  // One σ̂² per group, in units of the weights' σ0²; −1 for a group without redundancy under the
  // simplified method.
  std::vector<double> sigma2;
  // Every component finite and positive: only then can the groups be re-weighted by them.
  bool usable() const;
};

// The components of `groups` (ascending, not overlapping, single weights only) for the model last
// solved by `solver`, with its residuals v = B·x − l.
VarianceComponents estimateVarianceComponents(const LinearModel& model, LeastSquaresSolver& solver,
                                              std::span<const double> residuals,
                                              std::span<const RowGroup> groups,
                                              VarianceComponentMethod method);

}  // namespace orvik
