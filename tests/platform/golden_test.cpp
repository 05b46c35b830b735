// Golden screens of the main window: each expected screen is written out from the layout of
// the window (positions, sizes, captions), not taken from the renderer.
#include <gtest/gtest.h>

#include <cstdio>

#include "screen_fixture.h"

namespace korvel::test {
namespace {

// The window as it comes up, written out from its layout (positions, sizes, captions); the
// other screens say the rows in which they differ from it.
// clang-format off
const std::vector<std::string> kNewWindow = {
    "[-]                                  Korvel                               [▼][▲]",
    "│ File  Settings  Send  Help                                                   │",
    "│ [Relay No. 1      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 2      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 3      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 4      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 5      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 6      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 7      ][ ]                                                       │",
    "│                                                                              │",
    "│ [Relay No. 8      ][ ]                                                       │",
    "│                                    Label1                                    │",
    "│ Time       Time to go   Next Time       ┌──────────────┐┌───────────┐        │",
    "│                                         │Send Previous ││ Send Next │        │",
    "│                                         └──────────────┘└───────────┘        │",
    "│Last Time Se  Last Data S    ┌──────────┐┌──────────────┐┌───────────┐        │",
    "│                             │   Help   ││    Reset     ││   Exit    │        │",
    "│                             └──────────┘└──────────────┘└───────────┘        │",
    "└──────────────────────────────────────────────────────────────────────────────┘",
};
// clang-format on

// The new window with the rows given (row number, the whole row) in place of its own.
std::vector<std::string> NewWindowWith(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> screen = kNewWindow;
  for (const auto& [y, row] : rows) screen.at(static_cast<size_t>(y)) = row;
  return screen;
}

TEST(Golden, NewWindow) {
  ScreenFixture f;
  f.Draw();
  ExpectScreen(f.screen, kNewWindow);
  // Every cell light grey with black text.
  for (auto [x, y] : {std::pair{0, 0}, {37, 0}, {3, 2}, {22, 2}, {50, 19}, {79, 24}, {40, 10}}) {
    Cell c = f.screen.At(x, y);
    EXPECT_EQ(c.fg, kBlack) << x << "," << y;
    EXPECT_EQ(c.bg, kLightGrey) << x << "," << y;
    EXPECT_FALSE(c.reverse) << x << "," << y;
  }
}

TEST(Golden, SettingsPanelAboveTheOutputPanels) {
  ScreenFixture f;
  f.form.Frame1.SetVisible(true);
  f.form.Frame2.SetVisible(true);
  f.form.Frame3.SetVisible(true);
  f.form.Frame3.Move(1, 1);
  f.Draw();
  // clang-format off
  ExpectScreen(f.screen, NewWindowWith({
      { 2, "│ [Relay No. 1      ][ ]                    ┌Next Output────────┐┌Output──┐    │"},
      { 3, "│ ┌Settings───────────────────────────────────────────────┐ 2   ││ [ ]    │    │"},
      { 4, "│ │LPT Port (Dec.)   [Text3                              ]│ 3   ││ [ ]    │    │"},
      { 5, "│ │Time File         [Text8                              ]│ 4   ││ [ ]    │    │"},
      { 6, "│ │Send Previous     [Text9                              ]│ 5   ││ [ ]    │    │"},
      { 7, "│ │                  [Text10                             ]│ 6   ││ [ ]    │    │"},
      { 8, "│ │                  [Text11                             ]│ 7   ││ [ ]    │    │"},
      { 9, "│ │                  [Text12                             ]│ 8   ││ [ ]    │    │"},
      {10, "│ │ ┌────────┐       [Text13                             ]│ 9   ││ [ ]    │    │"},
      {11, "│ │ │  Save  │       [Text14                             ]│     ││[Text]  │    │"},
      {12, "│ │ └────────┘       [Text15                             ]│────┐││┌────┐  │    │"},
      {13, "│ │ ┌────────┐       [Text16                             ]│end ││││Send│  │    │"},
      {14, "│ │ │  Done  │                                            │────┘││└────┘  │    │"},
      {15, "│ │ └────────┘                                            │     ││        │    │"},
      {16, "│ └───────────────────────────────────────────────────────┘─────┘└────────┘    │"},
  }));
  // clang-format on
}

TEST(Golden, PleaseWaitBox) {
  ScreenFixture f;
  f.form.Frame4.SetVisible(true);
  f.Draw();
  // clang-format off
  ExpectScreen(f.screen, NewWindowWith({
      { 5, "│          ┌─────────────────────────────────┐                                 │"},
      { 6, "│ [Relay No│                                 │                                 │"},
      { 7, "│          │  ┌───────────────────────────┐  │                                 │"},
      { 8, "│ [Relay No│  │Please wait while files are│  │                                 │"},
      { 9, "│          │  │loaded and time relay data │  │                                 │"},
      {10, "│ [Relay No│  │is processed               │  │                                 │"},
      {11, "│          │  │                           │  │                                 │"},
      {12, "│ [Relay No│  │                           │  │                                 │"},
      {13, "│          │  └───────────────────────────┘  │                                 │"},
      {14, "│ [Relay No│                                 │                                 │"},
      {15, "│          └─────────────────────────────────┘                                 │"},
  }));
  // clang-format on
}

TEST(Golden, FileMenuOpen) {
  ScreenFixture f;
  f.Alt('F');
  f.Draw();
  // clang-format off
  ExpectScreen(f.screen, NewWindowWith({
      { 2, "│┌──────────────────┐[ ]                                                       │"},
      { 3, "││ Open      Ctrl+O │                                                          │"},
      { 4, "││ Save             │[ ]                                                       │"},
      { 5, "││ Save As          │                                                          │"},
      { 6, "││ Shell     Ctrl+L │[ ]                                                       │"},
      { 7, "││ Exit      Ctrl+E │                                                          │"},
      { 8, "│└──────────────────┘[ ]                                                       │"},
      }));
  // The open title and the highlighted first item are in reverse video; the disabled
  // items are dimmed.
  for (int x = 1; x <= 6; ++x) EXPECT_TRUE(f.screen.At(x, 1).reverse) << x;
  EXPECT_FALSE(f.screen.At(7, 1).reverse);
  for (int x = 2; x <= 19; ++x) EXPECT_TRUE(f.screen.At(x, 3).reverse) << x;
  EXPECT_EQ(f.screen.At(3, 3).fg, kBlack);
  EXPECT_EQ(f.screen.At(3, 4).fg, kDarkGrey);  // "Save"
  EXPECT_EQ(f.screen.At(3, 5).fg, kDarkGrey);  // "Save As"
  EXPECT_EQ(f.screen.At(3, 6).fg, kBlack);     // "Shell"
  EXPECT_EQ(f.screen.At(3, 4).bg, kLightGrey);
}

TEST(Golden, CheckMarkOfSendPreviousOnStart) {
  ScreenFixture f;
  f.form.mnSendp.checked = true;
  f.Alt('S');
  f.Draw();
  // Settings opens below its title at column 7: the check mark column, then the text; the
  // hint column starts three blanks after the longest text.
  EXPECT_EQ(f.screen.At(8, 3).ch, U'\u221A');
  EXPECT_EQ(f.screen.At(9, 3).ch, U'S');
  EXPECT_EQ(f.screen.At(8, 4).ch, U' ');           // Options: no mark
  EXPECT_EQ(f.screen.At(9 + 22 + 3, 4).ch, U'C');  // "Ctrl+S" in the hint column
  f.form.mnSendp.checked = false;
  f.Draw();
  EXPECT_EQ(f.screen.At(8, 3).ch, U' ');
}

TEST(Golden, HelpMenuWithAboutAndItsHint) {
  ScreenFixture f;
  f.Alt('H');
  f.Draw();
  // "Help" is the fourth title, at column 24; its box starts one cell left of it.
  EXPECT_EQ(Cells(f.screen, 23, 2, 25), "┌───────────────────────┐");
  EXPECT_EQ(Cells(f.screen, 23, 3, 25), "│ Help           Ctrl+H │");
  EXPECT_EQ(Cells(f.screen, 23, 4, 25), "│ About Korvel   Ctrl+A │");
  EXPECT_EQ(Cells(f.screen, 23, 5, 25), "└───────────────────────┘");
}

TEST(Golden, FocusMarkerOnTheFirstControlOfTheTabOrder) {
  ScreenFixture f;
  f.ui.FocusFirst();  // Command5, "Send Next"
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 58, 18, 13), "╔═══════════╗");
  EXPECT_EQ(Cells(f.screen, 58, 19, 13), "║ Send Next ║");
  EXPECT_EQ(Cells(f.screen, 58, 20, 13), "╚═══════════╝");
  for (int x = 59; x <= 69; ++x) EXPECT_TRUE(f.screen.At(x, 19).reverse) << x;
  // The other buttons keep their single line.
  EXPECT_EQ(Cells(f.screen, 42, 18, 16), "┌──────────────┐");
  EXPECT_FALSE(f.screen.At(50, 19).reverse);
}

