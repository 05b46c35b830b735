#pragma once
// Connects every menu item, shortcut key, button, list box and the timer of Form1 to its
// command.
#include <functional>

#include "program/program_state.h"

namespace korvel {

class RemoteBridge;

// With `remote`, Reset reads mqtt.conf again too, after the time file and the settings.
void WireForm(ProgramState& s, RemoteBridge* remote = nullptr);
// Shows the messages that commands left for after their return (port problems). Run by the
// event loop after each command and tick; a tick inside one of these boxes may add more.
void ShowDeferredMessages(ProgramState& s);

// The hooks through which the window and the terminal end the program or hand back control:
// closing the window (its control-menu box) ends as Exit does; after each event the deferred
// messages are shown; SIGTERM or SIGINT leaves the running command and ends the program as
// Exit does, the end told as the signal's. main and the tests wire a terminal with the same.
struct ProgramHooks {
  std::function<void()>& onClose;
  std::function<void()>& afterEvent;
  std::function<void(int)>& onTerminate;
};
void WireEnding(ProgramState& s, const ProgramHooks& hooks);

}  // namespace korvel
