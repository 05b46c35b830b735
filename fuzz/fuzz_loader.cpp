// Fuzzes the time-file loader's item walk and the event-list builder on arbitrary bytes, then
// the next-event search and a few ticks on the list they made. Any input must end in the
// list the rules give or in one of the loader's own failures (62, 340, 9), with the table
// and the lists in a sound state.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fakes/fakes.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "program/program_state.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "textio/failure.h"
#include "textio/textio.h"

#include "fuzz_check.h"

namespace {

void CheckLists(korvel::ProgramState& s) {
  const korvel::ListBox& times = s.form.List1;
  const korvel::ListBox& bytes = s.form.List2;
  FUZZ_CHECK(times.Count() == bytes.Count());
  // At most two time texts for each of 8 x 21 entries.
  FUZZ_CHECK(times.Count() <= 2 * 8 * korvel::kScheduleEntries);
  for (int i = 0; i < times.Count(); ++i) {
    if (i > 0) {
      FUZZ_CHECK(times.Item(i - 1) <= times.Item(i));
      FUZZ_CHECK(times.Item(i).empty() || times.Item(i - 1) != times.Item(i));
    }
    FUZZ_CHECK(times.Item(i).size() <= 8);
    const double b = korvel::TextToNumber(bytes.Item(i));
    FUZZ_CHECK(b >= 0 && b <= 255 && b == static_cast<int>(b));
    FUZZ_CHECK(korvel::NumberToText(b) == bytes.Item(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One program on fakes for every input (making the window costs far more than a run),
  // put back to what a load starts from: empty lists and table, counts 0, the first event.
  static korvel::test::TestProgram program;
  static const bool wired = [] {
    program.state.settingLines[0] = "888";
    program.form.List1.onClick = [] { korvel::List1Click(program.state); };
    program.form.List2.onClick = [] { korvel::List2Click(program.state); };
    return true;
  }();
  (void)wired;
  korvel::ProgramState& s = program.state;
  korvel::test::FakeClock& clock = program.clock;
  program.port.writes.clear();
  program.messages.shown.clear();
  s.form.List1.Clear();
  s.form.List2.Clear();
  for (auto& row : s.schedule.table) row.fill(std::string());
  s.schedule.entryCounts.fill(0);
  s.output.currentEvent = 0;
  s.output.lastCompared.reset();
  s.output.lastCompareSettled = false;

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::array<std::string, korvel::kRelays> names;
  for (int r = 0; r < korvel::kRelays; ++r)
    names[static_cast<size_t>(r)] = s.form.relaycap[r].text();
  try {
    korvel::ReadScheduleItems(s.schedule, names, bytes);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kInputPastEndOfFile || e.number() == korvel::kNoNameBox ||
               e.number() == korvel::kSubscriptOutOfRange);
  }
  for (int slot = 0; slot < 9; ++slot) {
    FUZZ_CHECK(s.schedule.entryCounts[static_cast<size_t>(slot)] >= 0);
    FUZZ_CHECK(s.schedule.entryCounts[static_cast<size_t>(slot)] <= korvel::kScheduleEntries);
  }
  for (const std::string& e : s.schedule.table[8]) FUZZ_CHECK(e.empty());
  for (int r = 0; r < korvel::kRelays; ++r)
    s.form.relaycap[r].SetText(names[static_cast<size_t>(r)]);

  korvel::BuildTimeList(s);
  korvel::BuildByteList(s);
  CheckLists(s);

  // The list drives the search and the ticks whatever its time texts are. The clock starts
  // at a time taken from the input, and the ticks cross a second.
  clock.now = {2026, 6, 15, 0, 0, 0, 0};
  if (size >= 3) {
    clock.now.hour = data[0] % 24;
    clock.now.minute = data[1] % 60;
    clock.now.second = data[2] % 60;
  }
  korvel::FindNextEvent(s);
  const int count = s.form.List1.Count();
  FUZZ_CHECK(s.output.currentEvent >= 0 && (count == 0 || s.output.currentEvent < count));
  for (int t = 0; t < 4; ++t) {
    clock.now.hundredths = (clock.now.hundredths + 30) % 100;
    if (clock.now.hundredths < 30) clock.now.second = (clock.now.second + 1) % 60;
    korvel::TimerTick(s);
    FUZZ_CHECK(s.output.currentEvent >= 0 && (count == 0 || s.output.currentEvent < count));
  }
  korvel::SendEvent(s);
  return 0;
}
