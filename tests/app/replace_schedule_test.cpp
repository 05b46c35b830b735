// Reset and Open put a new schedule in place only once it has been read: while the new file
// fails, while the user reads the message and picks another file, and while a file an editor
// is still writing settles, the schedule in place goes on being sent. A cancel keeps it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

// Porch lamp and Pump: events 06:00 " 2", 06:15 " 0", 18:00 " 3", 18:15 " 1", 23:30 " 0".
const std::vector<std::string> kPorchPump = {"1",    "Porch lamp",        "18:00:00 23:30:00", "2",
                                             "Pump", "06:00:00 06:15:00", "18:00:00 18:15:00"};
const std::vector<std::string> kPorchPumpTimes = {"06:00:00", "06:15:00", "18:00:00", "18:15:00",
                                                  "23:30:00"};

class ReplaceScheduleTest : public ::testing::Test {
 protected:
  ReplaceScheduleTest() {
    p.cwd.path = dir.path();
    WireForm(p.state);
    file = dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
    dir.Write("korvel.ini", CrLfLines({" 888", file, "no"}));
    // The loop while a command waits: the clock moves and Timer1 ticks.
    p.idle.whileWaiting = [this](int ms) { Run(ms); };
  }

  // The program running for ms milliseconds: a tick every 100 ms while Timer1 is on.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      p.clock.Advance(100);
      if (p.form.Timer1.enabled) p.form.Timer1.onTick();
    }
  }
  // Makes the file look as if it had been written an hour ago, so a load takes it at once.
  void Age(const std::string& path) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  void Start(int hour, int minute, int second, int hundredths = 0) {
    Age(file);
    p.clock.Set(hour, minute, second, hundredths);
    StartUp(p.state);
    p.port.writes.clear();
  }
  std::vector<int> Values() const { return p.port.Values(); }

  TempDir dir;
  TestProgram p;
  std::string file;
};

// The Pump's 06:00 event falls due 15 s into the failure's message: it is sent there, and the
// 06:15 one while the dialog is open; the cancel keeps the schedule, which goes on.
TEST_F(ReplaceScheduleTest, WhileAFailedResetAsksTheScheduleInPlaceGoesOnAndACancelKeepsIt) {
  Start(5, 59, 45);
  dir.Write("PORCH.TXT", CrLfLines({"1", "Porch lamp"}));  // ends where an entry is due: 62
  Age(file);
  std::vector<bool> timerOn;
  p.messages.whileOpen = [&](const std::string&) {
    timerOn.push_back(p.form.Timer1.enabled);
    Run(45'000);
  };
  p.fileDialog.whileOpen = [&] {
    timerOn.push_back(p.form.Timer1.enabled);
    Run(15 * 60'000);
  };
  p.form.Command1.Click();  // Reset

  EXPECT_EQ(Values(), (std::vector<int>{2, 0}));
  EXPECT_EQ(timerOn, (std::vector<bool>{true, true}));
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find(" Error No.  62"), std::string::npos);
  EXPECT_EQ(p.state.deferredMessages,
            std::deque<std::string>{"No other time file was chosen: the schedule of " + file +
                                    " goes on."});
  EXPECT_EQ(p.form.List1.items(), kPorchPumpTimes);
  EXPECT_EQ(p.form.Label1.caption, file);
  EXPECT_TRUE(p.form.Timer1.enabled);
  EXPECT_TRUE(p.form.List1.visible());
  EXPECT_FALSE(p.form.Frame4.visible());
  EXPECT_EQ(p.form.relaycap[1].text(), "Pump");
  // And on: 18:00 is sent in its second.
  p.clock.Set(17, 59, 59, 40);
  Run(300);
  EXPECT_EQ(Values(), (std::vector<int>{2, 0, 3}));
}

// Open of a file that fails, then a cancel: the same.
TEST_F(ReplaceScheduleTest, ACancelAfterAFailedOpenKeepsTheSchedule) {
  Start(12, 0, 0);
  p.fileDialog.answers.push_back({"MISSING.TXT", dir.path()});
  p.form.mnOpen.Choose();
  EXPECT_EQ(p.form.List1.items(), kPorchPumpTimes);
  EXPECT_EQ(p.form.Label1.caption, file);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find(" Error No.  53"), std::string::npos);
  EXPECT_EQ(p.log.lines.back(), "LOAD " + dir.File("MISSING.TXT") +
                                    ": not loaded; the schedule of " + file + " goes on");
  EXPECT_TRUE(p.form.Timer1.enabled);
}

