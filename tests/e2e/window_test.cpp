// The real korvel binary in an 80 x 25 terminal: the window, the ways out, a too-small
// terminal, the menus.
#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using WindowTest = KorvelTest;

TEST_F(WindowTest, ShowsTheWindowWithItsTitleMenuBarAndButtonsInPlace) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());

  struct Placed {
    const char* caption;
    ScreenBox box;
  };
  const Placed placed[] = {
      {"Send Next", WindowControl(57, 16, 13, 3)},      // Command5
      {"Send Previous", WindowControl(41, 16, 16, 3)},  // Command8
      {"Reset", WindowControl(41, 19, 16, 3)},          // Command1
      {"Help", WindowControl(29, 19, 12, 3)},           // Command10
      {"Exit", WindowControl(57, 19, 13, 3)},           // Command9
      {"Time to go", WindowControl(11, 16, 12, 1)},     // Label6
      {"Next Time", WindowControl(24, 16, 12, 1)},      // Label7
  };
  for (const Placed& p : placed) {
    // The caption inside its control's cells (menu titles on row 1 do not count).
    bool found = false;
    for (Position at : h_.FindAll(p.caption)) {
      found = found ||
              (at.row >= 2 && p.box.Holds(at, static_cast<int>(std::string(p.caption).size())));
    }
    EXPECT_TRUE(found) << '"' << p.caption << "\" not inside its control at column " << p.box.col
                       << ", row " << p.box.row << "\n"
                       << h_.Dump();
  }

  // Every control is black on light grey (palette 0 on 7).
  auto label = h_.Find("Time to go");
  ASSERT_TRUE(label);
  for (int i = 0; i < 10; ++i) {
    const Cell cell = h_.CellAt(label->row, label->col + i);
    EXPECT_EQ(cell.ShownFg().index, 0) << "column " << label->col + i;
    EXPECT_EQ(cell.ShownBg().index, 7) << "column " << label->col + i;
  }
}

TEST_F(WindowTest, CtrlEEndsWithStatusZeroAndRestoresTheTerminal) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  // The program has the terminal in raw mode, so "restored" below means something.
  const TerminalState running = h_.Terminal();
  EXPECT_FALSE(running.canonical) << running;
  EXPECT_FALSE(running.echo) << running;

  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

TEST_F(WindowTest, TheExitButtonEndsWithStatusZeroAndRestoresTheTerminal) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  const ScreenBox exitButton = WindowControl(57, 19, 13, 3);
  h_.Click(exitButton.row + 1, exitButton.col + exitButton.width / 2);
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

TEST_F(WindowTest, SigtermEndsTheProgramAndRestoresTheTerminal) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  EXPECT_FALSE(h_.Terminal().canonical);
  h_.Signal(SIGTERM);
  auto status = h_.WaitExit();
  ASSERT_TRUE(status) << "SIGTERM did not end the program\n" << h_.Dump();
  EXPECT_TRUE(TerminalRestored()) << *status;
}

// Too narrow, too short, both: a notice instead of the window; back at 80 x 25 the whole
// window is drawn again.
TEST_F(WindowTest, ATerminalBelow80x25ShowsANoticeAndTheWindowComesBack) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  struct Size {
    int rows, cols;
  };
  for (Size small : {Size{24, 80}, Size{25, 79}, Size{20, 60}}) {
    h_.Resize(small.rows, small.cols);
    EXPECT_TRUE(h_.WaitFor([&] { return TooSmallNoticeShown() && !h_.Contains("Send Next"); }))
        << small.cols << " x " << small.rows << ": no notice\n"
        << h_.Dump();
    h_.Resize(25, 80);
    EXPECT_TRUE(WindowShown()) << "after " << small.cols << " x " << small.rows;
    EXPECT_FALSE(TooSmallNoticeShown()) << h_.Dump();
  }
  EXPECT_TRUE(h_.Running());
}

TEST_F(WindowTest, F10OpensAMenuAndEscClosesIt) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  ASSERT_FALSE(MenuOpen()) << h_.Dump();
  h_.Press(Key::F10);
  ASSERT_TRUE(h_.WaitFor([&] { return MenuOpen(); })) << "F10 opened no menu\n" << h_.Dump();
  h_.Press(Key::Esc);
  EXPECT_TRUE(h_.WaitFor([&] { return !MenuOpen(); })) << "Esc left the menu open\n" << h_.Dump();
  EXPECT_TRUE(WindowComplete()) << h_.Dump();
  EXPECT_TRUE(h_.Running());
}

// F10 opens the first menu; the Right and Left arrows visit all four, each showing its own
// items and key hints (and no other menu's).
TEST_F(WindowTest, TheArrowKeysGoThroughEveryMenu) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  struct MenuItems {
    const char* title;
    std::vector<const char*> texts;
    std::vector<const char*> hints;
  };
  const std::vector<MenuItems> menus = {
      {"File", {"Open", "Save", "Save As", "Shell", "Exit"}, {"Ctrl+O", "Ctrl+L", "Ctrl+E"}},
      {"Settings", {"Send Previous on Start", "Options"}, {"Ctrl+S"}},
      {"Send", {"Send Next", "Send Previous", "Reset"}, {"Ctrl+N", "Ctrl+P", "Ctrl+R"}},
      {"Help", {"Help", "About Korvel"}, {"Ctrl+H", "Ctrl+A"}},
  };
  // The menu that is open: all its hints shown and no other menu's (a screen caught in the
  // middle of an update can show both).
  auto openMenu = [&]() -> int {
    int open = -1;
    for (size_t m = 0; m < menus.size(); ++m) {
      size_t shown = 0;
      for (const char* hint : menus[m].hints) shown += h_.Contains(hint) ? 1u : 0u;
      if (shown == menus[m].hints.size() && open == -1) {
        open = static_cast<int>(m);
      } else if (shown > 0) {
        return -1;
      }
    }
    return open;
  };
  h_.Press(Key::F10);
  ASSERT_TRUE(h_.WaitFor([&] { return openMenu() >= 0; })) << "F10 opened no single menu\n"
                                                           << h_.Dump();
  // Right through the four menus from the first, then Left back to it (what lies beyond the
  // ends, such as the control-menu box's menu, is the renderer's choice).
  ASSERT_EQ(openMenu(), 0) << "F10 should open the first menu\n" << h_.Dump();
  std::set<int> seen;
  int current = 0;
  const struct {
    Key key;
    int step;
  } moves[] = {{Key::Right, 1}, {Key::Right, 1}, {Key::Right, 1},
               {Key::Left, -1}, {Key::Left, -1}, {Key::Left, -1}};
  for (const auto& move : moves) {
    const MenuItems& menu = menus[static_cast<size_t>(current)];
    seen.insert(current);
    for (const char* text : menu.texts) {
      EXPECT_TRUE(h_.Contains(text)) << menu.title << ": " << text << "\n" << h_.Dump();
    }
    const int next = current + move.step;
    h_.Press(move.key);
    ASSERT_TRUE(h_.WaitFor([&] { return openMenu() == next; }))
        << (move.step > 0 ? "Right" : "Left") << " from " << menu.title << " did not open "
        << menus[static_cast<size_t>(next)].title << " alone\n"
        << h_.Dump();
    current = next;
  }
  EXPECT_EQ(seen.size(), menus.size());
  h_.Press(Key::Esc);
  EXPECT_TRUE(h_.WaitFor([&] { return !MenuOpen(); })) << h_.Dump();
}

}  // namespace
}  // namespace korvel::e2e
