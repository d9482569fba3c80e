// Breakthrough-error estimation of a tunnel driven from both portals ("隧道测量贯通误差预计"):
// where the two headings meet, the lateral error the control survey outside brings (roughly from
// coordinate and azimuth errors, or rigorously from the covariance of the adjusted network), and
// the angle precision the traverse inside must reach so that the total stays within the allowance.
//
// Units: coordinates and lengths in metres, errors in millimetres, angle errors in arc seconds,
// azimuths in radians (d.mmss only on screen and in the report).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"
#include "projects/tunnel/breakthrough_network.h"
#include "projects/tunnel/tunnel_road.h"
#include "shell/msg_lines.h"

namespace orvik {

// ---------------------------------------------------------------------------------------------
// "隧道位置"

struct TunnelPosition {
  double entrance = 0.0, exit = 0.0, breakthrough = 0.0;  // continuous chainages
  coor_2 point;                                           // breakthrough point G
  double planeAzimuth = 0.0;                              // α: the lateral direction, tangent azimuth + 90°
  double entranceLength = 0.0, exitLength = 0.0, totalLength = 0.0;
};

// "查询": the three chainage texts (chain names ignored) on the road's centre line. Nothing, with a
// red line saying which chainage, when the road is not loaded or a chainage is off the line.
std::optional<TunnelPosition> locateBreakthrough(const TunnelRoad& road, std::string_view entrance,
                                                 std::string_view exit, std::string_view breakthrough,
                                                 MsgLines& out);

// Longest sight line (m) in a curved tunnel of the given width between walls, keeping the
// clearance from both walls: the chord of the outer circle touching the inner one. Nothing when
// the clearance leaves no room (twice the clearance not less than the width) or R is too small.
std::optional<double> maxSightOnCurve(double width, double clearance, double radius);

// ---------------------------------------------------------------------------------------------
// "洞外估算"

// The boxes of one portal that portalValues fills; the user may edit them afterwards.
struct PortalValues {
  std::optional<double> distanceToBreakthrough;  // "到贯通点距离(m):"
  std::optional<double> azimuthToBreakthrough;   // box "后视方位(d.ms):", portal → G
  std::optional<double> backsightLength;         // "后视长度(m):"
  std::optional<double> backsightAzimuth;        // portal → backsight
  std::optional<double> azimuthErrorSec;         // the azimuth error of the backsight side
};

// What the network gives for a portal point, its backsight (when chosen) and G (when set).
// Nothing, with the reason, when the covariance cannot be read.
std::optional<PortalValues> portalValues(const ControlNetworkFile& net, std::size_t point,
                                         std::optional<std::size_t> backsight,
                                         std::optional<coor_2> breakthrough, std::string* error = nullptr);

// The approximate lateral error My (mm): m0 (mm) for the coordinates, and for each side the
// distance L (m) to G, the azimuth a portal → G and the adopted azimuth error mβ (″).
struct ApproximateInput {
  double coordinateErrorMm = 20.0;
  double entranceDistance = 0.0, entranceAzimuth = 0.0, entranceAzimuthErrorSec = 1.0;
  double exitDistance = 0.0, exitAzimuth = 0.0, exitAzimuthErrorSec = 1.0;
  double planeAzimuth = 0.0;
};
double outerErrorApprox(const ApproximateInput& in);

struct RigorousOuterError {
  double lateralMm = 0.0;              // My, along α
  double longitudinalMm = 0.0;         // Mx, along α + 90°
  std::array<double, 4> difference{};  // QΔ (m²) of exit-side minus entrance-side G, xx xy yx yy
};

// The four portal points in the order P1, B1, P2, B2.
struct PortalPoints {
  std::array<coor_2, 4> xy;
};

// G carried from each portal by a fixed angle from its backsight and a fixed distance; the
// covariance q (m², 8 × 8 row-major, in the order of the portal points, x before y) propagated to
// the difference of the two positions. Nothing, with the reason, when a portal coincides with its
// backsight or q gives a negative variance.
std::optional<RigorousOuterError> outerErrorStrict(const PortalPoints& portals, const std::vector<double>& q,
                                                   coor_2 breakthrough, double planeAzimuth,
                                                   std::string* error = nullptr);
// The same with the four points' block read from the network file (indices P1, B1, P2, B2).
std::optional<RigorousOuterError> outerErrorStrict(const ControlNetworkFile& net,
                                                   const std::array<std::size_t, 4>& portals,
                                                   coor_2 breakthrough, double planeAzimuth,
                                                   std::string* error = nullptr);

// "洞内剩余值Mi" = √(Mq² − Mo²); nothing when Mo exceeds Mq.
std::optional<double> innerRemainder(double totalMm, double outerMm);

// ---------------------------------------------------------------------------------------------
// "洞内设计"

enum class TraverseComputation {
  projection,  // "计算到贯通面投影、距离": L = dy, D = Rx
  angles,      // "计算导线(左)角度、距离": L = left angle (rad), D = distance to the next point
};

// A row of the inside traverse table ADO_GT.
struct TraverseRow {
  int num = 0;
  std::string name;
  double x = 0.0, y = 0.0;
  std::optional<double> L, D;
};

struct TraverseSides {
  double straight = 400.0;  // "直线段"
  double curve = 300.0;     // "曲线段"
};

// "模拟导线": centre-line points from the entrance to G and from the exit back to G, named by their
// chainage, between the two portal points. Nothing, with a red line, when the chainages are not
// in the order entrance < G < exit on the line or a side length is not positive.
std::optional<std::vector<TraverseRow>> simulateTraverse(const TunnelRoad& road,
                                                         const TunnelPosition& position,
                                                         const TraverseSides& sides,
                                                         const std::string& entranceName,
                                                         coor_2 entrancePoint, const std::string& exitName,
                                                         coor_2 exitPoint, MsgLines& out);

struct TraverseSums {
  double sumRx2 = 0.0;  // ΣRx² (m²)
  double sumDy2 = 0.0;  // Σdy² (m²)
};

// "计算": fills L and D of every row for the computation chosen; the sums for the projection.
TraverseSums traverseFactors(std::vector<TraverseRow>& rows, TraverseComputation what, coor_2 breakthrough,
                             double planeAzimuth);

struct AnglePrecision {
  double singleSec = 0.0;  // 测角精度 of a single traverse
  double doubleSec = 0.0;  // √2 times that, with a double traverse
};

// "估算": mβ = ρ·√((Mi²/10⁶ − Σdy²/K²)/ΣRx²). Nothing, with the reason, when the sums are empty or
// the distance errors alone use up Mi.
std::optional<AnglePrecision> requiredAnglePrecision(double innerMm, double distanceDenominator,
                                                     const TraverseSums& sums, std::string* error = nullptr);

// ---------------------------------------------------------------------------------------------
// The window's state: every box of the four pages, as the report writes them.

enum class OuterMethod { approximate, rigorous };

struct PortalSide {
  std::string point, backsight;  // names in the network
  double distanceToBreakthrough = 0.0;
  double azimuthToBreakthrough = 0.0;  // rad
  double backsightLength = 0.0;
  double backsightAzimuth = 0.0;        // rad
  double azimuthErrorSec = 0.0;         // from the network
  double adoptedAzimuthErrorSec = 1.0;  // "取用值(“)："
};

struct BreakthroughState {
  std::string tunnelName;
  std::string roadFile, networkFile;
  // "隧道位置"
  std::string entranceChainage, exitChainage, breakthroughChainage;
  std::optional<TunnelPosition> position;
  double tunnelWidth = 8.0, wallClearance = 0.2, curveRadius = 1000.0;
  std::optional<double> sightDistance;
  // "洞外估算"
  PortalSide entrance, exit;
  OuterMethod method = OuterMethod::approximate;
  double coordinateErrorMm = 20.0;                  // m0
  std::optional<double> lateralMm, longitudinalMm;  // 横向My, 纵向Mx
  // "横向贯通误差分配(mm)"
  double totalMm = 65.0;              // Mq
  std::optional<double> outerUsedMm;  // Mo
  std::optional<double> innerMm;      // Mi
  // "洞内设计"
  TraverseSides sides;
  TraverseComputation computation = TraverseComputation::projection;
  std::vector<TraverseRow> traverse;
  std::optional<TraverseSums> sums;
  double distanceDenominator = 20000.0;  // K
  std::optional<AnglePrecision> precision;
  std::optional<double> adoptedPrecisionSec;  // 采用精度值
};

// The state's network-dependent boxes of one side from the network file.
bool fillPortal(PortalSide& side, const ControlNetworkFile& net,
                const std::optional<TunnelPosition>& position, std::string* error = nullptr);

// The outside estimate of the method chosen, into lateralMm (and longitudinalMm when rigorous).
// The rigorous one does nothing, with the reason, unless all four portal points and G are set.
bool estimateOuterError(BreakthroughState& s, const ControlNetworkFile* net, std::string* error = nullptr);

}  // namespace orvik

namespace orvik {

// Every step of the window in order, as a user pressing its buttons would: "查询", the sight
// distance, the portal values, the outside estimate of the method chosen, "取" (Mo := My unless
// Mo is already set) and Mi, "模拟导线", "计算到贯通面投影、距离" and "估算". False, with the red
// line of the step that failed, when one did.
bool estimateBreakthrough(BreakthroughState& s, const TunnelRoad& road, const ControlNetworkFile* net,
                          MsgLines& out);

}  // namespace orvik
