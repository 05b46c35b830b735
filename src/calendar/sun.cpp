#include "calendar/sun.h"

#include <libnova/precession.h>
#include <libnova/rise_set.h>
#include <libnova/solar.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

namespace korvel {
namespace {

constexpr int64_t kDay = 86400;
// The Julian day of 1970-01-01 00:00 UTC.
constexpr double kUnixEpochJulianDay = 2440587.5;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The sun's apparent place referred to the equinox of the date. libnova's solar position is
// referred to J2000.0; the rise-and-set search compares it with the sidereal time of the
// date, so it is precessed to the date first. The search asks for the places at 0h UT of the
// day before, the day and the day after, so the days of one date (and of the next date)
// share most of them: the last few are kept.
void SolarPositionOfDate(double julianDay, ln_equ_posn* position) {
  struct Kept {
    double julianDay = 0;
    ln_equ_posn position{};
  };
  static Kept kept[8];
  static size_t next = 0;
  for (const Kept& k : kept) {
    if (k.julianDay == julianDay) {
      *position = k.position;
      return;
    }
  }
  ln_equ_posn j2000{};
  ln_get_solar_equ_coords(julianDay, &j2000);
  ln_get_equ_prec(&j2000, julianDay, position);
  kept[next] = Kept{julianDay, *position};
  next = (next + 1) % std::size(kept);
}

// libnova keeps the last nutation and the last VSOP87 result in static variables, and so
// does SolarPositionOfDate.
std::mutex& LibnovaLock() {
  static std::mutex lock;
  return lock;
}

// The UTC instant of a local clock time `local` (seconds since 1970 as if the zone were UTC):
// the offset in force then, found from the offset a little before.
int64_t UtcOfLocal(int64_t local, const std::function<int32_t(int64_t)>& utcOffsetAt) {
  const int64_t guess = local - utcOffsetAt(local);
  return local - utcOffsetAt(guess);
}

}  // namespace

SunTimes SunTimesOn(int year, int month, int day, const Site& site,
                    const std::function<int32_t(int64_t utcSeconds)>& utcOffsetAt) {
  const int64_t date = DaysFromCivil(year, month, day);
  const int64_t midnight = date * kDay;  // the local midnight, as if the zone were UTC
  // The UTC days that hold a moment of this local date, from its first to its last second.
  // Each end is also taken a day from the other, so a day the zone shortened or skipped (a
  // midnight that never happened) still covers the dates beside it; an hour more on each
  // side covers a change of the offset at midnight.
  constexpr int64_t kMargin = 3600;
  const int64_t startUtc = UtcOfLocal(midnight, utcOffsetAt);
  const int64_t endUtc = UtcOfLocal(midnight + kDay, utcOffsetAt);
  const int64_t start = std::min(startUtc, endUtc - kDay);
  const int64_t end = std::max(endUtc, startUtc + kDay);
  const int64_t firstUtcDay = FloorDiv(start - kMargin, kDay);
  const int64_t lastUtcDay = FloorDiv(end - 1 + kMargin, kDay);

  ln_lnlat_posn observer{};
  observer.lng = site.longitude;
  observer.lat = site.latitude;

  SunTimes out;
  // Keeps the earliest event of the local date in `slot`.
  auto consider = [&](double julianDay, std::optional<int32_t>& slot) {
    const double seconds = (julianDay - kUnixEpochJulianDay) * static_cast<double>(kDay);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return;  // no event found
    const int64_t utc = std::llround(seconds);
    const int64_t local = utc + utcOffsetAt(utc);
    if (FloorDiv(local, kDay) != date) return;
    const auto ofDay = static_cast<int32_t>(local - midnight);
    if (!slot || ofDay < *slot) slot = ofDay;
  };

  const std::lock_guard<std::mutex> hold(LibnovaLock());
  for (int64_t utcDay = firstUtcDay; utcDay <= lastUtcDay; ++utcDay) {
    // The search finds the rise and the set that follow the given instant within a day; at 0h
    // UT that is the UTC day's own. A non-zero result is a day without either (the sun stays
    // above or below the horizon all day).
    const double julianDay = kUnixEpochJulianDay + static_cast<double>(utcDay);
    ln_rst_time rst{};
    if (ln_get_body_rst_horizon(julianDay, &observer, SolarPositionOfDate,
                                LN_SOLAR_STANDART_HORIZON, &rst) != 0)
      continue;
    consider(rst.rise, out.sunrise);
    consider(rst.set, out.sunset);
  }
  return out;
}

SunTimes SunCalendar::On(int year, int month, int day) {
  for (const Known& k : known_)
    if (k.year == year && k.month == month && k.day == day) return k.times;
  if (known_.size() >= kKeptDates) known_.erase(known_.begin());
  known_.push_back({year, month, day, SunTimesOn(year, month, day, site_, utcOffsetAt_)});
  return known_.back().times;
}

}  // namespace korvel
