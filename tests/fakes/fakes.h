#pragma once
// Doubles of the platform services, and a program state wired to them, for exact and fast
// tests of the program's behaviour.
#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/output_state.h"
#include "program/program_state.h"
#include "schedule/schedule_state.h"
#include "settings/settings_state.h"

namespace korvel::test {

// A clock that says what the test sets; Advance moves it on by milliseconds within the day
// and across midnight (a plain Gregorian calendar, no zone of its own).
class FakeClock : public Clock {
 public:
  LocalDateTime now{2026, 6, 15, 12, 0, 0, 0};
  LocalDateTime Now() override { return now; }

  void Set(int hour, int minute, int second, int hundredths = 0) {
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    now.hundredths = hundredths;
  }
  void Advance(long long milliseconds);
};

inline int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

inline void FakeClock::Advance(long long milliseconds) {
  long long centis =
      ((static_cast<long long>(now.hour) * 60 + now.minute) * 60 + now.second) * 100 +
      now.hundredths + milliseconds / 10;
  long long dayShift = centis >= 0 ? centis / 8640000 : -((-centis + 8639999) / 8640000);
  centis -= dayShift * 8640000;
  for (; dayShift > 0; --dayShift) {
    if (++now.day > DaysInMonth(now.year, now.month)) {
      now.day = 1;
      if (++now.month > 12) now.month = 1, ++now.year;
    }
  }
  for (; dayShift < 0; ++dayShift) {
    if (--now.day < 1) {
      if (--now.month < 1) now.month = 12, --now.year;
      now.day = DaysInMonth(now.year, now.month);
    }
  }
  now.hundredths = static_cast<int>(centis % 100);
  now.second = static_cast<int>(centis / 100 % 60);
  now.minute = static_cast<int>(centis / 6000 % 60);
  now.hour = static_cast<int>(centis / 360000);
}

struct PortWrite {
  uint16_t address;
  uint8_t value;
  friend bool operator==(const PortWrite& a, const PortWrite& b) {
    return a.address == b.address && a.value == b.value;
  }
};

// Records every byte that reached the port; addresses in `failing` refuse with `problem`.
class FakePort : public PortAccess {
 public:
  std::vector<PortWrite> writes;
  std::map<uint16_t, std::string> failing;
  int forgets = 0;

  PortWriteResult Write(uint16_t address, uint8_t value) override {
    auto f = failing.find(address);
    if (f != failing.end()) return {false, f->second, {}};
    writes.push_back({address, value});
    return {true, {}, "fake port"};
  }
  void Forget() override { ++forgets; }
  // The bytes written, in order.
  std::vector<int> Values() const {
    std::vector<int> v;
    for (const PortWrite& w : writes) v.push_back(w.value);
    return v;
  }
  // What ReadBack gives (nothing: a way that cannot read the register).
  std::optional<uint8_t> readBack;
  std::vector<uint16_t> readBacks;  // the address of each ReadBack
  std::optional<uint8_t> ReadBack(uint16_t address) override {
    readBacks.push_back(address);
    return readBack;
  }
};

class FakeSpeaker : public Speaker {
 public:
  int clicks = 0;
  int silences = 0;
  void Click() override { ++clicks; }
  void Silence() override { ++silences; }
};

// Records each message; `whileOpen` runs inside the box (as timer ticks would).
class FakeMessageBox : public MessageBox {
 public:
  std::vector<std::string> shown;
  std::function<void(const std::string&)> whileOpen;
  void ShowMessage(const std::string& text) override {
    shown.push_back(text);
    if (whileOpen) whileOpen(text);
  }
  // For each box that may be withdrawn: whether it was withdrawn by the time it closed (it
  // closes when whileOpen returns).
  std::vector<bool> withdrawnAtClose;
  void ShowMessageUntil(const std::string& text, const std::function<bool()>& withdrawn) override {
    ShowMessage(text);
    withdrawnAtClose.push_back(withdrawn());
  }
};

// Answers FileOpen from a queue of scripted choices (cancel when the queue is empty).
class FakeFileDialog : public FileDialog {
 public:
  struct Call {
    std::string pattern, title;
  };
  std::vector<Call> calls;
  std::deque<FileChoice> answers;
  std::function<void()> whileOpen;
  FileChoice FileOpen(const std::string& pattern, const std::string& title) override {
    calls.push_back({pattern, title});
    if (whileOpen) whileOpen();
    if (answers.empty()) return {};
    FileChoice c = answers.front();
    answers.pop_front();
    return c;
  }
};

class FakeShell : public CommandInterpreter {
 public:
  int runs = 0;
  std::optional<std::string> failure;  // Run's problem when set
  std::function<void()> whileRunning;
  ShellRun Run() override {
    ++runs;
    if (whileRunning) whileRunning();
    if (failure) return {false, *failure};
    return {true, {}};
  }
};

class FakeCurrentDirectory : public CurrentDirectory {
 public:
  std::string path = "/";
  std::string Get() override { return path; }
};

// Keeps the lines as "KIND details", without the stamp; tells `previous` as the previous
// run's end (by default: no log, so no previous run).
class FakeEventLog : public EventLog {
 public:
  std::vector<std::string> lines;
  PreviousRun previous;
  void Write(std::string_view kind, std::string_view details) override {
    lines.push_back(std::string(kind) + " " + std::string(details));
  }
  PreviousRun PreviousRunEnd() override { return previous; }
};

// A wait on a clock of its own that the waits move on; whileWaiting runs in each wait, after
// the clock has moved, as the loop's timers would (a test ticks the program or changes a file
// there).
class FakeIdleWait : public IdleWait {
 public:
  int64_t now = 0;
  std::vector<int> waits;
  std::function<void(int ms)> whileWaiting;
  int64_t NowMs() override { return now; }
  void Wait(int ms) override {
    waits.push_back(ms);
    now += ms;
    if (whileWaiting) whileWaiting(ms);
  }
};

// Writes through to the file as write(2) does until `room` bytes have gone out, then finds
// the disk full (ENOSPC), as a save onto a full disk would.
class FakeFileWriter : public FileWriter {
 public:
  size_t room = std::numeric_limits<size_t>::max();
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = ::write(fd, data, size < room ? size : room);
    if (n > 0) room -= static_cast<size_t>(n);
    return n;
  }
};

// A program state on fakes. Members are public so tests can script and inspect them. A test
// that needs another clock (a real one in a chosen zone) passes it in place of the fake one.
struct TestProgram {
  TestProgram() : TestProgram(nullptr) {}
  explicit TestProgram(Clock* otherClock)
      : platform{otherClock ? *otherClock : clock,
                 port,
                 speaker,
                 messages,
                 fileDialog,
                 shell,
                 cwd,
                 fileWriter,
                 log,
                 idle} {}
  TestProgram(const TestProgram&) = delete;
  TestProgram& operator=(const TestProgram&) = delete;

  FakeClock clock;
  FakePort port;
  FakeSpeaker speaker;
  FakeMessageBox messages;
  FakeFileDialog fileDialog;
  FakeShell shell;
  FakeCurrentDirectory cwd;
  FakeEventLog log;
  FakeFileWriter fileWriter;
  FakeIdleWait idle;
  Platform platform;
  Form1 form;
  SettingsState settings;
  ScheduleState schedule;
  OutputState output;
  ProgramState state{platform, form, settings, schedule, output};
};

}  // namespace korvel::test
