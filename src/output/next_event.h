#pragma once
// The next-event search and the tick of Timer1.
#include "output/clock_reading.h"
#include "program/program_state.h"

namespace korvel {

void FindNextEvent(ProgramState& s);
void TimerTick(ProgramState& s);

// When the date has changed at reading r and the event list is to become the new day's plan:
// whether the current event went by unseen before midnight. Asked before the list changes.
bool PassedOverBeforeMidnight(ProgramState& s, const ClockReading& r);
// The event list has just become the new day's plan at reading r: the first event from this
// second on becomes current (the tick that follows compares it), and when an event went by
// unseen (passedBefore, or one of the new list's between midnight and now since the last
// comparison), the state of now is sent, as after a clock step.
void ContinueWithNewList(ProgramState& s, const ClockReading& r, bool passedBefore);

// The event the countdown runs to at a time of day: the current event, or from the last
// event of the day on, the first of tomorrow's plan. Nothing when no event can come due.
struct UpcomingEvent {
  const ScheduledEvent* event = nullptr;
  bool tomorrow = false;  // its occurrence is tomorrow's
};
UpcomingEvent Upcoming(ProgramState& s, int32_t nowSeconds);

}  // namespace korvel
