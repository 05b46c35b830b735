// The real terminal on a pseudo-terminal: raw mode while the program runs, and the
// terminal given back on a normal end, an exception and a fatal signal.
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

#include "platform/terminal/ncurses_surface.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

struct Outcome {
  std::string output;
  int status = 0;
  termios after{};
  bool rawWhileRunning = false;
};

// Runs `body` in a child on a new pseudo-terminal with the Terminal started.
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
    if (tcgetattr(master, &now) == 0 && !(now.c_lflag & ICANON)) o.rawWhileRunning = true;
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

// Keeps the child alive until its raw mode has been seen.
void Linger() { usleep(150000); }

TEST(TerminalRestore, NormalEnd) {
  Outcome o = RunOnPty([] {
    Terminal t;
    Linger();
  });
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, Exception) {
  Outcome o = RunOnPty([] {
    Terminal t;
    Linger();
    throw std::runtime_error("failure inside a command");
  });
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 3);
  ExpectGivenBack(o);
}

TEST(TerminalRestore, FatalSignals) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Outcome o = RunOnPty([sig] {
      Terminal t;
      Linger();
      kill(getpid(), sig);
      pause();
    });
    ASSERT_TRUE(WIFSIGNALED(o.status)) << sig;
    EXPECT_EQ(WTERMSIG(o.status), sig);
    ExpectGivenBack(o);
  }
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
      char32_t c = NcursesSurface::Shown(f.screen.At(x, y).ch, false);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << x << "," << y;
      EXPECT_EQ(NcursesSurface::Shown(f.screen.At(x, y).ch, true), f.screen.At(x, y).ch);
    }
  EXPECT_EQ(NcursesSurface::Shown(U'\u250C', false), U'+');
  EXPECT_EQ(NcursesSurface::Shown(U'\u2500', false), U'-');
  EXPECT_EQ(NcursesSurface::Shown(U'\u2502', false), U'|');
  EXPECT_EQ(NcursesSurface::Shown(U'\u221A', false), U'x');
  EXPECT_EQ(NcursesSurface::Shown(U'\u00E9', false), U'?');
}

}  // namespace
}  // namespace korvel::test
