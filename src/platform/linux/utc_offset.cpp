/*
 * Converts the instant to local time and returns its offset, or 0 when that fails.
 */
#include "platform/linux/utc_offset.h"

#include <time.h>

namespace korvel {

int32_t LocalUtcOffsetAt(int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace korvel
