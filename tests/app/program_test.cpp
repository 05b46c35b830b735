// The whole program headless: the real procedures and wiring on the fakes, from start-up
// through the commands, with files in a temporary current directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring/commands.h"
#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "program/program_end.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

// Porch lamp and Pump: events 06:00 " 2", 06:15 " 0", 18:00 " 3", 18:15 " 1", 23:30 " 0".
const std::vector<std::string> kPorchPump = {"1",    "Porch lamp",        "18:00:00 23:30:00", "2",
                                             "Pump", "06:00:00 06:15:00", "18:00:00 18:15:00"};

// The constructor stops after wiring and does not start the program, because what StartUp does
// depends on the files in the directory, the clock and the queued dialog answers. A test sets
// those first and then calls StartUp itself; the help text and disabled menu tests need only the
// wiring and never call it.
class HeadlessProgramTest : public ::testing::Test {
 protected:
  HeadlessProgramTest() {
    // The program looks for korvel.ini in its current directory, so the fake one must point at the
    // temporary directory before StartUp runs.
    p.cwd.path = dir.path();
    WireForm(p.state);
  }

  // Writes the three lines in the order the program reads them: port address, time file path,
  // send-previous-on-start option. With the default "no" a start writes nothing to the port, so
  // the bytes a test sees come from its own commands. The space in " 888" is deliberate: the
  // settings box must show "888" without it.
  void WriteSettings(const std::string& timeFile, const std::string& option = "no",
                     const std::string& port = " 888") {
    dir.Write("korvel.ini", CrLfLines({port, timeFile, option}));
  }

  std::vector<std::string> Items(const ListBox& l) const { return l.items(); }
  // The bytes written to the port so far, oldest first. Comparing the whole vector catches an
  // extra write as well as a wrong one.
  std::vector<int> Values() const { return p.port.Values(); }

  // Members are built in this order and destroyed in reverse, so the directory is still there
  // while the program goes away.
  TempDir dir;
  TestProgram p;
  // Bound to p.form, so it must stay declared after p.
  Form1& f = p.form;
};

TEST_F(HeadlessProgramTest, FirstStartInAnEmptyDirectoryAsksForATimeFileAndKeepsIt) {
  std::string timeFile = dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
  // Answers are queued before the start because the dialog opens inside StartUp. One answer is
  // enough: the call count below shows the dialog is opened once.
  p.fileDialog.answers.push_back({"PORCH.TXT", dir.path()});
  p.clock.Set(17, 0, 0);

  StartUp(p.state);

  ASSERT_EQ(p.messages.shown.size(), 2u);
  EXPECT_EQ(p.messages.shown[0],
            " The set up file KORVEL.INI was not found, \r\n"
            " a new file will be set up and you be asked for a TIME file \r\n");
  EXPECT_EQ(p.messages.shown[1],
            " TIME File not found or TIME file read error, \r\n"
            " Please select a TIME file if error persists \r\n"
            " the file may be incorrectly formatted See HELP.TXT  \r\n"
            "  \r\n"
            " Error No.  52");
  ASSERT_EQ(p.fileDialog.calls.size(), 1u);
  EXPECT_EQ(p.fileDialog.calls[0].pattern, "*.TXT;*.TIM");
  EXPECT_EQ(p.fileDialog.calls[0].title, "Open A Time File");

  EXPECT_EQ(ReadBytes(dir / "korvel.ini"),
            CrLfLines({"888", timeFile, "no", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(f.Text8.text(), timeFile);
  EXPECT_EQ(f.Label1.caption, timeFile);
  EXPECT_EQ(Items(f.List1),
            (std::vector<std::string>{"06:00:00", "06:15:00", "18:00:00", "18:15:00", "23:30:00"}));
  // Each text is the whole output byte after the event, with relay n as bit n - 1. At 18:00 the
  // lamp (relay 1, value 1) and the pump (relay 2, value 2) both go on, giving 3; at 18:15 the
  // pump goes off and 1 is left.
  EXPECT_EQ(Items(f.List2), (std::vector<std::string>{" 2", " 0", " 3", " 1", " 0"}));
  EXPECT_EQ(f.List1.selected(), 2);  // 18:00:00, the first event after 17:00
  EXPECT_EQ(f.relaycap[0].text(), "Porch lamp");
  // The captions count up from relay 1 at index 0, but the check boxes run the other way: relay 1
  // is element 7.
  EXPECT_EQ(f.chk[7].caption, "Porch lamp");

  // The end state of every load: timer running, lists shown, please-wait box hidden.
  EXPECT_TRUE(f.Timer1.enabled);
  EXPECT_TRUE(f.List1.visible() && f.List2.visible());
  EXPECT_FALSE(f.Frame4.visible());
  EXPECT_TRUE(f.Frame1.visible() && f.Frame2.visible());
  EXPECT_EQ(f.window.state, WindowState::Maximized);
  EXPECT_TRUE(p.port.writes.empty());
}

// No dialog answer is queued, which the fake treats as Cancel. The end of the program arrives as a
// ProgramEnd exception, so the test can go on and look at the last message.
TEST_F(HeadlessProgramTest, CancelOfTheFirstTimeFileEndsTheProgram) {
  WriteSettings("");
  EXPECT_THROW(StartUp(p.state), ProgramEnd);
  EXPECT_EQ(p.messages.shown.back(), " User push cancel select a Time File next time");
}

TEST_F(HeadlessProgramTest, StatusTextsFollowTheLoadAndTheTimerIsOffMeanwhile) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  std::vector<std::string> seen;
  // The hook runs at each redraw during the load, so the checks inside it cover every moment at
  // which the user could see a half-loaded window, not just the end state.
  p.state.redraw = [&] {
    seen.push_back(f.Text5.text());
    EXPECT_FALSE(f.Timer1.enabled);
    EXPECT_FALSE(f.List1.visible());
    EXPECT_TRUE(f.Frame4.Shown());
  };
  StartUp(p.state);
  std::vector<std::string> expected = {
      "settings loaded...\r\nLoading time file...",
      "Time file loaded...\r\nProcessing time data...",
      "Processing done...\r\nFinding next time...",
  };
  // Before the first status text the box keeps its initial text.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "Please wait while files are loaded and time relay data is processed");
  // Only the last three redraws are pinned. Since the first must still show the initial text, the
  // load has to redraw at least four times, but how many redraws come before the status texts is
  // left open.
  EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()), expected);
}

