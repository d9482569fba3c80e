/*
 * Writes and reads the network result file in little-endian order: a 32-bit point count, one
 * 25-byte name field per point, an x and a y double per point, the matrix row by row with each
 * value multiplied by kmo, and a closing 32-bit zero. readNetData checks the total length against
 * the count before it allocates anything, then decodes the parts in the same order they were
 * written.
 */
#include "shell/net_result_file.h"

#include <cstdint>
#include <cstring>

#include "shell/temp_files.h"
#include "shell/text_file.h"

namespace orvik {

namespace {
constexpr std::size_t kNameField = 25;  // a length byte and up to 24 bytes of name

// Least significant byte first, whatever the host byte order.
void putInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
// The double's bit pattern is copied out with memcpy and stored low byte first.
void putDouble(std::string& out, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
// The caller must make sure four bytes exist at at; readNetData's length check covers every read.
std::int32_t getInt32(const std::string& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}
double getDouble(const std::string& b, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// The first bytes of a GBK name that fit 24 bytes without cutting a character in two.
std::string cutGbk(const std::string& gbk) {
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    std::size_t n = c < 0x80 ? 1 : 2;
    // GB18030 four-byte sequences have a digit as their second byte.
    if (n == 2 && i + 1 < gbk.size() && gbk[i + 1] >= '0' && gbk[i + 1] <= '9') n = 4;
    if (i + n > kNameField - 1) break;
    i += n;
  }
  return gbk.substr(0, i);
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}
}  // namespace

bool saveNetData(const std::string& fname, const std::vector<std::string>& pnts, const std::vector<double>& x,
                 const std::vector<double>& y, const std::vector<std::vector<double>>& qxx, double kmo,
                 std::string* error) {
  const std::size_t n = pnts.size();
  if (x.size() != n || y.size() != n) return fail(error, "点名与坐标的个数不一致");
  // Each row must be as long as the matrix has rows; readNetData accepts the file only when that
  // matrix has 2n rows.
  for (const auto& row : qxx)
    if (row.size() != qxx.size()) return fail(error, "协方差阵不是方阵");
  std::string out;
  putInt32(out, static_cast<std::int32_t>(n));
  for (const std::string& name : pnts) {
    std::string gbk;
    try {
      // encodeGbk throws TextFileError for a name it cannot encode, which ends saving with that
      // name in the reason.
      gbk = cutGbk(encodeGbk(name));
    } catch (const TextFileError&) {
      return fail(error, "点名“" + name + "”不是有效的文字");
    }
    // The field is zero-padded; the length byte is at most 24 because of cutGbk.
    std::string field(kNameField, '\0');
    field[0] = static_cast<char>(gbk.size());
    std::memcpy(field.data() + 1, gbk.data(), gbk.size());
    out += field;
  }
  for (std::size_t i = 0; i < n; ++i) {
    putDouble(out, x[i]);
    putDouble(out, y[i]);
  }
  for (const auto& row : qxx)
    for (double v : row) putDouble(out, v * kmo);
  // The closing zero that readNetData checks.
  putInt32(out, 0);
  return writeFileAtomic(fname, out, error);
}

std::optional<NetResult> readNetData(const std::string& fname, std::string* error) {
  const auto bytes = readBinaryFile(fname);
  if (!bytes) {
    fail(error, fname + ": 无法读取文件");
    return std::nullopt;
  }
  const std::string& b = *bytes;
  // Eight bytes is the count and the closing zero of a file with no points.
  if (b.size() < 8) {
    fail(error, fname + ": 文件太短");
    return std::nullopt;
  }
  const std::int32_t count = getInt32(b, 0);
  const auto n = static_cast<std::size_t>(count);
  // Size check before any allocation: a garbage count must not ask for gigabytes.
  const std::size_t m = 2 * n;
  // Example n = 2, m = 4: 4 + 2·25 + 2·16 + 16·8 + 4 = 218 bytes. A negative count or one above
  // 100000 is refused before the product is used.
  if (count < 0 || n > 100000 || b.size() != 4 + n * kNameField + n * 16 + m * m * 8 + 4) {
    fail(error, fname + ": 不是控制网成果文件（点数与文件长度不符）");
    return std::nullopt;
  }
  NetResult r;
  std::size_t at = 4;
  for (std::size_t i = 0; i < n; ++i, at += kNameField) {
    // The length byte is clamped to 24 so the name never reads into the next field.
    const auto len = std::min<std::size_t>(static_cast<unsigned char>(b[at]), kNameField - 1);
    r.names.push_back(decodeGbk(b.substr(at + 1, len)));
  }
  for (std::size_t i = 0; i < n; ++i, at += 16) {
    r.x.push_back(getDouble(b, at));
    r.y.push_back(getDouble(b, at + 8));
  }
  r.covariance.assign(m, std::vector<double>(m));
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j, at += 8) r.covariance[i][j] = getDouble(b, at);
  if (getInt32(b, at) != 0) {
    fail(error, fname + ": 文件末尾缺少结束标志0");
    return std::nullopt;
  }
  return r;
}

}  // namespace orvik
