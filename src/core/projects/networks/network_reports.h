// The reports of the network adjustments (levelling, GPS 3-D and 2-D, plane) as the command line
// and the windows show them, written from what the networks hand back: their counts, options,
// status, the problem that stopped them and their solution.
#pragma once

#include <functional>
#include <string>

#include "engine/gps_net_adjust.h"
#include "engine/level_net_adjust.h"
#include "engine/plane_adjustment.h"
#include "engine/plane_net_adjust.h"

namespace orvik {

// The status text for a status below 1 ("" for an adjusted state).
std::string statusText(int status);

// The status line when nothing was adjusted (with `failureDetail` after it when given), then the
// statistics: counts and freedoms, [pvv], σ0 before and after, and the 95 % interval test.
TStringList adjustmentStatistics(const TadjustingData& a, const std::string& failureDetail = "");

// The robust lines of a report: the scheme and threshold, then one line per re-weighted
// observation (its description, V and its redundancy number), and a note when the iterations
// stopped at their bound.
TStringList robustReport(const RobustSettings& settings, const RobustIterations& iterations,
                         const std::vector<double>& variances, const std::vector<double>& firstVariances,
                         const std::vector<double>& residuals, const std::vector<double>& redundancy,
                         const std::function<std::string(int)>& describe);

// One observation (row of the model) in the words of the reports.
std::string describeObservation(const TlevelNetAdjust& net, int row);  // "A-B,dh=1.23400"
// "A-B,DX=1.2345": one component of a baseline vector.
std::string describeVectorComponent(const std::string& from, const std::string& to,
                                    const std::string& component, double metres);
std::string describeObservation(const GpsNetwork3D& net, int row);  // "A-B,DX=…"
std::string describeObservation(const GpsNetwork2D& net, int row);  // "A-B,DB=…" (d.mmss)
std::string describeObservation(const TplaneNetAdjust& net, int row);

// The problem that stopped a network as its report lists it: a head line ("观测数据有3处错误:",
// "有2个点没有高程:", ...) and one line per line of text or point concerned. Empty when none.
TStringList problemLines(const TlevelNetAdjust& net);
TStringList problemLines(const GpsNetwork3D& net);
TStringList problemLines(const GpsNetwork2D& net);
TStringList problemLines(const TplaneNetAdjust& net);

// The whole report of a network after adjust or adjustRobust: the problem lines, the network's
// own lines (points, observations, options), the robust lines and the statistics.
TStringList networkReport(const TlevelNetAdjust& net);
TStringList networkReport(const GpsNetwork3D& net);
TStringList networkReport(const GpsNetwork2D& net);
TStringList networkReport(const TplaneNetAdjust& net);

// Plane texts the engine and the window share.
// One row of the equations: "A→B的方向值:", "的距离:" or "的方位:" and the value; "未知数据" for a
// row that does not exist.
std::string describePlaneObservation(const PlaneObservations& observations,
                                     const std::vector<std::string>& names, int row);
// "点X的坐标无法由观测值确定" or "测站X的定向角无法由观测值确定" for the unknown a solver named.
std::string undeterminedUnknownText(const std::string& pointName, bool orientation);
// "A与B的坐标相同，无法平差！"
std::string coincidentPointsText(const std::string& a, const std::string& b);
// The warning that goes with results of an iteration stopped before it settled ("" when it settled).
std::string notConvergedText(PlaneConvergence convergence);
// What exactly failed in the last plane solution: coincident points, the undetermined unknown or
// the observation; "" when the network knows no more than its status.
std::string planeFailureDetail(const TplaneNetAdjust& net);

}  // namespace orvik
