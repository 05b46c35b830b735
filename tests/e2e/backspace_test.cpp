// The backspace key of a terminal that sends byte 8 for it (TERM=vt100, whose terminfo kbs is
// ^H): in a text box it deletes a character instead of opening Help, and Help stays on F1.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using BackspaceTest = KorvelTest;

// n characters of the screen from (row, col).
std::string ScreenCells(const PtyHarness& h, int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += h.CellAt(row, col + i).text;
  return s;
}

TEST_F(BackspaceTest, OnAVt100BackspaceDeletesInATextBoxAndF1IsHelp) {
  KORVEL_E2E_REQUIRE(std::system("infocmp vt100 >/dev/null 2>&1") == 0
                         ? ""
                         : "no terminal description for vt100 (ncurses-base)");
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel({{"TERM", "vt100"}})) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('s'));
  ASSERT_TRUE(h_.WaitForText("LPT Port (Dec.)")) << h_.Dump();
  // Text3, the port address " 888" read as "888": the settings panel sits at (1, 1) and its
  // children one cell inside its border.
  const ScreenBox text3 = WindowControl(1 + 1 + 18, 1 + 1 + 0, 37, 1);
  const int textCol = text3.col + 1;  // after the box's "["
  ASSERT_TRUE(h_.WaitFor([&] { return ScreenCells(h_, text3.row, textCol, 4) == "888 "; }))
      << h_.Dump();
  h_.Click(text3.row, textCol + 10);  // past the end: the caret after "888"
  h_.Type("9");
  ASSERT_TRUE(h_.WaitFor([&] { return ScreenCells(h_, text3.row, textCol, 5) == "8889 "; }))
      << h_.Dump();

  // The vt100's backspace key: byte 8.
  h_.Send("\x08");
  EXPECT_TRUE(h_.WaitFor([&] { return ScreenCells(h_, text3.row, textCol, 5) == "888  "; }))
      << "backspace did not delete\n"
      << h_.Dump();
  h_.Send("\x08");
  EXPECT_TRUE(h_.WaitFor([&] { return ScreenCells(h_, text3.row, textCol, 4) == "88  "; }))
      << h_.Dump();
  EXPECT_FALSE(h_.Contains("Use TAB key")) << "backspace opened Help\n" << h_.Dump();

  // F1 (the vt100's ESC O P) opens Help; Enter closes it and the text is as it was.
  h_.Send("\x1bOP");
  ASSERT_TRUE(h_.WaitForText("Use TAB key")) << h_.Dump();
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("Use TAB key")) << h_.Dump();
  EXPECT_TRUE(h_.WaitFor([&] { return ScreenCells(h_, text3.row, textCol, 4) == "88  "; }))
      << h_.Dump();
}

}  // namespace
}  // namespace korvel::e2e
