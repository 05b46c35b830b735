#pragma once
// What the Korvel scenarios share: the staged binary, a scratch directory with a settings
// file and a time file whose events are hours away (so the program starts straight into a
// running schedule, with no message box and no port write), checks of the window's fixed
// layout, and the /dev/port stand-in through which a test sees every port write with its time.
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pty_harness.h"

namespace korvel::e2e {

// The time of day of a moment, hh:mm:ss.
inline std::string TimeText(time_t at) {
  struct tm local;
  localtime_r(&at, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
// The time of day `seconds` from now (wrapping at midnight).
inline std::string TimeTextFromNow(int seconds) { return TimeText(time(nullptr) + seconds); }

// The time now, after waiting for local midnight (the clock itself) when the next `span`
// seconds would run over it, so that a scenario's events all fall due today.
inline time_t NowWithinOneDay(int span) {
  time_t now = time(nullptr);
  const time_t end = now + span;
  struct tm today, later;
  localtime_r(&now, &today);
  localtime_r(&end, &later);
  if (today.tm_mday != later.tm_mday) {
    struct tm midnight = later;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(mktime(&midnight)) +
                                  std::chrono::seconds(1));
    now = time(nullptr);
  }
  return now;
}

// The port byte an event leaves, and the second it is due.
struct Event {
  time_t at = 0;
  int value = 0;
};

// One byte written to the port, as the /dev/port stand-in (port_shim.cpp) logged it.
struct PortWrite {
  double time = 0;  // CLOCK_REALTIME seconds, to the millisecond
  long pid = 0;     // the process that wrote it
  long address = 0;
  int value = 0;
};

// A port address that no other test process uses at the same time, held until destroyed.
// Korvel lets one program at a time use a port address on the machine, so tests that run side
// by side and watch their port writes each need their own. Addresses are tried from
// kFirstAddress up; a lock file in /tmp per address says which are taken.
class ReservedPortAddress {
 public:
  static constexpr int kFirstAddress = 12288;  // 0x3000
  static constexpr int kCount = 1000;
  ReservedPortAddress() {
    for (int address = kFirstAddress; address < kFirstAddress + kCount; ++address) {
      const std::string path = "/tmp/korvel-e2e-port-" + std::to_string(address) + ".reserved";
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        address_ = address;
        return;
      }
      close(fd);
    }
  }
  ~ReservedPortAddress() {
    if (fd_ >= 0) close(fd_);
  }
  ReservedPortAddress(const ReservedPortAddress&) = delete;
  ReservedPortAddress& operator=(const ReservedPortAddress&) = delete;
  // The address, or 0 when none could be reserved.
  int address() const { return address_; }

 private:
  int fd_ = -1;
  int address_ = 0;
};

// Screen cells of a control at (left, top) of the window's inside area, as the window is
// laid out on the 80 x 25 screen: inside area from column 1, row 2.
struct ScreenBox {
  int col, row, width, height;
  bool Holds(Position p, int textWidth = 1) const {
    return p.row >= row && p.row < row + height && p.col >= col && p.col + textWidth <= col + width;
  }
};
inline ScreenBox WindowControl(int left, int top, int width, int height) {
  return {1 + left, 2 + top, width, height};
}

class KorvelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVEL_E2E_REQUIRE_PREREQUISITES();
    std::string why;
    binary_ = StagedKorvel(&why);
    ASSERT_FALSE(binary_.empty()) << why;
  }

  // korvel.ini naming time file `name` (port 888 unless told, send-previous-on-start off).
  void WriteSettings(const std::string& timeFile, int portAddress = 888) {
    h_.WriteFile("korvel.ini", " " + std::to_string(portAddress) + "\r\n" +
                                   (h_.Dir() / timeFile).string() + "\r\nno\r\n");
  }
  // A time file of `count` events (at most 16), the first `lead` seconds from now, then 2
  // and 3 seconds apart in turn: relay r switches on at event 2r-2 (byte 1 << (r-1)) and off
  // at event 2r-1 (byte 0); a last relay switched on has its off time hours ahead. korvel.ini
  // names it and the port address. A schedule that would run over local midnight waits for
  // midnight first, so every event is due today.
  std::vector<Event> WriteSoonSchedule(int lead, int count, int portAddress) {
    const time_t now = NowWithinOneDay(lead + 3 * count + 5);
    std::vector<Event> events;
    time_t at = now + lead;
    for (int i = 0; i < count; ++i) {
      events.push_back({at, i % 2 == 0 ? 1 << (i / 2) : 0});
      at += i % 2 == 0 ? 2 : 3;
    }
    std::string file;
    for (int i = 0; i < count; i += 2) {
      const time_t off = i + 1 < count ? events[static_cast<size_t>(i) + 1].at : now + 6 * 3600;
      file += std::to_string(i / 2 + 1) + "\r\nLamp " + std::to_string(i / 2 + 1) + "\r\n" +
              TimeText(events[static_cast<size_t>(i)].at) + " " + TimeText(off) + "\r\n";
    }
    h_.WriteFile("soon.txt", file);
    WriteSettings("soon.txt", portAddress);
    return events;
  }
  // The program started with the /dev/port stand-in (and any options given); its window shown
  // unless told not to wait for it.
  void StartWithPortStandIn(PtyHarness::Options options = {}, bool waitForWindow = true) {
    if (options.program.empty()) options.program = binary_;
    for (auto& pair : PortStandInEnv()) options.env.push_back(pair);
    ASSERT_TRUE(h_.Start(options)) << h_.Error();
    ASSERT_TRUE(PortStandInLoaded(h_.Pid()));
    if (waitForWindow) {
      ASSERT_TRUE(WindowShown());
    }
  }
  // A schedule whose only events lie hours ahead.
  void WriteQuietSetup(int portAddress = 888) {
    h_.WriteFile("quiet.txt", "1\r\nQuiet lamp\r\n" + TimeTextFromNow(6 * 3600) + " " +
                                  TimeTextFromNow(7 * 3600) + "\r\n");
    WriteSettings("quiet.txt", portAddress);
  }

  // The environment that preloads the /dev/port stand-in: the program's port writes go to
  // port-writes.log in the scratch directory (PortWrites). A GCC sanitizer build of the
  // program needs its runtime first among the loaded libraries unless told otherwise.
  std::vector<std::pair<std::string, std::string>> PortStandInEnv() const {
    std::string why;
    const std::filesystem::path shim = StagedPortShim(&why);
    EXPECT_FALSE(shim.empty()) << why;
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    return {{"LD_PRELOAD", shim.string()}, {"ASAN_OPTIONS", asan}};
  }
  // Whether process pid has the stand-in loaded (it may still be starting: waits briefly).
  ::testing::AssertionResult PortStandInLoaded(pid_t pid, Millis timeout = Millis(2000)) {
    const std::string name = StagedPortShim().filename().string();
    std::string maps;
    const bool loaded = h_.WaitFor(
        [&] {
          std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
          std::ostringstream text;
          text << in.rdbuf();
          maps = text.str();
          return maps.find(name) != std::string::npos;
        },
        timeout);
    if (loaded) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the port stand-in " << name << " is not loaded in process " << pid;
  }
  // Every port write logged so far, in order.
  std::vector<PortWrite> PortWrites() const {
    std::vector<PortWrite> writes;
    std::istringstream lines(h_.ReadFile("port-writes.log").value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
      PortWrite w;
      std::istringstream fields(line);
      if (fields >> w.time >> w.pid >> w.address >> w.value) writes.push_back(w);
    }
    return writes;
  }

  // Waits until as many port writes as `events` are logged, or the last event is 3 s past
  // (or the program has ended). WrittenOnTime then tells what came.
  void WaitForWrites(const std::vector<Event>& events) {
    const auto deadline =
        std::chrono::system_clock::from_time_t(events.back().at) + std::chrono::seconds(3);
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::system_clock::now());
    h_.WaitFor([&] { return PortWrites().size() >= events.size(); }, std::max(left, Millis(0)));
  }

  // The port writes are exactly `events`, in order: each its byte at `address` from
  // process pid, written between `early` and `late` seconds after its own second (by
  // default from a second before it to two seconds after).
  ::testing::AssertionResult WrittenOnTime(const std::vector<Event>& events, pid_t pid, int address,
                                           double early = -1.0, double late = 2.0) const {
    const std::vector<PortWrite> writes = PortWrites();
    bool good = writes.size() == events.size();
    std::ostringstream table;
    for (size_t i = 0; i < std::max(writes.size(), events.size()); ++i) {
      table << "\n  ";
      if (i < events.size()) {
        table << "event " << TimeText(events[i].at) << " byte " << events[i].value;
      } else {
        table << "(no event)";
      }
      table << "  |  ";
      if (i < writes.size()) {
        const PortWrite& w = writes[i];
        char when[32];
        std::snprintf(when, sizeof when, "%s.%03d", TimeText(static_cast<time_t>(w.time)).c_str(),
                      static_cast<int>(std::lround((w.time - std::floor(w.time)) * 1000)) % 1000);
        table << "written " << when << " byte " << w.value << " address " << w.address << " by "
              << w.pid;
        if (i < events.size()) {
          const double after = w.time - static_cast<double>(events[i].at);
          const bool fine = w.value == events[i].value && w.address == address && w.pid == pid &&
                            after >= early && after < late;
          if (!fine) table << "   <-- wrong";
          good = good && fine;
        }
      } else {
        table << "(not written)";
      }
    }
    if (good) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "port writes (process " << pid << " expected):" << table.str();
  }

  bool StartKorvel(std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyHarness::Options options;
    options.program = binary_;
    options.env = std::move(env);
    return h_.Start(options);
  }

  // The main window as the finished program shows it: the caption in the title bar on row 0,
  // the four menu titles in order on row 1, the buttons of the bottom rows.
  ::testing::AssertionResult WindowShown(Millis timeout = kDefaultTimeout) {
    if (h_.WaitFor([&] { return WindowComplete(); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main window did not appear\n" << h_.Dump();
  }
  bool WindowComplete() const {
    return h_.Row(0).find("Korvel") != std::string::npos &&
           InOrder(h_.Row(1), {"File", "Settings", "Send", "Help"}) && h_.Contains("Send Next") &&
           h_.Contains("Send Previous") && h_.Contains("Reset") && h_.Contains("Exit");
  }
  // Whether the words stand in text in this order, each as a whole word.
  static bool InOrder(const std::string& text, std::initializer_list<std::string_view> words) {
    size_t from = 0;
    for (std::string_view word : words) {
      size_t at = text.find(word, from);
      auto letter = [&](size_t i) {
        return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
      };
      while (at != std::string::npos && ((at > 0 && letter(at - 1)) || letter(at + word.size()))) {
        at = text.find(word, at + 1);
      }
      if (at == std::string::npos) return false;
      from = at + word.size();
    }
    return true;
  }

  // Whether any menu item's key hint (Ctrl+letter) is on the screen: only an open menu shows
  // them (the help text writes "Ctrl + O" with blanks).
  bool MenuOpen() const {
    const std::string screen = h_.ScreenText();
    for (size_t at = screen.find("Ctrl+"); at != std::string::npos;
         at = screen.find("Ctrl+", at + 1)) {
      if (at + 5 < screen.size() && std::isupper(static_cast<unsigned char>(screen[at + 5])))
        return true;
    }
    return false;
  }

  // The notice of a terminal below 80 x 25 (written with x or ×, blanks or none).
  bool TooSmallNoticeShown() const {
    for (const char* form : {"80 x 25", "80x25", "80 × 25", "80×25"}) {
      if (h_.Contains(form)) return true;
    }
    return false;
  }

  ::testing::AssertionResult EndsWith(ExitStatus expected, Millis timeout = kDefaultTimeout) {
    auto status = h_.WaitExit(timeout);
    if (!status) return ::testing::AssertionFailure() << "still running\n" << h_.Dump();
    if (*status != expected) {
      return ::testing::AssertionFailure() << *status << ", expected " << expected << "\n"
                                           << h_.Dump();
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult TerminalRestored() {
    const TerminalState state = h_.Terminal();
    if (state.Restored()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal left as " << state << "\n" << h_.Dump();
  }

  std::filesystem::path binary_;
  PtyHarness h_;
};

}  // namespace korvel::e2e
