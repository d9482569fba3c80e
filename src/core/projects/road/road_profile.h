// The vertical profile: grade change points with a circular vertical curve at each interior
// point, the grades between them and the design elevation at any chainage.
#pragma once

#include <vector>

#include "shell/msg_lines.h"
#include "shell/table.h"

namespace orvik {

// One row of the grade table ADO_i.
struct GradePoint {
  double chainage = 0.0;  // continuous
  double height = 0.0;
  double R = 0.0;             // vertical curve radius; 0 = a sharp grade break
  double i = 0.0;             // grade to the next point (ratio)
  double slope = 0.0;         // horizontal length to the next point
  double di = 0.0;            // grade change at this point
  double CS = 0.0, CE = 0.0;  // chainages of the curve's tangent points
  double Hc = 0.0, Cc = 0.0;  // the curve's centre
};

class VerticalProfile {
 public:
  VerticalProfile() = default;
  explicit VerticalProfile(std::vector<GradePoint> points) : points_(std::move(points)) {}
  // The change points of ADO_i (chainage, height, radius); rows without a chainage or height are
  // named in red and left out.
  static VerticalProfile fromTable(const Table& ADO_i, MsgLines* out = nullptr);

  // Chainages must grow strictly from row to row; otherwise the grade between two rows is
  // undefined. One red line per row out of order; nothing computed then.
  MsgLines checkOrder() const;
  void calGrades();
  void calVerticalCurves();
  // The order check, then grades and vertical curves; false when the table is out of order.
  bool calProfile(MsgLines& out);
  // Design elevation at a continuous chainage (after calProfile).
  double heightAt(double x) const;

  const std::vector<GradePoint>& points() const { return points_; }
  bool empty() const { return points_.empty(); }
  // Writes i, slope, di, CS, CE, Hc, Cc back to the rows of ADO_i (in the order fromTable read).
  void writeTo(Table& ADO_i) const;

 private:
  std::vector<GradePoint> points_;
  std::vector<std::size_t> rows_;      // table row of each point
  std::vector<double> lowestCSAfter_;  // min CS over this and every later point
};

}  // namespace orvik
