// Point records and the string list shared by every layer of the program.
#pragma once

#include <string>
#include <vector>

namespace orvik {

struct coor_2 {
  double x = 0.0;
  double y = 0.0;
};

struct coor_3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct tPointBear {
  double x = 0.0;
  double y = 0.0;
  double b = 0.0;  // azimuth, radians clockwise from north
};

using TStringList = std::vector<std::string>;

}  // namespace orvik
