// The maker's version page: markers in the downloaded text announce a newer release.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik {

inline constexpr double kProgramVersion = 3.66;

struct VersionNotice {
  double version = 0.0;
  std::string label;    // label text followed by the version, as the menu bar shows it
  std::string address;  // opened when the label is clicked
  std::string hint;
  int tag = 0;  // version × 10000, rounded
};

// Reads "Orvik_Ver" + five characters, "<!--FH…-->" (label, at most 80 characters), "<!--BA…-->"
// and "<!--CLICK…-->" from the page (bytes in GBK or UTF-8). Nothing unless the version number
// reads as a number above the program's own version.
std::optional<VersionNotice> parseVersionPage(std::string_view page);

}  // namespace orvik
