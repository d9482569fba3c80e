/*
 * Prepares and checks input values. Lines are mapped from three-byte full-width forms to ASCII
 * before parsing. Each check returns an empty string for an acceptable value, or else a message
 * naming the field. PointDefinitions records each point twice, once by case-folded name and once
 * by exact value vector, so repeated names and shared positions can be reported with both line
 * numbers.
 */
#include "base/input_check.h"

#include <charconv>
#include <cmath>

#include "base/text_helpers.h"

namespace orvik {

namespace {

// The ASCII form of the full-width character at s[i] (three UTF-8 bytes), or 0.
char asciiForm(std::string_view s, std::size_t i) {
  // Fewer than three bytes left from i cannot hold such a form.
  if (i + 2 >= s.size()) return 0;
  const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
             b2 = static_cast<unsigned char>(s[i + 2]);
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return ' ';  // U+3000
  if (b0 != 0xEF || b1 != 0xBC) return 0;
  if (b2 >= 0x90 && b2 <= 0x99) return static_cast<char>('0' + (b2 - 0x90));  // U+FF10..FF19
  switch (b2) {
    case 0x8B:
      return '+';
    case 0x8C:
      return ',';
    case 0x8D:
      return '-';
    case 0x8E:
      return '.';
    case 0x9A:
      return ':';
    case 0x9B:
      return ';';
    default:
      return 0;
  }
}

std::string number(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "∞" : "-∞");
  // The shortest text that reads back as the value, as the user typed it.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string lineText(int line) { return "第" + std::to_string(line) + "行"; }

}  // namespace

std::string normaliseInputLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A match consumes all three bytes. Any other byte, including the bytes of other multibyte
    // characters, is copied unchanged.
    if (const char c = asciiForm(line, i)) {
      out += c;
      i += 2;
    } else {
      out += line[i];
    }
  }
  return out;
}

void normaliseInputLines(TStringList& lines) {
  for (std::string& l : lines) l = normaliseInputLine(l);
}

std::string checkFinite(std::string_view field, double value) {
  return std::isfinite(value) ? "" : std::string(field) + "不是有限数值";
}

std::string checkLatitude(std::string_view field, double degrees) {
  // Each range check reports a non-finite value first, so NaN gets the finiteness message rather
  // than the range one.
  if (std::string why = checkFinite(field, degrees); !why.empty()) return why;
  return std::fabs(degrees) <= 90.0 ? "" : std::string(field) + "为" + number(degrees) + "°，超出±90°";
}

std::string checkLongitude(std::string_view field, double degrees) {
  if (std::string why = checkFinite(field, degrees); !why.empty()) return why;
  return std::fabs(degrees) <= 360.0 ? "" : std::string(field) + "为" + number(degrees) + "°，超出±360°";
}

std::string checkDms(std::string_view field, double dms) {
  if (std::string why = checkFinite(field, dms); !why.empty()) return why;
  const double a = std::fabs(dms);
  // Digits written as minutes and seconds: a tiny tolerance keeps 0.5959999… from rounding up.
  const double minutesAndSeconds = (a - std::floor(a)) * 100.0;
  const double minutes = std::floor(minutesAndSeconds + 1e-9);
  const double seconds = (minutesAndSeconds - minutes) * 100.0;
  // Seconds within 1e-7 of 60 are rejected as 60.
  if (minutes < 60.0 && seconds < 60.0 - 1e-7) return "";
  return std::string(field) + "“" + number(dms) + "”的分或秒不小于60(应为度.分秒)";
}

std::string checkPositive(std::string_view field, double value) {
  if (std::string why = checkFinite(field, value); !why.empty()) return why;
  // Zero fails, as do negative values.
  return value > 0 ? "" : std::string(field) + "为" + number(value) + "，必须大于零";
}

std::string checkHeight(std::string_view field, double metres) {
  if (std::string why = checkFinite(field, metres); !why.empty()) return why;
  return std::fabs(metres) <= kHeightLimit ? ""
                                           : std::string(field) + "为" + number(metres) + "m，超出±20000m";
}

std::string checkCoordinate(std::string_view field, double metres) {
  if (std::string why = checkFinite(field, metres); !why.empty()) return why;
  return std::fabs(metres) <= 1e9 ? "" : std::string(field) + "为" + number(metres) + "m，超出±1e9m";
}

std::optional<PointDefinitions::Repeat> PointDefinitions::add(std::string_view what, std::string_view name,
                                                              int line, const std::vector<double>& values) {
  // The key is the trimmed, upper-cased name. emplace keeps the first entry, so every later repeat
  // is compared with the first definition and reported against its line.
  const auto [it, added] = byName_.emplace(upperCase(trim(name)), Entry{std::string(name), line, values});
  if (added) return std::nullopt;
  const Entry& first = it->second;
  Repeat r;
  // Values compare exactly, element by element, and vectors of different lengths differ.
  r.conflicting = first.values != values;
  r.message = std::string(what) + std::string(name) + "在" + lineText(first.line) + "与" + lineText(line) +
              (r.conflicting ? "给出的值不同" : "重复给出(值相同)");
  return r;
}

std::string PointDefinitions::samePosition(std::string_view what, std::string_view name, int line,
                                           const std::vector<double>& values) {
  // Only the first point at a value vector is stored. The same name at that position again gives
  // no message, leaving repeats to add.
  const auto [it, added] = byPosition_.emplace(values, Entry{std::string(name), line, values});
  if (added || sameText(it->second.name, name)) return "";
  return std::string(what) + it->second.name + "(" + lineText(it->second.line) + ")与" + std::string(what) +
         std::string(name) + "(" + lineText(line) + ")的位置相同";
}

}  // namespace orvik
