// Checks every reader applies to what it reads: the full-width forms Chinese input methods type,
// numbers that must be finite and within the range of what they measure, and points given twice.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"

namespace orvik {

// The line with the full-width comma, colon, semicolon, full stop, plus, minus, digits and the
// ideographic space replaced by their ASCII forms; every other character stays as it is.
std::string normaliseInputLine(std::string_view line);
void normaliseInputLines(TStringList& lines);

// Heights beyond this (m) are no heights on the Earth.
inline constexpr double kHeightLimit = 20000.0;

// Each check gives "" for a good value, otherwise the reason, naming the field, in the program's words.
std::string checkFinite(std::string_view field, double value);
// Latitude in decimal degrees within ±90°.
std::string checkLatitude(std::string_view field, double degrees);
// Longitude in decimal degrees within ±360°.
std::string checkLongitude(std::string_view field, double degrees);
// A d.mmss value (30.153045 is 30°15′30.45″) whose minutes and seconds are below 60.
std::string checkDms(std::string_view field, double dms);
// Distances, σ and lengths: finite and above zero.
std::string checkPositive(std::string_view field, double value);
// Heights: finite and within ±kHeightLimit.
std::string checkHeight(std::string_view field, double metres);
// Any other coordinate: finite and within ±1e9 m, beyond which squares lose every digit.
std::string checkCoordinate(std::string_view field, double metres);

// Points whose values a file gives (known heights, coordinates): a name given again with other
// values is an error, with the same values a warning, and two names at one position an error.
class PointDefinitions {
 public:
  struct Repeat {
    bool conflicting = false;  // other values: an error
    std::string message;       // names both lines
  };
  // Records name (compared without ASCII case) with its values at line; tells of a repeat.
  std::optional<Repeat> add(std::string_view what, std::string_view name, int line,
                            const std::vector<double>& values);
  // Another point already at exactly these values (a position): the message naming both, else "".
  std::string samePosition(std::string_view what, std::string_view name, int line,
                           const std::vector<double>& values);

 private:
  struct Entry {
    std::string name;
    int line = 0;
    std::vector<double> values;
  };
  std::map<std::string, Entry> byName_;
  std::map<std::vector<double>, Entry> byPosition_;
};

}  // namespace orvik
