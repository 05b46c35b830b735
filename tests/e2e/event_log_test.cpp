// The event log of the real program: korvel.log read after runs with events a few seconds
// ahead. The lines come in order with stamps in local time (a zone half an hour off a whole
// hour, so a stamp in UTC or with a wrong offset shows), a SEND line agrees with the port
// write the /dev/port stand-in saw; the terminal lost is said and the schedule's lines go on;
// a log that cannot be written is said once in a message box and the schedule goes on.
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// A zone of the POSIX form, which needs no zone files: local time is UTC + 5:30.
constexpr const char* kZone = "KVT-05:30";
constexpr const char* kZoneOffset = "+05:30";
constexpr int kZoneOffsetSeconds = (5 * 60 + 30) * 60;

// Seconds since the epoch now, to the nanosecond.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One line of korvel.log taken apart.
struct LogLine {
  std::string text;          // the whole line
  std::string offset;        // "+05:30"
  double moment = 0;         // the stamp as seconds since the epoch (from its fields and offset)
  bool localAgrees = false;  // the stamp's fields are the local time of that moment
  std::string kind;
  std::string details;
};

// The lines of a log, or a fault found in its shape: a line without the stamp, a kind and
// details; a byte that is not printable ASCII; a last line without its line end.
struct ParsedLog {
  std::vector<LogLine> lines;
  std::string fault;
};

ParsedLog ParseLog(const std::string& text) {
  ParsedLog log;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b != '\n' && (b < 0x20 || b > 0x7e)) {
      log.fault = "byte " + std::to_string(b) + " at offset " + std::to_string(i);
      return log;
    }
  }
  if (!text.empty() && text.back() != '\n') log.fault = "the last line has no line end";
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // "dddd-dd-ddTdd:dd:dd.ddd+dd:dd KIND details" (d a digit, + either sign); no std::regex,
    // which GCC 12 warns about inside under the sanitizers.
    const std::string stampShape = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd ";
    bool fits = line.size() > stampShape.size();
    for (size_t i = 0; fits && i < stampShape.size(); ++i) {
      const char c = line[i];
      fits = stampShape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
             : stampShape[i] == '+' ? (c == '+' || c == '-')
                                    : c == stampShape[i];
    }
    const size_t kindEnd = fits ? line.find(' ', stampShape.size()) : std::string::npos;
    fits = kindEnd != std::string::npos && kindEnd > stampShape.size() && kindEnd + 1 < line.size();
    for (size_t i = stampShape.size(); fits && i < kindEnd; ++i)
      fits = line[i] >= 'A' && line[i] <= 'Z';
    if (!fits) {
      log.fault = "a line not of the form <stamp> <KIND> <details>: " + line;
      return log;
    }
    auto field = [&](size_t at, size_t n) { return std::stoi(line.substr(at, n)); };
    LogLine l;
    l.text = line;
    l.offset = line.substr(23, 6);
    l.kind = line.substr(stampShape.size(), kindEnd - stampShape.size());
    l.details = line.substr(kindEnd + 1);
    struct tm fields {};
    fields.tm_year = field(0, 4) - 1900;
    fields.tm_mon = field(5, 2) - 1;
    fields.tm_mday = field(8, 2);
    fields.tm_hour = field(11, 2);
    fields.tm_min = field(14, 2);
    fields.tm_sec = field(17, 2);
    const int offsetSeconds =
        (l.offset[0] == '-' ? -1 : 1) *
        (std::stoi(l.offset.substr(1, 2)) * 3600 + std::stoi(l.offset.substr(4, 2)) * 60);
    const time_t whole = timegm(&fields) - offsetSeconds;
    l.moment = static_cast<double>(whole) + field(20, 3) / 1000.0;
    struct tm local;
    localtime_r(&whole, &local);
    l.localAgrees = local.tm_year == fields.tm_year && local.tm_mon == fields.tm_mon &&
                    local.tm_mday == fields.tm_mday && local.tm_hour == fields.tm_hour &&
                    local.tm_min == fields.tm_min && local.tm_sec == fields.tm_sec &&
                    local.tm_gmtoff == offsetSeconds;
    log.lines.push_back(l);
  }
  return log;
}

