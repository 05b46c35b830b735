#pragma once
// The three load sequences: start-up, Reset and Open. Each runs with Timer1 stopped, the
// event lists hidden and the please-wait box shown, and ends with the timer running, the
// lists shown and the box hidden.
#include "program/program_state.h"

namespace korvel {

void StartUp(ProgramState& s);
void ReloadAll(ProgramState& s);
void OpenTimeFile(ProgramState& s);

}  // namespace korvel
