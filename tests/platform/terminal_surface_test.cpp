// The surface on a terminal that may stop reading: what it sends, and that a stalled
// terminal gets one up-to-date update when it reads again instead of a backlog. The
// "terminal" is a pipe with a small buffer, read into a tiny emulator that knows the few
// strings the test capabilities below use.
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_surface.h"
#include "platform/utf8.h"

namespace korvel::test {
namespace {

TermCaps TestCaps() {
  TermCaps c;
  c.cup = "\x1b[%p1%d;%p2%dH";  // zero-based row;column
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.sgr0 = "\x1b[m";
  c.rev = "\x1b[7m";
  c.bold = "\x1b[1m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.clear = "\x1b[J";
  c.colors = 8;
  c.autoMargins = true;
  c.eatNewline = true;
  return c;
}

// Knows cursor moves, SGR (ignored), the caret modes, clear and printable UTF-8.
struct MiniTerminal {
  std::vector<std::string> rows = std::vector<std::string>(25, std::string(80, '?'));
  int x = 0, y = 0;
  std::string partial;
  void Feed(const std::string& bytes) {
    partial += bytes;
    size_t i = 0;
    while (i < partial.size()) {
      if (partial[i] == '\x1b') {
        size_t end = partial.find_first_of("HmJlh", i);
        if (end == std::string::npos) break;  // the rest comes with the next read
        std::string seq = partial.substr(i + 2, end - i - 2);
        if (partial[end] == 'H') {
          y = std::stoi(seq.substr(0, seq.find(';')));
          x = std::stoi(seq.substr(seq.find(';') + 1));
        } else if (partial[end] == 'J') {
          rows.assign(25, std::string(80, ' '));
        }
        i = end + 1;
      } else {
        if (y < 25 && x < 80) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = partial[i];
        ++x;
        ++i;
      }
    }
    partial.erase(0, i);
  }
};

struct PipeTerminal {
  int fds[2] = {-1, -1};
  MiniTerminal screen;
  PipeTerminal() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);  // the smallest buffer the kernel gives
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~PipeTerminal() {
    close(fds[0]);
    close(fds[1]);
  }
  // Reads everything waiting; the number of bytes.
  size_t Read() {
    size_t total = 0;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
      screen.Feed(std::string(buf, static_cast<size_t>(n)));
      total += static_cast<size_t>(n);
    }
    return total;
  }
};

// A surface of 80 x 25 with the test capabilities, writing to a pipe terminal.
struct SurfaceOnPipe {
  PipeTerminal term;
  TermCaps caps = TestCaps();
  TerminalOutput out{term.fds[1]};
  TerminalSurface surface{caps, out, true, 80, 25};
};

void Show(TerminalSurface& s, const std::vector<std::string>& rows) {
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      s.Put(x, y,
            Cell{static_cast<char32_t>(rows[static_cast<size_t>(y)][static_cast<size_t>(x)])});
  s.PlaceCaret(-1, -1, false);
  s.Flush();
}

std::vector<std::string> Frame(int n) {
  std::vector<std::string> rows(25, std::string(80, '.'));
  const std::string text = "tick " + std::to_string(n);
  rows[17].replace(1, text.size(), text);
  rows[static_cast<size_t>(n % 25)][static_cast<size_t>(n % 80)] = '#';
  return rows;
}

TEST(TerminalSurface, AChangedCellCostsAMoveAndTheCharacterOnly) {
  SurfaceOnPipe t;
  std::vector<std::string> rows(25, std::string(80, '.'));
  Show(t.surface, rows);
  t.term.Read();
  EXPECT_EQ(t.term.screen.rows, rows);

  rows[17][9] = '7';
  Show(t.surface, rows);
  std::string sent;
  char buf[256];
  ssize_t n = read(t.term.fds[0], buf, sizeof buf);
  ASSERT_GT(n, 0);
  sent.assign(buf, static_cast<size_t>(n));
  // No attribute reset, no colours again: the terminal still has them from the last update.
  EXPECT_EQ(sent, "\x1b[17;9H7");
  // Nothing changed: nothing sent.
  Show(t.surface, rows);
  EXPECT_EQ(read(t.term.fds[0], buf, sizeof buf), -1);
}

TEST(TerminalSurface, AStalledTerminalGetsOneUpToDateUpdateWhenItReadsAgain) {
  SurfaceOnPipe t;
  Show(t.surface, Frame(0));
  t.term.Read();
  ASSERT_EQ(t.term.screen.rows, Frame(0));

  // The terminal stops reading: two thousand updates later the queue holds no more than one
  // update's worth, and every Flush returned at once.
  size_t most = 0;
  for (int i = 1; i <= 2000; ++i) {
    Show(t.surface, Frame(i));
    most = std::max(most, t.out.queued());
  }
  EXPECT_TRUE(t.out.Pending());
  EXPECT_LT(most, 200u);

  // It reads again: what arrives is the pipe's buffer, the rest of that one update and one
  // more update to the newest frame, which is what the terminal then shows.
  size_t got = t.term.Read();
  Show(t.surface, Frame(2000));
  got += t.term.Read();
  Show(t.surface, Frame(2000));
  got += t.term.Read();
  EXPECT_LT(got, 4096u + 400u);
  EXPECT_EQ(t.term.screen.rows, Frame(2000));
}

// Fills the pipe as a terminal that stopped reading has its buffer filled. The bytes written.
size_t FillUp(int fd) {
  const std::string junk(512, 'z');
  size_t total = 0;
  ssize_t n;
  while ((n = write(fd, junk.data(), junk.size())) > 0) total += static_cast<size_t>(n);
  return total;
}

// A display hands over only the cells that changed, once: a change put while the terminal
// did not read still reaches it, by a later Flush that has nothing new.
TEST(TerminalSurface, ACellPutWhileTheTerminalStalledGoesOutWhenItReadsAgain) {
  SurfaceOnPipe t;
  Show(t.surface, Frame(0));
  t.term.Read();
  const size_t junk = FillUp(t.term.fds[1]);
  t.surface.Put(5, 3, Cell{U'A'});
  t.surface.Flush();
  t.surface.Put(70, 20, Cell{U'B'});
  t.surface.Flush();
  size_t got = 0;
  for (int i = 0; i < 3; ++i) {
    got += t.term.Read();
    t.surface.Flush();
  }
  got += t.term.Read();
  std::vector<std::string> want = Frame(0);
  want[3][5] = 'A';
  want[20][70] = 'B';
  EXPECT_EQ(t.term.screen.rows, want);
  EXPECT_LT(got - junk, 64u);  // the two cells, not the screen
}

TEST(TerminalSurface, TheWholeFrameGoesOutAfterInvalidate) {
  SurfaceOnPipe t;
  Show(t.surface, Frame(3));
  t.term.Read();
  t.term.screen.rows.assign(25, std::string(80, '?'));  // the screen was spoilt (a shell ran)
  t.surface.Invalidate();
  for (int i = 0; i < 3 && t.term.screen.rows != Frame(3); ++i) {
    Show(t.surface, Frame(3));
    t.term.Read();
  }
  EXPECT_EQ(t.term.screen.rows, Frame(3));
}

TEST(TerminalSurface, AWholeScreenSupersededBeforeAnyOfItWentOutIsNeverSent) {
  SurfaceOnPipe t;
  Show(t.surface, Frame(0));
  t.term.Read();
  const size_t junk = FillUp(t.term.fds[1]);

  // Resized twice while the terminal does not read: each needs the whole screen again.
  t.surface.Invalidate();
  Show(t.surface, Frame(1));
  const size_t whole = t.out.queued();
  ASSERT_GT(whole, 2000u);
  t.surface.Invalidate();
  Show(t.surface, Frame(2));
  EXPECT_LE(t.out.queued(), whole + 16);

  size_t got = t.term.Read();
  for (int i = 0; i < 3; ++i) {
    Show(t.surface, Frame(2));
    got += t.term.Read();
  }
  EXPECT_LE(got - junk, whole + 16);  // one whole screen, not two
  EXPECT_EQ(t.term.screen.rows, Frame(2));
}

TEST(TerminalOutput, BytesThatMustGoOutAreNeverDiscarded) {
  PipeTerminal term;
  TerminalOutput out(term.fds[1]);
  const size_t junk = FillUp(term.fds[1]);
  out.SendKept("<modes>");
  out.Send("<update>");
  EXPECT_FALSE(out.Flush());
  EXPECT_FALSE(out.DiscardUnstarted());
  EXPECT_EQ(out.queued(), 7u);
  std::string all;
  char buf[4096];
  for (int i = 0; i < 20 && !out.Flush(); ++i) {
    ssize_t n;
    while ((n = read(term.fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  }
  ssize_t n;
  while ((n = read(term.fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(all.substr(junk), "<modes>");
}

// A screen update cut in two would leave the terminal inside an escape sequence: once any of
// it has gone out, the rest follows, whatever supersedes it.
TEST(TerminalOutput, AnUpdateThatBeganToGoOutIsSentWhole) {
  PipeTerminal term;  // takes 4096 bytes until it is read
  TerminalOutput out(term.fds[1]);
  std::string update;
  for (int i = 0; update.size() < 10000; ++i) update += "\x1b[" + std::to_string(i % 25) + ";1H#";
  update.resize(10000);
  out.Send(update);
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.queued(), 10000u - 4096u);
  EXPECT_FALSE(out.DiscardUnstarted());  // a newer whole screen would replace it here
  EXPECT_EQ(out.queued(), 10000u - 4096u);
  std::string all;
  char buf[4096];
  for (int i = 0; i < 20 && !out.Flush(); ++i) {
    ssize_t n;
    while ((n = read(term.fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  }
  ssize_t n;
  while ((n = read(term.fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(all.size(), 10000u);
  EXPECT_EQ(all, update);
}

TEST(TerminalSurface, ATerminalThatIsGoneIsNotWrittenTo) {
  SurfaceOnPipe t;
  close(t.term.fds[0]);
  t.term.fds[0] = -1;
  signal(SIGPIPE, SIG_IGN);
  Show(t.surface, Frame(1));  // EPIPE: the terminal is lost
  EXPECT_TRUE(t.out.Lost());
  EXPECT_FALSE(t.out.Pending());
  Show(t.surface, Frame(2));
  EXPECT_FALSE(t.out.Pending());
}

}  // namespace
}  // namespace korvel::test

namespace korvel::test {
namespace {

TermCaps CapsOf(const char* type) {
  int err = 0;
  EXPECT_EQ(setupterm(const_cast<char*>(type), 2, &err), OK) << type;
  TermCaps caps = TermCaps::FromTerminfo();
  del_curterm(cur_term);
  cur_term = nullptr;
  return caps;
}

TEST(TermCaps, WhatEachTerminalTypeLacksAndNoPaddingInTheStrings) {
  struct Row {
    const char* type;
    bool canShowWindow;
    const char* gotoRow5Col4;
  } rows[] = {
      {"xterm-256color", true, "\x1b[5;4H"},
      {"vt100", true, "\x1b[5;4H"},  // its cup carries a padding delay, never sent
      {"linux", true, "\x1b[5;4H"},
      {"dumb", false, ""},
  };
  for (const Row& r : rows) {
    TermCaps caps = CapsOf(r.type);
    EXPECT_EQ(!caps.Missing().has_value(), r.canShowWindow)
        << r.type << ": " << caps.Missing().value_or("");
    EXPECT_EQ(caps.Goto(3, 4), r.gotoRow5Col4) << r.type;
    for (const std::string* s : {&caps.sgr0, &caps.rev, &caps.clear, &caps.cup})
      EXPECT_EQ(s->find("$<"), std::string::npos) << r.type << ": " << *s;
  }
  EXPECT_NE(CapsOf("dumb").Missing().value_or("").find("move the cursor"), std::string::npos);
}

}  // namespace
}  // namespace korvel::test
