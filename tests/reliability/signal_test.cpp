// The ways the program ends: a fatal signal stops a sounding pcspkr tone and gives the
// terminal back; no way of ending the running program (its Exit commands, SIGTERM and
// SIGINT, a failure inside a command) writes to the port, so the relays keep the last byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wiring/commands.h"
#include "app/wiring/wiring.h"
#include "headless.h"
#include "platform/linux/linux_speaker.h"
#include "platform/linux/linux_system.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_app.h"
#include "program/program_end.h"

namespace korvel::test {
namespace {

// The pcspkr device is the write end of a pipe; everything else fails.
class PipeSpeakerSystem : public LinuxSystem {
 public:
  explicit PipeSpeakerSystem(int fd) : fd_(fd) {}
  int Open(const std::string& path, int) override {
    return path.find("pcspkr") != std::string::npos ? fd_ : -ENOENT;
  }
  int Close(int) override { return 0; }
  int IoctlValue(int, unsigned long, unsigned long) override { return -ENOTTY; }

 private:
  int fd_;
};

// Keeps its callbacks and never runs them: the tone's own stop never comes.
struct HeldTimers : TimerQueue {
  void CallAfter(std::chrono::milliseconds, std::function<void()>) override {}
};

// forkpty with a new 80 x 25 pseudo-terminal as the child's controlling terminal and
// standard files, TERM set in the child; the parent gets the master side in master.
pid_t ForkOnNewTerminal(int& master) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) setenv("TERM", "xterm-256color", 1);
  return pid;
}

struct Ending {
  int status = 0;
  termios after{};
  std::vector<int> tones;  // the SND_TONE values the device received, in order
};

