#pragma once
// The next-event search and the tick of Timer1.
#include "program/program_state.h"

namespace korvel {

void FindNextEvent(ProgramState& s);
void TimerTick(ProgramState& s);

// The event the countdown runs to at a time of day: the current event, or from the last
// event of the day on, the first of tomorrow's plan. Nothing when no event can come due.
struct UpcomingEvent {
  const ScheduledEvent* event = nullptr;
  bool tomorrow = false;  // its occurrence is tomorrow's
};
UpcomingEvent Upcoming(ProgramState& s, int32_t nowSeconds);

}  // namespace korvel
