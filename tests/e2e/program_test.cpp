// Scenarios of the complete program: help and About texts, the first start, a schedule that
// sends, the settings panel, the shell. Each is  until the program has the part it
// drives; enable one by removing the prefix (or run them all with
// --gtest_also_run_disabled_tests).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using ProgramTest = KorvelTest;

// The lines of a text file written with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start) + " <no CR LF>");
  return lines;
}

TEST_F(ProgramTest, CtrlHShowsTheHelpTextAndOkClosesIt) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('h'));
  const std::vector<std::string> lines = {
      "Use TAB key to change buttons", "Use ALT key and arrows for Menus",
      "Hot key combos for menus",      "Open File          Ctrl + O",
      "Exit               Ctrl + E",   "Change Settings    Ctrl + S",
      "Send Next          Ctrl + N",   "Send Previous      Ctrl + P",
      "Reset              Ctrl + R",   "Help               Ctrl + H",
      "About              Ctrl + A",   "See Help.txt for more Help",
  };
  ASSERT_TRUE(h_.WaitFor([&] {
    for (const auto& line : lines) {
      if (!h_.Contains(line)) return false;
    }
    return true;
  })) << h_.Dump();
  // One line each, in order, the key column aligned.
  const auto first = h_.Find(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GT(h_.Find(lines[i])->row, h_.Find(lines[i - 1])->row) << lines[i];
  }
  for (size_t i = 3; i <= 10; ++i) EXPECT_EQ(h_.Find(lines[i])->col, first->col) << lines[i];
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("Use TAB key")) << h_.Dump();
  EXPECT_TRUE(h_.WaitFor([&] { return WindowComplete(); })) << h_.Dump();
}

TEST_F(ProgramTest, CtrlAShowsTheAboutText) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('a'));
  ASSERT_TRUE(h_.WaitForText("Korvel Version 1.0")) << h_.Dump();
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("Korvel Version 1.0")) << h_.Dump();
}

// No korvel.ini: the message about it, the file with its defaults, the time-file message
// with failure 52 and the dialog; a file chosen by keyboard is loaded and saved.
TEST_F(ProgramTest, FirstStartInAnEmptyDirectoryReachesARunningSchedule) {
  h_.WriteFile("porch.txt", "1\r\nPorch lamp\r\n" + TimeTextFromNow(6 * 3600) + " " +
                                TimeTextFromNow(7 * 3600) + "\r\n");
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(h_.WaitForText("The set up file KORVEL.INI was not found,")) << h_.Dump();
  EXPECT_TRUE(h_.WaitForText("a new file will be set up and you be asked for a TIME file"));
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitForText("TIME File not found or TIME file read error,")) << h_.Dump();
  EXPECT_TRUE(h_.WaitForText("Error No.  52")) << h_.Dump();
  EXPECT_EQ(h_.ReadFile("korvel.ini"), " 888\r\n\r\nno\r\n");
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitForText("Open A Time File")) << h_.Dump();
  EXPECT_TRUE(h_.WaitForText("porch.txt")) << "the dialog should list porch.txt\n" << h_.Dump();
  h_.Type("porch.txt");
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitFor([&] { return WindowComplete() && h_.Contains("Porch lamp"); }))
      << h_.Dump();
  EXPECT_FALSE(h_.Contains("Open A Time File")) << h_.Dump();
  const std::vector<std::string> lines = CrLfLines(h_.ReadFile("korvel.ini").value_or(""));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "888");
  EXPECT_EQ(lines[1], (h_.Dir() / "porch.txt").string());
  EXPECT_EQ(lines[2], "no");
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// An event a few seconds ahead is sent: "Last Time Sent" and "Last Data Sent" show it, the
// relay's indicator changes, and the port (which the unprivileged user cannot reach) is
// reported once, not again at the next event.
TEST_F(ProgramTest, AnEventAFewSecondsAheadIsSentShownAndThePortReportedOnce) {
  const std::string on1 = TimeTextFromNow(3), on2 = TimeTextFromNow(6);
  h_.WriteFile("soon.txt", "1\r\nSoon lamp\r\n" + on1 + " " + TimeTextFromNow(3600) + "\r\n" +
                               "2\r\nLater lamp\r\n" + on2 + " " + TimeTextFromNow(3600 + 60) +
                               "\r\n");
  WriteSettings("soon.txt");
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  const ScreenBox lastTime = WindowControl(0, 20, 11, 1);   // Label2
  const ScreenBox lastData = WindowControl(14, 20, 11, 1);  // Label3
  const ScreenBox indicator0 = WindowControl(20, 0, 3, 1);  // chkg element 7: relay 1
  const ScreenBox indicator1 = WindowControl(20, 2, 3, 1);  // chkg element 6: relay 2
  auto cells = [&](const ScreenBox& b) {
    std::string text;
    for (int c = b.col; c < b.col + b.width; ++c) text += h_.CellAt(b.row, c).text;
    return text;
  };
  const std::string offLook = cells(indicator0);
  EXPECT_EQ(cells(indicator1), offLook);

  // The port message: a box naming the address.
  ASSERT_TRUE(h_.WaitForText("888", Millis(8000))) << "no word about the port\n" << h_.Dump();
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitForTextGone("888")) << h_.Dump();
  // Wait for the whole update of the screen, not just its first cells.
  ASSERT_TRUE(h_.WaitFor([&] {
    return cells(lastTime).find(on1) != std::string::npos &&
           cells(lastData).find("1") != std::string::npos && cells(indicator0) != offLook;
  })) << "relay 1's event was not shown as sent\n"
      << h_.Dump();
  EXPECT_EQ(cells(indicator1), offLook);

  ASSERT_TRUE(h_.WaitFor(
      [&] {
        return cells(lastTime).find(on2) != std::string::npos &&
               cells(lastData).find("3") != std::string::npos && cells(indicator1) != offLook;
      },
      Millis(8000)))
      << "relay 2's event was not shown as sent\n"
      << h_.Dump();
  EXPECT_TRUE(h_.WaitQuiet(Millis(700)));
  EXPECT_FALSE(h_.Contains("888")) << "the port was reported twice\n" << h_.Dump();
}

