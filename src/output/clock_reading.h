#pragma once
// One reading of the program's clock in every form the next-event search, the tick and the
// sending procedures need, and the local calendar timeline on which a passed-over event is
// detected.
#include <cstdint>
#include <string>

#include "program/program_state.h"

namespace korvel {

constexpr int32_t kSecondsPerDay = 86400;

// One reading of the clock: the local date and time as given, its time text (rounded to the
// nearest second, 24:00:00 in the last half second), the seconds of that text (0..86400), and
// its place on the local calendar timeline in whole seconds (24:00:00 is the next day's
// 00:00:00 there).
struct ClockReading {
  LocalDateTime local;
  std::string text;
  int32_t seconds = 0;
  int64_t timeline = 0;
};

ClockReading ReadClock(ProgramState& s);

// The time of day as hh:mm:ss, rounded to the nearest second (24:00:00 in the last half
// second of the day).
std::string CurrentTimeText(ProgramState& s);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DayNumber(int year, int month, int day);
// Seconds after midnight of the rounded reading (may be 86400).
int32_t RoundedSecondsOfDay(const LocalDateTime& t);
// Whole seconds since 1970-01-01 00:00:00 of the local calendar, of the rounded reading.
int64_t TimelineSeconds(const LocalDateTime& t);

}  // namespace korvel