TEST(Golden, UnsafeTextIsDrawnAsPlaceholders) {
  ScreenFixture f;
  // An escape sequence, a control character, a lone continuation byte, a truncated
  // sequence and an overlong encoding of "/".
  f.form.relaycap[0].SetText(
      "a\x1b[2Jb\x07"
      "c\x80"
      "d\xE2\x82"
      "e\xC0\xAF");
  f.form.Label1.caption = "x\ty\r\nz\xC3\xA9";
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 2, 2, 19), "[a�[2Jb�c�d�e�    ]");
  EXPECT_EQ(Cells(f.screen, 37, 17, 8), "x�y��zé ");
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) EXPECT_GE(f.screen.At(x, y).ch, U' ') << x << "," << y;
}

TEST(Golden, ChecksAndGrayedBoxes) {
  ScreenFixture f;
  f.form.Frame1.SetVisible(true);
  f.form.chk[7].value = CheckBox::kChecked;   // top row of the Next Output panel
  f.form.chk[0].value = CheckBox::kGrayed;    // bottom row
  f.form.chkg[0].value = CheckBox::kChecked;  // bottom indicator, beside "Relay No. 8"
  f.form.chk[6].caption = "a relay name that is too long";
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 46, 3, 16), "[X] bit 0 pin 2 ");
  EXPECT_EQ(Cells(f.screen, 46, 4, 16), "[ ] a relay name");  // cut at the box's width
  EXPECT_EQ(Cells(f.screen, 46, 10, 16), "[#] bit 7 pin 9 ");
  EXPECT_EQ(Cells(f.screen, 2, 16, 22), "[Relay No. 8      ][X]");
}

