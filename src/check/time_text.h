#pragma once
// The shape of a time text hh:mm:ss as the checker looks at it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::check {

// A time text hh:mm:ss with two-digit fields (any values).
bool HasTimeShape(std::string_view t);

// The hours, minutes and seconds of a text with the time shape.
struct TimeFields {
  int hours = 0, minutes = 0, seconds = 0;
};
TimeFields FieldsOf(std::string_view t);

// text without the blanks around it.
std::string Trimmed(std::string_view text);

// hh:mm:ss with two-digit fields and a time of day; nothing for anything else.
std::optional<int32_t> ParseTimeOfDay(const std::string& text);

}  // namespace korvel::check
