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

}  // namespace orvik
