#pragma once
// Milliseconds on the clock that never goes back (CLOCK_MONOTONIC): the one home of the rule
// for timeouts, intervals and quiet times.
#include <cstdint>

namespace korvel {

int64_t MonotonicMs();

}  // namespace korvel
