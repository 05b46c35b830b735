#pragma once
// The clock and port as the program's procedures use them.
#include <string>

#include "app/state.h"

namespace korvel {

// The time of day as hh:mm:ss, rounded to the nearest second (24:00:00 in the last half
// second of the day).
std::string CurrentTimeText(ProgramState& s);
// Writes the low 8 bits of value to the address of setting line 0 (read afresh). A problem
// is reported (as a deferred message) once per run for each address and reason, and marked
// on screen until a byte reaches the port; nothing ever fails here. Returns what came of it,
// as the event log says it: "written (/dev/port)", or "not written: " and why.
std::string WritePort(ProgramState& s, double value);
// The low 8 bits that WritePort writes.
uint8_t LowByte(double value);
// The click after every byte written.
void SendClick(ProgramState& s);

}  // namespace korvel
