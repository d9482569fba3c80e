/*
 * Checks FormatMask and the strict number parsers. In a mask, spaces and other literals group the
 * digits, and integer digits beyond the mask go in front. After the point, the decimals range from
 * the last '0' to the end of the mask, so "##0.##0#" gives 3 to 4 decimals and "0.###0" gives 4.
 * Trailing literal groups such as "-##" are dropped when their digits are zero, and an empty mask
 * prints the shortest text. parse accepts both the displayed text and plain numbers, but rejects a
 * decimal comma.
 */
#include "shell/format_mask.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {
namespace {

TEST(FormatMask, FormatsNumbers) {
  struct Case {
    const char* mask;
    double x;
    const char* text;
  };
  const Case cases[] = {
      {"### ### ##0.##0#", 1234567.5, "1 234 567.500"},
      {"### ### ##0.##0#", 3512345.67891, "3 512 345.6789"},
      {"### ### ##0.##0#", 5, "5.000"},
      {"### ### ##0.##0#", 1234, "1 234.000"},
      {"### ### ##0.##0#", -12.3, "-12.300"},
      {"### ### ##0.##0#", 0, "0.000"},
      {"##0.#0", 1.5, "1.50"},
      {"##0.#0", 12.345, "12.35"},
      {"##0.#0", 12.355, "12.36"},
      {"##0.#0", -0.004, "0.00"},  // no negative zero
      {"####.-##-##.##", 30.153045, "30.-15-30.45"},
      {"####.-##-##.##", 30.15, "30.-15"},
      {"####.-##-##.##", 30, "30"},
      {"0.00", 2, "2.00"},
      {"#.##", 0.5, "0.5"},
      {"###0.#####", 1.23, "1.23"},
      {"0.###0", 0.5, "0.5000"},
      {"0.000000#", 0.1234567, "0.1234567"},
      {"### ####.#", 123456.78, "12 3456.8"},
      {"########.####", 3456789.12345, "3456789.1234"},  // stored just below the half
      {"", 0.1 + 0.2, "0.3"},
      {"", 1234.5, "1234.5"},
      {"", -2, "-2"},
      {"'1/'0", 1387710, "1/1387710"},  // quoted text before and after the number
      {"0.0\" mm\"", 2.345, "2.3 mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMask(c.mask).format(c.x), c.text) << c.mask << " " << c.x;
}

TEST(FormatMask, WholeNumbersAndDecimals) {
  EXPECT_EQ(FormatMask("0.00").format(3LL), "3.00");
  EXPECT_EQ(FormatMask("").format(-42LL), "-42");
  EXPECT_EQ(FormatMask("### ##0").format(123456LL), "123 456");
  // The mask has six digit places; the seventh digit, 1, is put in front of the first group.
  EXPECT_EQ(FormatMask("### ##0").format(1234567LL), "1234 567");  // digits beyond the mask go in front
  const FormatMask m("### ### ##0.##0#");
  EXPECT_EQ(m.maxDecimals(), 4);
  EXPECT_EQ(m.minDecimals(), 3);
  EXPECT_EQ(FormatMask("#.##").format(std::nan("")), "NaN");
}

TEST(FormatMask, ReadsWhatItShows) {
  struct Case {
    const char* mask;
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"### ### ##0.##0#", "1 234 567.500", 1234567.5},
      {"### ### ##0.##0#", "1234567.5", 1234567.5},
      {"####.-##-##.##", "30.-15-30.45", 30.153045},
      {"####.-##-##.##", "-30.-15", -30.15},
      {"##0.#0", "-1.5e2", -150.0},
      {"##0.#0", "", std::nullopt},
      {"##0.#0", "abc", std::nullopt},
      {"##0.#0", "1,5", std::nullopt},  // a comma is not a decimal point here
      {"", "1 234", std::nullopt},
      {"'1/'0", "1/1387710", 1387710.0},
      {"'1/'0", "52000", 52000.0},
      {"0.0\" mm\"", "2.3 mm", 2.3},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMask(c.mask).parse(c.text), c.value) << c.mask << " " << c.text;
}

TEST(ParseDecimal, StrictAndLocaleFree) {
  EXPECT_EQ(parseDecimal(" 2.5 "), 2.5);
  EXPECT_EQ(parseDecimal("+5"), 5.0);
  EXPECT_EQ(parseDecimal("1e3"), 1000.0);
  EXPECT_EQ(parseDecimal("--5"), std::nullopt);
  EXPECT_EQ(parseDecimal("+-5"), std::nullopt);
  // The parsers refuse "inf", doubled signs and trailing text; shortestDecimal prints -0.0 as "0"
  // and 1e21 in full, without an exponent.
  EXPECT_EQ(parseDecimal("inf"), std::nullopt);
  EXPECT_EQ(parseDecimal("0,25"), std::nullopt);
  EXPECT_EQ(parseDecimal("12abc"), std::nullopt);
  EXPECT_EQ(parseInteger("-17"), -17);
  EXPECT_EQ(parseInteger("1.0"), std::nullopt);
  EXPECT_EQ(shortestDecimal(0.1), "0.1");
  EXPECT_EQ(shortestDecimal(-0.0), "0");
  EXPECT_EQ(shortestDecimal(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace orvik
