#pragma once
// The port as the program's procedures use it.
#include <cstdint>
#include <optional>
#include <string>

#include "program/program_state.h"

namespace korvel {

// Writes the low 8 bits of value to the address of setting line 0 (read afresh). A problem
// is reported (as a deferred message) once per run for each address and reason, and marked
// on screen until a byte reaches the port; nothing ever fails here. The first byte that
// reaches the port after a problem takes the marker and the problem's messages away and is
// logged (a PORT line). Returns what came of it, as the event log says it: "written
// (/dev/port)", or "not written: " and why.
std::string WritePort(ProgramState& s, double value);
// True while text is a port problem's message and no byte has reached the port since it was
// said (the message box closes when this becomes false).
bool PortMessageStands(const ProgramState& s, const std::string& text);
// The I/O address that the text of setting line 0 names: a number that rounds to 1..65535 (a
// text without digits reads as 0; a value too large for a double is refused too), or none.
std::optional<uint16_t> PortAddress(const std::string& text);
// The low 8 bits that WritePort writes.
uint8_t LowByte(double value);
// The click after every byte written.
void SendClick(ProgramState& s);

}  // namespace korvel
