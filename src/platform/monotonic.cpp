/*
 * Reads the monotonic clock and cuts it down to whole milliseconds.
 */
#include "platform/monotonic.h"

#include <time.h>

namespace korvel {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace korvel
