#pragma once
// Sending events, stepping through them, and the list boxes' click handling.
#include "app/state.h"

namespace korvel {

void SendEvent(ProgramState& s);
void SendPrevious(ProgramState& s);
void SetNext(ProgramState& s);
void ShowSelection(ProgramState& s);
void List1Click(ProgramState& s);
void List2Click(ProgramState& s);
// Sends the event before the current one, whose index 0 has the last event of the list
// before it, so the relays take the state the schedule gives them now; the current event
// stays current. Used by the load sequence and when the schedule re-synchronises.
void SendEventBeforeCurrent(ProgramState& s);

}  // namespace korvel
