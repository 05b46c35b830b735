#pragma once
// Conversions between time texts (hh:mm:ss) and seconds after midnight.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// Seconds after midnight of a time text, read by fixed position (see the .cpp).
int32_t TimeTextToSeconds(std::string_view text);

// hh:mm:ss with every field at least two digits; hours are not reduced (86400 -> 24:00:00).
std::string SecondsToTimeText(int32_t seconds);

}  // namespace korvel