// One row of the table below: a time of day, and what a start at that time must leave behind.
struct OptionCase {
  const char* name;
  int hour, minute;
  int expectedIndex;  // the event that stays current
  int expectedByte;   // what the send-previous-on-start step writes
};

// Deriving from the fixture gives each row its own directory, program and clock.
class SendPreviousOnStart : public HeadlessProgramTest,
                            public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SendPreviousOnStart, WritesTheStateTheScheduleGivesNow) {
  const OptionCase& c = GetParam();
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)), "yes");
  p.clock.Set(c.hour, c.minute, 0);
  StartUp(p.state);
  EXPECT_TRUE(f.mnSendp.checked);
  EXPECT_EQ(Values(), std::vector<int>{c.expectedByte});
  // Sending the previous event must not move the schedule on: the current event is still the one
  // to come, or the timer would skip it.
  EXPECT_EQ(p.state.output.currentEvent, c.expectedIndex);
  EXPECT_EQ(f.List1.selected(), c.expectedIndex);
  EXPECT_EQ(p.speaker.clicks, 1);
}

// The last argument names each case after its row, so a failure reads AtIndex3 instead of a
// number. gtest requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Program, SendPreviousOnStart,
    ::testing::Values(
        // Next event 18:15 at index 3: event 2 (18:00, " 3") is written.
        OptionCase{"AtIndex3", 18, 5, 3, 3},
        // Before the day's first event the previous event is yesterday's last (23:30, " 0").
        OptionCase{"AtIndex0BeforeFirst", 5, 0, 0, 0},
        // Between 23:30 and midnight the next event is 06:00 tomorrow; the state now is " 0".
        OptionCase{"AtIndex0AfterLast", 23, 45, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Sorted by time, the events are 06:00 " 0" at index 0 and 22:00 " 1" at index 1. At 03:00 the
// next one is index 0, so the previous one wraps round to the last in the list and 1 is written.
// Taking index 0 itself would switch the light off three hours early.
TEST_F(HeadlessProgramTest, OvernightScheduleAtIndex0SendsTheRelayOnBeforeMorning) {
  // Night light 22:00 to 06:00: at 03:00 it must be on, and the indicators say so.
  WriteSettings(dir.Write("NIGHT.TXT", CrLfLines({"1", "Night light", "22:00:00 06:00:00"})),
                "yes");
  p.clock.Set(3, 0, 0);
  StartUp(p.state);
  EXPECT_EQ(Values(), std::vector<int>{1});
  EXPECT_EQ(p.state.output.currentEvent, 0);  // 06:00:00
  EXPECT_EQ(f.chkg[7].value, 1);
  EXPECT_EQ(f.Text7.text(), " 1");
}

TEST_F(HeadlessProgramTest, ResetDropsUnsavedEditsAndReloads) {
  std::string timeFile = dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
  WriteSettings(timeFile);
  StartUp(p.state);
  // Both edits go only into the boxes. Nothing saves them, so the reload has korvel.ini as its
  // source and overwrites them.
  f.Text3.SetText("999");
  f.Text8.SetText(dir / "OTHER.TXT");
  f.Command1.Click();
  EXPECT_EQ(f.Text3.text(), "888");
  EXPECT_EQ(f.Text8.text(), timeFile);
  EXPECT_EQ(f.List1.Count(), 5);
  EXPECT_TRUE(f.Timer1.enabled);
  EXPECT_FALSE(f.Frame4.visible());
}

TEST_F(HeadlessProgramTest, ResetWithAMissingTimeFileAsksForAnother) {
  std::string timeFile = dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
  WriteSettings(timeFile);
  StartUp(p.state);
  std::string other = dir.Write("SHOP.TXT", CrLfLines({"1", "Sign", "08:00:00 20:00:00"}));
  // Deleted only after a good start, so the failure happens in the reload and not in StartUp.
  std::remove(timeFile.c_str());
  p.fileDialog.answers.push_back({"SHOP.TXT", dir.path()});
  f.mnReset.Choose();
  ASSERT_FALSE(p.messages.shown.empty());
  EXPECT_NE(p.messages.shown.back().find(" Error No.  53"), std::string::npos);
  EXPECT_EQ(Items(f.List1), (std::vector<std::string>{"08:00:00", "20:00:00"}));
  EXPECT_EQ(p.state.settingLines[1], other);
}

TEST_F(HeadlessProgramTest, OpenCancelledLeavesTheTimerRunningAndShowsTheLists) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  // The settings panel hides the lists, which makes the later check meaningful: Open has to bring
  // them back even when it is cancelled.
  f.mnOptions.Choose();
  EXPECT_FALSE(f.List1.visible());
  // Starts as false so that the check below also fails if the dialog never opens and the hook
  // never runs. The timer has to run while the dialog is up, or events due in that time would be
  // missed.
  bool timerDuringDialog = false;
  p.fileDialog.whileOpen = [&] { timerDuringDialog = f.Timer1.enabled; };
  f.mnOpen.Choose();
  ASSERT_EQ(p.fileDialog.calls.size(), 1u);
  EXPECT_EQ(p.fileDialog.calls[0].pattern, "*.TXT");
  EXPECT_EQ(p.fileDialog.calls[0].title, "Open A Time File");
  EXPECT_TRUE(timerDuringDialog);
  EXPECT_TRUE(f.Timer1.enabled);
  EXPECT_TRUE(f.List1.visible() && f.List2.visible());
  EXPECT_EQ(f.List1.Count(), 5);
}

TEST_F(HeadlessProgramTest, OpenSavesThePathWithUnsavedEditsAndLoadsTheFile) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  std::string shop = dir.Write("SHOP.TXT", CrLfLines({"1", "Sign", "08:00:00 20:00:00"}));
  f.mnOptions.Choose();
  f.Text3.SetText("889");  // an unsaved port address goes into the file with the new path
  p.fileDialog.answers.push_back({"SHOP.TXT", dir.path()});
  f.mnOpen.Choose();
  EXPECT_EQ(ReadBytes(dir / "korvel.ini"),
            CrLfLines({"889", shop, "no", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(Items(f.List1), (std::vector<std::string>{"08:00:00", "20:00:00"}));
  EXPECT_EQ(f.Label1.caption, shop);
  EXPECT_TRUE(f.List1.visible());
  EXPECT_FALSE(f.Frame4.visible());
  EXPECT_TRUE(f.Timer1.enabled);
}

TEST_F(HeadlessProgramTest, OpenRefusesAPathTheSettingsFileCannotHold) {
  std::string timeFile = dir.Write("PORCH.TXT", CrLfLines(kPorchPump));
  WriteSettings(timeFile);
  StartUp(p.state);
  const std::string before = ReadBytes(dir / "korvel.ini");
  // The file exists and holds a valid schedule, so the refusal can only come from its name, which
  // has both a comma and a quote in it.
  dir.Write("a,\"b.txt", CrLfLines({"1", "Sign", "08:00:00 20:00:00"}));
  p.fileDialog.answers.push_back({"a,\"b.txt", dir.path()});
  f.mnOpen.Choose();
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find("cannot be stored"), std::string::npos);
  EXPECT_EQ(p.state.settingLines[1], timeFile);
  // Byte for byte the same file: the path has to be refused before anything is written.
  EXPECT_EQ(ReadBytes(dir / "korvel.ini"), before);
  EXPECT_EQ(f.List1.Count(), 5);  // the old schedule goes on
  EXPECT_TRUE(f.Timer1.enabled);
  EXPECT_TRUE(f.List1.visible());
}

// The menu item and the two buttons are used in turn on one running program. From 05:00 the next
// events are 06:00, 06:15 and 18:00, so the bytes are 2, 0 and 3. A handler wired twice would show
// as an extra byte and an extra click.
TEST_F(HeadlessProgramTest, EverySendNextEntrySendsExactlyOneEvent) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  p.clock.Set(5, 0, 0);
  StartUp(p.state);
  std::vector<std::function<void()>> entries = {
      [&] { f.mnSendn.Choose(); }, [&] { f.Command5.Click(); }, [&] { f.Command7.Click(); }};
  std::vector<int> expected;
  const int bytes[] = {2, 0, 3};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i]();
    expected.push_back(bytes[i]);
    EXPECT_EQ(Values(), expected) << "entry " << i;
    EXPECT_EQ(p.speaker.clicks, static_cast<int>(i) + 1);
  }
}