// Ctrl+S, a new port address, Save, Done: the file on disk holds it and the panel is gone.
TEST_F(ProgramTest, TheSettingsPanelSavesANewPortAddress) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel()) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('s'));
  ASSERT_TRUE(h_.WaitForText("LPT Port (Dec.)")) << h_.Dump();
  // Frame3 moved to (1, 1); its children sit one cell inside its border.
  const ScreenBox text3 = WindowControl(1 + 1 + 18, 1 + 1 + 0, 37, 1);
  h_.Click(text3.row, text3.col + 5);
  h_.Press(Key::End);
  for (int i = 0; i < 6; ++i) h_.Press(Key::Backspace);
  h_.Type("632");
  ASSERT_TRUE(h_.WaitForText("632")) << h_.Dump();
  auto save = h_.Find("Save");
  ASSERT_TRUE(save) << h_.Dump();
  h_.Click(*save);
  ASSERT_TRUE(h_.WaitFor([&] {
    auto lines = CrLfLines(h_.ReadFile("korvel.ini").value_or(""));
    return lines.size() == 13 && lines[0] == "632";
  })) << h_.ReadFile("korvel.ini").value_or("(no file)");
  auto done = h_.Find("Done");
  ASSERT_TRUE(done) << h_.Dump();
  h_.Click(*done);
  EXPECT_TRUE(h_.WaitForTextGone("LPT Port (Dec.)")) << h_.Dump();
  EXPECT_TRUE(WindowComplete());
}

// Ctrl+L runs $SHELL in the cooked terminal; leaving it brings the window back.
TEST_F(ProgramTest, CtrlLRunsTheShellAndComesBack) {
  WriteQuietSetup();
  ASSERT_TRUE(StartKorvel({{"SHELL", "/bin/sh"}})) << h_.Error();
  ASSERT_TRUE(WindowShown());
  h_.Send(Ctrl('l'));
  ASSERT_TRUE(h_.WaitFor([&] { return !h_.Contains("Send Next") && h_.Terminal().canonical; }))
      << "no shell\n"
      << h_.Dump();
  h_.Type("echo shell-$((6*7))\r");
  ASSERT_TRUE(h_.WaitForText("shell-42")) << h_.Dump();
  h_.Type("exit\r");
  EXPECT_TRUE(WindowShown());
  EXPECT_FALSE(h_.Terminal().canonical);
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_TRUE(TerminalRestored());
}

}  // namespace
}  // namespace korvel::e2e
