// The Help command's text in the message box: the real text, drawn on the in-memory screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring/commands.h"
#include "platform/screen_fixture.h"
#include "platform/terminal/message_box.h"

namespace korvel::test {
namespace {

TEST(MessageBox, HelpTextShowsFourteenLines) {
  ScreenFixture f;
  MessageModal box(HelpText());
  ASSERT_EQ(box.lines().size(), 14u);
  std::vector<Modal*> modals{&box};
  f.display.Show(f.ui, modals);
  Rect r = box.box();
  EXPECT_EQ(r.h, 20);
  EXPECT_EQ(Cells(f.screen, r.x + 2, r.y + 1, 30), "Use TAB key to change buttons ");
  EXPECT_EQ(Cells(f.screen, r.x + 2, r.y + 4, 28), "Open File          Ctrl + O ");
  EXPECT_EQ(Cells(f.screen, r.x + 2, r.y + 11, 28), "About              Ctrl + A ");
  EXPECT_EQ(Cells(f.screen, r.x + 2, r.y + 13, 27), "See Help.txt for more Help ");
}

}  // namespace
}  // namespace korvel::test
