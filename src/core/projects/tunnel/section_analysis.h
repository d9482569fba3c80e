// Surveyed tunnel sections against the design line: the signed distance of every surveyed point
// to the nearest design element (negative outside = over-break "超挖", positive inside =
// under-break "欠挖"), and the over-break and under-break areas between the two lines.
#pragma once

#include <vector>

#include "projects/tunnel/design_section.h"

namespace orvik {

// The computed design profile as geometry: one piece per row after row 1.
class DesignLine {
 public:
  struct Piece {
    int row = 0;  // the row's num
    bool arc = false;
    SectionPoint A, B;                          // start and end
    SectionPoint C;                             // arcs: centre
    double r = 0.0, theta0 = 0.0, sweep = 0.0;  // arcs: radius, azimuth C→A, clockwise sweep
  };
  DesignLine() = default;
  // From a profile whose start points have been computed.
  explicit DesignLine(const DesignProfile& p);
  const std::vector<Piece>& pieces() const { return pieces_; }
  bool empty() const { return pieces_.empty(); }
  // The point at t ∈ [0, 1] along a piece.
  SectionPoint at(std::size_t piece, double t) const;
  // The same line with every point moved by −origin.
  DesignLine relativeTo(SectionPoint origin) const;

 private:
  std::vector<Piece> pieces_;
};

struct DesignDistance {
  double distance = 0.0;  // + right of the element's direction (inside), − left (outside)
  int element = 0;        // num of the nearest row; 0 without a design line
  SectionPoint foot;      // nearest point on that element
  std::size_t piece = 0;
  double t = 0.0;  // position of the foot along the piece
};
// The nearest element (ties: the earlier row) and the signed distance to it.
DesignDistance designDistance(const DesignLine& d, SectionPoint p);

struct PointBreak {
  double value = 0.0;        // over/under value, 4 decimals: − over-break, + under-break
  int element = 0;           // nearest design element
  double footAzimuth = 0.0;  // azimuth from the point to its foot
};
struct PointBreakSummary {
  double maxOver = 0.0;    // "最大超挖(m)": the most negative value, 0 when none
  double maxUnder = 0.0;   // "最大欠挖(m)": the most positive value, 0 when none
  double meanOver = 0.0;   // sum of the non-positive values / number of points
  double meanUnder = 0.0;  // sum of the positive values / number of points
};
std::vector<PointBreak> analysePoints(const DesignLine& d, const std::vector<SectionPoint>& points,
                                      PointBreakSummary* summary = nullptr);

// Where the surveyed line crosses the design line (the table ADO_secJD).
struct SectionCrossing {
  SectionPoint at;
  int surveyPoint = 0;    // 1-based number of the surveyed point that ends the crossing segment
  int designElement = 0;  // num of the design row crossed
  std::size_t piece = 0;
  double t = 0.0;           // along the design piece
  std::size_t segment = 0;  // along the surveyed path: segment index and position in it
  double s = 0.0;
};

struct BreakAreas {
  double over = 0.0;   // "超挖面积(平米)"
  double under = 0.0;  // "欠挖面积(平米)"
  std::vector<SectionCrossing> crossings;
  std::vector<double> regions;  // signed area of each region: − over-break, + under-break
};
// Regions between consecutive crossings, each bounded by the surveyed line and the design line
// (arcs exact). firstLastToNearest ("首末点按就近设计线") closes the first and last region on
// the feet of the end points on their nearest elements.
BreakAreas breakAreas(const DesignLine& d, const std::vector<SectionPoint>& survey, bool firstLastToNearest);

}  // namespace orvik
