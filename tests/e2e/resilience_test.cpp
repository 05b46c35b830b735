// The schedule never waits on the terminal: a terminal that stops reading, output suspended
// by flow control, a hang-up, an ignored SIGHUP, a second Korvel in the same directory, mouse
// reports and pastes that must not press anything, standard input or output that is not the
// terminal. Every port write is seen with its time through the /dev/port stand-in.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

class ResilienceTest : public KorvelTest {
 protected:
  void SetUp() override {
    KorvelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(port_.address(), 0) << "no free port address to reserve";
  }

  std::vector<Event> WriteSchedule(int lead, int count) {
    return WriteSoonSchedule(lead, count, port_.address());
  }

  void StartWithPort(PtyHarness::Options options = {}) { StartWithPortStandIn(options); }

  ::testing::AssertionResult WrittenOnTime(const std::vector<Event>& events, pid_t pid) const {
    return KorvelTest::WrittenOnTime(events, pid, port_.address());
  }

  // The text of a control's cells.
  std::string Cells(const ScreenBox& box) const {
    std::string text;
    for (int c = box.col; c < box.col + box.width; ++c) text += h_.CellAt(box.row, c).text;
    return text;
  }
  const ScreenBox lastTimeSent_ = WindowControl(0, 20, 11, 1);  // Label2
  ReservedPortAddress port_;

  // Whether the window is whole and "Last Time Sent" shows one of events[from..].
  bool ShowsSentFrom(const std::vector<Event>& events, size_t from) const {
    if (!WindowComplete()) return false;
    const std::string shown = Cells(lastTimeSent_);
    for (size_t i = from; i < events.size(); ++i) {
      if (shown.find(TimeText(events[i].at)) != std::string::npos) return true;
    }
    return false;
  }
};

// ----- A terminal that takes no output --------------------------------------------------

enum class Stall { NotRead, Suspended };

struct StallCase {
  Stall stall;
  const char* name;
};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class StalledTerminalTest : public ResilienceTest,
                            public ::testing::WithParamInterface<StallCase> {};

// The terminal takes nothing for six events while the window is resized ten times a second
// (each resize asks for a full repaint of about 3 KB, so a pty that is not read is full within
// a second). Every event is written in its second all the same; when the terminal takes
// output again, what comes is at most what the pty held from before plus about one repaint,
// the window as it is now; the schedule goes on.
TEST_P(StalledTerminalTest, EveryEventIsWrittenInItsSecondAndOneRepaintFollows) {
  const Stall stall = GetParam().stall;
  const std::vector<Event> events = WriteSchedule(4, 8);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(h_.WaitQuiet(Millis(200)));

  // What the terminal may already hold when it stops taking output.
  const uint64_t held = stall == Stall::NotRead ? PtyBufferCapacity() : 0;
  if (stall == Stall::NotRead) {
    h_.StopReading();
  } else {
    ASSERT_TRUE(h_.SuspendOutput()) << h_.Error();
  }
  const auto stallEnd = SystemClock::from_time_t(events[5].at) + 1500ms;
  bool wide = false;
  while (SystemClock::now() < stallEnd && h_.Running()) {
    wide = !wide;
    h_.Resize(25, wide ? 81 : 80);
    h_.Pump(Millis(100));
  }
  if (wide) h_.Resize(25, 80);
  const std::vector<Event> stalled(events.begin(), events.begin() + 6);
  EXPECT_TRUE(WrittenOnTime(stalled, h_.Pid())) << "while the terminal took no output";

  const uint64_t before = h_.BytesRead();
  if (stall == Stall::NotRead) {
    h_.ResumeReading();
  } else {
    ASSERT_TRUE(h_.ResumeOutput()) << h_.Error();
  }
  EXPECT_TRUE(h_.WaitFor([&] { return ShowsSentFrom(events, 5); }))
      << "the window did not come back up to date\n"
      << h_.Dump();
  EXPECT_TRUE(h_.WaitQuiet(Millis(300)));
  const uint64_t came = h_.BytesRead() - before;
  RecordProperty("bytes_after_the_stall", std::to_string(came));
  EXPECT_LT(came, held + 8192) << "bytes after the terminal took output again (the pty held up to "
                               << held << " from before)";

  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid()));
  EXPECT_TRUE(h_.WaitFor([&] { return ShowsSentFrom(events, 7); })) << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

