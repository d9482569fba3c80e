/*
 * Checks the text helpers used to read and write data lines: splitting by a text or character
 * separator, picking a separator automatically, reading and formatting numbers, comparing names
 * without regard to case, and the TtxtElmor field reader. Most tests are tables of input and
 * expected output, and each failure prints its input text.
 */
#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvik {
namespace {

TEST(Split, ByTextSeparator) {
  struct Case {
    std::string text, sep;
    int min;
    TStringList fields;
  };
  // A space separator merges runs of spaces and drops empty edge fields. A comma keeps the empty
  // field after a trailing comma. An empty separator returns the whole text, `min` pads with empty
  // fields (three for "A"), and empty text still gives one empty field.
  const Case cases[] = {
      {"A,B,", ",", 0, {"A", "B", ""}},
      {"A  B", " ", 0, {"A", "B"}},
      {"  A   B  C ", " ", 0, {"A", "B", "C"}},
      {"A, B ,C", ",", 0, {"A", " B ", "C"}},
      {"A::B", "::", 0, {"A", "B"}},
      {"A,B", "", 0, {"A,B"}},
      {"A", ",", 3, {"A", "", ""}},
      {"", ",", 0, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitBy(c.text, c.sep, c.min), c.fields) << c.text;
}

TEST(Split, SeparatorDetectionAndByChar) {
  // The expected picks rank tab above comma, comma above semicolon and semicolon above space; text
  // with none of them falls back to a space.
  EXPECT_EQ(detectSeparator("1;2,3"), ",");
  EXPECT_EQ(detectSeparator("1;2 3"), ";");
  EXPECT_EQ(detectSeparator("1\t2,3"), "\t");
  EXPECT_EQ(detectSeparator("123"), " ");
  EXPECT_EQ(splitAuto("P1 100.5  200.25"), (TStringList{"P1", "100.5", "200.25"}));
  // The character spec may be the word "space", a list of characters with blanks around them, or
  // only blanks, which mean a space; an empty spec splits into single UTF-8 characters.
  EXPECT_EQ(splitByChar("a b  c", "space"), (TStringList{"a", "b", "c"}));
  EXPECT_EQ(splitByChar("a;b", " ;x "), (TStringList{"a", "b"}));
  EXPECT_EQ(splitByChar("a b", "  "), (TStringList{"a", "b"}));
  EXPECT_EQ(splitByChar("点A", ""), (TStringList{"点", "A"}));
  // Fields are trimmed after splitting, and the trailing comma's empty field plus padding bring
  // the count to the minimum of 5.
  EXPECT_EQ(splitTrimmed(" A , L ,0.1 ,", ",", 5), (TStringList{"A", "L", "0.1", "", ""}));
  EXPECT_EQ(splitAutoTrimmed("K1\t 12.5 \t", 3), (TStringList{"K1", "12.5", ""}));
  EXPECT_EQ(utf8CharCount("点A2"), 3u);
  EXPECT_EQ(collapseSpaces("  a    b c  "), "a b c");
  EXPECT_EQ(joinTexts({"a", "b"}, ", "), "a, b");
  EXPECT_EQ(joinTexts({}, ","), "");
  EXPECT_EQ(stripComment(" A,B,1.234,0.5 // second run "), "A,B,1.234,0.5");
  EXPECT_EQ(stripComment("// only a note"), "");
}

TEST(Numbers, ReadingText) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // parseFloat accepts only text that is wholly one finite number. nan, inf, a doubled sign, a
  // comma decimal and trailing letters all give nullopt, which textToFloat turns into 0.
  const Case cases[] = {{" 12.5 ", 12.5}, {"-0.3", -0.3}, {"+4", 4.0},   {"1e3", 1000.0}, {".5", 0.5},
                        {"2.", 2.0},      {"", {}},       {"1.2.3", {}}, {"12abc", {}},   {"abc", {}},
                        {"nan", {}},      {"inf", {}},    {"--1", {}},   {"1,5", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(parseFloat(c.text), c.value) << c.text;
    EXPECT_EQ(textToFloat(c.text), c.value.value_or(0.0)) << c.text;
  }
  EXPECT_EQ(textToInt(" 42 "), 42);
  // Text that is not a whole integer, such as "4.2", gives 0 and does not throw.
  EXPECT_EQ(textToInt("4.2"), 0);
  EXPECT_EQ(textToInt(""), 0);
  EXPECT_EQ(textToInt("-7"), -7);
}

TEST(Numbers, WritingText) {
  EXPECT_EQ(fmtFloat(0, 3, 1.5), "");
  EXPECT_EQ(fmtFloat(12, 3, 1.5), "1.500");
  EXPECT_EQ(fmtFixed(2.0004999, 3), "2.000");
  EXPECT_EQ(fmtFixed(-1.23456, 4), "-1.2346");
  // A negative value that rounds to zero is written without the minus sign.
  EXPECT_EQ(fmtFixed(-0.00004, 4), "0.0000");
  EXPECT_EQ(fmtFixed(1234567.5, 0), "1234568");
  // fmtFloatShort writes the full decimal expansion of the double with trailing zeros removed, so
  // 0.1 shows its binary error and −0.0 prints as "0".
  EXPECT_EQ(fmtFloatShort(0.1), "0.1000000000000000055511151231257827021182");
  EXPECT_EQ(fmtFloatShort(2.5), "2.5");
  EXPECT_EQ(fmtFloatShort(100), "100");
  EXPECT_EQ(fmtFloatShort(-0.0), "0");
  // roundTo rounds halves to even (2.5 → 2, 3.5 → 4), and a negative digit count rounds to tens:
  // 1234 → 1230.
  EXPECT_DOUBLE_EQ(roundTo(0, 2.5), 2.0);
  EXPECT_DOUBLE_EQ(roundTo(0, 3.5), 4.0);
  EXPECT_DOUBLE_EQ(roundTo(2, 1.236), 1.24);
  EXPECT_DOUBLE_EQ(roundTo(-1, 1234), 1230);
}

TEST(TextCompare, PointNamesIgnoreCase) {
  EXPECT_TRUE(sameText("bm1", "BM1"));
  EXPECT_FALSE(sameText("BM1", "BM10"));
  // Case folding reaches the ASCII letters inside a string that also holds non-ASCII characters,
  // while upperCase leaves those other bytes untouched.
  EXPECT_TRUE(sameText("水准点A", "水准点a"));
  EXPECT_LT(compareText("a", "B"), 0);
  EXPECT_EQ(upperCase("p1-点"), "P1-点");
  EXPECT_EQ(trim("\t a b \r\n"), "a b");
}

TEST(TtxtElmor, Fields) {
  const TtxtElmor e("P1,100.5,x,7", ",");
  EXPECT_EQ(e.count(), 4u);
  EXPECT_EQ(e.elm(0), "P1");
  // Out-of-range indexes return an empty field instead of failing. elmD gives 0 for a non-number,
  // but elmI throws on "100.5".
  EXPECT_EQ(e.elm(4), "");
  EXPECT_EQ(e.elm(99), "");
  EXPECT_DOUBLE_EQ(e.elmD(1), 100.5);
  EXPECT_DOUBLE_EQ(e.elmD(2), 0.0);
  EXPECT_EQ(e.elmI(3), 7);
  EXPECT_THROW(e.elmI(1), std::invalid_argument);
  EXPECT_EQ(e.elm2Txt(";"), "P1;100.5;x;7");
  // With an empty separator the fields are still split at the tab.
  EXPECT_EQ(TtxtElmor("a\tb", "").elms, (TStringList{"a", "b"}));
}

}  // namespace
}  // namespace orvik
