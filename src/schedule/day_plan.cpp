#include "schedule/day_plan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "output/clock_reading.h"
#include "output/clocktime.h"
#include "output/due_events.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "schedule/entry_forms.h"
#include "schedule/schedule_state.h"
#include "textio/textio.h"

namespace korvel {
namespace {

// One relay switched on or off at a time text.
struct Switch {
  int relay = 0;
  std::string time;
  bool on = false;
};

using RelayStates = std::array<bool, kRelays>;

// The date n days after d.
LocalDate AddDays(const LocalDate& d, int n) {
  // Civil date from a day count (the inverse of DayNumber).
  const int64_t z = DayNumber(d.year, d.month, d.day) + n + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::string DateText(const LocalDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

LocalDate DateOf(const LocalDateTime& t) { return {t.year, t.month, t.day}; }

// The number of entries of row r that the builder reads: the count in slot r + 1, never
// more than the row holds.
int EntriesOfRow(const ScheduleState& sch, int r) {
  return std::clamp(sch.entryCounts[static_cast<size_t>(r) + 1], 0, kScheduleEntries);
}

// Calls f(r, entry) for every non-empty schedule entry the builder reads, row by row and
// within a row in entry order. Empty entries (a count above what the row holds) are passed
// over: they are no time of the day.
template <class F>
void ForEachEntry(const ScheduleState& sch, F f) {
  for (int r = 0; r < kRelays; ++r) {
    const auto& row = sch.table[static_cast<size_t>(r)];
    for (int k = 0; k < EntriesOfRow(sch, r); ++k) {
      const std::string& entry = row[static_cast<size_t>(k)];
      if (!entry.empty()) f(r, entry);
    }
  }
}

// The sun's times of the dates one plan needs, each asked for once.
class SunDays {
 public:
  explicit SunDays(ProgramState& s) : s_(s) {}
  std::optional<int32_t> Of(const SunTime& t, const LocalDate& date) {
    auto it =
        std::find_if(known_.begin(), known_.end(), [&](const auto& k) { return k.first == date; });
    if (it == known_.end()) {
      known_.emplace_back(date, s_.sunTimes ? s_.sunTimes(date) : SunTimesOfDay{});
      it = known_.end() - 1;
    }
    const std::optional<int32_t>& at =
        t.event == SunEvent::kSunrise ? it->second.sunrise : it->second.sunset;
    if (!at) return std::nullopt;
    const int32_t seconds = *at + t.offset;
    if (!CanComeDue(seconds)) return std::nullopt;  // before or after the day itself
    return seconds;
  }

 private:
  ProgramState& s_;
  std::vector<std::pair<LocalDate, SunTimesOfDay>> known_;
};

// The time text a field switches at on a date: the field itself, or its sun time resolved;
// nothing when that sun time is not known there.
std::optional<std::string> Resolve(const std::string& field, const std::optional<SunTime>& sun,
                                   const LocalDate& date, SunDays& days) {
  if (!sun) return field;
  const std::optional<int32_t> at = days.Of(*sun, date);
  if (!at) return std::nullopt;
  return SecondsToTimeText(*at);
}

bool OnDay(DaySet days, const LocalDate& d) {
  return (days >> Weekday(d.year, d.month, d.day)) & 1;
}

// An entry the builder reads, with what its fields and middle say.
struct ReadEntry {
  int relay = 0;
  std::string text, on, off;
  EntryForm form;
};

// The entries of the table in the builder's order, each read once for all the days a plan
// looks at.
std::vector<ReadEntry> EntriesOf(ProgramState& s) {
  std::vector<ReadEntry> entries;
  ForEachEntry(s.schedule, [&](int r, const std::string& entry) {
    entries.push_back({r, entry, OnText(entry), OffText(entry), ReadEntryForm(entry)});
  });
  return entries;
}

bool AnyFollowsTheCalendar(const std::vector<ReadEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const ReadEntry& e) {
    return e.form.days || e.form.onSun || e.form.offSun;
  });
}

// In the list box's order of time texts: by bytes.
bool TextBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The switches of one date in the list box's order of their time texts, and within one time
// in entry order (on before off within an entry). An entry that cannot be resolved that day
// is told to leftOut, when given.
std::vector<Switch> SwitchesOf(const std::vector<ReadEntry>& entries, const LocalDate& date,
                               SunDays& sun, std::vector<std::string>* leftOut) {
  std::vector<Switch> switches;
  switches.reserve(entries.size() * 2);
  const auto leave = [&](const ReadEntry& e) {
    if (leftOut)
      leftOut->push_back("relay " + std::to_string(e.relay + 1) + "'s entry \"" + e.text +
                         "\" is left out on " + DateText(date) +
                         ": its sun time is not known there that day");
  };
  const LocalDate yesterday = AddDays(date, -1);
  for (const ReadEntry& e : entries) {
    const int r = e.relay;
    if (!e.form.days) {
      auto on = Resolve(e.on, e.form.onSun, date, sun);
      auto off = Resolve(e.off, e.form.offSun, date, sun);
      if (!on || !off) {
        leave(e);
        continue;
      }
      switches.push_back({r, std::move(*on), true});
      switches.push_back({r, std::move(*off), false});
      continue;
    }
    // Today's occurrence: on today, off today when later than the on time.
    if (OnDay(*e.form.days, date)) {
      auto on = Resolve(e.on, e.form.onSun, date, sun);
      auto off = Resolve(e.off, e.form.offSun, date, sun);
      if (!on || !off) {
        leave(e);
      } else {
        const bool offToday = TimeTextToSeconds(*off) > TimeTextToSeconds(*on);
        switches.push_back({r, std::move(*on), true});
        if (offToday) switches.push_back({r, std::move(*off), false});
      }
    }
    // Yesterday's occurrence, when it runs over midnight: off today.
    if (OnDay(*e.form.days, yesterday)) {
      const auto on = Resolve(e.on, e.form.onSun, yesterday, sun);
      const auto off = Resolve(e.off, e.form.offSun, yesterday, sun);
      if (on && off && TimeTextToSeconds(*off) <= TimeTextToSeconds(*on)) {
        auto offToday = Resolve(e.off, e.form.offSun, date, sun);
        if (offToday) {
          switches.push_back({r, std::move(*offToday), false});
        } else {
          leave(e);
        }
      }
    }
  }
  std::stable_sort(switches.begin(), switches.end(),
                   [](const Switch& a, const Switch& b) { return TextBefore(a.time, b.time); });
  return switches;
}

void Apply(const Switch& sw, RelayStates& on) { on[static_cast<size_t>(sw.relay)] = sw.on; }

// The events of one day's switches from the relay states it starts with: one event for each
// distinct time text (the empty text is never merged), with the byte after its switches.
EventList EventsOf(const std::vector<Switch>& switches, RelayStates on) {
  EventList events;
  for (size_t i = 0; i < switches.size();) {
    const std::string& t = switches[i].time;
    size_t j = i;
    do Apply(switches[j++], on);
    while (j < switches.size() && !t.empty() && switches[j].time == t);
    int byte = 0;
    for (int r = 0; r < kRelays; ++r)
      if (on[static_cast<size_t>(r)]) byte += 1 << r;
    events.push_back({t, TimeTextToSeconds(t), static_cast<uint8_t>(byte)});
    i = j;
  }
  return events;
}

bool SameEvents(const EventList& a, const EventList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ScheduledEvent& x, const ScheduledEvent& y) {
                      return x.time == y.time && x.byte == y.byte;
                    });
}