TEST(Golden, ListBoxesWithSelectionAndScrollBar) {
  ScreenFixture f;
  f.form.List1.SetVisible(true);
  f.form.List2.SetVisible(true);
  for (int i = 0; i < 20; ++i) {
    char t[16];
    std::snprintf(t, sizeof t, "%02d:00:00", i);
    f.form.List1.AddItem(t);
    f.form.List2.AddItem(" " + std::to_string(i));
  }
  f.form.List1.SetSelected(15);  // scrolls rows 3..15 into view (13 rows)
  f.Draw();
  // List1 at screen column 25, List2 at 36 sharing its left border with List1's right one.
  EXPECT_EQ(Cells(f.screen, 25, 2, 19), "┌──────────┌──────┐");
  EXPECT_EQ(Cells(f.screen, 25, 3, 12), "│03:00:00 ▲│");
  EXPECT_EQ(Cells(f.screen, 25, 15, 12), "│15:00:00 ▼│");
  for (int x = 26; x <= 33; ++x) EXPECT_TRUE(f.screen.At(x, 15).reverse) << x;
  EXPECT_FALSE(f.screen.At(26, 14).reverse);
  EXPECT_EQ(Cells(f.screen, 36, 3, 8), "│ 0   ▲│");
  EXPECT_EQ(Cells(f.screen, 25, 16, 19), "└──────────└──────┘");
}

TEST(Golden, SmallTerminalShowsANotice) {
  ScreenFixture f;
  f.screen.Resize(60, 20);
  f.Draw();
  EXPECT_EQ(f.screen.Row(0), "Korvel needs a terminal of at least 80 x 25. Make it larger,");
  EXPECT_EQ(f.screen.Row(1), "or press Ctrl+E to end Korvel. The schedule runs on         ");
  EXPECT_EQ(f.screen.Row(2), "meanwhile.                                                  ");
  f.screen.Resize(80, 25);
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 37, 0, 6), "Korvel");
}

TEST(Golden, MarkerBesideTheCaption) {
  ScreenFixture f;
  f.form.window.marker = "[port?]";
  f.Draw();
  ExpectScreen(f.screen, NewWindowWith({
      {0, "[-]                                  Korvel [port?]                       [▼][▲]"},
  }));
  // The network link's marker after it, and alone when the port is fine; the display draws
  // the title again when either changes.
  f.form.window.linkMarker = "[MQTT down]";
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 37, 0, 26), "Korvel [port?] [MQTT down]");
  f.form.window.marker.clear();
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 37, 0, 20), "Korvel [MQTT down]  ");
}

}  // namespace
}  // namespace korvel::test
