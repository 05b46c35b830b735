// CPU cost of Korvel in steady state: the whole program (the wiring, the event loop, the
// 300 ms tick, the window drawn on a pseudo-terminal after every tick) while it waits for
// the next event, with the clock (Text1) and the countdown (Text2) changing once a second.
// Time is simulated: the loop's waits move a fake clock on, so thousands of ticks run in a
// fraction of a second, and the figure is the CPU time of the program's thread per tick.
//
// Measured with a small schedule and with the largest one (8 relays of 21 entries each),
// also with a message box open over the window, in several rounds; the figure is the cheapest
// round, which the other work of a loaded machine inflates the least. Exits non-zero when a
// schedule costs more than 0.03 % of one core.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "platform/terminal/display.h"
#include "platform/terminal/event_loop.h"
#include "platform/terminal/message_box.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_surface.h"
#include "platform/terminal/window_ui.h"
#include "schedule/load_sequence.h"

namespace {

using namespace korvel;

constexpr double kTargetPercent = 0.03;  // of one core
// A tick that changes the clock and the countdown draws at most this share of what drawing
// the whole window costs (a ratio, which the load of the machine changes little).
constexpr double kMostDrawnShare = 0.25;
constexpr int kTickMs = 300;
constexpr int kRounds = 7;
constexpr int kTicksPerRound = 2000;  // 600 s of the program's time
constexpr int kWholeDraws = 500;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string TimeText(int s) {
  char t[16];
  std::snprintf(t, sizeof t, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
  return t;
}

// Eight relays of 21 entries each (336 events), spread over the day.
std::string LargestTimeFile() {
  std::string file;
  for (int relay = 1; relay <= 8; ++relay) {
    file += std::to_string(relay) + "\r\nRelay " + std::to_string(relay) + "\r\n";
    for (int entry = 0; entry < 21; ++entry) {
      const int on = entry * 4100 + relay * 450 + 17;
      file += TimeText(on) + " " + TimeText(on + 1500) + "\r\n";
    }
  }
  return file;
}

const char kPorch[] =
    "1\r\nPorch lamp\r\n18:00:00 23:30:00\r\n2\r\nPump\r\n06:00:00 06:15:00\r\n18:00:00 "
    "18:15:00\r\n";

// The loop's input and monotonic clock: each wait moves both clocks on by its timeout, as
// if nothing happened meanwhile, and no key ever comes.
class SimulatedTime : public InputSource, public MonotonicClock {
 public:
  explicit SimulatedTime(test::FakeClock& clock) : clock_(clock) {}
  std::vector<Key> Wait(int timeoutMs) override {
    if (onWait) onWait();
    if (timeoutMs > 0) {
      now_ += timeoutMs;
      clock_.Advance(timeoutMs);
    }
    return {};
  }
  int64_t NowMs() override { return now_; }
  std::function<void()> onWait;

 private:
  test::FakeClock& clock_;
  int64_t now_ = 0;
};

// A pseudo-terminal whose other side reads everything, as a terminal emulator would.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &ws);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_)
        if (read(master_, buf, sizeof buf) <= 0)
          std::this_thread::sleep_for(std::chrono::microseconds(500));
    });
  }
  ~PseudoTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

struct Figures {
  double tickUs = 1e9;   // the whole tick, drawing included
  double drawUs = 0;     // of which the drawing
  double wholeUs = 1e9;  // drawing the whole window once
  double Percent() const { return tickUs / (kTickMs * 1000.0) * 100.0; }
};

