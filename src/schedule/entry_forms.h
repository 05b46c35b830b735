#pragma once
// What a schedule entry may say beyond two clock times. Its first eight characters are the
// on time and its last eight the off time; either may be a sun time, and what stands between
// them may be a list of days:
//   SR+hh:mm, SR-hh:mm   sunrise plus or minus hh:mm (SS for sunset; either case)
//   Mon Tue Wed Thu Fri Sat Sun, and ranges such as Mon..Fri, separated by blanks (any case)
// Anything else is read as before: a field that is no sun time is a time text (with its own
// conversion, odd texts included), and a middle that is no day list is not read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The days of the week as bits: bit 0 Monday ... bit 6 Sunday.
using DaySet = uint8_t;
inline constexpr DaySet kEveryDay = 0x7F;

enum class SunEvent { kSunrise, kSunset };

// A sun time: the sun event plus an offset in seconds (negative: before it).
struct SunTime {
  SunEvent event{};
  int32_t offset = 0;
};

struct EntryForm {
  std::optional<SunTime> onSun, offSun;  // set where the field is a sun time
  std::optional<DaySet> days;            // set where the middle is a day list
};

// The sun time an eight-character field says, if it says one ("SS+00:30").
std::optional<SunTime> ReadSunTime(std::string_view field);
// The days a middle text lists, if it is a day list (blanks around it are allowed).
std::optional<DaySet> ReadDayList(std::string_view middle);
// Both, for a whole entry.
EntryForm ReadEntryForm(const std::string& entry);

// The day of the week of a date (0 Monday ... 6 Sunday).
int Weekday(int year, int month, int day);

}  // namespace korvel
