#pragma once
// The local time zone's offset from UTC at an instant, as localtime_r gives it (TZ, else
// /etc/localtime), with its daylight-saving changes: what a local date's sunrise and sunset
// are reckoned in.
#include <cstdint>

namespace korvel {

// Seconds east of UTC (Berlin in summer: 7200) in force at `utcSeconds` (seconds since
// 1970-01-01 00:00 UTC).
int32_t LocalUtcOffsetAt(int64_t utcSeconds);

}  // namespace korvel
