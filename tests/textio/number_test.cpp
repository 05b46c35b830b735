// TextToNumber, NumberToText and the rounding rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "textio/textio.h"

namespace korvel {
namespace {

// Checks reading numbers from text, writing them back, and rounding to whole numbers. Tables of
// input and expected result feed parameterized tests, so each row runs and reports as its own
// test. Separate tests handle what those tables do not express: the sign of zero, the length limit
// on input, a round trip over a range, and overflow, which must arrive as a RuntimeError with the
// right number and message.
struct NumberCase {
  std::string text;
  double value;
};

class TextToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTest, ReadsValue) {
  const NumberCase& c = GetParam();
  // This comparison tolerates a few units in the last place, and it treats -0 and 0 as equal, so
  // the sign of zero needs its own test.
  EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << "text: \"" << c.text << "\"";
}

// Blanks inside a number are dropped, and reading stops at the first character that does not fit,
// keeping what came before: "1.2.3" gives 1.2 and "1E+" gives 1. "0.0001E312" must give 1e308
// although 1e312 alone exceeds a double, so the power cannot simply be computed first and
// multiplied in.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberTest,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"12:", 12}, NumberCase{"1 2", 12},
                      NumberCase{"888", 888}, NumberCase{" \t\n 42", 42},
                      NumberCase{"1\t2\r3\n4", 1234}, NumberCase{"\r5", 5}, NumberCase{"-3", -3},
                      NumberCase{"+7", 7}, NumberCase{"- 1 2 . 5", -12.5}, NumberCase{"3.25", 3.25},
                      NumberCase{".5", 0.5}, NumberCase{"5.", 5}, NumberCase{"1.2.3", 1.2},
                      NumberCase{"12abc", 12}, NumberCase{"12%", 12}, NumberCase{"abc", 0},
                      NumberCase{"-", 0}, NumberCase{".", 0}, NumberCase{"0x10", 0},
                      NumberCase{"1E3", 1000}, NumberCase{"1e3", 1000}, NumberCase{"1D3", 1000},
                      NumberCase{"1d-2", 0.01}, NumberCase{"2.5E+2", 250}, NumberCase{"5.E1", 50},
                      NumberCase{".5e1", 5}, NumberCase{"1 E 2", 100}, NumberCase{"1E", 1},
                      NumberCase{"1E+", 1}, NumberCase{"1Ex", 1}, NumberCase{"1E2.5", 100},
                      NumberCase{"1E-400", 0}, NumberCase{"0E999999999999999999999", 0},
                      NumberCase{"0.0001E312", 1e308}, NumberCase{"1E308", 1e308},
                      NumberCase{"1E-5", 1e-5}, NumberCase{"&H1F", 31}, NumberCase{"&hff", 255},
                      NumberCase{"&HFFFF", 65535}, NumberCase{"&H10000", 65536},
                      NumberCase{"&H 1 f", 31}, NumberCase{"&HG", 0}, NumberCase{"&H1G2", 1},
                      NumberCase{"&O17", 15}, NumberCase{"&o777", 511}, NumberCase{"&O8", 0},
                      NumberCase{"&O78", 7}, NumberCase{"&", 0}, NumberCase{"&X1", 0},
                      NumberCase{"-&H10", 0}, NumberCase{"&H1.5", 1}));

TEST(TextToNumber, MinusZeroReadsAsPlainZero) {
  EXPECT_FALSE(std::signbit(TextToNumber("-0")));
  EXPECT_FALSE(std::signbit(TextToNumber("-")));
}

// Blanks between digits are dropped from the value but still use up the window, which is why
// padding alone can push a digit out of it.
TEST(TextToNumber, OnlyFirst128CharactersAfterLeadingBlanksCount) {
  const std::string gap126(126, ' ');
  const std::string gap127(127, ' ');
  EXPECT_EQ(TextToNumber("1" + gap126 + "2"), 12);  // the 2 is character 128
  EXPECT_EQ(TextToNumber("1" + gap127 + "2"), 1);   // the 2 is character 129
  // Leading blanks, tabs and LFs do not use up the window.
  EXPECT_EQ(TextToNumber(std::string(300, ' ') + "\t\n" + "1" + gap126 + "2"), 12);
  // An exponent cut by the window: "1E" is all that counts.
  EXPECT_EQ(TextToNumber("1" + gap126 + "E5"), 1);
  const std::string ones(128, '1');
  // The ones fill the window, so the trailing 999 must change nothing; if counted, it would make
  // the value about a thousand times larger.
  EXPECT_EQ(TextToNumber(ones + "999"), TextToNumber(ones));
  EXPECT_GT(TextToNumber(ones), 1e127);
}

TEST(TextToNumber, ValueTooLargeForDoubleIsOverflow) {
  // 1.8E308 lies just above the largest double, about 1.797E308, and the last text is about
  // 1.23E309 although its written exponent is only 301.
  for (const std::string text :
       {"1E400", "-1E400", "1D309", "1.8E308", "1E99999999999999999999", "  123456789E301"}) {
    try {
      TextToNumber(text);
      ADD_FAILURE() << "no overflow for \"" << text << "\"";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kOverflow) << text;
      EXPECT_STREQ(e.what(), "Overflow") << text;
    }
  }
}

