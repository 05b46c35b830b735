#pragma once
// The next-event search and the tick of Timer1.
#include "program/program_state.h"

namespace korvel {

void FindNextEvent(ProgramState& s);
void TimerTick(ProgramState& s);

}  // namespace korvel
