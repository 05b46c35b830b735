#pragma once
// Connects every menu item, shortcut key, button, list box and the timer of Form1 to its
// command.
#include "program/program_state.h"

namespace korvel {

void WireForm(ProgramState& s);
// Shows the messages that commands left for after their return (port problems). Run by the
// event loop after each command and tick; a tick inside one of these boxes may add more.
void ShowDeferredMessages(ProgramState& s);

}  // namespace korvel
