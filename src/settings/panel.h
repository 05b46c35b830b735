#pragma once
// The settings panel (Frame3) and the send-previous-on-start option.
#include "program/program_state.h"

namespace korvel {

void ShowSettingsPanel(ProgramState& s);
void HideSettingsPanel(ProgramState& s);
void ToggleSendPreviousOnStart(ProgramState& s);

}  // namespace korvel
