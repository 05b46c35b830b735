// The vertical scroll of a multi-line text box: the line the caret is on, the first line
// shown, and the painter, the caret and a click all going by the same scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/window_ui.h"
#include "platform/utf8.h"

namespace korvel::test {
namespace {

// Five lines of four letters when wrapped at 5 cells: "aaaa" at 0, "bbbb" at 5, "cccc" at 10,
// "dddd" at 15, "eeee" at 20 (the blank at each break is not drawn).
const std::string kFiveLines = "aaaa bbbb cccc dddd eeee";

TEST(TextBoxScroll, FirstShownLineKeepsTheCaretsLineInView) {
  const std::vector<LineSpan> lines = LayOutText(kFiveLines, 5, true);
  ASSERT_EQ(lines.size(), 5U);
  struct Case {
    const char* what;
    size_t caret;
    int rows;
    bool focused;
    int caretLine, first;
  } cases[] = {
      {"caret at the start", 0, 3, true, 0, 0},
      {"caret on the blank after a line stays on it", 9, 3, true, 1, 0},
      {"caret on the last row shown", 10, 3, true, 2, 0},
      {"caret one line below the rows", 15, 3, true, 3, 1},
      {"caret at the end of the text", 24, 3, true, 4, 2},
      {"one row: the caret's line alone", 15, 1, true, 3, 3},
      {"more rows than lines", 24, 10, true, 4, 0},
      {"as many rows as lines", 24, 5, true, 4, 0},
      {"without the focus, from the first line", 24, 3, false, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaretLine(lines, c.caret), c.caretLine) << c.what;
    EXPECT_EQ(FirstShownLine(lines, c.caret, c.rows, c.focused), c.first) << c.what;
  }
}

TEST(TextBoxScroll, ACrLfStartsTheLineAfterIt) {
  const std::string text = "ab\r\ncd\r\n";
  const std::vector<LineSpan> lines = LayOutText(text, 10, true);
  ASSERT_EQ(lines.size(), 3U);        // the text ends in an empty line
  EXPECT_EQ(CaretLine(lines, 2), 0);  // before the CR
  EXPECT_EQ(CaretLine(lines, 4), 1);  // after the LF
  EXPECT_EQ(CaretLine(lines, 8), 2);
  EXPECT_EQ(FirstShownLine(lines, 8, 2, true), 1);
}

// A focused box 7 x 5 with a border holds 5 x 3 cells of text; its caret at the end of
// kFiveLines scrolls it down two lines.
struct ScrolledBox : ::testing::Test {
  Window window{"Test"};
  std::vector<Menu> menus;
  TextBox box{"Box", 10, 4, 7, 5, kFiveLines, true, true};
  std::vector<Control*> drawOrder{&box}, tabOrder{&box};
  WindowUi ui{WindowView{window, menus, drawOrder, tabOrder}};
  CellBuffer screen{80, 25};
  Rect area = TextArea(box);

  void SetUp() override {
    ui.Focus(&box);
    box.CaretEnd();
  }
  std::string Row(int row) {
    std::string s;
    for (int i = 0; i < area.w; ++i) s += EncodeUtf8(screen.Get(area.x + i, area.y + row).ch);
    return s;
  }
};

TEST_F(ScrolledBox, PainterCaretAndClickGoByTheSameScroll) {
  ASSERT_EQ(area.w, 5);
  ASSERT_EQ(area.h, 3);
  ui.Draw(screen);
  EXPECT_EQ(Row(0), "cccc ");
  EXPECT_EQ(Row(1), "dddd ");
  EXPECT_EQ(Row(2), "eeee ");
  int x = -1, y = -1;
  ui.Caret(x, y);
  EXPECT_EQ(x, area.x + 4);
  EXPECT_EQ(y, area.y + 2);

  // A click on the first row shown lands in "cccc", where it is drawn.
  Key click;
  click.type = Key::Mouse;
  click.x = area.x + 1;
  click.y = area.y;
  ui.OnKey(click);
  EXPECT_EQ(box.caret(), 11U);
  // Drawn again, the caret sits on the row that shows "cccc", after its first letter.
  ui.Draw(screen);
  ui.Caret(x, y);
  EXPECT_EQ(x, area.x + 1);
  ASSERT_GE(y, area.y);
  EXPECT_EQ(Row(y - area.y), "cccc ");
}

TEST_F(ScrolledBox, WithoutTheFocusTheBoxShowsItsFirstLines) {
  ui.Focus(nullptr);
  ui.Draw(screen);
  EXPECT_EQ(Row(0), "aaaa ");
  EXPECT_EQ(Row(2), "cccc ");
}

}  // namespace
}  // namespace korvel::test
