#include "output/due_events.h"

#include "output/clocktime.h"
#include "output/output_state.h"

namespace korvel {

int32_t EventSeconds(ProgramState& s, int i) { return EventAt(s.events, i).seconds; }

namespace {
int Count(const ProgramState& s) { return static_cast<int>(s.events.size()); }
}  // namespace

bool CanComeDue(int32_t seconds) { return seconds >= 0 && seconds < kSecondsPerDay; }

bool HasDueEvent(ProgramState& s) {
  for (int i = 0; i < Count(s); ++i)
    if (CanComeDue(EventSeconds(s, i))) return true;
  return false;
}

int NextDueIndex(ProgramState& s, int i) {
  const int count = Count(s);
  int next = i;
  for (int step = 0; step < count; ++step) {
    next = next + 1 >= count ? 0 : next + 1;
    if (CanComeDue(EventSeconds(s, next))) return next;
  }
  return i;
}

int FirstDueIndex(ProgramState& s) {
  for (int i = 0; i < Count(s); ++i)
    if (CanComeDue(EventSeconds(s, i))) return i;
  return 0;
}

int PreviousDueIndex(ProgramState& s, int i) {
  const int count = Count(s);
  const int from = i > 0 && i < count ? i : 0;
  for (int step = 1; step <= count; ++step) {
    const int before = (from - step + count) % count;
    if (CanComeDue(EventSeconds(s, before))) return before;
  }
  return -1;
}

void MarkCompared(ProgramState& s, const ClockReading& r, bool settled) {
  s.output.lastCompared = r.local;
  s.output.lastCompareSettled = settled && EventSeconds(s, s.output.currentEvent) == r.seconds;
}

void StartTimelineAfresh(ProgramState& s) { s.output.lastCompared.reset(); }

bool PassedOver(ProgramState& s, int32_t e, const ClockReading& r) {
  if (!s.output.lastCompared || !CanComeDue(e)) return false;
  const int64_t last = TimelineSeconds(*s.output.lastCompared);
  if (r.timeline < last) return false;  // the clock went back: the event is still ahead
  // The event's first occurrence at or after the last comparison; the one in that very
  // second is skipped when it was dealt with then.
  const int64_t dayStart =
      (last >= 0 ? last / kSecondsPerDay : -((-last + kSecondsPerDay - 1) / kSecondsPerDay)) *
      kSecondsPerDay;
  int64_t next = dayStart + e;
  if (next < last || (next == last && s.output.lastCompareSettled)) next += kSecondsPerDay;
  return next < r.timeline;
}

}  // namespace korvel
