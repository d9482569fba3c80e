// WGS 84 to and from the two coordinate systems of the Chinese web maps, GCJ-02 and BD-09.
// Latitudes and longitudes in decimal degrees; results carry the latitude in x, longitude in y.
#pragma once

#include "base/point_types.h"

namespace orvik {

class TmapCoords {
 public:
  coor_2 wgs84_gcj02(double lat, double lon) const;
  // One step back, no iteration; points outside China come back unchanged.
  coor_2 gcj02_wgs84(double lat, double lon) const;
  coor_2 gcj02_bd09(double lat, double lon) const;
  coor_2 bd09_gcj02(double lat, double lon) const;
  coor_2 wgs84_bd09(double lat, double lon) const;

  // The offset GCJ-02 applies, inside China only (elsewhere the point is returned unchanged).
  coor_2 gcjOffsetInChina(double lat, double lon) const;

  // The web maps' Krassovsky constants.
  static constexpr double kA = 6378245.0;
  static constexpr double kE2 = 0.006693421622965943;
};

}  // namespace orvik
