#pragma once
// The event-list builder: the schedule table into List1 (times) and List2 (bytes).
#include "program/program_state.h"

namespace korvel {

void BuildTimeList(ProgramState& s);
void BuildByteList(ProgramState& s);

}  // namespace korvel
