// "一键更新" of the baseline import page: the reports extracted, the 3-D vector table updated with
// them, then the repeated baselines and the loop closures checked and the network adjusted, each as
// ticked, in that order.
#pragma once

#include "projects/gps/gps_project.h"
#include "shell/msg_lines.h"

namespace orvik {

class Progress;

// The steps after the table update (none is stopped by an over-limit result of an earlier one).
struct GpsUpdateSteps {
  bool repeats = true;  // "检查重复基线"
  bool loops = true;    // "检查闭合环"
  bool adjust = true;   // "平差" in the chosen way
};

// Vector text lines into ADO_vct: a vector with the same ends (either direction) and session is
// replaced, any other appended; the vectors are oriented again before the next check.
MsgLines updateVectorTable(GpsProject& p, const TStringList& vectorLines, const std::string& source,
                           bool* ok = nullptr);
// The ticked checks and the adjustment on the vectors as they are.
MsgLines runGpsUpdateSteps(GpsProject& p, const GpsUpdateSteps& steps, bool* ok = nullptr,
                           Progress* progress = nullptr);
// The whole command on report files (or vector text) as "import" reads them, antenna heights
// included. ok is false when an input or a step failed; over-limit loops or pairs are reported,
// not failures.
MsgLines runGpsUpdate(GpsProject& p, const GpsImportRequest& request, const GpsUpdateSteps& steps,
                      bool* ok = nullptr, Progress* progress = nullptr);

}  // namespace orvik