std::string Listing(const std::vector<LogLine>& lines) {
  std::string text;
  for (const LogLine& l : lines) text += "\n  " + l.text;
  return text.empty() ? "\n  (no lines)" : text;
}

class EventLogE2eTest : public KorvelTest {
 protected:
  void SetUp() override {
    // The test and the program both keep local time in the zone (the harness passes TZ on).
    const char* zone = std::getenv("TZ");
    if (zone) oldZone_ = zone;
    setenv("TZ", kZone, 1);
    tzset();
    KorvelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(port_.address(), 0) << "no free port address to reserve";
  }
  void TearDown() override {
    if (oldZone_) {
      setenv("TZ", oldZone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::vector<Event> WriteSchedule(int lead, int count) {
    return WriteSoonSchedule(lead, count, port_.address());
  }

  // The program started with the port stand-in and the zone, its window shown.
  void StartWithPort() {
    startedAt_ = Now();
    PtyHarness::Options options;
    options.env.push_back({"TZ", kZone});
    StartWithPortStandIn(options, false);
  }

  ParsedLog Log() const { return ParseLog(h_.ReadFile("korvel.log").value_or("")); }
  // Waits until the log holds `count` lines of kind `kind` (or `timeout`).
  bool WaitForLines(const std::string& kind, size_t count, Millis timeout) {
    return h_.WaitFor(
        [&] {
          const ParsedLog log = Log();
          return static_cast<size_t>(
                     std::count_if(log.lines.begin(), log.lines.end(),
                                   [&](const LogLine& l) { return l.kind == kind; })) >= count;
        },
        timeout);
  }
  // Time left until `seconds` after the last event.
  static Millis UntilAfter(const std::vector<Event>& events, std::chrono::seconds seconds) {
    const auto left = SystemClock::from_time_t(events.back().at) + seconds - SystemClock::now();
    return std::max(std::chrono::duration_cast<Millis>(left), Millis(0));
  }

  // "written to 12288 (0x3000) (/dev/port)" for the reserved address.
  std::string WrittenText() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(port_.address()));
    return "written to " + std::to_string(port_.address()) + " (" + hex + ") (/dev/port)";
  }

  // Every line has the zone's offset, fields that are the local time of its moment, a moment
  // between the start of the program and now, and none is earlier than the line before.
  ::testing::AssertionResult StampsSound(const std::vector<LogLine>& lines) const {
    const double now = Now();
    double before = 0;
    for (const LogLine& l : lines) {
      if (l.offset != kZoneOffset || !l.localAgrees) {
        return ::testing::AssertionFailure()
               << "not local time with its offset " << kZoneOffset << ": " << l.text;
      }
      if (l.moment < std::floor(startedAt_) || l.moment > now + 0.001) {
        return ::testing::AssertionFailure() << "stamped outside the run (" << std::fixed
                                             << startedAt_ << " to " << now << "): " << l.text;
      }
      if (l.moment < before)
        return ::testing::AssertionFailure() << "earlier than the line before: " << l.text;
      before = l.moment;
    }
    return ::testing::AssertionSuccess();
  }

  // A SEND line of the schedule for `event`, stamped within a second of the event's second
  // and just after the port write the stand-in saw for it.
  ::testing::AssertionResult ScheduleSendFor(const LogLine& l, const Event& event,
                                             const PortWrite* write) const {
    const std::string details = "schedule " + TimeText(event.at) + " byte " +
                                std::to_string(event.value) + ": " + WrittenText();
    if (l.kind != "SEND" || l.details != details) {
      return ::testing::AssertionFailure() << "expected SEND " << details << "\n  got " << l.text;
    }
    const double late = l.moment - static_cast<double>(event.at);
    if (late < -1.0 || late > 1.0) {
      return ::testing::AssertionFailure()
             << "stamped " << late << " s from the event's second: " << l.text;
    }
    if (!write) return ::testing::AssertionFailure() << "no port write for " << l.text;
    // Both are cut to the millisecond; the line is written after the byte.
    const double after = l.moment - write->time;
    if (write->value != event.value || after < -0.0015 || after > 0.5) {
      return ::testing::AssertionFailure()
             << std::fixed << "the port write (byte " << write->value << " at " << write->time
             << ") does not match " << l.text;
    }
    return ::testing::AssertionSuccess();
  }

  // The version `korvel --version` prints ("korvel 1.0" gives "1.0").
  std::string Version() const {
    std::string text;
    if (FILE* out = popen(("'" + binary_.string() + "' --version").c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, out)) text += buffer;
      pclose(out);
    }
    const size_t blank = text.find(' ');
    const size_t end = text.find('\n');
    return blank == std::string::npos ? "" : text.substr(blank + 1, end - blank - 1);
  }

