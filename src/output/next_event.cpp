#include "output/next_event.h"

#include <algorithm>

#include "output/clocktime.h"
#include "output/due_events.h"
#include "output/output_state.h"
#include "output/sending.h"

namespace korvel {
namespace {

void FindNextEventAt(ProgramState& s, const ClockReading& r) {
  Form1& f = s.form;
  TextBox& clockLine = f.Text1;
  clockLine.SetText(r.text);
  if (!HasDueEvent(s)) {
    // Nothing can come due: nothing is current or selected.
    s.output.currentEvent = 0;
    f.List1.SetSelected(-1);
    f.List2.SetSelected(-1);
  } else {
    // The earliest event still ahead today; when there is none, the first event (tomorrow's).
    // Events that can never come due are passed over.
    int found = -1;
    for (int i = 0; i < static_cast<int>(s.events.size()) && found < 0; ++i) {
      const int32_t e = EventSeconds(s, i);
      if (CanComeDue(e) && e > r.seconds) found = i;
    }
    if (found < 0) found = FirstDueIndex(s);
    s.output.currentEvent = static_cast<int16_t>(found);
    f.List1.SetSelected(found);
  }
  // The displays show the new list even when the selected row did not change.
  ShowSelection(s);
  // The event picked at this reading: an occurrence in this very second is not due.
  MarkCompared(s, r, true);
}

// The current event went by without a tick comparing it: pick the next event afresh and
// give the relays the state the schedule gives now. Missed events are not replayed.
void Resynchronise(ProgramState& s) {
  const int passed = s.output.currentEvent;
  s.platform.log.Write(log_kind::kClock,
                       "the event at " + EventAt(s.events, passed).time +
                           " went by unseen (the clock was set or jumped, the computer slept, "
                           "or a command held the program): the schedule's state for now is sent");
  FindNextEventAt(s, ReadClock(s));
  SendEventBeforeCurrent(s, SendReason::CatchUp);
}

}  // namespace

void FindNextEvent(ProgramState& s) { FindNextEventAt(s, ReadClock(s)); }

void TimerTick(ProgramState& s) {
  Form1& f = s.form;
  TextBox& clockLine = f.Text1;
  TextBox& timeToGo = f.Text2;
  TextBox& nextTime = f.Text4;
  clockLine.SetText(ReadClock(s).text);
  const ClockReading r = ReadClock(s);

  int32_t e = EventSeconds(s, s.output.currentEvent);
  // (The scan of the whole list is needed only when the current event is not one that can
  // come due, which a normal run never has.)
  const bool currentIsDue = s.output.currentEvent >= 0 &&
                            s.output.currentEvent < static_cast<int>(s.events.size()) &&
                            CanComeDue(e);
  if (!currentIsDue && !HasDueEvent(s)) {
    // Nothing to count down to.
    timeToGo.SetText("");
    nextTime.SetText("");
    return;
  }

  if (e == r.seconds) {
    SendEventAt(s, r, SendReason::Schedule);
  } else if (PassedOver(s, e, r)) {
    Resynchronise(s);
    e = EventSeconds(s, s.output.currentEvent);
  } else {
    MarkCompared(s, r, false);
  }

  // (In the second of a send the countdown reads 00:00:00: it runs to the event compared.)
  const UpcomingEvent next = Upcoming(s, r.seconds);
  int32_t countdown = e - r.seconds;
  if (countdown < 0) countdown += kSecondsPerDay;
  if (s.tomorrowsFirst && next.event == &*s.tomorrowsFirst)
    countdown = next.event->seconds + kSecondsPerDay - r.seconds;
  timeToGo.SetText(SecondsToTimeText(countdown));
  nextTime.SetText(next.event->time);
}

UpcomingEvent Upcoming(ProgramState& s, int32_t nowSeconds) {
  const int current = s.output.currentEvent;
  const ScheduledEvent& e = EventAt(s.events, current);
  if (!CanComeDue(e.seconds) && !HasDueEvent(s)) return {};
  UpcomingEvent next{&e, e.seconds < nowSeconds};
  // From the last event of the day on, the next one is the first of tomorrow's plan (which
  // differs from today's first when the schedule follows the calendar).
  if (s.tomorrowsFirst && next.tomorrow && current == FirstDueIndex(s))
    next.event = &*s.tomorrowsFirst;
  return next;
}

namespace {
int64_t MidnightOf(const ClockReading& r) {
  return DayNumber(r.local.year, r.local.month, r.local.day) * kSecondsPerDay;
}
}  // namespace

bool PassedOverBeforeMidnight(ProgramState& s, const ClockReading& r) {
  if (!s.output.lastCompared) return false;
  ClockReading atMidnight = r;
  atMidnight.timeline = MidnightOf(r);
  return PassedOver(s, EventSeconds(s, s.output.currentEvent), atMidnight);
}

void ContinueWithNewList(ProgramState& s, const ClockReading& r, bool passedBefore) {
  bool missed = passedBefore;
  if (s.output.lastCompared && TimelineSeconds(*s.output.lastCompared) < MidnightOf(r)) {
    for (const ScheduledEvent& e : s.events)
      if (CanComeDue(e.seconds) && e.seconds < r.seconds) missed = true;
  }
  int current = -1;
  for (int i = 0; i < static_cast<int>(s.events.size()) && current < 0; ++i) {
    const int32_t e = s.events[static_cast<size_t>(i)].seconds;
    if (CanComeDue(e) && e >= r.seconds) current = i;
  }
  if (current < 0 && HasDueEvent(s)) current = FirstDueIndex(s);
  s.output.currentEvent = static_cast<int16_t>(std::max(current, 0));
  s.form.List1.SetSelected(current);
  MarkCompared(s, r, false);
  if (missed) {
    s.platform.log.Write(log_kind::kClock,
                         "an event went by unseen as the date changed: the schedule's state "
                         "for now is sent");
    SendEventBeforeCurrent(s, SendReason::CatchUp);
  }
  ShowSelection(s);
}

}  // namespace korvel
