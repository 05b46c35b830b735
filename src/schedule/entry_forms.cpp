/*
 * Splits a schedule entry into its first eight characters, its last eight and what stands between,
 * and reads each on its own as a sun time or a day list. A part that doesn't fit its form is left
 * unset and does not affect the others. The readers keep no state; the weekday numbers used here,
 * 0 for Monday to 6 for Sunday, are also the bit positions in a DaySet.
 */
#include "schedule/entry_forms.h"

#include <array>
#include <cctype>

#include "output/clock_reading.h"
#include "schedule/schedule_state.h"

namespace korvel {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
int TwoDigits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }
// tolower is undefined for a negative char, hence the cast to unsigned char first.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The weekday a three-letter name stands for, any case.
std::optional<int> DayOf(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kNames = {"mon", "tue", "wed", "thu",
                                                             "fri", "sat", "sun"};
  if (name.size() != 3) return std::nullopt;
  for (int d = 0; d < 7; ++d) {
    const std::string_view n = kNames[static_cast<size_t>(d)];
    if (Lower(name[0]) == n[0] && Lower(name[1]) == n[1] && Lower(name[2]) == n[2]) return d;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SunTime> ReadSunTime(std::string_view f) {
  // The length test comes first, since it keeps every index up to f[7] in range.
  if (f.size() != kTimeTextLength || Lower(f[0]) != 's') return std::nullopt;
  SunTime t;
  if (Lower(f[1]) == 'r') {
    t.event = SunEvent::kSunrise;
  } else if (Lower(f[1]) == 's') {
    t.event = SunEvent::kSunset;
  } else {
    return std::nullopt;
  }
  if ((f[2] != '+' && f[2] != '-') || !Digit(f[3]) || !Digit(f[4]) || f[5] != ':' || !Digit(f[6]) ||
      !Digit(f[7]))
    return std::nullopt;
  const int hours = TwoDigits(f.substr(3)), minutes = TwoDigits(f.substr(6));
  if (hours > 23 || minutes > 59) return std::nullopt;
  // SS-01:30 gives (1 * 60 + 30) * 60 * -1 = -5400 seconds.
  t.offset = (hours * 60 + minutes) * 60 * (f[2] == '-' ? -1 : 1);
  return t;
}

std::optional<DaySet> ReadDayList(std::string_view middle) {
  DaySet days = 0;
  size_t pos = 0;
  bool any = false;
  while (pos < middle.size()) {
    if (middle[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = middle.find(' ', pos);
    if (end == std::string_view::npos) end = middle.size();
    const std::string_view word = middle.substr(pos, end - pos);
    pos = end;
    const size_t dots = word.find("..");
    const std::optional<int> first =
        DayOf(dots == std::string_view::npos ? word : word.substr(0, dots));
    // One unknown word rejects the whole list, days already gathered included.
    if (!first) return std::nullopt;
    int last = *first;
    if (dots != std::string_view::npos) {
      const std::optional<int> to = DayOf(word.substr(dots + 2));
      if (!to) return std::nullopt;
      last = *to;
    }
    // A range runs forward through the week (Fri..Mon is Friday to Monday).
    for (int d = *first;; d = (d + 1) % 7) {
      days = static_cast<DaySet>(days | (1u << d));
      if (d == last) break;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return days;
}

EntryForm ReadEntryForm(const std::string& entry) {
  EntryForm form;
  form.onSun = ReadSunTime(OnText(entry));
  form.offSun = ReadSunTime(OffText(entry));
  // At 16 characters or fewer there is no middle, and below 16 the unsigned subtraction would
  // wrap.
  if (entry.size() > 2 * kTimeTextLength)
    form.days = ReadDayList(
        std::string_view(entry).substr(kTimeTextLength, entry.size() - 2 * kTimeTextLength));
  return form;
}

int Weekday(int year, int month, int day) {
  // Day 0 of the count, 1970-01-01, was a Thursday.
  const int64_t n = DayNumber(year, month, day);
  // The second % 7 keeps dates before 1970 in range: n = -4 gives -1, then 6, a Sunday.
  return static_cast<int>(((n + 3) % 7 + 7) % 7);
}

}  // namespace korvel
