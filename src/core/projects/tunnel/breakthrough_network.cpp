/*
 * Reads a binary control-network result file. Its layout is a 4-byte little-endian point count n,
 * then n 25-byte name records, then n pairs of 8-byte doubles for x and y, then the (2n)×(2n)
 * covariance matrix as doubles row by row, and optionally a 4-byte zero. ControlNetworkFile::open
 * checks that the file size matches this layout exactly, decodes the names and coordinates into
 * memory, and records where the covariance starts. covarianceBlock later reopens the file by path
 * and reads only the 16-byte row pieces it needs, and covarianceOf assembles those blocks into a
 * dense matrix.
 */
#include "projects/tunnel/breakthrough_network.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/text_helpers.h"
#include "shell/text_file.h"

namespace orvik {

namespace {
constexpr std::uint64_t kNameField = 25;  // a length byte and up to 24 bytes of name
// Far beyond any control network; keeps the size arithmetic below 2⁶⁴.
constexpr std::uint64_t kMostPoints = 1000000;

// Fills *error, when one is given, as "path: reason". It always returns false, so callers use it
// only for that side effect before returning nothing.
bool fail(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = path + ": " + why;
  return false;
}

// Turns a 0-based byte offset into the 1-based position used in messages, so offset 4 reads as
// byte 5.
std::string at(std::uint64_t offset) { return "（第" + std::to_string(offset + 1) + "字节起）"; }

// Assembles the 8 bytes least significant first, so the file's little-endian doubles read the same
// on any host byte order, then copies the bits into a double.
double doubleOf(const char* b) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}
// Uses the same little-endian assembly for a 32-bit signed integer, so bytes FF FF FF FF give -1.
std::int32_t int32Of(const char* b) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}
}  // namespace

// Checks run in order of cost: the count first, then the total size against that count, and only
// then are the names and coordinates read. The covariance is never read here.
std::optional<ControlNetworkFile> ControlNetworkFile::open(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (!in || ec) {
    fail(error, path, "无法读取文件");
    return std::nullopt;
  }
  char head[4];
  if (size < 4 || !in.read(head, 4)) {
    fail(error, path, "文件太短，没有点数");
    return std::nullopt;
  }
  const std::int32_t count = int32Of(head);
  // A zero, negative or oversized count is rejected before any size arithmetic; with at most a
  // million points, 32·n² stays near 3.2·10¹³.
  if (count <= 0 || std::uint64_t(count) > kMostPoints) {
    fail(error, path, "第1字节起的点数" + std::to_string(count) + "不是有效的点数");
    return std::nullopt;
  }
  const std::uint64_t n = std::uint64_t(count);
  // Section ends for n = 3: names end at 4 + 3·25 = 79, coordinates at 79 + 48 = 127, and the 6×6
  // covariance at 127 + 288 = 415. The file must therefore be 415 or 419 bytes.
  const std::uint64_t namesEnd = 4 + n * kNameField, coordinatesEnd = namesEnd + 16 * n;
  const std::uint64_t covarianceEnd = coordinatesEnd + 32 * n * n;
  // The writers close the file with a 32-bit 0; a file without it is read as well.
  if (size != covarianceEnd && size != covarianceEnd + 4) {
    std::string where;
    // The short-file messages name the record where the file stops. With n = 3 and 30 bytes, (30 −
    // 4)/25 + 1 points at the 2nd name; each covariance row takes 16·n bytes.
    if (size < namesEnd)
      where = "文件在第" + std::to_string((size - 4) / kNameField + 1) + "个点名处结束";
    else if (size < coordinatesEnd)
      where = "文件在第" + std::to_string((size - namesEnd) / 16 + 1) + "个点的坐标处结束";
    else if (size < covarianceEnd)
      where = "文件在协方差阵第" + std::to_string((size - coordinatesEnd) / (16 * n) + 1) + "行处结束";
    else
      where = "文件末尾多出" + std::to_string(size - covarianceEnd - 4) + "字节";
    fail(error, path,
         where + "：点数" + std::to_string(n) + "应有" + std::to_string(covarianceEnd + 4) + "字节，文件有" +
             std::to_string(size) + "字节");
    return std::nullopt;
  }
  // One read brings in everything between the count and the covariance, so offsets into this
  // buffer are file offsets minus 4.
  std::string fixed(coordinatesEnd - 4, '\0');
  if (!in.read(fixed.data(), std::streamsize(fixed.size()))) {
    fail(error, path, "无法读取文件");
    return std::nullopt;
  }
  ControlNetworkFile f;
  f.path_ = path;
  f.covarianceAt_ = coordinatesEnd;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t offset = 4 + i * kNameField;
    const char* record = fixed.data() + offset - 4;
    const auto length = static_cast<unsigned char>(record[0]);
    const std::string which = "第" + std::to_string(i + 1) + "个点名" + at(offset) + "：";
    // The length byte must fit the 24 name bytes of the record; the bytes after the name are
    // ignored.
    if (length == 0 || length > kNameField - 1) {
      fail(error, path, which + "长度" + std::to_string(length) + "不在1～24之间");
      return std::nullopt;
    }
    std::string name;
    try {
      // Names are stored as GBK and kept as UTF-8 with surrounding blanks trimmed. A decoding
      // exception becomes a message naming the record.
      name = trim(decodeGbk(std::string_view(record + 1, length)));
    } catch (const std::exception&) {
      fail(error, path, which + "不是GBK文字");
      return std::nullopt;
    }
    if (name.empty()) {
      fail(error, path, which + "点名为空");
      return std::nullopt;
    }
    // Duplicates are detected through find, the same sameText comparison later lookups use, so a
    // name find could not tell from an earlier one is refused.
    if (const auto same = f.find(name)) {
      fail(error, path, which + "点名" + name + "与第" + std::to_string(*same + 1) + "个点名重复");
      return std::nullopt;
    }
    f.names_.push_back(std::move(name));
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t offset = namesEnd + 16 * i;
    // x is the first double of the 16-byte record and y the second.
    const coor_2 c{doubleOf(fixed.data() + offset - 4), doubleOf(fixed.data() + offset + 4)};
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
      fail(error, path,
           "第" + std::to_string(i + 1) + "个点" + f.names_[i] + "的坐标" + at(offset) + "不是有限数");
      return std::nullopt;
    }
    f.coordinates_.push_back(c);
  }
  // The trailer is checked only for files of the longer size. It sits right after the covariance,
  // which is skipped by seeking.
  if (size == covarianceEnd + 4) {
    char tail[4];
    in.seekg(std::streamoff(covarianceEnd));
    if (!in.read(tail, 4) || int32Of(tail) != 0) {
      fail(error, path, "文件末尾的结束标志" + at(covarianceEnd) + "不是0");
      return std::nullopt;
    }
  }
  return f;
}

