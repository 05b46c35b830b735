// The edges of the terminal: while the terminal is too small for the window, nothing works
// the hidden window (only Ctrl+E, which the notice names); a terminal type that cannot show
// the window is refused with what it lacks.
#include <gtest/gtest.h>

#include <string>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

class EdgesTest : public KorvelTest {
 protected:
  ReservedPortAddress port_;
};

TEST_F(EdgesTest, KeysAndClicksDoNothingWhileTheWindowIsHidden) {
  ASSERT_NE(port_.address(), 0);
  WriteQuietSetup(port_.address());
  ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn());
  const auto sendNext = h_.Find("Send Next");
  ASSERT_TRUE(sendNext);

  h_.Resize(20, 60);
  ASSERT_TRUE(h_.WaitFor([&] { return TooSmallNoticeShown(); })) << h_.Dump();
  EXPECT_TRUE(h_.Contains("Ctrl+E")) << "the notice names the way out\n" << h_.Dump();
  // Enter on the focused button, Send Next's shortcut, a click where Send Next was, the menus.
  h_.Press(Key::Enter);
  h_.Send(Ctrl('n'));
  h_.Click(*sendNext);
  h_.Press(Key::F10);
  h_.Send(Alt('s'));
  h_.WaitQuiet();
  EXPECT_TRUE(PortWrites().empty()) << PortWrites().size() << " port writes";
  EXPECT_TRUE(h_.Running());

  h_.Resize(25, 80);
  ASSERT_TRUE(WindowShown());
  EXPECT_FALSE(MenuOpen()) << h_.Dump();
  EXPECT_TRUE(PortWrites().empty());

  h_.Resize(20, 60);
  ASSERT_TRUE(h_.WaitFor([&] { return TooSmallNoticeShown(); }));
  h_.Send(Ctrl('e'));
  const auto status = h_.WaitExit();
  ASSERT_TRUE(status) << "Ctrl+E did not end Korvel behind the notice\n" << h_.Dump();
  EXPECT_EQ(*status, ExitedWith(0));
  EXPECT_TRUE(TerminalRestored());
}

TEST_F(EdgesTest, ATerminalThatCannotShowTheWindowIsRefusedWithWhatItLacks) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel({{"TERM", "dumb"}})) << h_.Error();
  const auto status = h_.WaitExit();
  ASSERT_TRUE(status) << h_.Dump();
  EXPECT_EQ(*status, ExitedWith(1));
  EXPECT_TRUE(h_.Contains("dumb")) << h_.Dump();
  EXPECT_TRUE(h_.Contains("cursor") && h_.Contains("(terminfo cup)")) << h_.Dump();
  EXPECT_FALSE(h_.EverUsedAltScreen());
  EXPECT_TRUE(TerminalRestored());
}

}  // namespace
}  // namespace korvel::e2e