  std::string Directory() const { return std::filesystem::canonical(h_.Dir()).string(); }

  // Whether the window is whole and "Last Time Sent" shows the event's time.
  bool ShowsSent(const Event& event) const {
    if (!WindowComplete()) return false;
    const ScreenBox lastTimeSent = WindowControl(0, 20, 11, 1);  // Label2
    std::string shown;
    for (int c = lastTimeSent.col; c < lastTimeSent.col + lastTimeSent.width; ++c) {
      shown += h_.CellAt(lastTimeSent.row, c).text;
    }
    return shown.find(TimeText(event.at)) != std::string::npos;
  }

  ReservedPortAddress port_;
  double startedAt_ = 0;
  std::optional<std::string> oldZone_;
};

// An event four seconds ahead, then SIGTERM: START with the version, PID and directory, LOAD
// with the time file and its number of events, the schedule's SEND in the event's second
// just after the port write, and END SIGTERM; nothing else, every stamp local with its
// offset.
TEST_F(EventLogE2eTest, ARunLogsItsStartTheLoadTheSendAndTheEnd) {
  const std::vector<Event> events = WriteSchedule(4, 1);  // and the lamp's off time hours ahead
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(WindowShown());
  ASSERT_TRUE(h_.WaitFor([&] { return !PortWrites().empty() && ShowsSent(events[0]); },
                         UntilAfter(events, 3s)))
      << "the event was not sent\n"
      << h_.Dump();
  ASSERT_TRUE(WaitForLines("SEND", 1, kDefaultTimeout));
  h_.Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(KilledBy(SIGTERM)));

  const ParsedLog log = Log();
  ASSERT_EQ(log.fault, "") << Listing(log.lines);
  ASSERT_EQ(log.lines.size(), 4u) << Listing(log.lines);
  EXPECT_TRUE(StampsSound(log.lines)) << Listing(log.lines);
  const std::string version = Version();
  ASSERT_NE(version, "");
  EXPECT_EQ(log.lines[0].kind + " " + log.lines[0].details, "START Korvel " + version + ", PID " +
                                                                std::to_string(h_.Pid()) +
                                                                ", directory " + Directory());
  EXPECT_EQ(log.lines[1].kind + " " + log.lines[1].details,
            "LOAD " + Directory() + "/soon.txt: 2 events");
  const std::vector<PortWrite> writes = PortWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pid, h_.Pid());
  EXPECT_EQ(writes[0].address, port_.address());
  EXPECT_TRUE(ScheduleSendFor(log.lines[2], events[0], &writes[0]));
  EXPECT_EQ(log.lines[3].kind + " " + log.lines[3].details, "END SIGTERM");
}

