#pragma once
// Sunrise and sunset at the site on a local date: the standard ones, the sun's upper limb on
// the horizon with standard refraction (the sun's centre 0.833 degrees below the horizon), as
// seconds after the local midnight by the clock, rounded to the second. The sun's path comes
// from libnova (its VSOP87 solar position and its rise-and-set search); the position is
// carried to the equinox of the date first, since libnova gives it for the equinox of
// J2000.0, which alone would put the times a minute or two early in these years.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "calendar/site.h"

namespace korvel {

struct SunTimes {
  // Seconds after local midnight by the clock (06:30:00 is 23400); nothing when the sun does
  // not rise, or does not set, on that local date (polar day or night).
  std::optional<int32_t> sunrise, sunset;
  bool operator==(const SunTimes&) const = default;
};

// The sun times of the local date year-month-day at `site`. `utcOffsetAt` gives the local
// zone's offset from UTC in seconds (east positive) in force at a UTC instant (seconds since
// 1970); the real one is LocalUtcOffsetAt (platform/linux/utc_offset.h). An event belongs to
// the local date its local time falls on, whichever UTC date it falls on; on the rare date
// with two, the first is given. Safe to call from any thread (libnova's caches are guarded).
SunTimes SunTimesOn(int year, int month, int day, const Site& site,
                    const std::function<int32_t(int64_t utcSeconds)>& utcOffsetAt);

// The sun times of one site, each date reckoned once: a plan looks at a few dates around
// today, and the next day's plan at the same ones again. Keeps the last kKeptDates dates.
class SunCalendar {
 public:
  static constexpr size_t kKeptDates = 32;
  SunCalendar(Site site, std::function<int32_t(int64_t utcSeconds)> utcOffsetAt)
      : site_(std::move(site)), utcOffsetAt_(std::move(utcOffsetAt)) {}
  SunTimes On(int year, int month, int day);
  const Site& site() const { return site_; }

 private:
  struct Known {
    int year, month, day;
    SunTimes times;
  };
  Site site_;
  std::function<int32_t(int64_t)> utcOffsetAt_;
  std::vector<Known> known_;
};

}  // namespace korvel