// Scans linearly and returns the index of the first name that matches by sameText.
std::optional<std::size_t> ControlNetworkFile::find(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (sameText(names_[i], name)) return i;
  return std::nullopt;
}

// Reads rows 2a and 2a+1 of the stored matrix at columns 2b and 2b+1, 16 bytes per row, from a
// fresh stream on the saved path. The file is not kept open between calls.
std::optional<std::array<double, 4>> ControlNetworkFile::covarianceBlock(std::size_t a, std::size_t b,
                                                                         std::string* error) const {
  const std::uint64_t n2 = 2 * names_.size();
  std::ifstream in(path_, std::ios::binary);
  std::array<double, 4> block{};
  for (std::uint64_t r = 0; r < 2; ++r) {
    // Example with n = 3 (2n = 6) and the covariance at byte 127: for a = 1, b = 2, row 2's pair
    // starts at 127 + 8·(2·6 + 4) = 255.
    const std::uint64_t row = 2 * a + r, offset = covarianceAt_ + 8 * (row * n2 + 2 * b);
    char bytes[16];
    in.seekg(std::streamoff(offset));
    // A file shortened or removed since open fails here and is reported with the row and offset
    // that could not be read.
    if (!in || !in.read(bytes, 16)) {
      fail(error, path_, "无法读取协方差阵第" + std::to_string(row + 1) + "行" + at(offset));
      return std::nullopt;
    }
    for (std::uint64_t c = 0; c < 2; ++c) {
      const double v = doubleOf(bytes + 8 * c);
      if (!std::isfinite(v)) {
        fail(error, path_,
             "协方差阵第" + std::to_string(row + 1) + "行第" + std::to_string(2 * b + c + 1) + "列" +
                 at(offset + 8 * c) + "不是有限数");
        return std::nullopt;
      }
      block[2 * r + c] = v;
    }
  }
  // Only a point's own block holds variances, on its diagonal; off-diagonal covariances may be
  // negative.
  if (a == b && (block[0] < 0.0 || block[3] < 0.0)) {
    fail(error, path_,
         "点" + names_[a] + "的坐标方差为负数（协方差阵第" + std::to_string(2 * a + 1) + "行）");
    return std::nullopt;
  }
  return block;
}

// Calls covarianceBlock for every ordered pair of the given points (k² calls) and places each
// block at rows 2i, 2i+1 and columns 2j, 2j+1. The first failing block aborts the whole result,
// and an empty list gives an empty matrix.
std::optional<std::vector<double>> ControlNetworkFile::covarianceOf(const std::vector<std::size_t>& points,
                                                                    std::string* error) const {
  const std::size_t k = points.size(), w = 2 * k;
  std::vector<double> q(w * w);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) {
      const auto block = covarianceBlock(points[i], points[j], error);
      if (!block) return std::nullopt;
      for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 2; ++c) q[(2 * i + r) * w + 2 * j + c] = (*block)[2 * r + c];
    }
  return q;
}

}  // namespace orvik