// kill -9 a few seconds before an event, and the program started again once the event's
// second has gone by, as a service manager restarts it: with Send Previous on Start off, the
// start finds that the previous run left no END in korvel.log and that an event fell due since
// its last line, and writes the state of now at once, with a CLOCK catch-up line before the
// SEND catch-up. The gap from the kill to that write is measured.
TEST_F(EventLogE2eTest, AStartAfterAKillNineWritesTheStateOfNowWhenAnEventFellDueMeanwhile) {
  const std::vector<Event> events = WriteSchedule(4, 1);  // relay 1 on 4 s ahead, off hours later
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(WindowShown());
  ASSERT_TRUE(WaitForLines("LOAD", 1, kDefaultTimeout));
  const double killedAt = Now();
  ASSERT_LT(killedAt, static_cast<double>(events[0].at) - 1.0)
      << "the program started too late to be killed before the event";
  h_.Signal(SIGKILL);
  ASSERT_TRUE(EndsWith(KilledBy(SIGKILL)));
  EXPECT_TRUE(PortWrites().empty());

  // The service manager's restart delay: the program comes back a second after the event.
  std::this_thread::sleep_until(SystemClock::from_time_t(events[0].at) + 1s);
  PtyHarness again(h_.Dir());
  PtyHarness::Options options;
  options.program = binary_;
  options.env = PortStandInEnv();
  options.env.push_back({"TZ", kZone});
  const double restartedAt = Now();
  ASSERT_TRUE(again.Start(options)) << again.Error();
  ASSERT_TRUE(again.WaitFor([&] { return !PortWrites().empty(); }, kDefaultTimeout))
      << "nothing was written at the start\n"
      << again.Dump();
  ASSERT_TRUE(again.WaitFor([&] { return Log().lines.size() >= 6; }, kDefaultTimeout));
  again.Signal(SIGTERM);
  again.WaitExit();

  const std::vector<PortWrite> writes = PortWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pid, again.Pid());
  EXPECT_EQ(writes[0].address, port_.address());
  EXPECT_EQ(writes[0].value, 1);  // relay 1 on: the state the schedule gives now

  const ParsedLog log = Log();
  ASSERT_EQ(log.fault, "") << Listing(log.lines);
  ASSERT_GE(log.lines.size(), 6u) << Listing(log.lines);
  EXPECT_EQ(log.lines[1].kind, "LOAD");  // the killed run's last line
  EXPECT_EQ(log.lines[2].kind, "START");
  EXPECT_EQ(log.lines[3].kind, "LOAD");
  EXPECT_EQ(log.lines[4].kind + " " + log.lines[4].details,
            "CLOCK catch-up: the previous run did not end in order (its last line is LOAD at " +
                log.lines[1].text.substr(0, 29) + ", with no END after it) and the event at " +
                TimeText(events[0].at) +
                " fell due while no Korvel ran: the schedule's state for now is sent");
  EXPECT_EQ(log.lines[5].kind + " " + log.lines[5].details,
            "SEND catch-up " + TimeText(events[0].at) + " byte 1: " + WrittenText());

  const double gap = writes[0].time - killedAt;
  const double atStart = writes[0].time - restartedAt;
  std::printf(
      "kill -9 %.3f s before the event; catch-up write %.3f s after the kill, %.3f s "
      "after the restart\n",
      static_cast<double>(events[0].at) - killedAt, gap, atStart);
  RecordProperty("kill_to_catch_up_ms", static_cast<int>(gap * 1000));
  RecordProperty("restart_to_catch_up_ms", static_cast<int>(atStart * 1000));
  EXPECT_LT(atStart, 2.0);  // written by the start-up itself, not at a later event
}

