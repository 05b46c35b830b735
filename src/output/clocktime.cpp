#include "output/clocktime.h"

#include <cstdint>

#include "textio/textio.h"

namespace korvel {

// The three pieces are taken by position, 1-based, with no search for the colons:
//   hours   - characters 1 and 2 (the whole text if shorter);
//   minutes - characters 4 and 5 (only 4 for a four-character text, none if shorter);
//   seconds - the last two characters (the whole text if shorter).
// Each is read with TextToNumber, so a colon caught in a piece ends it and a piece without
// digits is 0. The hour and minute products are held in single precision, as is their sum;
// the seconds are added and the total is rounded to the nearest integer, ties to even.
// Nothing is checked: lengths, separators and field ranges are taken as they come.
int32_t TimeTextToSeconds(std::string_view text) {
  // The usual hh:mm:ss with two digits a field gives the same as the pieces read one by one,
  // without the general number reading.
  const auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() == 8 && text[2] == ':' && text[5] == ':' && digit(0) && digit(1) && digit(3) &&
      digit(4) && digit(6) && digit(7)) {
    const auto two = [&](size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
    return two(0) * 3600 + two(3) * 60 + two(6);
  }
  const std::string_view hours_piece = text.substr(0, 2);
  const std::string_view minutes_piece = text.size() >= 4 ? text.substr(3, 2) : std::string_view();
  const std::string_view seconds_piece = text.size() > 2 ? text.substr(text.size() - 2) : text;

  const float hours = static_cast<float>(TextToNumber(hours_piece) * 3600);
  const float minutes = static_cast<float>(TextToNumber(minutes_piece) * 60);
  const float sum = hours + minutes;
  return RoundToInt32(static_cast<double>(sum) + TextToNumber(seconds_piece));
}

namespace {

// One field: NumberToText with a 0 put in front of a one-digit value (" 5" -> "0 5"); the
// caller removes the blanks.
std::string FieldText(double value) {
  std::string text = NumberToText(value);
  if (text.size() == 2) text.insert(text.begin(), '0');
  return text;
}

std::string NonNegativeTimeText(int64_t seconds) {
  const double hours = WholePart(static_cast<double>(seconds) / 3600);
  const int64_t rest = seconds % 3600;
  const double minutes = WholePart(static_cast<double>(rest) / 60);
  const int64_t secs = rest % 60;

  const std::string joined =
      FieldText(hours) + ":" + FieldText(minutes) + ":" + FieldText(static_cast<double>(secs));
  std::string out;
  for (char c : joined) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

}  // namespace

// Hours are not reduced to 0..23 (86400 -> 24:00:00) and keep all their digits. A negative
// count, which no caller passes, is written as "-" and the text of its magnitude
// (-61 -> -00:01:01) rather than fields that each carry their own sign.
std::string SecondsToTimeText(int32_t seconds) {
  if (seconds < 0) return "-" + NonNegativeTimeText(-static_cast<int64_t>(seconds));
  if (seconds < 100 * 3600) {
    // Two digits a field, as the fields' texts give them.
    std::string out = "00:00:00";
    const int32_t fields[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (size_t f = 0; f < 3; ++f) {
      out[f * 3] = static_cast<char>('0' + fields[f] / 10);
      out[f * 3 + 1] = static_cast<char>('0' + fields[f] % 10);
    }
    return out;
  }
  return NonNegativeTimeText(seconds);
}

}  // namespace korvel
