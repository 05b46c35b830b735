#include "schedule/builder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "output/clocktime.h"
#include "schedule/schedule_state.h"
#include "textio/textio.h"

namespace korvel {

namespace {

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

using RelayStates = std::array<bool, kRelays>;

// Applies every entry that switches at time t, in order: on before off within an entry, a
// later entry after an earlier one, so the last match decides.
void ApplyTime(const ScheduleState& sch, const std::string& t, RelayStates& on) {
  ForEachEntry(sch, [&](int r, const std::string& entry) {
    if (t == OnText(entry)) on[static_cast<size_t>(r)] = true;
    if (t == OffText(entry)) on[static_cast<size_t>(r)] = false;
  });
}

}  // namespace

// The time texts of the list in the list box's own order: ascending by bytes, an equal text
// after the one present. Equal texts are neighbours then; one of each is kept, except for the
// empty text, which is never merged.
void BuildTimeList(ProgramState& s) {
  std::vector<std::string> times;
  ForEachEntry(s.schedule, [&](int, const std::string& entry) {
    times.push_back(OnText(entry));
    times.push_back(OffText(entry));
  });
  std::stable_sort(times.begin(), times.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  s.events.clear();
  for (std::string& t : times) {
    if (!s.events.empty() && !t.empty() && s.events.back().time == t) continue;
    const int32_t seconds = TimeTextToSeconds(t);
    s.events.push_back({std::move(t), seconds, 0});
  }
  ListBox& list = s.form.List1;
  for (const ScheduledEvent& e : s.events) list.AddItem(e.time);
}

// The relay states carry over from one time to the next and from the last time of the day
// round to the first: the day is run once from all off, and the byte list is built from the
// states it ends with. So an entry that is on over midnight keeps its relay on through the
// events before its off time. The states are the builder's own; the chk boxes only display.
void BuildByteList(ProgramState& s) {
  RelayStates on{};
  for (const ScheduledEvent& e : s.events) ApplyTime(s.schedule, e.time, on);

  for (ScheduledEvent& e : s.events) {
    ApplyTime(s.schedule, e.time, on);
    int byte = 0;
    for (int r = 0; r < kRelays; ++r) {
      if (on[static_cast<size_t>(r)]) byte += 1 << r;
    }
    e.byte = static_cast<uint8_t>(byte);
    s.form.List2.AddItem(NumberToText(byte));
  }
}

}  // namespace korvel
