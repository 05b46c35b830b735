// The ways the program ends: a fatal signal stops a sounding pcspkr tone and gives the
// terminal back; no way of ending writes to the port, so the relays keep the last byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "program/program_end.h"
#include "app/wiring/commands.h"
#include "headless.h"
#include "platform/linux/linux_speaker.h"
#include "platform/linux/linux_system.h"
#include "platform/terminal/terminal.h"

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
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close(tone[0]);
    setenv("TERM", "xterm-256color", 1);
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
  while (read(tone[0], &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) tones.push_back(ev.value);
  close(tone[0]);
  EXPECT_EQ(tones, (std::vector<int>{LinuxSpeaker::kToneHz, 0}));
}

// Exit, the Exit button and a failure inside a command write nothing to the port: the relays
// keep the byte sent last.
TEST(Ending, NoWayOfEndingWritesToThePort) {
  for (int way = 0; way < 3; ++way) {
    HeadlessProgram h;
    h.WriteFiles(TimeFileOf({{{3600 * 8, 3600 * 9}}}));  // 08:00 " 1", 09:00 " 0"
    h.Start({2026, 6, 15, 7, 59, 59, 0});
    for (int i = 0; i < 5; ++i) {
      h.p.clock.Advance(300);
      h.Tick();
    }
    ASSERT_EQ(h.p.port.writes.size(), 1u);
    const std::vector<PortWrite> before = h.p.port.writes;
    if (way == 0) {
      EXPECT_THROW(ExitProgram(h.p.state), ProgramEnd);
    } else if (way == 1) {
      EXPECT_THROW(ExitAtOnce(h.p.state), ProgramEnd);
    }
    if (way == 2) {
      // A command that fails part-way (a message box whose handling throws).
      h.p.messages.whileOpen = [](const std::string&) { throw std::runtime_error("failure"); };
      EXPECT_THROW(ShowAbout(h.p.state), std::runtime_error);
    }
    EXPECT_EQ(h.p.port.writes, before) << way;
  }
}

}  // namespace
}  // namespace korvel::test
