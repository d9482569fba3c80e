// The coordinate table ADO_Roadtl ("逐桩坐标"): stakes along the line, coordinates of its rows from
// their chainage and offset, their chainage and offset from coordinates, and pile-cap corners.
#pragma once

#include <string>

#include "projects/road/road_alignment.h"
#include "projects/road/road_dm.h"
#include "projects/road/road_profile.h"

namespace orvik {

struct StakeOptions {
  double from = 0.0;  // continuous chainages
  double to = 0.0;
  double step = 20.0;              // "间距(m):"
  double offset = 0.0;             // "偏距(m):"
  bool centre = true;              // "中桩坐标"
  bool side = false;               // "边桩坐标": a row at +offset
  bool bothSides = false;          // "两侧": and one at −offset
  bool heights = false;            // "中桩高程H" (else H holds the tangent azimuth, d.mmss)
  bool dropTrailingZeros = false;  // "里程不保留小数点后的零"
};

// "添加计算": appends the stakes from `from` to `to`. Chainages off the line are named in red and
// left out; a negative step, or one giving more than ten million stakes, is refused.
MsgLines addStakeRows(TroadDM& dm, const RoadAlignment& a, const VerticalProfile* profile,
                      const StakeOptions& o);
// "DK1+234.500" → "DK1+234.5", "DK1234.000" → "DK1234".
std::string dropTrailingZeros(const std::string& chainageText);
// "计算坐标": X, Y (and H with a profile) of every row from its chainage text and offset.
MsgLines calDetailPntCoor(TroadDM& dm, const RoadAlignment& a, const VerticalProfile* profile,
                          bool ignoreNames);
// "反算": chainage text, continuous chainage and signed offset of every row from X, Y; the old
// chainage text goes to the remark.
MsgLines reverseDetailTable(TroadDM& dm, const RoadAlignment& a);
// "作承台中心": the four corners of a rectangular pile cap, appended as "name-左前", "-右前",
// "-左后", "-右后".
void pileCapCorners(TroadDM& dm, coor_2 centre, double axisAzimuth, double length, double width,
                    const std::string& name);

}  // namespace orvik
