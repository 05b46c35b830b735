#include "output/sending.h"

#include "output/due_events.h"
#include "output/output_state.h"
#include "output/port_output.h"
#include "textio/textio.h"

namespace korvel {
namespace {

// The byte of event i (0 outside the list).
int16_t ByteOfItem(ProgramState& s, int i) { return EventAt(s.events, i).byte; }

}  // namespace

const char* SendReasonWord(SendReason why) {
  switch (why) {
    case SendReason::Schedule: return "schedule";
    case SendReason::CatchUp: return "catch-up";
    case SendReason::Load: return "on-load";
    case SendReason::SendNext: return "send-next";
    case SendReason::SendPrevious: return "send-previous";
    case SendReason::NextOutput: return "next-output";
    case SendReason::Remote: return "remote-resync";
  }
  return "?";
}

void SendEventAt(ProgramState& s, const ClockReading& r, SendReason why) {
  // An empty list, or one whose events can never come due, sends nothing.
  if (!HasDueEvent(s)) return;
  Form1& f = s.form;
  const int count = static_cast<int>(s.events.size());
  int16_t& current = s.output.currentEvent;
  if (current < 0 || current >= count) current = 0;  // an index outside the list uses event 0

  const int sent = current;
  const ScheduledEvent& event = s.events[static_cast<size_t>(sent)];
  Label& lastTimeSent = f.Label2;
  Label& lastDataSent = f.Label3;
  s.output.lastSent = SentEvent{event.time, event.byte};
  lastTimeSent.caption = event.time;
  lastDataSent.caption = NumberToText(event.byte);
  const std::string outcome = WritePort(s, event.byte);
  s.platform.log.Write(log_kind::kSend, std::string(SendReasonWord(why)) + " " + event.time +
                                            " byte " + std::to_string(event.byte) + ": " + outcome);

  // Advance, wrapping after the last event, past events that can never come due.
  current = static_cast<int16_t>(NextDueIndex(s, sent));

  f.List2.SetSelected(current);
  f.List1.SetSelected(current);
  // The selection may not have changed (a single event, or the user had already selected the
  // new current event); the Output panel must still show the event before the new index,
  // since the relay indicators copy it below.
  ShowSelection(s);

  for (int j = 0; j < 8; ++j) f.chkg[j].value = f.chko[j].value;
  SendClick(s);

  // The new current event has not been compared yet. After a wrap back to the same or an
  // earlier event (a single event re-armed by its own send) this second's occurrence is done.
  MarkCompared(s, r, current <= sent);
}

void SendEvent(ProgramState& s, SendReason why) { SendEventAt(s, ReadClock(s), why); }
void SendEvent(ProgramState& s) { SendEvent(s, SendReason::SendNext); }
void SendFromNextOutput(ProgramState& s) { SendEvent(s, SendReason::NextOutput); }

void SendPrevious(ProgramState& s) {
  if (s.output.currentEvent == 0) {
    s.platform.messages.ShowMessage("First time has no previous");
    return;
  }
  const int before = PreviousDueIndex(s, s.output.currentEvent);
  if (before < 0) return;
  s.output.currentEvent = static_cast<int16_t>(before);
  SendEvent(s, SendReason::SendPrevious);
}

void SendEventBeforeCurrent(ProgramState& s, SendReason why) {
  const int before = PreviousDueIndex(s, s.output.currentEvent);
  if (before < 0) return;  // nothing can come due: nothing is sent
  s.output.currentEvent = static_cast<int16_t>(before);
  // The current event stays current and keeps the comparison it had.
  const auto lastCompared = s.output.lastCompared;
  const bool settled = s.output.lastCompareSettled;
  SendEvent(s, why);
  s.output.lastCompared = lastCompared;
  s.output.lastCompareSettled = settled;
}

void SetNext(ProgramState& s) {
  int next = s.form.List1.selected();
  // An event that can never come due is not made current: the next one that can is.
  if (next >= 0 && !CanComeDue(EventSeconds(s, next)) && HasDueEvent(s))
    next = NextDueIndex(s, next);
  s.output.currentEvent = static_cast<int16_t>(next);
  // Count down to the chosen event's next occurrence after now.
  MarkCompared(s, ReadClock(s), true);
}

void ShowSelection(ProgramState& s) {
  Form1& f = s.form;
  TextBox& selectedByteLine = f.Text6;  // the Send panel
  TextBox& manualByteLine = f.Text7;    // the Output panel
  const int16_t selectedByte = ByteOfItem(s, f.List1.selected());
  selectedByteLine.SetText(NumberToText(selectedByte));
  ShowByteInBoxes(f.chk, selectedByte);

  // The event before the current one (none, so 0, when nothing can come due).
  const int16_t previousByte = ByteOfItem(s, PreviousDueIndex(s, s.output.currentEvent));
  manualByteLine.SetText(NumberToText(previousByte));
  ShowByteInBoxes(f.chko, previousByte);
}

void List1Click(ProgramState& s) {
  s.form.List2.SetSelected(s.form.List1.selected());
  ShowSelection(s);
}

void List2Click(ProgramState& s) {
  s.form.List1.SetSelected(s.form.List2.selected());
  ShowSelection(s);
}

}  // namespace korvel
