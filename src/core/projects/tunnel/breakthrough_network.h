// The adjusted control network a breakthrough estimate works from: the network result file a
// plane or GPS window writes ("保存控制网数据"). The names and coordinates are read at once; the
// covariance, (2n)² numbers, stays in the file and only the 2 × 2 blocks of the points an estimate
// uses are read, so memory grows with the points, not with their square.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"

namespace orvik {

// "网形数据读取错误！": the window's line for a file that cannot be used.
inline constexpr const char* kNetworkReadFailed = "网形数据读取错误！";

class ControlNetworkFile {
 public:
  // Checks the layout (count, name records, size) and reads names and coordinates. Nothing, with
  // the file name, the record and the reason in *error, for a file that is not a network result.
  static std::optional<ControlNetworkFile> open(const std::string& path, std::string* error = nullptr);

  const std::string& path() const { return path_; }
  std::size_t size() const { return names_.size(); }
  const std::vector<std::string>& names() const { return names_; }  // UTF-8
  coor_2 coordinates(std::size_t point) const { return coordinates_[point]; }
  // Point names compare without regard to letter case.
  std::optional<std::size_t> find(std::string_view name) const;

  // Covariance (m²) of (x, y) of point a with (x, y) of point b, row by row: xa·xb, xa·yb, ya·xb,
  // ya·yb. Nothing, with the reason, when the file changed or holds a value that is not finite.
  std::optional<std::array<double, 4>> covarianceBlock(std::size_t a, std::size_t b,
                                                       std::string* error = nullptr) const;
  // The (2k)² covariance (m², row-major) of the points given, x before y.
  std::optional<std::vector<double>> covarianceOf(const std::vector<std::size_t>& points,
                                                  std::string* error = nullptr) const;

 private:
  std::string path_;
  std::vector<std::string> names_;
  std::vector<coor_2> coordinates_;
  std::uint64_t covarianceAt_ = 0;  // byte offset of the first covariance number
};

}  // namespace orvik
