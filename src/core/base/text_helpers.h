// Text and number helpers shared by the engine and every project: splitting lines into fields,
// reading numbers, writing fixed-point numbers for reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/point_types.h"

namespace orvik {

// Blanks and control characters (code ≤ 32) removed from both ends.
std::string trim(std::string_view s);
// ASCII letters upper-cased; other bytes (Chinese names) unchanged.
std::string upperCase(std::string_view s);
// Case-insensitive comparison of point names (ASCII letters only fold).
bool sameText(std::string_view a, std::string_view b);
int compareText(std::string_view a, std::string_view b);

// Trim, then reduce every run of blanks to one.
std::string collapseSpaces(std::string_view text);
// Cuts text at every occurrence of sep; pieces are not trimmed and empty pieces are kept.
// An empty sep gives the whole text as one field; a sep of one blank collapses blanks first.
// With minCount > 0 empty fields are appended up to that count.
TStringList splitBy(std::string_view text, std::string_view sep, int minCount = 0);
// The first of line feed, tab, comma, semicolon, blank that occurs in text; blank when none.
std::string detectSeparator(std::string_view text);
TStringList splitAuto(std::string_view text, int minCount = 0);
// The fields of a line as splitBy cuts them, each trimmed.
TStringList splitTrimmed(std::string_view text, std::string_view sep, int minCount = 0);
// The same for the separator splitAuto finds.
TStringList splitAutoTrimmed(std::string_view text, int minCount = 0);
// Characters (code points) of UTF-8 text, as a text box counts them.
std::size_t utf8CharCount(std::string_view text);
// Separator given as text: empty cuts every character apart, "SPACE" or blanks mean a blank,
// otherwise the first character of the trimmed text.
TStringList splitByChar(std::string_view text, std::string_view separatorText);
// The line without a "//" comment (everything from "//" on), trimmed.
std::string stripComment(std::string_view line);
std::string joinTexts(const TStringList& list, std::string_view sep);

// A decimal number (optional sign, point and exponent) from trimmed text; empty text gives 0.
// Text that is not a number also gives 0; use parseFloat where that must be told apart.
double textToFloat(std::string_view text);
// The number, or nothing when the trimmed text is empty or not a finite decimal number.
std::optional<double> parseFloat(std::string_view text);
// A whole number from trimmed text; empty or invalid text gives 0.
int textToInt(std::string_view text);
// The whole number, or nothing when the trimmed text is not one.
std::optional<long long> parseInt(std::string_view text);

// Fixed-point with exactly d decimals, no blanks around it; width 0 gives "". A value that rounds
// to zero is written without a minus sign.
std::string fmtFloat(int width, int d, double x);
// The report form: fmtFloat with any nonzero width.
std::string fmtFixed(double x, int d);
// Fixed-point with 40 decimals, trailing zeros and a trailing point removed.
std::string fmtFloatShort(double x);
// round(x·10ⁿ)/10ⁿ, halves to even.
double roundTo(int n, double x);

// The fields of one text line.
class TtxtElmor {
 public:
  TtxtElmor(std::string_view txtString, std::string_view sep);

  TStringList elms;

  // Field index (from 0); "" at or beyond the field count.
  std::string elm(std::size_t index) const;
  // The field as a whole integer; throws std::invalid_argument when it is not one.
  int elmI(std::size_t index) const;
  // textToFloat of the field.
  double elmD(std::size_t index) const;
  std::string elm2Txt(std::string_view sep) const;
  std::size_t count() const { return elms.size(); }
};

}  // namespace orvik
