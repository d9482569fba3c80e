/*
 * Formats and reads numbers through digit masks. The constructor splits a mask once into a quoted
 * prefix and suffix, the integer part and the fraction part, and counts the fraction's maximum and
 * minimum decimals and the minimum integer digits. format rounds the absolute value with
 * std::to_chars, fills the integer placeholders from the right and the fraction placeholders from
 * the left, then adds the sign and the quoted texts. parse tries plain decimal text first and only
 * then strips what the mask adds.
 */
#include "shell/format_mask.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace orvik {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops blanks at both ends by narrowing the view, so the result points into the caller's text.
std::string_view trimView(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A mask split into placeholders ("#", "0") and literals (whole UTF-8 characters).
std::vector<std::string> items(std::string_view mask) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < mask.size()) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(mask[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    // A multi-byte sequence cut short at the end of the mask becomes a shorter item instead of
    // reading past the end.
    n = std::min(n, mask.size() - i);
    out.emplace_back(mask.substr(i, n));
    i += n;
  }
  return out;
}

bool isPlaceholder(const std::string& item) { return item == "#" || item == "0"; }

// Fixed notation rounded to the given decimals; the 400-byte buffer holds any finite double, and a
// failed conversion gives an empty string.
std::string fixedText(double x, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

// std::from_chars takes no leading '+', so one is removed here, and "++1" or "+-1" is refused; the
// whole text must be used, so "1.5x" gives nothing.
std::optional<double> parseDecimal(std::string_view text) {
  text = trimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  // std::from_chars reads "inf" and "nan", which are refused here; a value too large to fit
  // already failed on the error code.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The same rules for integers; a value outside long long makes from_chars fail, so nothing is
// returned.
std::optional<long long> parseInteger(std::string_view text) {
  text = trimView(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string shortestDecimal(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  char buf[400];
  // Fixed notation without a precision gives the shortest digits that read back to x, with no
  // exponent even for very large or small values.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s == "-0") s = "0";
  return s;
}

// Example "'1/'0": the opening quote closes at index 2, so the prefix is "1/" and the rest "0".
// The suffix is taken from what remains, so a mask needs at least two characters left for a
// trailing quoted text.
FormatMask::FormatMask(std::string_view mask) : mask_(mask) {
  // Only the first of several ";" sections (positive;negative;zero) is used.
  std::string_view m = mask;
  if (auto semi = m.find(';'); semi != std::string_view::npos) m = m.substr(0, semi);
  if (!m.empty() && (m.front() == '\'' || m.front() == '"')) {
    if (const auto close = m.find(m.front(), 1); close != std::string_view::npos) {
      prefix_ = std::string(m.substr(1, close - 1));
      m.remove_prefix(close + 1);
    }
  }
  if (m.size() >= 2 && (m.back() == '\'' || m.back() == '"')) {
    if (const auto open = m.rfind(m.back(), m.size() - 2); open != std::string_view::npos) {
      suffix_ = std::string(m.substr(open + 1, m.size() - open - 2));
      m = m.substr(0, open);
    }
  }
  // Only the first '.' splits the parts; later dots stay in the fraction as literals.
  const auto dot = m.find('.');
  intPart_ = std::string(m.substr(0, dot));
  fracPart_ = dot == std::string_view::npos ? std::string() : std::string(m.substr(dot + 1));
  int place = 0;
  // maxDec_ counts the fraction placeholders and minDec_ is the place of the last "0": "##0#"
  // gives maxDec_ 4 and minDec_ 3.
  for (const std::string& it : items(fracPart_)) {
    if (!isPlaceholder(it)) continue;
    ++place;
    if (it == "0") minDec_ = place;
  }
  maxDec_ = place;
  int zeros = 0;
  bool seenZero = false;
  // Placeholders from the first integer "0" on are always shown: "#00#" gives 3, "##0" gives 1; at
  // least one digit is kept.
  for (const std::string& it : items(intPart_)) {
    if (it == "0") seenZero = true;
    if (seenZero && isPlaceholder(it)) ++zeros;
  }
  minInt_ = std::max(1, zeros);
}

std::string FormatMask::format(long long x) const {
  if (mask_.empty()) return std::to_string(x);
  return format(static_cast<double>(x));
}

// An empty mask gives the general form with 15 significant digits, with "-0" shown as "0".
std::string FormatMask::format(double x) const {
  if (!std::isfinite(x) || mask_.empty()) {
    if (!std::isfinite(x)) return shortestDecimal(x);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    if (s == "-0") s = "0";
    return s;
  }
  std::string t = fixedText(std::fabs(x), maxDec_);
  if (t.empty()) return shortestDecimal(x);  // beyond any sensible field value
  std::string digits = t.substr(0, t.find('.'));
  std::string frac = t.find('.') == std::string::npos ? std::string() : t.substr(t.find('.') + 1);
  while (static_cast<int>(frac.size()) > minDec_ && frac.back() == '0') frac.pop_back();
  std::size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? std::string() : digits.substr(nz);
  // The sign counts only when a non-zero digit survives rounding, so -0.001 with "#.##" prints
  // "0", not "-0".
  const bool negative =
      std::signbit(x) && (!digits.empty() || frac.find_first_not_of('0') != std::string::npos);
  if (static_cast<int>(digits.size()) < minInt_)
    digits.insert(0, static_cast<std::size_t>(minInt_) - digits.size(), '0');

  // Integer part, placed from the right; literals only where digits remain on their left.
  std::string intOut;
  std::size_t left = digits.size();
  const std::vector<std::string> ints = items(intPart_);
  // Example "### ### ##0" with digits 1234567: from the right, 7, 6, 5, a blank, 4, 3, 2, a blank,
  // 1; the loop stops when no digit is left, so no literal leads the number. Digits beyond the
  // mask go in front without literals.
  for (auto it = ints.rbegin(); it != ints.rend() && left > 0; ++it) {
    if (isPlaceholder(*it)) {
      intOut.insert(0, 1, digits[--left]);
    } else {
      intOut.insert(0, *it);
    }
  }
  intOut.insert(0, digits.substr(0, left));

  std::string fracOut;
  std::size_t used = 0;
  // The fraction stops once every kept digit is placed, so literals after the last shown digit are
  // left out: "-##-##.##" with "153045" gives "-15-30.45".
  for (const std::string& it : items(fracPart_)) {
    if (used >= frac.size()) break;
    if (isPlaceholder(it))
      fracOut += frac[used++];
    else
      fracOut += it;
  }
  std::string out = prefix_ + (negative ? "-" : "");
  out += intOut;
  if (!fracOut.empty()) out += "." + fracOut;
  return out + suffix_;
}

// Plain decimal text is accepted before any mask handling, so "1234.5" reads with any mask.
std::optional<double> FormatMask::parse(std::string_view text) const {
  if (auto v = parseDecimal(text)) return v;
  text = trimView(text);
  if (text.empty() || mask_.empty()) return std::nullopt;
  if (!prefix_.empty() && text.substr(0, prefix_.size()) == prefix_) text.remove_prefix(prefix_.size());
  if (!suffix_.empty() && text.size() >= suffix_.size() &&
      text.substr(text.size() - suffix_.size()) == suffix_)
    text.remove_suffix(suffix_.size());
  if (auto v = parseDecimal(text)) return v;
  // Take out what the mask adds: blanks and its literal characters after the sign.
  std::string literals;
  bool firstDot = true;
  // Every mask character that is not a placeholder, ';' or the first '.' counts as a literal,
  // quote characters and prefix text included.
  for (const std::string& it : items(mask_)) {
    if (isPlaceholder(it) || it == ";") continue;
    if (it == "." && firstDot) {
      firstDot = false;
      continue;
    }
    literals += it;
  }
  std::string plain;
  bool dotSeen = false;
  // A sign only at the start, digits and the first '.' are kept; blanks and literals are dropped
  // and any other character makes the text unreadable. "30.-15-30.45" becomes "30.153045".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 0 && (c == '-' || c == '+')) {
      plain += c;
    } else if (c >= '0' && c <= '9') {
      plain += c;
    } else if (c == '.' && !dotSeen) {
      plain += c;
      dotSeen = true;
    } else if (isBlank(c) || literals.find(c) != std::string::npos) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  return parseDecimal(plain);
}

}  // namespace orvik
