#include "schedule/builder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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

void BuildTimeList(ProgramState& s) {
  ListBox& list = s.form.List1;
  ForEachEntry(s.schedule, [&](int, const std::string& entry) {
    list.AddItem(OnText(entry));
    list.AddItem(OffText(entry));
  });
  // The list is sorted, so equal texts are neighbours; keep one of each.
  for (int i = 0; i < list.Count(); ++i) {
    while (i + 1 < list.Count() && !list.Item(i).empty() && !list.Item(i + 1).empty() &&
           list.Item(i) == list.Item(i + 1)) {
      list.RemoveItem(i + 1);
    }
  }
}

// The relay states carry over from one time to the next and from the last time of the day
// round to the first: the day is run once from all off, and the byte list is built from the
// states it ends with. So an entry that is on over midnight keeps its relay on through the
// events before its off time. The states are the builder's own; the chk boxes only display.
void BuildByteList(ProgramState& s) {
  const std::vector<std::string> times = s.form.List1.items();
  RelayStates on{};
  for (const std::string& t : times) ApplyTime(s.schedule, t, on);

  for (const std::string& t : times) {
    ApplyTime(s.schedule, t, on);
    int byte = 0;
    for (int r = 0; r < kRelays; ++r) {
      if (on[static_cast<size_t>(r)]) byte += 1 << r;
    }
    s.form.List2.AddItem(NumberToText(byte));
  }
}

}  // namespace korvel
