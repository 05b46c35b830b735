#pragma once
// The manual output of the Output panel.
#include "app/state.h"

namespace korvel {

void SendManualByte(ProgramState& s);

}  // namespace korvel
