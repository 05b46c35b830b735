#pragma once
// The local date and time of day, from one source that tests replace.
#include <tuple>

namespace korvel {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1;   // local calendar date
  int hour = 0, minute = 0, second = 0;  // local time of day, 0..23, 0..59, 0..60
  int hundredths = 0;                    // 0..99

  auto Key() const { return std::tie(year, month, day, hour, minute, second, hundredths); }
  friend bool operator==(const LocalDateTime& a, const LocalDateTime& b) {
    return a.Key() == b.Key();
  }
  friend bool operator<(const LocalDateTime& a, const LocalDateTime& b) {
    return a.Key() < b.Key();
  }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
};

}  // namespace korvel
