/*
 * Handles text for input lines and printed numbers: trimming, case folding of a–z only, splitting
 * on a given or detected separator, splitting into UTF-8 characters, and parsing and formatting
 * numbers whatever the locale. splitBy is the splitter that splitAuto, splitTrimmed, splitByChar
 * and TtxtElmor build on. A single-space separator first collapses runs of spaces. The parse
 * functions give nothing on bad input, textToFloat and textToInt fall back to 0, and
 * TtxtElmor::elmI throws.
 */
#include "base/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace orvik {

namespace {
// Space and every control byte count as blank; bytes of 128 and above, the parts of UTF-8
// characters, never do.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length in bytes of the UTF-8 sequence that starts with byte c (1 for stray bytes).
std::size_t utf8Length(unsigned char c) {
  // Lead bytes F0–F7 start four-byte sequences, E0–EF three and C0–DF two; F8 and above and
  // continuation bytes 80–BF count as one byte.
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}
}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}

// Non-ASCII bytes compare by raw value, and a prefix sorts before the longer text: "ab" comes
// before "AbC".
int compareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(upperAscii(a[i]));
    const auto cb = static_cast<unsigned char>(upperAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareText(a, b) == 0;
}

std::string collapseSpaces(std::string_view text) {
  std::string s = trim(text);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Only the space character collapses; tabs stay as they are.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

TStringList splitBy(std::string_view text, std::string_view sep, int minCount) {
  TStringList out;
  if (sep.empty()) {
    out.emplace_back(text);
  } else {
    std::string collapsed;
    // A space separator collapses runs, so "a  b" gives two fields, while other separators keep
    // empty fields: "a,,b" split by "," gives "a", "", "b". collapsed must outlive the loop
    // because text points into it.
    if (sep == " ") {
      collapsed = collapseSpaces(text);
      text = collapsed;
    }
    std::size_t start = 0;
    while (true) {
      const std::size_t pos = text.find(sep, start);
      if (pos == std::string_view::npos) {
        // A trailing separator or an empty text still gives a final empty field; "" gives one
        // empty field.
        out.emplace_back(text.substr(start));
        break;
      }
      out.emplace_back(text.substr(start, pos - start));
      start = pos + sep.size();
    }
  }
  while (minCount > 0 && out.size() < static_cast<std::size_t>(minCount)) out.emplace_back();
  return out;
}

std::string detectSeparator(std::string_view text) {
  // The first separator found in this order wins, so a text with newlines splits into lines even
  // when it holds commas.
  for (const char* c : {"\n", "\t", ",", ";", " "})
    if (text.find(c) != std::string_view::npos) return c;
  return " ";
}

TStringList splitAuto(std::string_view text, int minCount) {
  return splitBy(text, detectSeparator(text), minCount);
}

TStringList splitTrimmed(std::string_view text, std::string_view sep, int minCount) {
  TStringList f = splitBy(text, sep, minCount);
  for (std::string& s : f) s = trim(s);
  return f;
}

TStringList splitAutoTrimmed(std::string_view text, int minCount) {
  return splitTrimmed(text, detectSeparator(text), minCount);
}

std::size_t utf8CharCount(std::string_view text) {
  std::size_t n = 0;
  // Counts bytes that are not continuation bytes (10xxxxxx), so each stray byte counts as one
  // character.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

TStringList splitByChar(std::string_view text, std::string_view separatorText) {
  if (separatorText.empty()) {
    TStringList out;
    for (std::size_t i = 0; i < text.size();) {
      // min keeps a sequence cut short at the end of the text inside the text.
      const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
      out.emplace_back(text.substr(i, n));
      i += n;
    }
    return out;
  }
  const std::string t = trim(separatorText);
  std::string sep;
  // A blank separator or the word SPACE in any case means one space; otherwise only the first
  // UTF-8 character is used, so ";;" splits on ";".
  if (t.empty() || upperCase(t) == "SPACE") {
    sep = " ";
  } else {
    sep = t.substr(0, utf8Length(static_cast<unsigned char>(t[0])));
  }
  return splitBy(text, sep, 0);
}

std::string stripComment(std::string_view line) {
  const std::size_t p = line.find("//");
  return trim(p == std::string_view::npos ? line : line.substr(0, p));
}

std::string joinTexts(const TStringList& list, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += sep;
    out += list[i];
  }
  return out;
}

std::optional<double> parseFloat(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  std::string_view v = t;
  bool negative = false;
  if (v[0] == '+' || v[0] == '-') {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // Only digits, one point and an exponent: no "inf", "nan", hex or a second sign.
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.')) return std::nullopt;
  double value = 0.0;
  // The whole rest must be consumed, so "1.5m" fails; "1e5" and ".5" pass. The sign is removed
  // first and applied afterwards because from_chars rejects a leading "+".
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

double textToFloat(std::string_view text) { return parseFloat(text).value_or(0.0); }

std::optional<long long> parseInt(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  std::string_view v = t;
  // from_chars takes a minus for signed types but not a plus, hence only the plus is stripped.
  if (v[0] == '+') v.remove_prefix(1);
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return value;
}

int textToInt(std::string_view text) {
  const auto v = parseInt(text);
  // Values outside a 32-bit int, such as "3000000000", read as 0, the same as unreadable text.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return 0;
  return static_cast<int>(*v);
}

std::string fmtFixed(double x, int d) {
  if (d < 0) d = 0;
  // to_chars, not printf: the decimal point must not follow the user's locale.
  char buf[400];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, d);
  if (ec != std::errc()) return std::isnan(x) ? "NaN" : (x < 0 ? "-INF" : "INF");
  std::string out(buf, ptr);
  // "-0.000" says nothing a survey engineer needs; write it as zero.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string fmtFloat(int width, int d, double x) {
  // Width matters only as zero, which gives empty text; no padding is ever added.
  if (width == 0) return "";
  return fmtFixed(x, d);
}

std::string fmtFloatShort(double x) {
  // Forty decimals with trailing zeros dropped: 2.5 gives "2.5" and 3.0 gives "3".
  std::string s = fmtFixed(x, 40);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

double roundTo(int n, double x) {
  const double f = std::pow(10.0, n);
  // nearbyint follows the current rounding mode, by default half to even, so roundTo(0, 2.5) gives
  // 2.
  return std::nearbyint(x * f) / f;
}

TtxtElmor::TtxtElmor(std::string_view txtString, std::string_view sep)
    : elms(sep.empty() ? splitAuto(txtString) : splitBy(txtString, sep, 0)) {}

// An index past the end reads as empty text, so elmD gives 0 there while elmI throws.
std::string TtxtElmor::elm(std::size_t index) const { return index < elms.size() ? elms[index] : ""; }

int TtxtElmor::elmI(std::size_t index) const {
  const auto v = parseInt(elm(index));
  if (!v || *v < INT32_MIN || *v > INT32_MAX)
    throw std::invalid_argument("'" + elm(index) + "' is not a whole number");
  return static_cast<int>(*v);
}

double TtxtElmor::elmD(std::size_t index) const { return textToFloat(elm(index)); }

std::string TtxtElmor::elm2Txt(std::string_view sep) const { return joinTexts(elms, sep); }

}  // namespace orvik
