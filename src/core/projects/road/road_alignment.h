// The element table as fast geometry: the point at a chainage and offset (forward) and the
// chainage and offset of a point (inverse), for stake tables and batch work of many thousands of
// points. The forward search halves the element list; the inverse looks only at the elements
// near the point through a grid over the centre line.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "alignment/curve_elements.h"
#include "shell/msg_lines.h"

namespace orvik {

class TroadDM;

struct RoadLocation {
  double chainage = 0.0;  // continuous
  double offset = 0.0;    // right of the direction of increasing chainage positive
  std::size_t element = 0;
};

class RoadAlignment {
 public:
  // The elements in chainage order (the last one may be the zero-length closing straight).
  explicit RoadAlignment(curves_ units);
  // From the element table of a road project (its rows in order).
  static RoadAlignment fromElements(const TroadDM& dm);

  const curves_& units() const { return units_; }
  bool empty() const { return units_.empty(); }
  double startChainage() const;
  double endChainage() const;

  // Spirals whose tangent angle lies beyond the reach of the three-term clothoid series (the
  // points would be off by more than half a millimetre): one red line each. Points on such an
  // alignment must not be given out.
  const MsgLines& problems() const { return problems_; }

  // Index of the element a chainage lies on: the last one starting strictly below it (the first
  // at or before the first start, the last at or beyond the last start).
  std::size_t findElementRow(double chainage) const;
  // Point at a continuous chainage, moved by offset (right positive) towards the right-hand
  // normal turned clockwise by offsetAngle; the bearing is the centre-line tangent.
  tPointBear elementPoint(double chainage, double offset = 0.0, double offsetAngle = 0.0) const;
  // Nearest foot point on the centre line; nothing when no element's normal reaches the point
  // (before the start or beyond the end).
  std::optional<RoadLocation> locate(coor_2 p) const;

 private:
  void buildGrid();
  void checkSeriesReach();

  curves_ units_;
  MsgLines problems_;
  // Grid over the centre line: the elements passing through each cell (cell lists in CSR form).
  double cell_ = 1.0;
  double x0_ = 0.0, y0_ = 0.0;
  long nx_ = 0, ny_ = 0;
  std::vector<std::uint32_t> cellStart_;
  std::vector<std::uint32_t> cellElements_;
  // Start and end of every element: a foot point on an element turning less than half a turn
  // lies between its start and end normals, a test far cheaper than the inverse itself.
  struct Ends {
    tPointBear start, end;
    bool wedge = false;
  };
  std::vector<Ends> ends_;
  std::size_t elementsWithLength_ = 0;
  // Elements already tried in the current search (single-threaded, as the whole program).
  mutable std::vector<std::uint32_t> tried_;
  mutable std::uint32_t search_ = 0;
};

// Tolerance of the inverse iteration on spirals, m.
inline constexpr double kLocateTolerance = 1e-7;

}  // namespace orvik
