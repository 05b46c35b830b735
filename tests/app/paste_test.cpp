// Pastes and mouse reports through the real decoder and window handling of the whole
// program: nothing in them is taken for a key, so nothing reaches the port and nothing ends
// the program.
#include <gtest/gtest.h>

#include <string>

#include "app/window_program.h"
#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/window_ui.h"
#include "program/program_end.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

class PasteAndMouseTest : public WindowProgramTest {
 protected:
  PasteAndMouseTest() { Start(); }
};

TEST_F(PasteAndMouseTest, APasteWithEnterAndCtrlEInsideSendsNothingAndEndsNothing) {
  ASSERT_EQ(ui.Focused(), &f.Command5);  // Send Next
  ASSERT_TRUE(p.port.writes.empty());
  EXPECT_NO_THROW(Feed("\x1b[200~06:00:00\r\n \x05\x0e\x10\t\r\x1b[201~"));
  EXPECT_TRUE(p.port.writes.empty());
  EXPECT_TRUE(f.window.loaded);
  EXPECT_EQ(ui.Focused(), &f.Command5);
  // Keys after the paste are keys again: Enter presses Send Next once.
  Feed("\r");
  EXPECT_EQ(p.port.writes.size(), 1u);
}

TEST_F(PasteAndMouseTest, AClassicMouseReportIsAClickNotASpaceOnTheFocusedButton) {
  ASSERT_EQ(ui.Focused(), &f.Command5);
  // Press and release on the title bar (cell 40, 0): bytes 32 + button, 33 + column, 33 + row.
  Feed("\x1b[M I!\x1b[M#I!");
  EXPECT_TRUE(p.port.writes.empty());
  EXPECT_EQ(ui.Focused(), &f.Command5);
  // The same on Send Next itself (cell 63, 19) presses it once, for the press.
  Feed("\x1b[M `4\x1b[M#`4");
  EXPECT_EQ(p.port.writes.size(), 1u);
}

}  // namespace
}  // namespace korvel::test
