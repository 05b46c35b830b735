/*
 * Turns one reading of a replaceable time source into local calendar fields, so the seconds and
 * the hundredths come from the same instant.
 */
#include "platform/linux/linux_clock.h"

namespace korvel {

LinuxClock::LinuxClock(std::function<timespec()> source) : source_(std::move(source)) {
  if (!source_) {
    source_ = [] {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      return ts;
    };
  }
}

LocalDateTime LinuxClock::Now() {
  const timespec ts = source_();
  tm local{};
  const time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Integer division truncates: 999999999 ns gives 99, so the field stays within 0 to 99.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

}  // namespace korvel