// The new list is put in place between two ticks. An event of the schedule in place whose
// second has begun (the reading rounds to 06:00:00 from 05:59:59.50 on) is sent once: by the
// last look of the old schedule when no tick has compared it yet, by the tick itself when one
// has, and never again by the new schedule (whose next event is the one after it).
struct SwapCase {
  const char* what;
  int lastTickHundredths;  // the last tick before the Reset, at 05:59:59.xx
  int resetHundredths;     // the Reset, at 05:59:59.xx
};
class SwapTest : public ReplaceScheduleTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapTest, AnEventDueAsTheNewScheduleGoesInIsSentOnce) {
  const SwapCase& c = GetParam();
  Start(5, 59, 58);
  p.clock.Set(5, 59, 59, c.lastTickHundredths);
  p.form.Timer1.onTick();
  p.clock.Set(5, 59, 59, c.resetHundredths);
  p.form.Command1.Click();
  EXPECT_EQ(p.form.List1.Item(p.state.output.currentEvent), "06:15:00");
  Run(3000);
  EXPECT_EQ(Values(), std::vector<int>{2}) << c.what;
  EXPECT_TRUE(p.idle.waits.empty()) << "a file written an hour ago is taken at once";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Swap, SwapTest, ::testing::Values(
    SwapCase{"no tick in the event's second before the Reset", 40, 60},
    SwapCase{"a tick sent it before the Reset", 60, 80}),
    [](const ::testing::TestParamInfo<SwapCase>& p) { return std::to_string(p.index); });
// clang-format on

// An editor saving in place: the file is emptied, then written in two steps. The Reset that
// comes between waits until the file has held still for a second, and loads it whole; the
// schedule in place is sent meanwhile.
TEST_F(ReplaceScheduleTest, AResetWhileAnEditorWritesTheFileWaitsAndLoadsItWhole) {
  Start(5, 59, 58);
  dir.Write("PORCH.TXT", "");
  const std::string whole = CrLfLines(kPorchPump);
  int waited = 0;
  p.idle.whileWaiting = [&](int ms) {
    Run(ms);
    waited += ms;
    if (waited == 300) dir.Write("PORCH.TXT", whole.substr(0, 30));
    if (waited == 700) dir.Write("PORCH.TXT", whole);
  };
  p.form.Command1.Click();
  EXPECT_EQ(p.form.List1.items(), kPorchPumpTimes);
  EXPECT_GE(waited, 1700) << "a second after the last change";
  EXPECT_LE(waited, 1900);
  EXPECT_EQ(Values(), std::vector<int>{2}) << "06:00 was sent during the wait";
  EXPECT_TRUE(p.state.deferredMessages.empty());
}

// A file that never holds still is taken after five seconds, as it stands, and that is said.
TEST_F(ReplaceScheduleTest, AFileStillChangingAfterFiveSecondsIsLoadedAndSaidSo) {
  Start(12, 0, 0);
  const std::string whole = CrLfLines(kPorchPump);
  int waited = 0;
  p.idle.whileWaiting = [&](int ms) {
    Run(ms);
    waited += ms;
    dir.Write("PORCH.TXT", whole.substr(0, static_cast<size_t>(waited / 100) % whole.size()));
  };
  dir.Write("PORCH.TXT", whole);
  p.form.Command1.Click();
  EXPECT_EQ(waited, 5000);
  EXPECT_NE(std::find(p.log.lines.begin(), p.log.lines.end(),
                      "LOAD " + file + ": still changing after 5 s; loaded as it stood"),
            p.log.lines.end());
  ASSERT_FALSE(p.state.deferredMessages.empty());
  EXPECT_NE(p.state.deferredMessages.front().find("was still being changed after 5 seconds"),
            std::string::npos);
}

// A load that gives no event at all, or one the review finds fault with, is said in the log
// and, once the command has returned, in the window.
TEST_F(ReplaceScheduleTest, ALoadWithNoEventsOrWithFindingsIsSaid) {
  Start(12, 0, 0);
  dir.Write("PORCH.TXT", "");
  Age(file);
  p.form.Command1.Click();
  EXPECT_EQ(p.log.lines.back(), "LOAD " + file + ": no events: nothing will be switched");
  ASSERT_EQ(p.state.deferredMessages.size(), 1u);
  EXPECT_EQ(p.state.deferredMessages[0].rfind("The time file " + file + " holds no events", 0), 0u);

  p.state.deferredMessages.clear();
  p.state.reviewTimeFile = [](std::string_view bytes) {
    return bytes.size() > 20 ? std::vector<std::string>{"line 3: cut short"}
                             : std::vector<std::string>{};
  };
  dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
  Age(file);
  p.form.Command1.Click();
  EXPECT_EQ(p.log.lines.back(), "LOAD " + file + ": warning: line 3: cut short");
  ASSERT_EQ(p.state.deferredMessages.size(), 1u);
  EXPECT_NE(p.state.deferredMessages[0].find("\r\nline 3: cut short"), std::string::npos);
}

}  // namespace
}  // namespace korvel::test
