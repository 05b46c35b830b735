// The settings panel and the send-previous-on-start toggle.
#include <sys/stat.h>

#include "fakes/fakes.h"
#include "settings/panel.h"
#include "settings/settings.h"
#include "settings_files.h"

namespace korvel::test {
namespace {

// The frame, both lists and the frame's position are compared as one value, so a single EXPECT_EQ
// covers them all; the defaulted operator== compares member by member.
struct PanelState {
  bool frame, list1, list2;
  int left, top;
  bool operator==(const PanelState&) const = default;
};

PanelState Panel(Form1& f) {
  return {f.Frame3.visible(), f.List1.visible(), f.List2.visible(), f.Frame3.left(),
          f.Frame3.top()};
}

TEST(SettingsPanel, OptionsShowsItAtOneOneOverTheHiddenListsAndDoneBringsThemBack) {
  TestProgram p;
  Form1& f = p.form;
  // As at the end of a load: lists shown, with an event list and a selection.
  f.List1.SetVisible(true);
  f.List2.SetVisible(true);
  // Two rows, so that the selection set below, index 1, differs from the first row and a selection
  // reset to 0 would show.
  for (const char* t : {"07:00:00", "18:00:00"}) f.List1.AddItem(t);
  for (const char* b : {" 1", " 0"}) f.List2.AddItem(b);
  f.List1.SetSelected(1);
  f.List2.SetSelected(1);

  ShowSettingsPanel(p.state);
  EXPECT_EQ(Panel(f), (PanelState{true, false, false, 1, 1}));
  for (TextBox* t : f.settingBoxes) EXPECT_TRUE(t->Shown()) << t->name();
  EXPECT_TRUE(f.Command2.Shown());
  EXPECT_TRUE(f.Command3.Shown());

  // Options again while it is open changes nothing.
  ShowSettingsPanel(p.state);
  EXPECT_EQ(Panel(f), (PanelState{true, false, false, 1, 1}));

  HideSettingsPanel(p.state);
  EXPECT_FALSE(f.Frame3.visible());
  EXPECT_FALSE(f.Text3.Shown());
  EXPECT_TRUE(f.List1.visible());
  EXPECT_TRUE(f.List2.visible());
  // Hiding and showing the lists must leave their rows and selections alone: the panel covers the
  // event list without rebuilding it.
  EXPECT_EQ(f.List1.items(), (std::vector<std::string>{"07:00:00", "18:00:00"}));
  EXPECT_EQ(f.List1.selected(), 1);
  EXPECT_EQ(f.List2.selected(), 1);
  EXPECT_TRUE(p.messages.shown.empty());
}

TEST(SettingsPanel, DoneNeitherSavesNorDiscardsEdits) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  WriteBytes(dir / "korvel.ini", "888\r\n/t.txt\r\nno\r\n");
  LoadSettings(p.state);
  ShowSettingsPanel(p.state);
  // 956 differs from the 888 on disk, so the checks can tell the box from the file: after hiding,
  // the box still has 956 and the file 888, and only the reload puts 888 back in the box.
  p.form.Text3.SetText("956");
  HideSettingsPanel(p.state);
  EXPECT_EQ(p.form.Text3.text(), "956");
  EXPECT_EQ(ReadBytes(dir / "korvel.ini"), "888\r\n/t.txt\r\nno\r\n");
  // Reset brings back what was saved.
  LoadSettings(p.state);
  EXPECT_EQ(p.form.Text3.text(), "888");
}

// A settings box holding bytes that are not UTF-8, edited in place and saved: the file holds
// the bytes as edited, and the lines nobody edited keep theirs.
TEST(SettingsPanel, BoxesEditedOverRawBytesAreSavedByteForByte) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  // Each odd byte is invalid UTF-8 where it stands: E9 opens a longer sequence but a "." follows,
  // the A9s continue nothing, FF never occurs in UTF-8, and C3 lacks its second byte.
  WriteBytes(dir / "korvel.ini", "888\r\n/t\xE9.txt\r\nno\r\nA\xA9\xA9\r\n\xFF\xC3\r\n");
  LoadSettings(p.state);
  ShowSettingsPanel(p.state);
  TextBox& t = p.form.Text10;  // "A" and two stray continuation bytes, the caret at the end
  t.Backspace();               // one of them, drawn as one placeholder
  t.CaretLeft();               // over the other
  t.Insert("\xC3\xA9");        // "é" typed after the "A"
  // Traced in bytes: 41 A9 A9, after Backspace 41 A9, the caret then moves between the two, and C3
  // A9 goes in there, giving 41 C3 A9 A9. The last A9 stays a stray byte, since C3 takes only one
  // continuation byte.
  EXPECT_EQ(t.text(), "A\xC3\xA9\xA9");
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(dir / "korvel.ini"),
            ThirteenLines({"888", "/t\xE9.txt", "no", "A\xC3\xA9\xA9", "\xFF\xC3"}));
  EXPECT_TRUE(p.messages.shown.empty());
}

// The toggle: the check mark always flips; Text9 changes, and the file is written, only
// when it holds exactly "no" (turning on) or exactly "yes" (turning off).
struct ToggleCase {
  const char* name;
  std::string text9;
  bool checkedBefore;
  // Differs from text9 only in the two rows where writes is true.
  std::string text9After;
  bool writes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of a dump of the struct's bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleTest : public ::testing::TestWithParam<ToggleCase> {
 protected:
  TempDir dir;
  TestProgram p;
};

