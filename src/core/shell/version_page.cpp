/*
 * Reads a downloaded version page. It decodes the page as UTF-8 or GBK, takes the number after the
 * marker and the texts of three comment markers, and returns a notice only for a newer version.
 */
#include "shell/version_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shell/text_file.h"

namespace orvik {

namespace {
// Takes the text after the first occurrence of open, up to the next "-->" or the end of the text,
// and cuts it by counting characters from each UTF-8 lead byte.
std::string between(const std::string& text, std::string_view open, std::size_t maxChars) {
  const std::size_t a = text.find(open);
  if (a == std::string::npos) return "";
  const std::size_t from = a + open.size();
  const std::size_t b = text.find("-->", from);
  std::string s = text.substr(from, b == std::string::npos ? std::string::npos : b - from);
  // At most maxChars characters (not bytes) of UTF-8.
  std::size_t chars = 0, i = 0;
  while (i < s.size() && chars < maxChars) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return s.substr(0, std::min(i, s.size()));
}

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  const auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
}  // namespace

std::optional<VersionNotice> parseVersionPage(std::string_view page) {
  std::string text;
  try {
    text = isValidUtf8(page) ? std::string(page) : decodeGbk(page);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string marker = "Orvik_Ver";
  const std::size_t at = text.find(marker);
  // Five characters must follow the marker. For example, "Orvik_Ver 3.70" gives "3.70" after
  // trimming, and that text must parse completely.
  if (at == std::string::npos || at + marker.size() + 5 > text.size()) return std::nullopt;
  const std::string number = trimmed(text.substr(at + marker.size(), 5));
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // The negated comparison also rejects NaN.
  if (ec != std::errc() || ptr != number.data() + number.size() || !(v > kProgramVersion))
    return std::nullopt;
  VersionNotice n;
  n.version = v;
  // The label ends with the version text as trimmed from the page, not with v.
  n.label = between(text, "<!--FH", 80) + number;
  n.address = trimmed(between(text, "<!--BA", 2000));
  n.hint = between(text, "<!--CLICK", 2000);
  // For example, 3.7 gives 37000.
  n.tag = static_cast<int>(std::lround(v * 10000));
  return n;
}

}  // namespace orvik
