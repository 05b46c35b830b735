#pragma once
// A local date and time as ISO 8601 text with its offset from UTC: the form the event log's
// lines begin with and the network's next event is published in.
#include <ctime>
#include <optional>
#include <string>

namespace korvel {

inline constexpr int kNoMilliseconds = -1;

// "2026-12-23T18:00:00+01:00" for offsetMinutes 60 (-330: "-05:30"); with a millisecond
// (0..999), "2026-12-23T18:00:00.250+01:00".
std::string IsoLocalText(int year, int month, int day, int hour, int minute, int second,
                         int offsetMinutes, int millisecond = kNoMilliseconds);
// The same for a local time as localtime_r or mktime fill it (its offset from tm_gmtoff).
std::string IsoLocalText(const std::tm& local, int millisecond = kNoMilliseconds);
// The local time `secondOfDay` seconds after the start of a day (a day past the month's last
// rolls over into the next month), with the offset in force then; nothing when the system
// cannot place it.
std::optional<std::string> IsoLocalTextAt(int year, int month, int day, int secondOfDay);

}  // namespace korvel
