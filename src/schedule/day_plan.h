#pragma once
// The day's plan: the event list of one local date, built from the schedule entries that apply
// that day, with sun times resolved. An entry with a day list switches on only on those days;
// its off time belongs to the same day when it is later than its on time, else to the next day.
// An entry without one switches every day. The state at the start of a day is the state at the
// end of the day before (the week before is run from all off to find it), so an entry on over
// midnight holds into the next morning. A schedule that uses neither days nor sun times gives
// the same list every day, as it always has.
#include <optional>
#include <string>
#include <vector>

#include "program/program_state.h"

namespace korvel {

struct DayPlan {
  EventList events;
  // The entries left out that day because a sun time they need is not known there (no site,
  // the sun neither rises nor sets, or the time falls outside the day), one line each.
  std::vector<std::string> leftOut;
};

// The plan of a date for the schedule table in s (the sun's times from s.sunTimes).
DayPlan PlanOfDay(ProgramState& s, const LocalDate& date);
// The time text a field of an entry switches at on a date: the field itself, or its sun time
// resolved (from s.sunTimes); nothing when that sun time is not known there that day.
std::optional<std::string> ResolvedField(ProgramState& s, const std::string& field,
                                         const LocalDate& date);
// True when an entry of the table names days or sun times, so that plans differ by date.
bool FollowsTheCalendar(ProgramState& s);

// Makes today's plan (the clock's local date) the event list and keeps tomorrow's first
// event; what it leaves out is said in the log. The lists are the builder's to fill.
void MakeTodaysPlan(ProgramState& s);

// At each tick, before the tick itself: when the local date has changed since the plan was
// built, the new day's plan becomes the event list. A list that stays the same stays as it is
// (with its current event); another one is put in place with the first event from now on as
// the current event, and when an event went by unseen across the change, the state of now is
// sent, as a clock step does.
void FollowTheDate(ProgramState& s);

}  // namespace korvel
