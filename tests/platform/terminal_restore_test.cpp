// The real terminal on a pseudo-terminal: raw mode while the program runs, and the
// terminal given back on a normal end, an exception and a fatal signal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_surface.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

struct Outcome {
  std::string output;
  int status = 0;
  termios after{};
  bool rawWhileRunning = false;
};

// The byte the parent types once it has seen the terminal in raw mode.
constexpr char kSeenRaw = 'k';

// Runs `body` in a child on a new pseudo-terminal with the Terminal started. Once the
// parent has seen raw mode it types kSeenRaw, which Linger in the child waits for.
template <class Body>
Outcome RunOnPty(Body body) {
  Outcome o;
  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return o;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    try {
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  char buf[4096];
  while (true) {
    termios now{};
    if (!o.rawWhileRunning && tcgetattr(master, &now) == 0 && !(now.c_lflag & ICANON)) {
      o.rawWhileRunning = true;
      if (write(master, &kSeenRaw, 1) != 1) ADD_FAILURE() << "cannot type on the terminal";
    }
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0)
      o.output.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO: the child closed its side
  }
  waitpid(pid, &o.status, 0);
  tcgetattr(master, &o.after);
  close(master);
  return o;
}

void ExpectGivenBack(const Outcome& o) {
  EXPECT_TRUE(o.rawWhileRunning);
  EXPECT_TRUE(o.after.c_lflag & ICANON);
  EXPECT_TRUE(o.after.c_lflag & ECHO);
  EXPECT_TRUE(o.after.c_lflag & ISIG);
  EXPECT_TRUE(o.after.c_iflag & IXON);
  size_t enter = o.output.find("\x1b[?1049h");
  size_t leave = o.output.rfind("\x1b[?1049l");
  size_t mouseOff = o.output.rfind("\x1b[?1000l");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(enter, leave);
  EXPECT_NE(mouseOff, std::string::npos);
  EXPECT_NE(o.output.find("\x1b[?1006h"), std::string::npos);  // SGR mouse reports were on
}

// Keeps the child alive until the parent has seen its raw mode (it types kSeenRaw then), for
// at most five seconds; reads from the Terminal's own descriptor.
void Linger(Terminal& t) {
  pollfd p{t.inputFd(), POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 5000) > 0)
    if (read(t.inputFd(), &c, 1) == 1 && c == kSeenRaw) return;
  _exit(7);
}

TEST(TerminalRestore, NormalEnd) {
  Outcome o = RunOnPty([] {
    Terminal t;
    Linger(t);
  });
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, Exception) {
  Outcome o = RunOnPty([] {
    Terminal t;
    Linger(t);
    throw std::runtime_error("failure inside a command");
  });
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 3);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, FatalSignals) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
    Outcome o = RunOnPty([sig] {
      Terminal t;
      Linger(t);
      kill(getpid(), sig);  // handled before kill returns
      // SIGTERM and SIGINT first ask for an orderly end; a second one ends at once.
      if (sig != SIGQUIT && t.TakeRequests().terminate != sig) _exit(4);
      kill(getpid(), sig);
      pause();
    });
    ASSERT_TRUE(WIFSIGNALED(o.status)) << sig;
    EXPECT_EQ(WTERMSIG(o.status), sig);
    ExpectGivenBack(o);
  }
}

// Waits up to timeoutMs for the signal pipe to say the terminal hung up.
bool HangUpNoted(Terminal& t, int timeoutMs = 2000) {
  pollfd p{t.signalFd(), POLLIN, 0};
  do {
    if (t.TakeRequests().hangUp) return true;
  } while (poll(&p, 1, timeoutMs) > 0);
  return false;
}

TEST(TerminalRestore, AHangUpGivesTheTerminalBackAndTheProgramGoesOn) {
  Outcome o = RunOnPty([] {
    Terminal t;
    Linger(t);
    kill(getpid(), SIGHUP);
    if (!HangUpNoted(t)) _exit(4);
    t.Detach();
    if (t.attached()) _exit(5);  // still running: the schedule goes on here
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, AHangUpIgnoredByTheParentStaysIgnored) {
  Outcome o = RunOnPty([] {
    signal(SIGHUP, SIG_IGN);
    Terminal t;
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_IGN) _exit(4);
    Linger(t);
    kill(getpid(), SIGHUP);  // a handler would have run before kill returns
    if (HangUpNoted(t, 0)) _exit(5);
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, TheStandardDescriptorsKeepTheirFlags) {
  Outcome o = RunOnPty([] {
    const int before = fcntl(1, F_GETFL);
    {
      Terminal t;
      if (fcntl(1, F_GETFL) != before || fcntl(0, F_GETFL) != before) _exit(4);
      Linger(t);
      t.Suspend();
      if (fcntl(1, F_GETFL) != before) _exit(5);
      t.Resume();
    }
    if (fcntl(1, F_GETFL) != before || (before & O_NONBLOCK)) _exit(6);
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, StartsWithStandardInputAndOutputElsewhere) {
  Outcome o = RunOnPty([] {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    int file = open("/dev/null", O_WRONLY);
    dup2(file, 1);
    Terminal t;  // the controlling terminal, /dev/tty
    if (t.inputFd() < 0 || !isatty(t.inputFd())) _exit(4);
    Linger(t);
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalOutput, AsciiStandInsForEveryCharacterTheWindowUses) {
  ScreenFixture f;
  f.form.Frame1.SetVisible(true);
  f.form.Frame2.SetVisible(true);
  f.form.List1.SetVisible(true);
  for (int i = 0; i < 30; ++i) f.form.List1.AddItem(std::to_string(i));
  f.form.mnSendp.checked = true;
  f.form.relaycap[0].SetText("\x01\xC3\xA9");
  f.ui.FocusFirst();
  f.Alt('S');
  f.Draw();
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      char32_t c = TerminalSurface::Shown(f.screen.At(x, y).ch, false);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << x << "," << y;
      EXPECT_EQ(TerminalSurface::Shown(f.screen.At(x, y).ch, true), f.screen.At(x, y).ch);
    }
  EXPECT_EQ(TerminalSurface::Shown(U'\u250C', false), U'+');
  EXPECT_EQ(TerminalSurface::Shown(U'\u2500', false), U'-');
  EXPECT_EQ(TerminalSurface::Shown(U'\u2502', false), U'|');
  EXPECT_EQ(TerminalSurface::Shown(U'\u221A', false), U'x');
  EXPECT_EQ(TerminalSurface::Shown(U'\u00E9', false), U'?');
}

}  // namespace
}  // namespace korvel::test