// The first event of a plan that can come due.
std::optional<ScheduledEvent> FirstDue(const EventList& events) {
  for (const ScheduledEvent& e : events)
    if (CanComeDue(e.seconds)) return e;
  return std::nullopt;
}

void ShowInLists(ProgramState& s) {
  s.form.List1.Clear();
  s.form.List2.Clear();
  for (const ScheduledEvent& e : s.events) s.form.List1.AddItem(e.time);
  for (const ScheduledEvent& e : s.events) s.form.List2.AddItem(NumberToText(e.byte));
}

// Says once per load and day what that day's plan leaves out.
void SayLeftOut(ProgramState& s, const LocalDate& date, const std::vector<std::string>& leftOut) {
  auto& said = s.schedule.leftOutSaid;
  if (leftOut.empty() || std::find(said.begin(), said.end(), date) != said.end()) return;
  said.push_back(date);
  for (const std::string& line : leftOut) s.platform.log.Write(log_kind::kLoad, line);
}

// A date's plan and the next day's first event in place.
void TakePlan(ProgramState& s, const LocalDate& date, DayPlan plan) {
  s.schedule.planDate = date;
  SayLeftOut(s, date, plan.leftOut);
  s.events = std::move(plan.events);
  s.tomorrowsFirst.reset();
  if (FollowsTheCalendar(s)) s.tomorrowsFirst = FirstDue(PlanOfDay(s, AddDays(date, 1)).events);
}

}  // namespace

