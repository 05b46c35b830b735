#pragma once
// Sending events, stepping through them, and the list boxes' click handling.
#include "output/clock_reading.h"
#include "program/program_state.h"

namespace korvel {

// Why an event is sent, as the event log says it.
enum class SendReason { Schedule, CatchUp, Load, SendNext, SendPrevious, NextOutput, Remote };
const char* SendReasonWord(SendReason why);

// SendEvent with a reading already taken (the tick's); the reason goes into the event log.
void SendEventAt(ProgramState& s, const ClockReading& r, SendReason why);

// Send Next (the button, the menu and Ctrl+N).
void SendEvent(ProgramState& s);
// The same for another reason (the Next Output panel's Send, Send Previous).
void SendEvent(ProgramState& s, SendReason why);
// The Send button of the Next Output panel.
void SendFromNextOutput(ProgramState& s);
void SendPrevious(ProgramState& s);
void SetNext(ProgramState& s);
void ShowSelection(ProgramState& s);
void List1Click(ProgramState& s);
void List2Click(ProgramState& s);
// Sends the event before the current one (PreviousDueIndex: before index 0, the last event
// of the list that can come due), so the relays take the state the schedule gives them now;
// the current event stays current. Sends nothing when no event can come due. Used by the
// load sequence and when the schedule re-synchronises.
void SendEventBeforeCurrent(ProgramState& s, SendReason why = SendReason::Load);

}  // namespace korvel
