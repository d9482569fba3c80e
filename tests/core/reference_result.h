// The results of the independent adjustment program that come with the reference networks: a
// "name.ref.csv" file with "#key=value" lines, a header line and "name,x,y" rows.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/text_helpers.h"
#include "engine/adjusting_data.h"

namespace orvik::test {

struct Reference {
  std::map<std::string, std::string> meta;
  std::map<std::string, coor_2> points;  // adjusted new points, upper-case names
};

inline Reference readReference(const std::filesystem::path& csv) {
  Reference r;
  std::ifstream in(csv);
  bool header = true;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("#", 0) == 0) {
      const auto eq = l.find('=');
      if (eq != std::string::npos) r.meta[l.substr(1, eq - 1)] = l.substr(eq + 1);
      continue;
    }
    if (header) {
      header = false;
      continue;
    }
    const TStringList f = splitBy(l, ",");
    if (f.size() >= 3) r.points[upperCase(f[0])] = {textToFloat(f[1]), textToFloat(f[2])};
  }
  return r;
}

}  // namespace orvik::test
