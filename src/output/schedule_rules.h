#pragma once
// Rules shared by the next-event search, the tick and the sending procedures: one clock
// reading in every form they need, which events can come due, and the local calendar
// timeline on which a passed-over event is detected.
#include <cstdint>
#include <string>

#include "app/state.h"

namespace korvel {

constexpr int32_t kSecondsPerDay = 86400;

// One reading of the clock: the local date and time as given, its time text (rounded to the
// nearest second, 24:00:00 in the last half second), the seconds of that text (0..86400), and
// its place on the local calendar timeline in whole seconds (24:00:00 is the next day's
// 00:00:00 there).
struct ClockReading {
  LocalDateTime local;
  std::string text;
  int32_t seconds = 0;
  int64_t timeline = 0;
};

ClockReading ReadClock(ProgramState& s);

// Seconds after midnight of the rounded reading (may be 86400).
int32_t RoundedSecondsOfDay(const LocalDateTime& t);
// Whole seconds since 1970-01-01 00:00:00 of the local calendar, of the rounded reading.
int64_t TimelineSeconds(const LocalDateTime& t);

// Seconds of the time text of List1 item i ("" outside the list gives 0).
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
// True when the current event (at event seconds e) had an occurrence after the last
// comparison that is earlier than this reading: it went by without a tick comparing it.
// A reading earlier than the last comparison never counts.
bool PassedOver(ProgramState& s, int32_t e, const ClockReading& r);

enum class SendReason;
// SendEvent with a reading already taken (the tick's); the reason goes into the event log.
void SendEventAt(ProgramState& s, const ClockReading& r, SendReason why);

}  // namespace korvel
