#pragma once
// The manual output of the Output panel.
#include "program/program_state.h"

namespace korvel {

// The Send button of the Output panel: the ticked boxes' byte.
void SendManualByte(ProgramState& s);
// The same for a byte given by another source (the network): the Output panel's boxes take
// the byte first, as if ticked by hand. source names it in the event log.
void SendByteByHand(ProgramState& s, uint8_t byte, const char* source);

}  // namespace korvel
