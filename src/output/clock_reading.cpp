#include "output/clock_reading.h"

#include "output/clocktime.h"

namespace korvel {

int64_t DayNumber(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int32_t RoundedSecondsOfDay(const LocalDateTime& t) {
  return (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
}

int64_t TimelineSeconds(const LocalDateTime& t) {
  return DayNumber(t.year, t.month, t.day) * kSecondsPerDay + RoundedSecondsOfDay(t);
}

ClockReading ReadClock(ProgramState& s) {
  ClockReading r;
  r.local = s.platform.clock.Now();
  r.text = SecondsToTimeText(RoundedSecondsOfDay(r.local));
  r.seconds = TimeTextToSeconds(r.text);
  r.timeline = TimelineSeconds(r.local);
  return r;
}

std::string CurrentTimeText(ProgramState& s) { return ReadClock(s).text; }

}  // namespace korvel