std::optional<std::string> ResolvedField(ProgramState& s, const std::string& field,
                                         const LocalDate& date) {
  SunDays sun(s);
  return Resolve(field, ReadSunTime(field), date, sun);
}

bool FollowsTheCalendar(ProgramState& s) { return AnyFollowsTheCalendar(EntriesOf(s)); }

DayPlan PlanOfDay(ProgramState& s, const LocalDate& date) {
  DayPlan plan;
  SunDays sun(s);
  const std::vector<ReadEntry> entries = EntriesOf(s);
  // The states the day starts with: each relay as its last switch before the day left it, or
  // off when it had none. For a plan that is the same every day that is the day itself; for
  // one that differs by date the week before, looked at from the day before backwards and only
  // as far as a relay still has no switch (so the sun's times of few dates are needed).
  RelayStates on{};
  std::array<bool, kRelays> known{};
  std::array<bool, kRelays> switches{};
  for (const ReadEntry& e : entries) switches[static_cast<size_t>(e.relay)] = true;
  const bool calendar = AnyFollowsTheCalendar(entries);
  for (int d = 1; d <= (calendar ? 7 : 1); ++d) {
    if (std::equal(known.begin(), known.end(), switches.begin(),
                   [](bool k, bool has) { return k || !has; }))
      break;
    const std::vector<Switch> day =
        SwitchesOf(entries, calendar ? AddDays(date, -d) : date, sun, nullptr);
    for (auto it = day.rbegin(); it != day.rend(); ++it) {
      const size_t r = static_cast<size_t>(it->relay);
      if (known[r]) continue;
      known[r] = true;
      on[r] = it->on;
    }
  }
  plan.events = EventsOf(SwitchesOf(entries, date, sun, &plan.leftOut), on);
  return plan;
}

void MakeTodaysPlan(ProgramState& s) {
  const LocalDate today = DateOf(ReadClock(s).local);
  TakePlan(s, today, PlanOfDay(s, today));
}

void FollowTheDate(ProgramState& s) {
  if (!s.schedule.planDate) return;  // nothing loaded yet
  const ClockReading r = ReadClock(s);
  const LocalDate today = DateOf(r.local);
  if (today == *s.schedule.planDate) return;
  if (!FollowsTheCalendar(s)) {
    s.schedule.planDate = today;  // the same list every day
    return;
  }
  DayPlan plan = PlanOfDay(s, today);
  if (SameEvents(plan.events, s.events)) {
    TakePlan(s, today, std::move(plan));
    return;
  }
  const bool passedBefore = PassedOverBeforeMidnight(s, r);
  TakePlan(s, today, std::move(plan));
  ShowInLists(s);
  s.platform.log.Write(log_kind::kLoad, "plan of " + DateText(today) + ": " +
                                            std::to_string(s.events.size()) +
                                            (s.events.size() == 1 ? " event" : " events"));
  ContinueWithNewList(s, r, passedBefore);
}

}  // namespace korvel
