// "质量控制" of the GPS window: the quality figures of its last adjustment in the way "GPS网平差方式"
// chose, and the relative precision of the vectors' point pairs (and of pairs asked for) on the
// Gauss plane (3-D way) or on the independent plane (2-D way).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "projects/gps/gdm.h"
#include "projects/networks/quality_report.h"
#include "shell/msg_lines.h"

namespace orvik {

// Empty figures when the chosen way has not been adjusted.
NetworkQuality gpsNetworkQuality(const TGPSDM& dm, bool plane, const QualityOptions& options = {},
                                 const std::vector<std::pair<std::string, std::string>>& pairs = {});

// The page's command: the section for the message pane, or "请先平差！" without an adjustment.
MsgLines gpsQualityCommand(const TGPSDM& dm, bool plane, const QualityOptions& options,
                           const std::vector<std::pair<std::string, std::string>>& pairs = {});

}  // namespace orvik
