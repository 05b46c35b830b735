#pragma once
// The local date and time from the system clock, with hundredths.
#include <time.h>

#include <functional>

#include "platform/clock.h"

namespace korvel {

class LinuxClock : public Clock {
 public:
  // source gives the time since the epoch (clock_gettime of CLOCK_REALTIME when empty); the
  // local reading follows the zone and its daylight-saving changes through localtime_r.
  explicit LinuxClock(std::function<timespec()> source = {});
  LocalDateTime Now() override;

 private:
  std::function<timespec()> source_;
};

}  // namespace korvel
