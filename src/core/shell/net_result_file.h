// The network result file a network window writes for the tunnel breakthrough estimation: point
// names (GBK, at most 24 bytes), plane coordinates and the covariance matrix, little-endian.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvik {

struct NetResult {
  std::vector<std::string> names;               // UTF-8
  std::vector<double> x, y;                     // m
  std::vector<std::vector<double>> covariance;  // square, already scaled (qxx · kmo)
};

// Writes names, coordinates and qxx·kmo (qxx square) via a temporary file. False with a reason in
// *error when the sizes disagree or the file cannot be written.
bool saveNetData(const std::string& fname, const std::vector<std::string>& pnts, const std::vector<double>& x,
                 const std::vector<double>& y, const std::vector<std::vector<double>>& qxx, double kmo,
                 std::string* error = nullptr);
// Reads a file written by saveNetData; the matrix is 2n × 2n. Nothing, with the reason in *error,
// for a file that is short, has a bad count or lacks the closing 0.
std::optional<NetResult> readNetData(const std::string& fname, std::string* error = nullptr);

}  // namespace orvik
