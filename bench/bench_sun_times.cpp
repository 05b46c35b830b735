// The time the sun times of one date take: every date of a year in turn, as the date changes
// bring them, and dates scattered over the year, as a load of any date does (nothing of the
// day before is kept then). Sun times are resolved once per date, not per entry, inside the
// 1 ms a day's plan may take to build. The targets: at most 500 microseconds on average for
// a date with nothing kept, and no date over 1 ms (the first call also pays for bringing
// libnova's tables into the cache).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "calendar/sun.h"
#include "platform/linux/utc_offset.h"

namespace {

double ThreadCpuMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

struct Figures {
  double mean = 0, slowest = 0;
};

template <typename DateOf>
Figures Measure(int dates, DateOf dateOf) {
  const korvel::Site berlin{52.52, 13.40, "site.conf"};
  Figures f;
  double total = 0;
  for (int i = 0; i < dates; ++i) {
    int year = 0, month = 0, day = 0;
    dateOf(i, year, month, day);
    const double start = ThreadCpuMicroseconds();
    const korvel::SunTimes sun =
        korvel::SunTimesOn(year, month, day, berlin, korvel::LocalUtcOffsetAt);
    const double spent = ThreadCpuMicroseconds() - start;
    if (!sun.sunrise || !sun.sunset) {
      std::printf("no sun times for %d-%d-%d in Berlin\n", year, month, day);
      std::exit(1);
    }
    total += spent;
    f.slowest = std::max(f.slowest, spent);
  }
  f.mean = total / dates;
  return f;
}

}  // namespace

int main() {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const Figures inTurn = Measure(365, [&](int i, int& y, int& m, int& d) {
    y = 2027;
    m = 1;
    d = i + 1;
    while (d > kMonthDays[m - 1]) d -= kMonthDays[m++ - 1];
  });
  const Figures scattered = Measure(365, [](int i, int& y, int& m, int& d) {
    y = 2027 + i % 3;
    m = 1 + (i * 7) % 12;
    d = 1 + (i * 11) % 28;
  });
  std::printf("sun times of one date, Berlin, CPU time:\n");
  std::printf("  every date of 2027 in turn: %.0f microseconds on average, %.0f at most\n",
              inTurn.mean, inTurn.slowest);
  std::printf("  dates scattered over 2027-2029: %.0f microseconds on average, %.0f at most\n",
              scattered.mean, scattered.slowest);
  std::printf("  (targets: at most 500 on average for scattered dates, no date over 1000)\n");
  const bool met = scattered.mean <= 500 && inTurn.mean <= 500 &&
                   std::max(inTurn.slowest, scattered.slowest) <= 1000;
  return met ? 0 : 2;
}
