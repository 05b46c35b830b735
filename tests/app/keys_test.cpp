// The program's commands reached from the keyboard and mouse: every shortcut key runs its
// command once, without opening a menu, through the real window keyboard handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_program.h"
#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "platform/terminal/window_ui.h"
#include "program/program_end.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

class KeysTest : public WindowProgramTest {
 protected:
  KeysTest() { Start(); }

  void Ctrl(char letter) {
    Key k;
    k.type = Key::Ctrl;
    k.letter = letter;
    ui.OnKey(k);
  }
};

TEST_F(KeysTest, EachShortcutRunsItsCommandOnceWithoutOpeningAMenu) {
  struct Case {
    char letter;
    std::function<bool()> ran;  // true once the command has run exactly once
  };
  const size_t writes = p.port.writes.size();
  std::vector<Case> cases = {
      {'N', [&] { return p.port.writes.size() == writes + 1; }},  // Send Next
      {'P', [&] { return p.port.writes.size() == writes + 2; }},  // Send Previous
      {'H',
       [&] {
         return p.messages.shown.size() == 1 && p.messages.shown[0].rfind("Use TAB", 0) == 0;
       }},
      {'A',
       [&] {
         return p.messages.shown.size() == 2 && p.messages.shown[1] == "Korvel Version 1.0 \r\n";
       }},
      {'S', [&] { return f.Frame3.Shown(); }},
      {'O', [&] { return p.fileDialog.calls.size() == 1; }},  // cancelled: nothing loaded
      {'L', [&] { return p.shell.runs == 1; }},
      {'R',
       [&] {
         return f.Text5.text() == "Processing done...\r\nFinding next time..." &&
                !f.Frame4.visible();
       }},
  };
  for (const Case& c : cases) {
    Ctrl(c.letter);
    EXPECT_TRUE(c.ran()) << "Ctrl+" << c.letter;
    EXPECT_FALSE(ui.menu().IsOpen()) << "Ctrl+" << c.letter << " opened a menu";
  }
  EXPECT_THROW(Ctrl('E'), ProgramEnd);
  EXPECT_FALSE(f.window.loaded);
}

TEST_F(KeysTest, ResetFromTheKeyboardReadsTheSettingsAgain) {
  f.Text3.SetText("999");
  Ctrl('R');
  EXPECT_EQ(f.Text3.text(), "888");
}

TEST_F(KeysTest, TheExitButtonEndsTheProgramWithoutUnloading) {
  ui.Focus(&f.Command9);
  Key enter;
  enter.type = Key::Enter;
  EXPECT_THROW(ui.OnKey(enter), ProgramEnd);
  EXPECT_TRUE(f.window.loaded);
  EXPECT_TRUE(p.port.writes.empty());
}

}  // namespace
}  // namespace korvel::test
