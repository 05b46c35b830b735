// Output cost of the screen in steady state: the whole window drawn on a pseudo-terminal,
// then a 300 ms tick that redraws the window, with the clock (Text1) and the countdown
// (Text2) changing once a simulated second, as they do while Korvel waits for the next
// event. Counts the bytes that reach the terminal and the CPU time of a tick.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/terminal/display.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_surface.h"
#include "platform/terminal/window_ui.h"
#include "program/form1.h"

namespace {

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

}  // namespace

int main() {
  using namespace korvel;
  setenv("LC_ALL", "C.UTF-8", 1);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);

  // Everything the terminal receives is counted by a reader on the other side.
  std::atomic<long long> bytes{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> reading{true};  // false: the terminal has stopped reading
  std::thread reader([&] {
    char buf[65536];
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    while (!stop) {
      ssize_t n = reading ? read(master, buf, sizeof buf) : 0;
      if (n > 0)
        bytes += n;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto settle = [&] {
    // Wait until the reader has seen everything written so far.
    long long last = -1;
    while (last != bytes.load()) {
      last = bytes.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };

  const int seconds = 600;
  long long fullFrame = 0, tickBytes = 0;
  double cpu = 0, stalledCpu = 0;
  int ticks = 0, steadyTicks = 0, stalledTicks = 0;
  // Longer than the pseudo-terminal's buffer (about 19 KB) takes to fill.
  const int stalledSeconds = 3600;
  long long afterResume = 0;
  {
    Terminal terminal(Terminal::Options{slave, slave, "xterm-256color", false});
    Form1 form;
    WindowView view{form.window, form.menus, form.drawOrder, form.tabOrder};
    WindowUi ui(view);
    int width = 0, height = 0;
    terminal.Size(width, height);
    TerminalSurface surface(terminal.caps(), terminal.output(), terminal.utf8(), width, height);
    Display display(surface);
    // The window as it runs: panels and event lists shown, the focus on a button.
    form.Frame1.SetVisible(true);
    form.Frame2.SetVisible(true);
    form.List1.SetVisible(true);
    form.List2.SetVisible(true);
    for (int i = 0; i < 24; ++i) {
      form.List1.AddItem(TimeText(i * 3600));
      form.List2.AddItem(" " + std::to_string(i * 7 % 256));
    }
    form.List1.SetSelected(12);
    form.List2.SetSelected(12);
    form.Label1.caption = "/home/user/porch.txt";
    ui.FocusFirst();
    form.Text1.SetText(TimeText(43200));
    display.Show(ui, {});
    settle();
    fullFrame = bytes.load();

    // 300 ms ticks over simulated time; the clock and the countdown show the second the
    // tick falls in. Returns the CPU time of all the ticks.
    int lastSecond = 43200;
    long long ms = 0;
    auto run = [&](int forSeconds) {
      double spent = 0;
      for (long long end = ms + forSeconds * 1000LL; ms < end;) {
        ms += 300;
        double before = ThreadCpuSeconds();
        int second = 43200 + static_cast<int>(ms / 1000);
        if (second != lastSecond) {
          form.Text1.SetText(TimeText(second));
          form.Text2.SetText(TimeText(86400 + 50000 - second));
          lastSecond = second;
        }
        display.Show(ui, {});
        spent += ThreadCpuSeconds() - before;
        ++ticks;
      }
      return spent;
    };
    cpu = run(seconds);
    steadyTicks = ticks;
    settle();
    tickBytes = bytes.load() - fullFrame;

    // The terminal stops reading for an hour (the pseudo-terminal's buffer fills), then
    // reads again: the ticks cost the same, and what comes after is one update, not a backlog.
    reading = false;
    const int stalledTicksBefore = ticks;
    stalledCpu = run(stalledSeconds);
    stalledTicks = ticks - stalledTicksBefore;
    const long long beforeResume = bytes.load();
    reading = true;
    settle();
    run(1);
    settle();
    afterResume = bytes.load() - beforeResume;
    terminal.Restore();
  }
  settle();
  stop = true;
  reader.join();
  close(slave);
  close(master);

  std::printf("full window drawn once: %lld bytes\n", fullFrame);
  std::printf("clock and countdown changing once a second, a redraw every 300 ms, %d s:\n",
              seconds);
  std::printf("  bytes written to the terminal per second: %.1f (target at most 32)\n",
              static_cast<double>(tickBytes) / seconds);
  std::printf("  CPU time per tick: %.1f microseconds (%d ticks)\n", cpu / steadyTicks * 1e6,
              steadyTicks);
  std::printf("the terminal not reading for %d s:\n", stalledSeconds);
  std::printf("  CPU time per tick: %.1f microseconds (%d ticks)\n",
              stalledCpu / stalledTicks * 1e6, stalledTicks);
  std::printf(
      "  bytes that reached the terminal once it read again: %lld (the pseudo-terminal's\n"
      "  buffer, the update that was on its way and one up-to-date update)\n",
      afterResume);
  return static_cast<double>(tickBytes) / seconds <= 32 ? 0 : 2;
}