// The terminal hangs up before the first event: a TERMINAL line that names the way to stop
// Korvel, then every event's SEND line in its second as the port takes its byte, and END
// SIGTERM.
TEST_F(EventLogE2eTest, AfterAHangUpTheTerminalLineComesAndTheSendsGoOn) {
  const std::vector<Event> events = WriteSchedule(3, 3);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(WindowShown());
  h_.HangUp();
  ASSERT_TRUE(WaitForLines("TERMINAL", 1, kDefaultTimeout)) << Listing(Log().lines);
  ASSERT_TRUE(h_.Running()) << "ended after the hang-up";
  EXPECT_TRUE(
      h_.WaitFor([&] { return PortWrites().size() >= events.size(); }, UntilAfter(events, 3s)));
  EXPECT_TRUE(WaitForLines("SEND", events.size(), Millis(1000)));
  ASSERT_TRUE(h_.Running()) << "ended after the hang-up";
  h_.Signal(SIGTERM);
  EXPECT_TRUE(h_.WaitExit()) << "SIGTERM did not end the program";

  const ParsedLog log = Log();
  ASSERT_EQ(log.fault, "") << Listing(log.lines);
  EXPECT_TRUE(StampsSound(log.lines)) << Listing(log.lines);
  std::vector<std::string> kinds;
  for (const LogLine& l : log.lines) kinds.push_back(l.kind);
  ASSERT_EQ(kinds,
            (std::vector<std::string>{"START", "LOAD", "TERMINAL", "SEND", "SEND", "SEND", "END"}))
      << Listing(log.lines);
  EXPECT_NE(log.lines[2].details.find("kill " + std::to_string(h_.Pid()) + ")"), std::string::npos)
      << log.lines[2].text;
  const std::vector<PortWrite> writes = PortWrites();
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_TRUE(
        ScheduleSendFor(log.lines[3 + i], events[i], i < writes.size() ? &writes[i] : nullptr));
  }
  EXPECT_EQ(log.lines[6].details, "SIGTERM");
}

// korvel.log is a directory: the start shows one message box about the log; the first event
// is written on time while it is up, and after Enter the next event is written on time too,
// with no second message. The directory is left as it was and nothing is rotated. How the
// previous run ended cannot be read either, so the start writes the state of now first.
TEST_F(EventLogE2eTest, ALogThatCannotBeWrittenIsSaidOnceAndTheScheduleGoesOn) {
  const std::vector<Event> events = WriteSchedule(4, 2);
  std::filesystem::create_directory(h_.Dir() / "korvel.log");
  const double startedAt = Now();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  const std::string said = "event log";
  ASSERT_TRUE(h_.WaitForText(said)) << h_.Dump();
  EXPECT_TRUE(h_.Contains("korvel.log")) << h_.Dump();
  EXPECT_EQ(h_.FindAll(said).size(), 1u) << h_.Dump();

  ASSERT_TRUE(h_.WaitFor([&] { return !PortWrites().empty(); }, UntilAfter({events[0]}, 3s)))
      << "the first event was not written while the message was up\n"
      << h_.Dump();
  EXPECT_EQ(h_.FindAll(said).size(), 1u) << h_.Dump();
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitForTextGone(said)) << h_.Dump();
  ASSERT_TRUE(h_.WaitFor([&] { return ShowsSent(events[0]); })) << h_.Dump();

  EXPECT_TRUE(h_.WaitFor([&] { return PortWrites().size() >= 2 && ShowsSent(events[1]); },
                         UntilAfter(events, 3s)))
      << h_.Dump();
  EXPECT_TRUE(h_.WaitQuiet(Millis(300)));
  EXPECT_FALSE(h_.Contains(said)) << "a second message about the log\n" << h_.Dump();
  EXPECT_TRUE(WindowComplete()) << h_.Dump();

  std::vector<PortWrite> writes = PortWrites();
  ASSERT_EQ(writes.size(), events.size() + 1);
  // The start's catch-up: the state before the first event (relay 1 off), at once.
  EXPECT_EQ(writes[0].value, 0);
  EXPECT_LT(writes[0].time - startedAt, 2.0);
  writes.erase(writes.begin());
  for (size_t i = 0; i < events.size(); ++i) {
    const double late = writes[i].time - static_cast<double>(events[i].at);
    EXPECT_EQ(writes[i].value, events[i].value) << "event " << i;
    EXPECT_TRUE(late >= -1.0 && late < 2.0)
        << "event " << i << " written " << late << " s from its second";
  }
  EXPECT_TRUE(std::filesystem::is_directory(h_.Dir() / "korvel.log"));
  EXPECT_TRUE(std::filesystem::is_empty(h_.Dir() / "korvel.log"));
  EXPECT_FALSE(std::filesystem::exists(h_.Dir() / "korvel.log.1"));
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

}  // namespace
}  // namespace korvel::e2e
