// The plane window's own adjustment: the network scan of the observation text, approximate
// coordinates, the least-squares solution with its iteration and Helmert variance matching, the
// result tables, the sides table and the network summary.
//
// Process messages (the ones "显示处理过程" shows) are added to the message lines only when
// PlaneOptions::showProcess is set.
#pragma once

#include <string>

#include "base/progress.h"
#include "engine/prompter.h"
#include "projects/networks/quality_report.h"
#include "projects/plane/pdm.h"
#include "projects/plane/plane_options.h"
#include "shell/msg_lines.h"

namespace orvik {

// Network scan: text loses its empty lines and is upper-cased in place; dm.net is rebuilt from
// it. With combine, distances measured from both ends are combined first.
void networkScan(TPDM& dm, TStringList& text, const PlaneOptions& o, bool combine, MsgLines& out);

// The scan, then the approximate-coordinate cascade. Returns the number of points left without
// coordinates (0: complete).
int computeApproxCoords(TPDM& dm, TStringList& text, const PlaneOptions& o, bool combine, MsgLines& out);

// "计算近似坐标": the computation with combine on; fills ADO_approxiatecoor and lists the points.
MsgLines calcApproxCoordsCommand(TPDM& dm, TStringList& text, const PlaneOptions& o);

// The adjustment itself (approximate coordinates, counting, weights, iteration, matching,
// precision). Questions go to prompter (none: every question is answered No). False on failure,
// with its message in out; the result tables are not touched.
// Each coordinate iteration is reported to progress, which may cancel the adjustment.
bool windowAdjust(TPDM& dm, TStringList& text, const PlaneOptions& o, Prompter* prompter, MsgLines& out,
                  Progress* progress = nullptr);

// The button "平差" outside the pages: the duplicate-station check, the approximate coordinates,
// the adjustment, then the summary and the result tables (and the sides with "自动添加测边").
// netInfo receives the network summary. False when it stopped.
bool adjustNetPath(TPDM& dm, TStringList& text, const PlaneOptions& o, Prompter* prompter, MsgLines& out,
                   std::string& netInfo, Progress* progress = nullptr);

// Result tables of a successful adjustment: ADO_point, ADO_Direction, ADO_distazim.
void fillResultTables(TPDM& dm);
// The text of the box "控制网平差综合信息".
std::string networkSummary(const TPDM& dm, const PlaneOptions& o);

// The sides table's pop-up commands. The sides come from the network scan; before the first scan
// of a window, scanIfNeeded scans a copy of the text (the text itself stays as it is).
MsgLines scanIfNeeded(TPDM& dm, const TStringList& text, const PlaneOptions& o);
void loadDirectionSides(TPDM& dm);                       // "载入方向边"
void loadDistanceSides(TPDM& dm);                        // "载入距离边"
void tidySides(TPDM& dm);                                // "整理"
MsgLines computeSides(TPDM& dm, const PlaneOptions& o);  // "计算"

// The network result file (coordinates and the coordinate covariance of the last window
// adjustment, kmo = Mo²/10⁶). False, with the reason, when there is no adjustment or the file
// cannot be written.
bool saveNetResult(const TPDM& dm, const std::string& fname, std::string* error = nullptr);

// "质量控制": the quality section of the last window adjustment (redundancy, the blunder test with
// the flagged observation in red, MDB and its effect, the relative precision of the observed pairs
// and of `pairs`); "请先平差！" without one.
MsgLines qualityCommand(const TPDM& dm, const QualityOptions& options = {},
                        const std::vector<std::pair<std::string, std::string>>& pairs = {});
// Its figures (empty without an adjustment).
NetworkQuality planeWindowQuality(const TPDM& dm, const QualityOptions& options = {},
                                  const std::vector<std::pair<std::string, std::string>>& pairs = {});

}  // namespace orvik
