// "输出报告": the checks, the adjustment information and the result tables of the GPS window as
// one word-processor document, in the order of the output page's boxes.
#pragma once

#include <string>
#include <vector>

#include "projects/gps/gps_project.h"
#include "shell/msg_lines.h"

namespace orvik {

struct GpsReportSection {
  const char* caption;  // the box's caption, also the section's title
  bool on;              // the box's default
};
// The boxes of the output page, in order.
std::vector<GpsReportSection> gpsReportSections();
// True for a path the spreadsheet report is written to (.xlsx).
bool isExcelReport(const std::string& path);

// A report's copy of a table, every number rounded to the decimals its column shows (the GPS
// tables have no rounding lists of their own), so that a spreadsheet cell holds what the grid shows.
Table roundedAsShown(const Table& t);

// Writes the ticked sections (by caption; empty: the defaults) to path. "输出到" "Ms Word": a .docx
// file. "Ms Excel" (path ending in .xlsx): one sheet per table, and the adjustment information,
// which always goes to the word processor, to a .docx of the same name beside it.
MsgLines writeGpsReport(GpsProject& p, const std::string& path, const std::vector<std::string>& ticked = {},
                        bool* ok = nullptr);

}  // namespace orvik
