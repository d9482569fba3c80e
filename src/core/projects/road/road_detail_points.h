// The road window's point calculators: one point at a chainage and offset and back ("单点查询"),
// the corners of a rectangular pile cap, a bearing-and-distance traverse for detail points
// ("细部坐标") and stake-out angles and distances ("放样"), and their batch forms for
// `orvik-cli run FILE.rd`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "projects/road/road_alignment.h"
#include "projects/road/road_dm.h"
#include "projects/road/road_profile.h"
#include "shell/msg_lines.h"

namespace orvik {

class RoadProject;

// Continuous chainage of a stationing text: over the chain table when it has rows, else the
// text's number; −1 when no chain holds it.
double continuousChainageOf(const TroadDM& dm, std::string_view text, bool ignoreNames);

// "↓" of "单点查询": the point at a stationing text, an offset (right positive) and an offset
// angle (d.mmss, clockwise from the right-hand normal).
struct SinglePoint {
  double chainage = 0.0;         // continuous
  tPointBear point;              // b: the centre-line tangent azimuth, radians
  std::optional<double> height;  // from the grade line when there is a profile
};
// Nothing, with the reason in *why, when the text is not a chainage of the line.
std::optional<SinglePoint> singlePointForward(const TroadDM& dm, const RoadAlignment& a,
                                              const VerticalProfile* profile, std::string_view chainageText,
                                              double offset, double offsetAngleDms, bool ignoreNames,
                                              std::string* why = nullptr);

// "↑" of "单点查询": stationing text and signed offset (right positive) of a point. A point no
// element's normal reaches gives the stationing of 0 and offset 0 with found false.
struct SinglePointInverse {
  bool found = false;
  double chainage = 0.0;
  double offset = 0.0;
  std::string chainageText;
};
SinglePointInverse singlePointInverse(const TroadDM& dm, const RoadAlignment& a, coor_2 p);

inline constexpr const char* kPileCapDefaultName = "1号承台";
// "作承台中心": the cap centred on a single point, its long axis along the tangent turned by the
// offset angle (d.mmss); the four corners appended to the coordinate table.
void pileCapAtPoint(TroadDM& dm, const SinglePoint& centre, double offsetAngleDms, double length,
                    double width, const std::string& name);

// "细部坐标": from the current point and azimuth, turn clockwise and go a distance.
inline constexpr const char* kTraverseError = "计算错误!";
struct TraverseStep {
  double azimuthDms = 0.0;  // target azimuth, d.mmss in [0, 360)
  coor_2 target;
};
// The texts of the boxes "X", "Y", azimuth (d.mmss), "前方顺转角度(d.ms)" and "前方距离"; nothing when
// one of them is not a number.
std::optional<TraverseStep> detailTraverse(std::string_view x, std::string_view y,
                                           std::string_view azimuthDms, std::string_view turnDms,
                                           std::string_view distance);
// "自动增号": the name with its last character (code point) moved on by one ("A1" → "A2",
// "P9" → "P:"); empty stays empty.
std::string nextPointName(const std::string& name);

// "放样": distance station → foresight and the clockwise angle from the backsight direction to
// the foresight direction, d.mmss in [0, 360).
struct StakeOutValues {
  double distance = 0.0;
  double angleDms = 0.0;
};
StakeOutValues stakeOutValues(coor_2 station, coor_2 backsight, coor_2 foresight);

// Which foresights "&F→" computes.
enum class StakeOutRows {
  newRow,      // "使用用表格坐标" unticked: a row appended for the typed foresight
  currentRow,  // "当前"
  allRows      // "全部"
};
// Writes e (distance) and H (clockwise angle, d.mmss) into the coordinate table; rows without
// coordinates and foresights on the station are named in red and left as they are. A backsight on
// the station gives a red line and nothing else.
MsgLines stakeOutTable(TroadDM& dm, coor_2 station, coor_2 backsight, StakeOutRows rows,
                       std::optional<coor_2> foresight = std::nullopt, std::size_t currentRow = 0);

// The batch forms of the calculators.
struct DetailPointRequest {
  std::string chainageText;                   // "point", "pile-cap": the stationing ("断链里程")
  double offset = 0.0;                        // right positive
  double offsetAngleDms = 0.0;                // "与法向顺时针方向的夹角:"
  std::optional<coor_2> xy{};                 // "point": the inverse of this point instead
  double capLength = 10.0;                    // "承台纵向长度(m):"
  double capWidth = 10.0;                     // "承台横向宽度(m):"
  std::string capName = kPileCapDefaultName;  // "承台号"
  std::optional<coor_2> station{};            // "stakeout": 测站
  std::optional<coor_2> backsight{};          // 后视
};
// "point" (单点查询), "pile-cap" (作承台中心), "stakeout" (放样, every row of the coordinate
// table as foresight); ok false when the command could not run.
MsgLines runRoadDetailCommand(RoadProject& p, const std::string& command, const DetailPointRequest& r,
                              bool* ok = nullptr);
bool isRoadDetailCommand(const std::string& command);

}  // namespace orvik