TEST_P(ToggleTest, FlipsTheMarkAndKeepsText9AndTheFileInStep) {
  const ToggleCase& c = GetParam();
  p.cwd.path = dir.path();
  const std::string ini = dir / "korvel.ini";
  WriteBytes(ini, "888\r\n/t.txt\r\nno\r\n");
  LoadSettings(p.state);
  // The box and the mark are set after the load, which sets both from the file. Setting them
  // directly also gives pairs that a load would not, such as "no" with the mark on.
  p.form.Text9.SetText(c.text9);
  p.form.Text3.SetText("956");  // an unsaved edit, written by a toggle that saves
  p.form.mnSendp.checked = c.checkedBefore;
  const std::string sentinel = "sentinel\r\n";
  // The file is overwritten once the load is done, so a toggle that should not save is caught even
  // if it would write back the very settings it loaded.
  WriteBytes(ini, sentinel);

  ToggleSendPreviousOnStart(p.state);

  EXPECT_EQ(p.form.mnSendp.checked, !c.checkedBefore);
  EXPECT_EQ(p.form.Text9.text(), c.text9After);
  // A toggle that saves writes the other boxes too, so the unsaved 956 reaches the file along with
  // the new Text9.
  EXPECT_EQ(ReadBytes(ini), c.writes ? ThirteenLines({"956", "/t.txt", c.text9After}) : sentinel);
  EXPECT_TRUE(p.messages.shown.empty());
}

// The mark before the toggle gives the direction, and the text must be the opposite word: "yes"
// with the mark off turns the mark on but has nothing to change, so nothing is written. Case and a
// trailing blank count as different text.
INSTANTIATE_TEST_SUITE_P(Texts, ToggleTest,
                         ::testing::Values(ToggleCase{"no_turning_on", "no", false, "yes", true},
                                           ToggleCase{"yes_turning_off", "yes", true, "no", true},
                                           ToggleCase{"no_turning_off", "no", true, "no", false},
                                           ToggleCase{"yes_turning_on", "yes", false, "yes", false},
                                           ToggleCase{"empty_turning_on", "", false, "", false},
                                           ToggleCase{"empty_turning_off", "", true, "", false},
                                           ToggleCase{"Yes_turning_off", "Yes", true, "Yes", false},
                                           ToggleCase{"YES_turning_on", "YES", false, "YES", false},
                                           ToggleCase{"No_turning_on", "No", false, "No", false},
                                           ToggleCase{"no_blank_turning_on", "no ", false, "no ",
                                                      false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Toggle, TwiceFromNoWritesYesThenNoAndTheNextLoadAgrees) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  const std::string ini = dir / "korvel.ini";
  WriteBytes(ini, "888\r\n/t.txt\r\nno\r\n");
  LoadSettings(p.state);

  ToggleSendPreviousOnStart(p.state);
  EXPECT_TRUE(p.form.mnSendp.checked);
  EXPECT_EQ(ReadBytes(ini), ThirteenLines({"888", "/t.txt", "yes"}));
  // The reload takes the mark from the file, so the second toggle starts from a saved "yes" rather
  // than from what the first one left in memory.
  LoadSettings(p.state);
  EXPECT_TRUE(p.form.mnSendp.checked);

  ToggleSendPreviousOnStart(p.state);
  EXPECT_FALSE(p.form.mnSendp.checked);
  EXPECT_EQ(ReadBytes(ini), ThirteenLines({"888", "/t.txt", "no"}));
}

TEST(Toggle, OtherTextOnlyFlipsTheMarkUntilTheNextLoad) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  const std::string ini = dir / "korvel.ini";
  // The capital Y makes this neither "yes" nor "no": the load leaves the mark off, and the toggle
  // finds no "no" to replace, so the file keeps its bytes and the next load clears the mark again.
  WriteBytes(ini, "888\r\n/t.txt\r\nYes\r\n");
  LoadSettings(p.state);
  EXPECT_FALSE(p.form.mnSendp.checked);
  ToggleSendPreviousOnStart(p.state);
  EXPECT_TRUE(p.form.mnSendp.checked);
  EXPECT_EQ(ReadBytes(ini), "888\r\n/t.txt\r\nYes\r\n");
  LoadSettings(p.state);
  EXPECT_FALSE(p.form.mnSendp.checked);
}

TEST(Toggle, YesTypedAndSavedLeavesTheMarkUntilTheNextLoad) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  WriteBytes(dir / "korvel.ini", "888\r\n/t.txt\r\nno\r\n");
  LoadSettings(p.state);
  p.form.Text9.SetText("yes");
  SaveSettings(p.state);
  // Saving does not bring the mark into line with the text. Until the load below, Text9 says "yes"
  // while the mark is off.
  EXPECT_FALSE(p.form.mnSendp.checked);
  LoadSettings(p.state);
  EXPECT_TRUE(p.form.mnSendp.checked);
}

TEST(Toggle, ASaveRefusedForAnUnreadableFileIsReportedAndTheTextStillChanges) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  // A directory in the file's place cannot be read as a file by any user, root included, which
  // permission bits would not ensure.
  ASSERT_EQ(mkdir((dir / "korvel.ini").c_str(), 0755), 0);
  // Index 2 is the third line, the one Text9 shows. It is set before the load because the file
  // cannot supply it, and the toggle changes the text only from exactly "no".
  p.state.settingLines[2] = "no";
  LoadSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  ToggleSendPreviousOnStart(p.state);
  EXPECT_TRUE(p.form.mnSendp.checked);
  EXPECT_EQ(p.form.Text9.text(), "yes");
  // One message came from the load and the second from the toggle's save.
  EXPECT_EQ(p.messages.shown.size(), 2u);
  // The refused save must leave what stands at the path as it was, not put a new file there.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "korvel.ini"));
}

}  // namespace
}  // namespace korvel::test