struct TextCase {
  double value;
  std::string text;
};

class NumberToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberToTextTest, Formats) {
  const TextCase& c = GetParam();
  EXPECT_EQ(NumberToText(c.value), c.text) << "value: " << c.value;
}

// At most seven significant digits are kept, and the notation depends on the rounded value:
// 9999999.5 becomes 10000000, which has eight digits, so it prints as 1E+07 while 9999999 stays
// plain.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberToTextTest,
    ::testing::Values(TextCase{0, " 0"}, TextCase{-0.0, " 0"}, TextCase{5, " 5"},
                      TextCase{888, " 888"}, TextCase{-3, "-3"}, TextCase{0.5, " .5"},
                      TextCase{-0.25, "-.25"}, TextCase{255, " 255"}, TextCase{65535, " 65535"},
                      TextCase{100, " 100"}, TextCase{1.5, " 1.5"}, TextCase{1.0 / 3, " .3333333"},
                      TextCase{2.0 / 3, " .6666667"}, TextCase{3.14159265, " 3.141593"},
                      TextCase{1234567.8, " 1234568"}, TextCase{9999999, " 9999999"},
                      TextCase{1000000, " 1000000"}, TextCase{9999999.5, " 1E+07"},
                      TextCase{1e8, " 1E+08"}, TextCase{12345678, " 1.234568E+07"},
                      TextCase{-12345678, "-1.234568E+07"}, TextCase{1e100, " 1E+100"},
                      TextCase{0.0001, " .0001"}, TextCase{0.00001, " .00001"},
                      TextCase{0.000001, " 1E-06"}, TextCase{-2.5e-7, "-2.5E-07"}));

TEST(NumberToText, WholeNumbersReadBackExactly) {
  for (int i = -300; i <= 65535; ++i) {
    const std::string text = NumberToText(i);
    // ASSERT ends the test at the first mismatch instead of reporting thousands of them.
    ASSERT_EQ(text.front(), i < 0 ? '-' : ' ') << i;
    ASSERT_EQ(TextToNumber(text), i) << text;
  }
}

struct RoundCase {
  double value;
  int32_t rounded;
};

class RoundingTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundingTest, TiesToEven) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(RoundToInt32(c.value), c.rounded) << c.value;
  // The same table serves both widths; a row such as 32767.5, which rounds to 32768, does not fit
  // 16 bits and is checked for 32 bits only.
  if (c.rounded >= -32768 && c.rounded <= 32767) {
    EXPECT_EQ(RoundToInt16(c.value), c.rounded) << c.value;
  }
}

// The range applies after rounding: -32768.5 is a tie that goes to the even -32768 and still fits
// 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingTest,
    ::testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{-2.5, -2},
                      RoundCase{-3.5, -4}, RoundCase{0.5, 0}, RoundCase{-0.5, 0}, RoundCase{1.5, 2},
                      RoundCase{2.4999, 2}, RoundCase{2.5001, 3}, RoundCase{-2.5001, -3},
                      RoundCase{7, 7}, RoundCase{32767.4, 32767}, RoundCase{32766.5, 32766},
                      RoundCase{-32768.5, -32768}, RoundCase{32767.5, 32768},
                      RoundCase{-32768.6, -32769}, RoundCase{2147483647.4, 2147483647},
                      RoundCase{-2147483648.5, -2147483647 - 1}));

void ExpectOverflow(auto&& f, double v) {
  try {
    f(v);
    // Reached only if f returned normally; the failure is recorded without stopping the caller's
    // loop.
    ADD_FAILURE() << "no overflow for " << v;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kOverflow);
    EXPECT_STREQ(e.what(), "Overflow");
  }
}

TEST(Rounding, OutOfRangeIsOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 32767.5 ties to the even 32768, one past the limit. NaN compares false with every bound, so a
  // check that only looks for values below or above the range would miss it.
  for (double v : {32767.5, 32768.0, -32768.6, -32769.0, 1e300, -1e300, inf, -inf, nan}) {
    ExpectOverflow(RoundToInt16, v);
  }
  for (double v : {2147483647.5, 2147483648.0, -2147483648.6, 1e10, -1e10, 1e300, inf, nan}) {
    ExpectOverflow(RoundToInt32, v);
  }
}

// The negative fractions tell this apart from truncation, which would give -2 for -2.3 and 0 for
// -0.001.
TEST(WholePart, RoundsTowardMinusInfinity) {
  EXPECT_EQ(WholePart(2.7), 2);
  EXPECT_EQ(WholePart(-2.3), -3);
  EXPECT_EQ(WholePart(-2), -2);
  EXPECT_EQ(WholePart(0.999), 0);
  EXPECT_EQ(WholePart(-0.001), -1);
}

}  // namespace
}  // namespace korvel
