#include "schedule/builder.h"

#include "schedule/day_plan.h"
#include "textio/textio.h"

namespace korvel {

// Today's plan (the same list every day for a schedule without days or sun times): its time
// texts in the list box's own order, ascending by bytes, one of each (the empty text is never
// merged).
void BuildTimeList(ProgramState& s) {
  MakeTodaysPlan(s);
  for (const ScheduledEvent& e : s.events) s.form.List1.AddItem(e.time);
}

// The bytes of the plan's events. The relay states carry over from one time to the next and
// from one day to the next: a day starts with the states the day before ends with, so an entry
// that is on over midnight keeps its relay on through the events before its off time. The
// states are the builder's own; the chk boxes only display.
void BuildByteList(ProgramState& s) {
  for (const ScheduledEvent& e : s.events) s.form.List2.AddItem(NumberToText(e.byte));
}

}  // namespace korvel
