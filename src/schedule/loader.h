#pragma once
// The time-file loader: the time file named by setting line 1 into the schedule table, the
// entry counts and the relay names.
#include "program/program_state.h"

namespace korvel {

void ClearScheduleTable(ProgramState& s);
// May end the program (ProgramEnd) when the user cancels the choice of another time file.
void LoadTimeFile(ProgramState& s);

}  // namespace korvel