TEST_F(HeadlessProgramTest, SendPreviousFromMenuAndButtonResendsTheSameEvent) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  p.clock.Set(18, 5, 0);  // next is 18:15 (index 3), previous 18:00 " 3"
  StartUp(p.state);
  f.mnSendpp.Choose();
  f.Command8.Click();
  // The same byte twice, because a resend leaves the current event at index 3; if it stepped back,
  // the second command would send 06:15's 0.
  EXPECT_EQ(Values(), (std::vector<int>{3, 3}));
  EXPECT_EQ(p.state.output.currentEvent, 3);
}

TEST_F(HeadlessProgramTest, HelpAndAboutTextsExactly) {
  f.Command10.Click();
  f.mnHhelp.Choose();
  f.mnAbout.Choose();
  ASSERT_EQ(p.messages.shown.size(), 3u);
  EXPECT_EQ(p.messages.shown[0], p.messages.shown[1]);
  const std::string help = p.messages.shown[0];
  EXPECT_EQ(help,
            "Use TAB key to change buttons \r\n"
            "Use ALT key and arrows for Menus \r\n"
            "Hot key combos for menus \r\n"
            "Open File          Ctrl + O \r\n"
            "Exit               Ctrl + E \r\n"
            "Change Settings    Ctrl + S \r\n"
            "Send Next          Ctrl + N \r\n"
            "Send Previous      Ctrl + P \r\n"
            "Reset              Ctrl + R \r\n"
            "Help               Ctrl + H \r\n"
            "About              Ctrl + A \r\n"
            " \r\n"
            "See Help.txt for more Help \r\n"
            " \r\n");
  EXPECT_EQ(p.messages.shown[2], "Korvel Version 1.0 \r\n");
}

