#pragma once
// The event list: the distinct times of the day at which the relays switch, in ascending order
// of their time texts, each with the byte that all relays together show from that time on.
// The builder makes it at every load; List1 (times) and List2 (bytes) show it item for item,
// and everything that sends, counts down, checks or publishes reads it from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

struct ScheduledEvent {
  std::string time;     // the time text as built: "hh:mm:ss", or the odd text a file gave
  int32_t seconds = 0;  // what the time text reads as after midnight (24:00:00 and more can
                        // never come due)
  uint8_t byte = 0;     // the relays' byte from this time on
};

using EventList = std::vector<ScheduledEvent>;

// A local calendar date.
struct LocalDate {
  int year = 2000, month = 1, day = 1;
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// The sun's times on one local date at the site, as seconds after local midnight; nothing for
// one that does not happen that day, or when the site is not known.
struct SunTimesOfDay {
  std::optional<int32_t> sunrise, sunset;
};

// Event i of the list, or an empty one (time "", 0 seconds, byte 0) for an index outside it,
// as an item outside a list box reads as the empty text.
inline const ScheduledEvent& EventAt(const EventList& events, int i) {
  static const ScheduledEvent kNone;
  return i >= 0 && static_cast<size_t>(i) < events.size() ? events[static_cast<size_t>(i)] : kNone;
}

}  // namespace korvel
