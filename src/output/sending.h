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
// Sends the event before the current one (PreviousDueIndex: before index 0, the last event
// of the list that can come due), so the relays take the state the schedule gives them now;
// the current event stays current. Sends nothing when no event can come due. Used by the
// load sequence and when the schedule re-synchronises.
void SendEventBeforeCurrent(ProgramState& s);

}  // namespace korvel
