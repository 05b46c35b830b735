// Fuzzes the time-file loader's item walk and the event-list builder on arbitrary bytes, then
// the next-event search and a few ticks on the list they made. Any input must end in the
// list the rules give or in one of the loader's own failures (62, 340, 9), with the table
// and the lists in a sound state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/state.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "schedule/builder.h"
#include "schedule/timefile.h"
#include "textio/failure.h"
#include "textio/textio.h"

namespace {

#define FUZZ_CHECK(cond)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

struct StillClock : korvel::Clock {
  korvel::LocalDateTime now{2026, 6, 15, 0, 0, 0, 0};
  korvel::LocalDateTime Now() override { return now; }
};
struct CountingPort : korvel::PortAccess {
  int writes = 0;
  korvel::PortWriteResult Write(uint16_t, uint8_t) override {
    ++writes;
    return {true, {}};
  }
  void Forget() override {}
};
struct QuietSpeaker : korvel::Speaker {
  void Click() override {}
  void Silence() override {}
};
struct NoMessages : korvel::MessageBox {
  void ShowMessage(const std::string&) override {}
};
struct NoDialog : korvel::FileDialog {
  korvel::FileChoice FileOpen(const std::string&, const std::string&) override { return {}; }
};
struct NoShell : korvel::CommandInterpreter {
  std::optional<std::string> Run() override { return std::nullopt; }
};
struct RootDirectory : korvel::CurrentDirectory {
  std::string Get() override { return "/"; }
};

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
  static StillClock clock;
  static CountingPort port;
  static QuietSpeaker speaker;
  static NoMessages messages;
  static NoDialog dialog;
  static NoShell shell;
  static RootDirectory cwd;
  static korvel::Platform platform{clock, port, speaker, messages, dialog, shell, cwd};

  // One program state for every input (making the window costs far more than a run), put
  // back to what a load starts from: empty lists and table, counts 0, the first event.
  static korvel::ProgramState s(platform);
  static const bool wired = [] {
    s.settingLines[0] = "888";
    s.form.List1.onClick = [] { korvel::List1Click(s); };
    s.form.List2.onClick = [] { korvel::List2Click(s); };
    return true;
  }();
  (void)wired;
  s.form.List1.Clear();
  s.form.List2.Clear();
  for (auto& row : s.schedule.table) row.fill(std::string());
  s.schedule.entryCounts.fill(0);
  s.output.currentEvent = 0;
  s.output.lastCompared.reset();
  s.output.lastCompareSettled = false;

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    korvel::ReadScheduleItems(s, bytes);
  } catch (const korvel::RuntimeError& e) {
    FUZZ_CHECK(e.number() == korvel::kInputPastEndOfFile || e.number() == korvel::kNoNameBox ||
               e.number() == korvel::kSubscriptOutOfRange);
  }
  for (int slot = 0; slot < 9; ++slot) {
    FUZZ_CHECK(s.schedule.entryCounts[static_cast<size_t>(slot)] >= 0);
    FUZZ_CHECK(s.schedule.entryCounts[static_cast<size_t>(slot)] <= korvel::kScheduleEntries);
  }
  for (const std::string& e : s.schedule.table[8]) FUZZ_CHECK(e.empty());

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
