// What the road window's grids say about the cell clicked, and the caption of the coordinate
// table's H column, which holds either heights or tangent azimuths.
#pragma once

#include <cstddef>
#include <string>

#include "projects/road/road_dm.h"

namespace orvik {

// The hint of a column (by its stored field name) at a row of one of the road tables (by the
// table's stored name); "" for a column without one.
std::string roadGridHint(const Table& table, const std::string& field, std::size_t row);

// "切线方位(dms)" after stakes without heights, "H" with them.
void setStakeHeightCaption(TroadDM& dm, bool heights);

// "坡度显示" (0 "实数", 1 "百分数", 2 "千分数"; other values read as 0): the grade column's caption
// and how its ratio is shown — "坡度" as the ratio with 5 decimals, "坡度:％" × 100 with 4,
// "坡度:‰" × 1000 with 3. The stored value stays the ratio.
struct GradeDisplay {
  const char* caption;
  double scale;
  int decimals;
};
GradeDisplay gradeDisplay(int slopeType);
// The caption of the grade column of ADO_i as the display says.
void setGradeDisplay(TroadDM& dm, int slopeType);
// ADO_i as its grid shows it: the grade column scaled and rounded as the display says.
Table shownGradeTable(const Table& ADO_i, int slopeType);

}  // namespace orvik
