/*
 * Turns a clock text into seconds of the day in two steps: the shape is tested first, and the
 * fields are read by position and checked for range once it holds.
 */
#include "check/time_text.h"

#include <cctype>

#include "schedule/schedule_state.h"

namespace korvel::check {

namespace {

bool TwoDigits(std::string_view t, size_t at) {
  return std::isdigit(static_cast<unsigned char>(t[at])) &&
         std::isdigit(static_cast<unsigned char>(t[at + 1]));
}

// Subtracts '0' without a check, so both characters must already be known to be digits.
int Field(std::string_view t, size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

}  // namespace

bool HasTimeShape(std::string_view t) {
  return t.size() == kTimeTextLength && TwoDigits(t, 0) && t[2] == ':' && TwoDigits(t, 3) &&
         t[5] == ':' && TwoDigits(t, 6);
}

TimeFields FieldsOf(std::string_view t) { return {Field(t, 0), Field(t, 3), Field(t, 6)}; }

std::optional<int32_t> ParseTimeOfDay(const std::string& text) {
  if (!HasTimeShape(text)) return std::nullopt;
  const TimeFields f = FieldsOf(text);
  if (f.hours > 23 || f.minutes > 59 || f.seconds > 59) return std::nullopt;
  // 23:59:59 gives (23 * 60 + 59) * 60 + 59 = 86399, the largest result.
  return (f.hours * 60 + f.minutes) * 60 + f.seconds;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace korvel::check
