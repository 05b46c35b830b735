#pragma once
// A Form1 drawn on the in-memory screen, and helpers to compare it with a screen written out
// in a test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_screen.h"
#include "platform/terminal/display.h"
#include "platform/terminal/window_ui.h"
#include "platform/utf8.h"
#include "program/form1.h"

namespace korvel::test {

struct ScreenFixture {
  Form1 form;
  WindowView view{form.window, form.menus, form.drawOrder, form.tabOrder};
  WindowUi ui{view};
  MemoryScreen screen;
  Display display{screen};

  void Draw() { display.Show(ui, {}); }
  void Press(Key::Type t) {
    Key k;
    k.type = t;
    ui.OnKey(k);
  }
  void Alt(char letter) {
    Key k;
    k.type = Key::Alt;
    k.letter = letter;
    ui.OnKey(k);
  }
  void Ctrl(char letter) {
    Key k;
    k.type = Key::Ctrl;
    k.letter = letter;
    ui.OnKey(k);
  }
  void Type(const std::string& text) {
    Key k;
    k.type = Key::Char;
    k.text = text;
    ui.OnKey(k);
  }
  void Click(int x, int y) {
    Key k;
    k.type = Key::Mouse;
    k.x = x;
    k.y = y;
    ui.OnKey(k);
  }
};

// n cells of row y from column x, as UTF-8.
inline std::string Cells(const MemoryScreen& screen, int x, int y, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += EncodeUtf8(screen.At(x + i, y).ch);
  return s;
}

// Compares the screen row by row; each expected row must be 80 characters wide.
inline void ExpectScreen(const MemoryScreen& screen, const std::vector<std::string>& expected) {
  ASSERT_EQ(expected.size(), 25u);
  for (int y = 0; y < 25; ++y) {
    const std::string& want = expected[static_cast<size_t>(y)];
    ASSERT_EQ(DrawnLength(want), 80) << "expected row " << y << " is not 80 wide: " << want;
    EXPECT_EQ(screen.Row(y), want) << "row " << y;
  }
}

}  // namespace korvel::test