TEST_F(HeadlessProgramTest, ShellMinimizesRunsTheShellAndMaximizesAfter) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  // A start leaves the window maximized, so it is set to Normal first. Otherwise the last state
  // check would pass even if the command never touched the window.
  f.window.state = WindowState::Normal;
  WindowState during = WindowState::Normal;
  p.shell.whileRunning = [&] { during = f.window.state; };
  f.mnShell.Choose();
  EXPECT_EQ(p.shell.runs, 1);
  EXPECT_EQ(p.port.forgets, 1);  // the shell holds no port access
  EXPECT_EQ(during, WindowState::Minimized);
  EXPECT_EQ(f.window.state, WindowState::Maximized);
  EXPECT_TRUE(p.messages.shown.empty());
}

// The failure text is shown directly by the command, with no call to ShowDeferredMessages, and the
// window must not stay minimized after it.
TEST_F(HeadlessProgramTest, AShellThatCannotStartIsReportedAndTheProgramGoesOn) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  p.shell.failure = "The shell /nonexistent could not be started.";
  f.mnShell.Choose();
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_EQ(p.messages.shown[0], "The shell /nonexistent could not be started.");
  EXPECT_EQ(f.window.state, WindowState::Maximized);
  EXPECT_TRUE(f.Timer1.enabled);
}

