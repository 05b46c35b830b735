// TimeTextToSeconds and SecondsToTimeText.
#include "output/clocktime.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// Used in both directions: the reading test takes the text and expects the seconds, the writing
// test takes the seconds and expects the text.
struct TextCase {
  std::string text;
  int32_t seconds;
};

class TimeTextToSecondsTest : public ::testing::TestWithParam<TextCase> {};

// Hours are the first two characters, minutes the fourth and fifth, seconds the last two; colons
// are not searched for. In 9:15:00 the minutes piece is therefore "5:", which gives 5 and not 15.
// Fields are not range-checked: 00:99:99 is 99 * 60 + 99 = 6039.
TEST_P(TimeTextToSecondsTest, ReadsPiecesByPosition) {
  EXPECT_EQ(TimeTextToSeconds(GetParam().text), GetParam().seconds)
      << "\"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTextToSecondsTest,
    ::testing::Values(TextCase{"00:00:00", 0}, TextCase{"12:34:56", 12 * 3600 + 34 * 60 + 56},
                      TextCase{"23:59:59", 86400 - 1}, TextCase{"24:00:00", 86400},
                      // seven characters: pieces "9:", "5:" and "00"
                      TextCase{"9:05:00", 9 * 3600 + 5 * 60},
                      TextCase{"9:15:00", 9 * 3600 + 5 * 60}, TextCase{"", 0},
                      TextCase{"ab:cd:ef", 0}, TextCase{"00:99:99", 99 * 60 + 99},
                      TextCase{" 9:05:00", 9 * 3600 + 5 * 60},
                      // seconds piece "6 "
                      TextCase{"12:34:56 ", 12 * 3600 + 34 * 60 + 6}, TextCase{"7", 7 * 3600 + 7},
                      // half seconds round to the even neighbour
                      TextCase{"00:00:.5", 0}, TextCase{"00:01:.5", 60},
                      TextCase{"25:00:00", 25 * 3600}, TextCase{"23:61:00", 23 * 3600 + 61 * 60}));

class SecondsToTimeTextTest : public ::testing::TestWithParam<TextCase> {};

// Hours take at least two digits and grow beyond that. The lowest int32_t is among the cases
// because its magnitude, 2147483648, does not fit in the same type.
TEST_P(SecondsToTimeTextTest, WritesTwoDigitFields) {
  EXPECT_EQ(SecondsToTimeText(GetParam().seconds), GetParam().text) << GetParam().seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsToTimeTextTest,
    ::testing::Values(TextCase{"00:00:00", 0}, TextCase{"00:00:59", 59}, TextCase{"00:01:00", 60},
                      TextCase{"01:00:00", 3600}, TextCase{"12:34:56", 12 * 3600 + 34 * 60 + 56},
                      TextCase{"23:59:59", 86400 - 1}, TextCase{"24:00:00", 86400},
                      TextCase{"25:01:01", 25 * 3600 + 60 + 1}, TextCase{"99:59:59", 359999},
                      TextCase{"100:00:00", 100 * 3600}, TextCase{"596523:14:07", 2147483647},
                      // negative counts: a sign, then the magnitude
                      TextCase{"-00:01:01", -61}, TextCase{"-596523:14:08", -2147483647 - 1}));

TEST(ClockTime, NoBlankInAnyResultAndTextsReadBack) {
  // A step of 7 shares no factor with 60, so the seconds field still takes each of its values. The
  // range ends below 100 hours, where the text would grow to nine characters and no longer read
  // back by position.
  for (int32_t s = 0; s < 100 * 3600; s += 7) {
    const std::string text = SecondsToTimeText(s);
    // Reading back alone would not catch a blank, since " 9:05:00" reads the same as 09:05:00.
    ASSERT_EQ(text.find(' '), std::string::npos) << s;
    ASSERT_EQ(text.size(), 8u) << s;
    ASSERT_EQ(TimeTextToSeconds(text), s) << text;
  }
}

}  // namespace
}  // namespace korvel
