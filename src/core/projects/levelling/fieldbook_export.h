// The levelling field book as a spreadsheet: a header with the project data, then per levelling
// line its segment header and one row per station with running totals, a new page every
// stnCountperpage stations.
#pragma once

#include <string>
#include <vector>

#include "projects/levelling/level_options.h"
#include "projects/levelling/level_records.h"

namespace orvik {

// Per levelling line: observation date and times (empty when unknown).
struct FieldBookLineInfo {
  std::string date, startTime, endTime;
};

// Writes path (.xlsx) via a temporary file; false with the reason in *error on failure.
// lineInfo may be shorter than lines.
bool exportFieldBook(const std::vector<TlevelLine>& lines, const LevelOptions& o,
                     const std::vector<FieldBookLineInfo>& lineInfo, const std::string& path,
                     std::string* error = nullptr);

}  // namespace orvik
