#pragma once
// Which events can come due and in what order, shared by the next-event search, the tick and
// the sending procedures, and the comparison that tells an event passed over.
#include <cstdint>
#include <string>

#include "output/clock_reading.h"
#include "program/program_state.h"

namespace korvel {

// Seconds of event i's time (0 outside the list, as for an empty time text).
int32_t EventSeconds(ProgramState& s, int i);
// An event time that a reading can equal: 00:00:00 to 23:59:59.
bool CanComeDue(int32_t seconds);
// True when the event list holds at least one event that can come due.
bool HasDueEvent(ProgramState& s);
// The first index after i (wrapping to 0 after the last) whose event can come due; i itself
// when it is the only one. Needs HasDueEvent.
int NextDueIndex(ProgramState& s, int i);
// The first index from 0 on whose event can come due. Needs HasDueEvent.
int FirstDueIndex(ProgramState& s);
// The event before event i: the one whose byte the relays hold while event i is the next to
// come due. That is the nearest event before i that can come due; before index 0 (and before
// an index outside the list, which SendEvent takes as event 0) it is the last event of the
// list that can come due, yesterday's. -1 when no event of the list can come due. Every step
// back (the send-previous-on-start step, the re-synchronisation, Send Previous and the Output
// panel) takes it from here.
int PreviousDueIndex(ProgramState& s, int i);

// Records that the current event has been looked at with this reading. settled: its
// occurrence in this reading's second (when it falls there) has been dealt with already.
void MarkCompared(ProgramState& s, const ClockReading& r, bool settled);
// Forgets the last comparison: the next tick takes its own reading as the start of the
// timeline (after a load, which has a new list).
void StartTimelineAfresh(ProgramState& s);
// True when the current event (at event seconds e) had an occurrence after the last
// comparison that is earlier than this reading: it went by without a tick comparing it.
// A reading earlier than the last comparison never counts.
bool PassedOver(ProgramState& s, int32_t e, const ClockReading& r);

}  // namespace korvel