// In a child on a new pseudo-terminal: the terminal started, the tone sounding, then `sig`.
Ending SignalWhileTheToneSounds(int sig) {
  Ending e;
  int tone[2];
  if (pipe(tone) != 0) {
    ADD_FAILURE() << "pipe";
    return e;
  }
  int master = -1;
  const pid_t pid = ForkOnNewTerminal(master);
  if (pid == 0) {
    close(tone[0]);
    try {
      Terminal terminal;
      PipeSpeakerSystem system(tone[1]);
      HeldTimers timers;
      LinuxSpeaker speaker(system, timers, 0);
      Terminal::SetSignalHook(&LinuxSpeaker::SilenceFromSignal);
      speaker.Click();  // the tone's start is in the pipe when Click returns
      if (speaker.way() != LinuxSpeaker::Way::Pcspkr) _exit(5);
      kill(getpid(), sig);  // handled before kill returns
      // SIGTERM and SIGINT ask for an orderly end; a second one ends the program at once.
      if (sig != SIGQUIT && terminal.TakeRequests().terminate != sig) _exit(4);
      kill(getpid(), sig);
      pause();
    } catch (...) {
    }
    _exit(3);
  }
  close(tone[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  waitpid(pid, &e.status, 0);
  tcgetattr(master, &e.after);
  close(master);
  input_event ev;
  while (read(tone[0], &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
    if (ev.type == EV_SND && ev.code == SND_TONE) e.tones.push_back(ev.value);
  }
  close(tone[0]);
  return e;
}

TEST(Ending, AFatalSignalStopsTheToneAndGivesTheTerminalBack) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {  // the first two asked twice (see above)
    const Ending e = SignalWhileTheToneSounds(sig);
    ASSERT_TRUE(WIFSIGNALED(e.status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(e.status), sig);
    EXPECT_EQ(e.tones, (std::vector<int>{LinuxSpeaker::kToneHz, 0})) << strsignal(sig);
    EXPECT_TRUE(e.after.c_lflag & ICANON) << strsignal(sig);
    EXPECT_TRUE(e.after.c_lflag & ECHO) << strsignal(sig);
  }
}

TEST(Ending, NoToneMeansNothingWrittenFromTheHandler) {
  int tone[2];
  ASSERT_EQ(pipe(tone), 0);
  fcntl(tone[0], F_SETFL, O_NONBLOCK);
  {
    PipeSpeakerSystem system(tone[1]);
    HeldTimers timers;
    LinuxSpeaker speaker(system, timers, 0);
    speaker.Click();
    speaker.Silence();
    LinuxSpeaker::SilenceFromSignal();  // the tone is already off: nothing more
  }
  close(tone[1]);
  std::vector<int> tones;
  input_event ev;
  while (read(tone[0], &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev))
    tones.push_back(ev.value);
  close(tone[0]);
  EXPECT_EQ(tones, (std::vector<int>{LinuxSpeaker::kToneHz, 0}));
}

// How a run of the whole program ended, told by the child that ran it.
struct RunEnd {
  std::string how;          // "end <how> <signal>", "failure <what>" or "returned"
  size_t writes = 0;        // port writes in all, the schedule's included
  bool sameWrites = false;  // the writes are exactly those made before the end began
  int status = -1;
};

// Reads what is there on fd into out; false at its end (or an error).
bool ReadSome(int fd, std::string& out) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) out.append(buf, static_cast<size_t>(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// The program after the schedule has sent 08:00's byte, on the real terminal (a new
// pseudo-terminal), its event loop, keyboard and window wired as main wires them, run in a
// child; `end` then ends it from outside: it types on the terminal or signals the child.
RunEnd EndTheRunningProgram(HeadlessProgram& h, const std::function<void(int master, pid_t)>& end) {
  RunEnd r;
  int report[2];
  if (pipe(report) != 0) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  int master = -1;
  const pid_t pid = ForkOnNewTerminal(master);
  if (pid == 0) {
    close(report[0]);
    const std::vector<PortWrite> before = h.p.port.writes;
    std::string how = "returned";
    try {
      Form1& f = h.p.form;
      TerminalApp app(WindowView{f.window, f.menus, f.drawOrder, f.tabOrder});
      app.loop().AddTimer(f.Timer1);
      WireEnding(h.p.state, {app.ui().onClose, app.afterEvent, app.onTerminate});
      h.p.state.redraw = [&app] { app.Redraw(); };
      app.ui().FocusFirst();
      app.Redraw();
      if (write(report[1], "R", 1) != 1) _exit(4);  // ready: keys and signals reach it now
      app.Run();
    } catch (const ProgramEnd& e) {
      how = std::string("end ") + e.how + " " + std::to_string(e.signal);
    } catch (const std::exception& e) {
      how = std::string("failure ") + e.what();
    }
    const std::string told = how + "\n" + std::to_string(h.p.port.writes.size()) + " " +
                             (h.p.port.writes == before ? "same" : "changed") + "\n";
    if (write(report[1], told.data(), told.size()) != static_cast<ssize_t>(told.size())) _exit(5);
    _exit(0);
  }
  close(report[1]);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty";
    close(report[0]);
    return r;
  }
  // Reads the screen (so the child never waits on it) and the report until both end; the
  // end is set going once the child says it is ready.
  std::string screen, told;
  bool reportOpen = true, screenOpen = true, ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((reportOpen || screenOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{report[0], static_cast<short>(reportOpen ? POLLIN : 0), 0},
                     {master, static_cast<short>(screenOpen ? POLLIN : 0), 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents) reportOpen = ReadSome(report[0], told);
    if (fds[1].revents) screenOpen = ReadSome(master, screen);
    if (!ended && !told.empty() && told[0] == 'R') {
      end(master, pid);
      ended = true;
    }
  }
  EXPECT_TRUE(ended) << "the program never got ready: " << told;
  if (reportOpen || screenOpen) kill(pid, SIGKILL);
  waitpid(pid, &r.status, 0);
  close(master);
  close(report[0]);
  std::istringstream in(told.substr(std::min<size_t>(1, told.size())));
  std::getline(in, r.how);
  std::string same;
  in >> r.writes >> same;
  r.sameWrites = same == "same";
  return r;
}

// Every way the program ends, driven through the running program, writes nothing to the
// port: the relays keep the byte the schedule sent last.
TEST(Ending, NoWayOfEndingWritesToThePort) {
  const auto typing = [](std::string bytes) {
    return [bytes](int master, pid_t) {
      if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "cannot type";
    };
  };
  const auto signalling = [](int sig) { return [sig](int, pid_t pid) { kill(pid, sig); }; };
  struct Way {
    const char* what;
    std::function<void(int, pid_t)> end;
    const char* how;  // as the child tells it
  } ways[] = {
      {"Exit in the File menu",
       typing("\x1b"
              "f\x1b[F\r"),
       "end Exit 0"},
      {"Ctrl+E", typing("\x05"), "end Exit 0"},
      {"a click on the Exit button", typing("\x1b[<0;65;23M"), "end Exit 0"},
      {"Close in the control menu", typing("\x1b \x1b[F\r"), "end Exit 0"},
      {"SIGTERM", signalling(SIGTERM), "end SIGTERM 15"},
      {"SIGINT", signalling(SIGINT), "end SIGINT 2"},
      // A command that fails part-way: the About box's handling throws.
      {"a failure inside a command", typing("\x01"), "failure the box failed"},
  };
  for (const Way& way : ways) {
    HeadlessProgram h;
    h.WriteFiles(TimeFileOf({{{3600 * 8, 3600 * 9}}}));  // 08:00 " 1", 09:00 " 0"
    h.Start({2026, 6, 15, 7, 59, 59, 0});
    for (int i = 0; i < 5; ++i) {
      h.p.clock.Advance(300);
      h.Tick();
    }
    ASSERT_EQ(h.p.port.writes.size(), 1u);
    h.p.messages.whileOpen = [](const std::string&) { throw std::runtime_error("the box failed"); };
    const RunEnd r = EndTheRunningProgram(h, way.end);
    ASSERT_TRUE(WIFEXITED(r.status)) << way.what << ": " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << way.what;
    EXPECT_EQ(r.how, way.how) << way.what;
    EXPECT_EQ(r.writes, 1u) << way.what;
    EXPECT_TRUE(r.sameWrites) << way.what;
  }
}

}  // namespace
}  // namespace korvel::test
