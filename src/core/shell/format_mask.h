// Display and edit masks of numeric table fields: "#" is an optional digit, "0" a digit always
// shown, the first "." the decimal point; every other character (blank, "-", a second ".") is a
// literal printed between the digits. So "### ### ##0.##0#" prints 1234567.5 as "1 234 567.500"
// and "####.-##-##.##" prints 30.153045 as "30.-15-30.45". Text in single or double quotes at
// the start or end of the mask is printed as it stands before or after the number: "'1/'0"
// prints 1387710 as "1/1387710".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik {

class FormatMask {
 public:
  FormatMask() = default;
  explicit FormatMask(std::string_view mask);

  bool empty() const { return mask_.empty(); }
  const std::string& text() const { return mask_; }
  int maxDecimals() const { return maxDec_; }
  int minDecimals() const { return minDec_; }

  // The number as the mask shows it. Rounds to the mask's decimals; literals in the integer part
  // appear only between digits, literals in the fraction only before a shown digit; at least one
  // integer digit is always shown (0.5 with "#.##" gives "0.5"). An empty mask gives the shortest
  // text of at most 15 significant digits. Non-finite values give "NaN", "INF", "-INF".
  std::string format(double x) const;
  std::string format(long long x) const;

  // Reads a number typed in plain decimal form or as the mask shows it (literals and blanks
  // removed). Nothing for empty or unreadable text.
  std::optional<double> parse(std::string_view text) const;

 private:
  std::string mask_;
  std::string prefix_;    // quoted text before the number
  std::string suffix_;    // quoted text after it
  std::string intPart_;   // mask before the decimal point
  std::string fracPart_;  // mask after it
  int maxDec_ = 0;
  int minDec_ = 0;
  int minInt_ = 1;
};

// Strict, locale-independent decimal reading of trimmed text (sign, point, exponent allowed).
std::optional<double> parseDecimal(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);
// Shortest text that reads back to the same double, never in exponent form.
std::string shortestDecimal(double x);

}  // namespace orvik