// SIGTERM while the terminal takes no output: the sequence that gives the terminal back
// cannot go out, and Korvel waits for it at most 1 s before it ends.
TEST_P(StalledTerminalTest, SigtermEndsTheProgramWithinOneSecond) {
  const Stall stall = GetParam().stall;
  WriteQuietSetup(port_.address());
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(h_.WaitQuiet(Millis(200)));
  if (stall == Stall::NotRead) {
    // Repaints fill the pty's buffer within a second once nobody reads it.
    h_.StopReading();
    const auto filled = SystemClock::now() + 1500ms;
    for (bool wide = true; SystemClock::now() < filled; wide = !wide) {
      h_.Resize(25, wide ? 81 : 80);
      h_.Pump(Millis(100));
    }
  } else {
    ASSERT_TRUE(h_.SuspendOutput()) << h_.Error();
    h_.Resize(25, 81);  // something to send
    h_.Pump(Millis(300));
  }
  ASSERT_TRUE(h_.Running());
  h_.Signal(SIGTERM);
  // 1 s, and as much again for a machine under load to run the end and the test to see it.
  EXPECT_TRUE(h_.WaitExit(Millis(2000)).has_value()) << "still running 2 s after SIGTERM";
  if (stall == Stall::NotRead) h_.ResumeReading();
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledTerminalTest,
                         ::testing::Values(StallCase{Stall::NotRead, "NotRead"},
                                           StallCase{Stall::Suspended, "OutputSuspended"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ----- Losing the terminal -----------------------------------------------------------------

// The pty is closed (a dropped connection): the program gets SIGHUP and its terminal reads
// end and fail, yet every event is written in its second, nothing else is written, and
// SIGTERM ends it.
TEST_F(ResilienceTest, AfterAHangUpTheScheduleRunsOnUntilSigterm) {
  const std::vector<Event> events = WriteSchedule(3, 4);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  h_.HangUp();
  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid()));
  ASSERT_TRUE(h_.Running()) << "ended after the hang-up\n" << h_.Dump();
  h_.Signal(SIGTERM);
  EXPECT_TRUE(h_.WaitExit()) << "SIGTERM did not end the program";
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid())) << "after SIGTERM";
}

// Started as sh -c "trap '' HUP; exec korvel": SIGHUP stays ignored, and one sent to the
// program changes nothing: the events are written, the window answers keys.
TEST_F(ResilienceTest, ASighupIgnoredByTheParentStaysIgnored) {
  const std::vector<Event> events = WriteSchedule(3, 3);
  PtyHarness::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", "trap '' HUP; exec \"$0\"", binary_.string()};
  ASSERT_NO_FATAL_FAILURE(StartWithPort(options));
  auto hupIgnored = [&] {
    std::ifstream status("/proc/" + std::to_string(h_.Pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigIgn:", 0) == 0) {
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (SIGHUP - 1) & 1) != 0;
      }
    }
    return false;
  };
  EXPECT_TRUE(hupIgnored()) << "SIGHUP is no longer ignored in the running program";
  h_.Signal(SIGHUP);
  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid()));
  ASSERT_TRUE(h_.Running()) << "SIGHUP ended it\n" << h_.Dump();
  EXPECT_TRUE(h_.WaitFor([&] { return ShowsSentFrom(events, 2); })) << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

// ----- A second Korvel -----------------------------------------------------------------------

struct SecondCase {
  const char* name;
  bool firstHungUp;  // the first Korvel runs on without its terminal
};
void PrintTo(const SecondCase& c, std::ostream* out) { *out << c.name; }

class SecondKorvelTest : public ResilienceTest, public ::testing::WithParamInterface<SecondCase> {};

// Whether text holds `number`, not as part of a longer number.
bool HoldsNumber(const std::string& text, const std::string& prefix, const std::string& number) {
  const std::string needle = prefix + number;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    const size_t first = at + prefix.size(), after = at + needle.size();
    const bool digitBefore = first > 0 && std::isdigit(static_cast<unsigned char>(text[first - 1]));
    const bool digitAfter =
        after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

// A second Korvel in the same directory, in a terminal of its own: refused on standard error
// with the first one's PID and how to stop it, exit status 1, its terminal never taken over;
// the first (in its terminal or without one) runs on untouched and is the only one that
// writes the port.
TEST_P(SecondKorvelTest, IsRefusedWithTheFirstOnesPid) {
  const bool firstHungUp = GetParam().firstHungUp;
  const std::vector<Event> events = WriteSchedule(3, 2);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  if (firstHungUp) h_.HangUp();
  const std::string settings = h_.ReadFile("korvel.ini").value_or("");

  PtyHarness second(h_.Dir());
  PtyHarness::Options options;
  options.program = binary_;
  options.env = PortStandInEnv();
  options.stderrToPipe = true;
  ASSERT_TRUE(second.Start(options)) << second.Error();
  const auto status = second.WaitExit();
  ASSERT_TRUE(status) << "the second Korvel is running\n" << second.Dump();
  EXPECT_EQ(*status, ExitedWith(1));
  const std::string message = second.StderrText();
  const std::string pid = std::to_string(h_.Pid());
  EXPECT_TRUE(HoldsNumber(message, "", pid)) << "PID " << pid << " not in: " << message;
  EXPECT_TRUE(HoldsNumber(message, "kill ", pid)) << "no \"kill " << pid << "\" in: " << message;
  EXPECT_FALSE(second.EverUsedAltScreen()) << second.Dump();
  EXPECT_TRUE(second.Terminal().canonical && second.Terminal().echo) << second.Terminal();

  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid()));
  ASSERT_TRUE(h_.Running()) << h_.Dump();
  EXPECT_EQ(h_.ReadFile("korvel.ini").value_or(""), settings);
  if (firstHungUp) {
    h_.Signal(SIGTERM);
    EXPECT_TRUE(h_.WaitExit()) << "SIGTERM did not end the first Korvel";
  } else {
    EXPECT_TRUE(h_.WaitFor([&] { return ShowsSentFrom(events, 1); })) << h_.Dump();
    h_.Send(Ctrl('e'));
    EXPECT_TRUE(EndsWith(ExitedWith(0)));
  }
}

