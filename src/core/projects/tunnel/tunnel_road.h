// The road a tunnel project works on: the element table, grade table and chain breaks loaded from
// a road project, and the three queries the tunnel pages ask of them.
#pragma once

#include <optional>
#include <string>

#include "projects/road/road_alignment.h"
#include "projects/road/road_dm.h"
#include "projects/road/road_profile.h"

namespace orvik {

inline constexpr const char* kRoadLoadFailed = "载入错误!";

class TunnelRoad {
 public:
  // Only ado_elm, ADO_i and ADO_CHNdef are used.
  TroadDM dm;

  // "选择中线数据": the centre line, grade line and chain breaks of a ".rd" project (converted
  // from whichever input page it was entered on). On failure the three tables are emptied and
  // "载入错误!" is shown.
  bool loadRoadProject(const std::string& path, MsgLines& out);
  // The element table as geometry and the grade table computed; call after the tables changed.
  // False, with the reason, when the centre line cannot give points.
  bool prepare(MsgLines& out);
  bool ready() const { return alignment_.has_value(); }
  // The centre line's elements; nothing before a successful prepare.
  const RoadAlignment* alignment() const { return alignment_ ? &*alignment_ : nullptr; }

  // The centre-line point at a continuous chainage moved by offset (right positive): x, y and
  // the tangent azimuth in z.
  std::optional<coor_3> queryRoadCoor(double chainage, double offset = 0.0) const;
  // Continuous chainage and the offset without sign of a point; nothing off the line.
  std::optional<coor_2> queryRoadChainage(coor_2 p) const;
  // The same with the signed offset.
  std::optional<RoadLocation> locate(coor_2 p) const;
  // The grade-line height; nothing without a grade table.
  std::optional<double> queryRoadHeight(double chainage) const;

  // Continuous chainage of a stationing text, chain names compared; −1 when no chain holds it.
  double chainageOf(const std::string& text) const;
  std::string outerChainage(double chainage) const { return dm.chainageOuter(chainage); }

 private:
  std::optional<RoadAlignment> alignment_;
  std::optional<VerticalProfile> profile_;
};

}  // namespace orvik