// Runs the program on the schedule in timeFile from 05:00:00 and measures its ticks, then
// the drawing of the whole window.
Figures Measure(const std::string& timeFile, int slave, bool withBox) {
  std::string dir = (std::filesystem::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  std::ofstream(dir + "/TIMES.TXT", std::ios::binary) << timeFile;
  std::ofstream(dir + "/korvel.ini", std::ios::binary) << " 888\r\n" + dir + "/TIMES.TXT\r\nno\r\n";

  Figures best;
  {
    test::TestProgram p;
    p.cwd.path = dir;
    Form1& f = p.form;
    WireForm(p.state);
    Terminal terminal(Terminal::Options{slave, slave, "xterm-256color", false});
    int width = 0, height = 0;
    terminal.Size(width, height);
    TerminalSurface surface(terminal.caps(), terminal.output(), terminal.utf8(), width, height);
    SimulatedTime time(p.clock);
    EventLoop loop(time, time);
    WindowUi ui(WindowView{f.window, f.menus, f.drawOrder, f.tabOrder});
    Display display(surface);
    // A message nobody has answered yet (the port's, say) stays open over the window.
    MessageModal message("Korvel cannot write to the parallel port at address 888 (0x378).");
    std::vector<Modal*> boxes;
    if (withBox) boxes.push_back(&message);
    double drawing = 0;
    loop.afterEvent = [&] {
      ShowDeferredMessages(p.state);
      const double before = ThreadCpuSeconds();
      display.Show(ui, boxes);
      drawing += ThreadCpuSeconds() - before;
    };
    loop.AddTimer(f.Timer1);
    p.clock.Set(5, 0, 0);
    StartUp(p.state);
    ui.FocusFirst();
    display.Show(ui, boxes);

    // The whole window, as a display that has drawn nothing yet draws it (the surface then
    // finds nothing to send).
    auto drawWhole = [&] {
      const double before = ThreadCpuSeconds();
      for (int i = 0; i < kWholeDraws; ++i) {
        Display fresh(surface);
        fresh.Show(ui, boxes);
      }
      best.wholeUs = std::min(best.wholeUs, (ThreadCpuSeconds() - before) / kWholeDraws * 1e6);
    };

    // One run of the loop; each round is kTicksPerRound of its waits (one a tick), and the
    // whole window is drawn between rounds, so that both figures see the same load.
    int ticks = 0, rounds = 0;
    double roundStart = ThreadCpuSeconds();
    time.onWait = [&] {
      if (++ticks < kTicksPerRound) return;
      const double spent = ThreadCpuSeconds() - roundStart;
      if (spent / kTicksPerRound * 1e6 < best.tickUs) {
        best.tickUs = spent / kTicksPerRound * 1e6;
        best.drawUs = drawing / kTicksPerRound * 1e6;
      }
      ticks = 0;
      drawing = 0;
      drawWhole();
      if (++rounds == kRounds) loop.Quit();
      roundStart = ThreadCpuSeconds();
    };
    loop.Run();
    if (f.List1.Count() == 0 || f.Text1.text().empty()) {
      std::fprintf(stderr, "the schedule did not load\n");
      std::exit(1);
    }
    terminal.Restore();
  }
  std::filesystem::remove_all(dir);
  return best;
}

}  // namespace

int main() {
  setenv("LC_ALL", "C.UTF-8", 1);
  PseudoTerminal pty;
  if (pty.slave() < 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  bool met = true;
  struct Case {
    const char* name;
    std::string file;
    bool withBox;
  };
  for (const Case& c :
       {Case{"porch lamp and pump (3 events)", kPorch, false},
        Case{"8 relays x 21 entries (336 events)", LargestTimeFile(), false},
        Case{"8 relays x 21 entries, a message box open", LargestTimeFile(), true}}) {
    const Figures fig = Measure(c.file, pty.slave(), c.withBox);
    const double share = fig.drawUs / fig.wholeUs;
    std::printf("%s:\n", c.name);
    std::printf("  a tick: %.1f microseconds, %.4f %% of one core (target at most %.2f %%)\n",
                fig.tickUs, fig.Percent(), kTargetPercent);
    std::printf(
        "  its drawing: %.1f microseconds, %.2f of drawing the whole window (%.1f "
        "microseconds; target at most %.2f)\n",
        fig.drawUs, share, fig.wholeUs, kMostDrawnShare);
    met = met && fig.Percent() <= kTargetPercent && share <= kMostDrawnShare;
  }
  return met ? 0 : 2;
}
