#pragma once
// The settings panel (Frame3) and the send-previous-on-start option.
#include "app/state.h"

namespace korvel {

void ShowSettingsPanel(ProgramState& s);
void HideSettingsPanel(ProgramState& s);
void ToggleSendPreviousOnStart(ProgramState& s);

}  // namespace korvel