INSTANTIATE_TEST_SUITE_P(SameDirectory, SecondKorvelTest,
                         ::testing::Values(SecondCase{"FirstInItsTerminal", false},
                                           SecondCase{"FirstWithoutATerminal", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ----- Input that must not press anything ----------------------------------------------------

// A classic (X10) mouse report: ESC [ M, then 32 + button, 32 + 1 + column, 32 + 1 + row.
std::string ClassicReport(int button, Position at) {
  return std::string("\x1b[M") + static_cast<char>(32 + button) +
         static_cast<char>(32 + 1 + at.col) + static_cast<char>(32 + 1 + at.row);
}

// Classic reports of clicks on no control and of other buttons and the wheel over Send Next
// (read as keys, a left press is a Space for the focused button, Send Next), then a paste
// holding Enter, Space, Tab, Ctrl+N and Ctrl+E, and reports cut short: nothing is sent,
// nothing is ended, and a key after each still works.
TEST_F(ResilienceTest, ClassicMouseReportsAndAPasteSendNothing) {
  WriteQuietSetup(port_.address());
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  const auto sendNext = h_.Find("Send Next");
  ASSERT_TRUE(sendNext) << h_.Dump();
  const Position overSendNext{sendNext->row, sendNext->col + 4};
  const ScreenBox timeToGo = WindowControl(11, 16, 12, 1);  // Label6
  const Position noControl[] = {{22, 75}, {5, 77}, {timeToGo.row, timeToGo.col + 3}};
  // A key after the input: once its box shows, everything before it has been read.
  auto readUpToHere = [&](const char* what) {
    h_.Send(Ctrl('a'));
    EXPECT_TRUE(h_.WaitForText("Korvel Version 1.0")) << "after " << what << "\n" << h_.Dump();
    h_.Press(Key::Enter);
    EXPECT_TRUE(h_.WaitForTextGone("Korvel Version 1.0")) << "after " << what << "\n" << h_.Dump();
    EXPECT_TRUE(h_.Running()) << "ended by " << what;
    EXPECT_TRUE(PortWrites().empty())
        << PortWrites().size() << " port writes after " << what << "\n"
        << h_.Dump();
  };

  std::string reports;
  for (int round = 0; round < 20; ++round) {
    for (Position at : noControl)
      reports += ClassicReport(0, at) + ClassicReport(3, at);  // left press, release
    for (int button : {1, 2})
      reports += ClassicReport(button, overSendNext) + ClassicReport(3, overSendNext);
    for (int wheel : {64, 65}) reports += ClassicReport(wheel, overSendNext);
  }
  h_.Send(reports);
  readUpToHere("the mouse reports");

  // Reports cut short, each by the next one's introducer: the bytes after it are that one's
  // values, never a Space for Send Next.
  std::string cut;
  for (int round = 0; round < 20; ++round) cut += "\x1b[M" + std::string("\x1b[M ") + "\x1b[M";
  cut += ClassicReport(3, overSendNext);
  h_.Send(cut);
  readUpToHere("the cut reports");

  h_.Send(std::string("\x1b[200~") + "1 2\r3\t4" + Ctrl('n') + "5\r\n" + Ctrl('e') + " 6\r" +
          "\x1b[201~");
  readUpToHere("the paste");
  EXPECT_EQ(Cells(lastTimeSent_).find_first_not_of(' '), std::string::npos) << h_.Dump();
  EXPECT_NE(h_.Output().find("\x1b[?2004h"), std::string::npos)
      << "bracketed paste was never turned on";
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- Standard input or output that is not the terminal -----------------------------------

struct StdioCase {
  const char* name;
  const char* stdinFrom;
  const char* stdoutTo;
  bool nohup;
};
void PrintTo(const StdioCase& c, std::ostream* out) { *out << c.name; }

class StdioTest : public KorvelTest, public ::testing::WithParamInterface<StdioCase> {};

// The window on the controlling terminal (/dev/tty) all the same; Ctrl+E typed there ends it.
TEST_P(StdioTest, TheWindowComesUpOnTheControllingTerminal) {
  const StdioCase& c = GetParam();
  WriteQuietSetup();
  PtyHarness::Options options;
  options.program = binary_;
  if (c.nohup) {
    options.program = "/usr/bin/nohup";
    options.args = {binary_.string()};
  }
  options.stdinFrom = c.stdinFrom;
  options.stdoutTo = c.stdoutTo;
  ASSERT_TRUE(h_.Start(options)) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

INSTANTIATE_TEST_SUITE_P(Redirected, StdioTest,
                         ::testing::Values(StdioCase{"StdinFromDevNull", "/dev/null", "", false},
                                           StdioCase{"StdoutToAFile", "", "out.txt", false},
                                           StdioCase{"BothRedirected", "/dev/null", "out.txt",
                                                     false},
                                           StdioCase{"UnderNohup", "", "", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace korvel::e2e