TEST_F(HeadlessProgramTest, ExitByMenuAndButtonWriteNothingAndSaveNothing) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  std::string before = ReadBytes(dir / "korvel.ini");
  f.Text3.SetText("777");
  // The exception is caught here, so the same program object is still there to try the button as
  // well.
  EXPECT_THROW(f.mnExit.Choose(), ProgramEnd);
  EXPECT_FALSE(f.window.loaded);
  EXPECT_THROW(f.Command9.Click(), ProgramEnd);
  EXPECT_TRUE(p.port.writes.empty());
  // The 777 typed above is dropped: leaving does not save open edits.
  EXPECT_EQ(ReadBytes(dir / "korvel.ini"), before);
}

TEST_F(HeadlessProgramTest, DisabledMenuItemsDoNothing) {
  EXPECT_FALSE(f.mnSave.enabled);
  EXPECT_FALSE(f.mnSaveAs.enabled);
  f.mnSave.Choose();
  f.mnSaveAs.Choose();
  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_TRUE(p.fileDialog.calls.empty());
}

TEST_F(HeadlessProgramTest, SettingsPanelSaveDoneAndToggle) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  StartUp(p.state);
  f.mnOptions.Choose();
  EXPECT_TRUE(f.Frame3.Shown());
  EXPECT_EQ(f.Frame3.left(), 1);
  EXPECT_EQ(f.Frame3.top(), 1);
  f.Text3.SetText("889");
  f.Command3.Click();  // Save
  // The first five characters are the whole first line with its line end, so a longer number such
  // as 8890 would not match.
  EXPECT_EQ(ReadBytes(dir / "korvel.ini").substr(0, 5), "889\r\n");
  EXPECT_TRUE(f.Frame3.Shown());
  f.mnSendp.Choose();  // "no" -> "yes", saved
  EXPECT_TRUE(f.mnSendp.checked);
  EXPECT_EQ(f.Text9.text(), "yes");
  // The line ends on both sides make this match a whole line, not "yes" somewhere inside a path.
  EXPECT_NE(ReadBytes(dir / "korvel.ini").find("\r\nyes\r\n"), std::string::npos);
  f.Command2.Click();  // Done
  EXPECT_FALSE(f.Frame3.Shown());
  EXPECT_TRUE(f.List1.visible());
}

// Eight ticks, 300 apart, carry the clock from 17:59:59 past 18:00:00. However many of them land
// in the event's second, it may be written only once. Afterwards Label2 and Label3 hold the event
// just sent and Text4 the time of the next.
TEST_F(HeadlessProgramTest, TheTimerTickSendsTheEventInItsSecond) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  p.clock.Set(17, 59, 59, 0);
  StartUp(p.state);
  for (int i = 0; i < 8; ++i) {
    p.clock.Advance(300);
    f.Timer1.onTick();
  }
  EXPECT_EQ(Values(), std::vector<int>{3});
  EXPECT_EQ(f.Label2.caption, "18:00:00");
  EXPECT_EQ(f.Label3.caption, " 3");
  EXPECT_EQ(f.Text4.text(), "18:15:00");
}

TEST_F(HeadlessProgramTest, APortProblemIsShownAfterTheCommandOnce) {
  WriteSettings(dir.Write("PORCH.TXT", CrLfLines(kPorchPump)));
  // The option is "no", so the start does not touch the port; the two Send Next commands are the
  // first to meet the failure.
  p.port.failing[888] = "The port at 888 cannot be reached.";
  StartUp(p.state);
  f.mnSendn.Choose();
  f.mnSendn.Choose();
  EXPECT_TRUE(p.messages.shown.empty());  // never inside the send
  // Stands in for the event loop, which shows queued messages once a command is over. Two failed
  // sends with the same reason leave one message in the queue.
  ShowDeferredMessages(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find("888"), std::string::npos);
  EXPECT_FALSE(f.window.marker.empty());
  // The marker is kept apart from the caption, so it can come and go without the title text having
  // to be restored.
  EXPECT_EQ(f.window.caption, "Korvel");
}

}  // namespace
}  // namespace korvel::test
