/*
 * Loads one time file through a Session while a LoadRecord notes what the loader read, and gathers
 * the outcome in a CheckResult. The findings come from the record, so a failed load still has
 * them; the relays, events and timeline come from the session and keep their defaults after a
 * failure. The date and the sun source are set before the load and used again to resolve entries
 * that follow the calendar.
 */
#include "check/check.h"

#include <algorithm>
#include <utility>

#include "check/load_record.h"
#include "check/time_text.h"
#include "output/clocktime.h"
#include "schedule/day_plan.h"
#include "schedule/entry_forms.h"
#include "schedule/schedule_state.h"

namespace korvel::check {

bool LoadedRelay::Switches() const {
  return std::any_of(entries.begin(), entries.end(), [](const LoadedEntry& e) { return e.read; });
}

CheckResult Check(const std::string& path, const std::string& cwd, std::optional<int32_t> at,
                  const std::function<void(int read)>& afterEachRead, const CheckDay& day) {
  CheckResult r;
  r.file = path;
  Session session(path, cwd);
  session.SetDate(day.date);
  session.state().sunTimes = day.sun;
  r.date = day.date;
  r.site = day.site;
  LoadRecord record;
  record.onBytesRead = afterEachRead;
  if (SessionLoad load = session.Load(&record); !load.ok) r.failure = std::move(load.failure);
  r.findings = FindProblems(record);
  if (r.failure) return r;

  ProgramState& s = session.state();
  r.followsCalendar = FollowsTheCalendar(s);
  if (r.followsCalendar) {
    r.hasSun = static_cast<bool>(day.sun);
    if (day.sun) r.sun = day.sun(day.date);
    r.leftOut = PlanOfDay(s, day.date).leftOut;
  }
  for (int row = 0; row < kRelays; ++row) {
    LoadedRelay& relay = r.relays[static_cast<size_t>(row)];
    relay.name = s.form.relaycap[row].text();
    relay.count = s.schedule.entryCounts[static_cast<size_t>(row) + 1];
    const auto& cells = s.schedule.table[static_cast<size_t>(row)];
    // Empty cells between filled ones stay in the list with read false, so position k in
    // relay.entries is cell k of the table row. A row with nothing in it leaves last at -1 and
    // adds no entry.
    int last = -1;
    for (int k = 0; k < static_cast<int>(cells.size()); ++k)
      if (!cells[static_cast<size_t>(k)].empty()) last = k;
    for (int k = 0; k <= last; ++k) {
      const std::string& text = cells[static_cast<size_t>(k)];
      LoadedEntry e;
      e.text = text;
      e.on = OnText(text);
      e.off = OffText(text);
      e.read = k < relay.count && !text.empty();
      const EntryForm form = ReadEntryForm(text);
      if (form.onSun || form.offSun || form.days) {
        e.resolvedOn = ResolvedField(s, e.on, day.date).value_or("");
        e.resolvedOff = ResolvedField(s, e.off, day.date).value_or("");
      }
      if (form.days)
        e.days = Trimmed(text.substr(kTimeTextLength, text.size() - 2 * kTimeTextLength));
      relay.entries.push_back(std::move(e));
    }
  }
  // Events are held against this running maximum, not the event just before: after 08:00:00
  // (28800), both 07:00:00 and 07:30:00 are out of order. An equal time is not.
  int32_t latest = 0;  // the latest time of day so far
  for (EventRow& row : session.Events()) {
    CheckedEvent e;
    static_cast<EventRow&>(e) = std::move(row);
    const int32_t seconds = TimeTextToSeconds(e.time);
    e.neverDue = seconds >= 86400;
    e.outOfOrder = !e.neverDue && seconds < latest;
    latest = std::max(latest, seconds);
    r.events.push_back(std::move(e));
  }
  for (int c = 0; c < kTimelineCells; ++c)
    r.timeline[static_cast<size_t>(c)] = session.StateAt(c * kCellSeconds);
  if (at) {
    r.atSeconds = at;
    r.at = session.At(*at);
    // An event at exactly the given time counts as tomorrow's too, hence <= and not <.
    r.currentTomorrow = r.at->anyDue && TimeTextToSeconds(r.at->currentTime) <= *at;
  }
  return r;
}

}  // namespace korvel::check
