// Where the focus goes when the settings panel opens and closes, through the real decoder,
// window handling, wiring and panel: never onto a control the user cannot see, so typing never
// edits a covered relay name and Enter after Done presses Send Next, not Done again.
#include <gtest/gtest.h>

#include <string>

#include "app/window_program.h"
#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/window_ui.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

class FocusTest : public WindowProgramTest {
 protected:
  FocusTest() {
    // Done counts its runs.
    f.Command2.onClick = [this, done = f.Command2.onClick] {
      ++doneRuns;
      done();
    };
    Start();
  }

  // A left click (SGR report) on a control's second cell of its middle row.
  void ClickOn(const Control& c) {
    Rect r = ScreenRect(c);
    Feed("\x1b[<0;" + std::to_string(r.x + 2) + ";" + std::to_string(r.y + r.h / 2 + 1) + "M");
  }
  std::string FocusName() const { return ui.Focused() ? ui.Focused()->name() : "(none)"; }

  int doneRuns = 0;
};

TEST_F(FocusTest, OpeningThePanelOverARelayNameMovesTheFocusIntoThePanel) {
  ClickOn(f.relaycap[3]);
  ASSERT_EQ(FocusName(), "relaycap(3)");
  const std::string name = f.relaycap[3].text();
  Feed("\x13");  // Ctrl+S
  ASSERT_TRUE(f.Frame3.Shown());
  EXPECT_EQ(FocusName(), "Text3");
  Feed("9");
  EXPECT_EQ(f.Text3.text(), "8889");
  EXPECT_EQ(f.relaycap[3].text(), name);

  // The same from the Settings menu (Alt+S, its second item "Options").
  ClickOn(f.Command2);  // Done
  ClickOn(f.relaycap[6]);
  ASSERT_EQ(FocusName(), "relaycap(6)");
  Feed("\x1bs\x1b[B\r");
  ASSERT_TRUE(f.Frame3.Shown());
  EXPECT_EQ(FocusName(), "Text3");
}

TEST_F(FocusTest, EnterAfterDonePressesSendNextAndNotDoneAgain) {
  Feed("\x13");  // Ctrl+S
  for (int i = 0; i < 40 && FocusName() != "Command2"; ++i) Feed("\t");
  ASSERT_EQ(FocusName(), "Command2");
  const size_t writes = p.port.writes.size();
  Feed("\r");  // Done
  EXPECT_EQ(doneRuns, 1);
  EXPECT_FALSE(f.Frame3.Shown());
  EXPECT_EQ(FocusName(), "Command5");  // Send Next
  Feed("\r");
  EXPECT_EQ(doneRuns, 1);
  EXPECT_EQ(p.port.writes.size(), writes + 1);

  // Done by mouse, then Enter: the same.
  Feed("\x13");
  ClickOn(f.Command2);
  EXPECT_EQ(doneRuns, 2);
  EXPECT_EQ(FocusName(), "Command5");
  Feed("\r");
  EXPECT_EQ(doneRuns, 2);
  EXPECT_EQ(p.port.writes.size(), writes + 2);
}

}  // namespace
}  // namespace korvel::test
