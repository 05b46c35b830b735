// Keyboard and mouse on the main window: Tab order, menus, shortcut keys, control keys.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/keydecoder.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

std::vector<std::string> TabWalk(ScreenFixture& f, int steps, bool backward = false) {
  std::vector<std::string> names;
  for (int i = 0; i < steps; ++i) {
    f.Press(backward ? Key::BackTab : Key::Tab);
    names.push_back(f.form.window.focus ? f.form.window.focus->name() : "(none)");
  }
  return names;
}

TEST(TabOrder, SkipsHiddenControls) {
  struct Case {
    const char* what;
    std::vector<std::string> shown;  // frames and lists to show
    std::vector<std::string> walk;
  } cases[] = {
      {"new window", {}, {"Command5", "Command8", "Command1", "Command9", "Command10", "Command5"}},
      {"event lists and panels",
       {"List1", "List2", "Frame1", "Frame2"},
       {"Command5", "List1", "Command8", "List2", "Command1", "chko(0)", "chko(1)", "chko(2)",
        "chko(3)", "chko(4)", "chko(5)", "chko(6)", "chko(7)", "Command4", "Command6", "Command7",
        "Command9", "Command10", "Command5"}},
      {"settings panel",
       {"Frame3"},
       {"Command5", "Command8", "Command1", "Text3", "Text8", "Text9", "Text10", "Text11", "Text12",
        "Text13", "Text14", "Text15", "Text16", "Command2", "Command3", "Command9", "Command10",
        "Command5"}},
      {"please-wait box",
       {"Frame4"},
       {"Command5", "Command8", "Command1", "Command9", "Command10", "Text5"}},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    for (const std::string& n : c.shown) f.form.Find(n)->SetVisible(true);
    EXPECT_EQ(TabWalk(f, static_cast<int>(c.walk.size())), c.walk) << c.what;
  }
}

TEST(TabOrder, ShiftTabWalksBackAndAHiddenFocusMovesOn) {
  ScreenFixture f;
  f.form.Frame2.SetVisible(true);
  EXPECT_EQ(TabWalk(f, 4, true),
            (std::vector<std::string>{"Command10", "Command9", "Command6", "chko(7)"}));
  // The focused control is hidden: Tab goes on from its place in the order.
  f.form.Frame2.SetVisible(false);
  EXPECT_EQ(TabWalk(f, 1), (std::vector<std::string>{"Command9"}));
  f.form.window.focus = &f.form.chko[3];
  EXPECT_EQ(TabWalk(f, 1, true), (std::vector<std::string>{"Command1"}));
}

// The focus never rests on a control the user cannot see. A command (here run by a menu
// shortcut, as the program's are) shows a frame over the focus or hides it: the frame's first
// control of the Tab order takes a focus it came over, the first control of the Tab order in
// sight takes a hidden one.
TEST(Focus, MovesOffAControlAFrameComesOverOrThatIsHidden) {
  // As the settings panel opens: Frame3 at (1, 1) over the relay names, List1 and List2
  // hidden under it. And as it closes.
  auto openPanel = [](Form1& f) {
    f.Frame3.SetVisible(true);
    f.Frame3.Move(1, 1);
    f.List1.SetVisible(false);
    f.List2.SetVisible(false);
  };
  auto closePanel = [](Form1& f) {
    f.Frame3.SetVisible(false);
    f.List1.SetVisible(true);
    f.List2.SetVisible(true);
  };
  struct Case {
    const char* what;
    std::function<void(Form1&)> before;  // what is shown before the command
    std::string focus;                   // the focus before
    std::function<void(Form1&)> command;
    std::string after;  // the focus after
  } cases[] = {
      {"a relay name the panel covers", nullptr, "relaycap(3)", openPanel, "Text3"},
      {"the last relay name", nullptr, "relaycap(7)", openPanel, "Text3"},
      {"the first relay name, above the panel", nullptr, "relaycap(0)", openPanel, "relaycap(0)"},
      {"a list the panel hides in its place", [](Form1& f) { f.List1.SetVisible(true); }, "List1",
       openPanel, "Text3"},
      {"a button of a frame the panel partly covers", [](Form1& f) { f.Frame1.SetVisible(true); },
       "Command7", openPanel, "Text3"},
      {"a check box beside the panel", [](Form1& f) { f.Frame2.SetVisible(true); }, "chko(0)",
       openPanel, "chko(0)"},
      {"Send Next, beside the panel", nullptr, "Command5", openPanel, "Command5"},
      {"Done, as the panel closes", openPanel, "Command2", closePanel, "Command5"},
      {"a settings box, as the panel closes", openPanel, "Text16", closePanel, "Command5"},
      {"the please-wait box, as it goes", [](Form1& f) { f.Frame4.SetVisible(true); }, "Text5",
       [](Form1& f) { f.Frame4.SetVisible(false); }, "Command5"},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    if (c.before) c.before(f.form);
    f.form.window.focus = f.form.Find(c.focus);
    ASSERT_TRUE(f.ui.Focused()) << c.what;
    f.form.mnOptions.onChoose = [&] { c.command(f.form); };
    f.Ctrl('S');
    EXPECT_EQ(f.form.window.focus ? f.form.window.focus->name() : "(none)", c.after) << c.what;
    EXPECT_EQ(f.ui.Focused(), f.form.window.focus) << c.what;
  }
}

TEST(Focus, TypingAfterThePanelCameOverARelayNameGoesIntoThePanel) {
  ScreenFixture f;
  f.form.mnOptions.onChoose = [&] {
    f.form.Frame3.SetVisible(true);
    f.form.Frame3.Move(1, 1);
  };
  f.Click(5, 8);  // relaycap(3), at window (1, 6): screen column 2, row 8
  ASSERT_EQ(f.ui.Focused(), &f.form.relaycap[3]);
  f.Ctrl('S');
  f.Type("x");
  EXPECT_EQ(f.form.relaycap[3].text(), "Relay No. 4");
  EXPECT_EQ(f.form.Text3.text(), "Text3x");
  // The caret is in Text3 (its "[" at screen column 21, row 4), not on the covered name.
  f.Draw();
  EXPECT_TRUE(f.screen.caret().visible);
  EXPECT_EQ(f.screen.caret().x, 22 + 6);
  EXPECT_EQ(f.screen.caret().y, 4);
}

TEST(TabOrder, SkipsControlsAFrameIsDrawnOver) {
  ScreenFixture f;
  for (Control* c : std::initializer_list<Control*>{&f.form.Frame1, &f.form.Frame2, &f.form.Frame3})
    c->SetVisible(true);
  f.form.Frame3.Move(1, 1);  // over Frame1's buttons, beside Frame2
  EXPECT_EQ(TabWalk(f, 25),
            (std::vector<std::string>{"Command5", "Command8", "Command1", "chko(0)",  "chko(1)",
                                      "chko(2)",  "chko(3)",  "chko(4)",  "chko(5)",  "chko(6)",
                                      "chko(7)",  "Text3",    "Text8",    "Text9",    "Text10",
                                      "Text11",   "Text12",   "Text13",   "Text14",   "Text15",
                                      "Text16",   "Command2", "Command3", "Command6", "Command9"}));
  // A click cannot reach them either: it lands on the frame drawn over them.
  Rect sendInFrame1 = ScreenRect(f.form.Command7);
  f.Click(sendInFrame1.x + 1, sendInFrame1.y + 1);
  EXPECT_NE(f.form.window.focus, &f.form.Command7);
}

// Every menu item counts the times its command ran.
struct WiredForm : ScreenFixture {
  std::map<std::string, int> runs;
  WiredForm() {
    for (Menu& m : form.menus)
      for (MenuItem* item : m.items) item->onChoose = [this, item] { ++runs[item->name]; };
  }
};

TEST(Menus, ShortcutKeysFromEveryMenuRunTheirItemWithoutOpeningIt) {
  // The bytes a terminal in raw mode sends for Ctrl+letter.
  struct Case {
    char byte;
    const char* item;
  } cases[] = {{'\x0f', "mnOpen"},    {'\x0c', "mnShell"}, {'\x05', "mnExit"},
               {'\x13', "mnOptions"}, {'\x0e', "mnSendn"}, {'\x10', "mnSendpp"},
               {'\x12', "mnReset"},   {'\x08', "mnHhelp"}, {'\x01', "mnAbout"}};
  for (const Case& c : cases) {
    WiredForm f;
    KeyDecoder decoder;
    for (const Key& k : decoder.Feed(std::string(1, c.byte))) f.ui.OnKey(k);
    EXPECT_EQ(f.runs, (std::map<std::string, int>{{c.item, 1}})) << c.item;
    EXPECT_FALSE(f.ui.menu().IsOpen()) << c.item;
  }
}

// Where the terminal's backspace key sends byte 8 (terminfo kbs ^H, as a vt100's), byte 8 is
// Backspace in a text box and Ctrl+H (Help) everywhere else; elsewhere byte 8 is always
// Ctrl+H. F1 is Help everywhere.
TEST(Menus, Byte8IsBackspaceInATextBoxWhereTheTerminalSaysSoAndHelpElsewhere) {
  auto inText3 = [](WiredForm& f) {
    f.form.Frame3.SetVisible(true);
    f.form.window.focus = &f.form.Text3;  // "Text3", the caret at its end
  };
  auto onAButton = [](WiredForm& f) { f.ui.FocusFirst(); };
  struct Case {
    const char* what;
    std::string kbs;
    std::function<void(WiredForm&)> setUp;
    std::string bytes;
    int helps;
    std::string text3;
  } cases[] = {
      {"text box, kbs ^H", "\b", inText3, "\x08\x08", 0, "Tex"},
      {"text box, kbs ^H, DEL", "\b", inText3, "\x7f", 0, "Text"},
      {"text box, kbs DEL", "\x7f", inText3, "\x08", 1, "Text3"},
      {"text box, kbs ESC [ 3 ; 9 ~", "\x1b[3;9~", inText3, "\x08", 1, "Text3"},
      {"button, kbs ^H", "\b", onAButton, "\x08", 1, "Text3"},
      {"list, kbs ^H", "\b",
       [](WiredForm& f) {
         f.form.List1.SetVisible(true);
         f.form.List1.AddItem("06:00:00");
         f.form.window.focus = &f.form.List1;
       },
       "\x08", 1, "Text3"},
      {"menu open over a text box, kbs ^H", "\b",
       [&](WiredForm& f) {
         inText3(f);
         f.Alt('F');
       },
       "\x08", 1, "Text3"},
      {"F1 in a text box", "\b", inText3, "\x1bOP", 1, "Text3"},
      {"F1 on a button", "\x7f", onAButton, "\x1b[11~", 1, "Text3"},
      {"F1 with a menu open", "\b", [](WiredForm& f) { f.Alt('S'); }, "\x1bOP", 1, "Text3"},
  };
  for (const Case& c : cases) {
    WiredForm f;
    c.setUp(f);
    KeyDecoder decoder(c.kbs);
    for (const Key& k : decoder.Feed(c.bytes)) f.ui.OnKey(k);
    for (const Key& k : decoder.Timeout()) f.ui.OnKey(k);
    std::map<std::string, int> expected;
    if (c.helps) expected["mnHhelp"] = c.helps;
    EXPECT_EQ(f.runs, expected) << c.what;
    EXPECT_EQ(f.form.Text3.text(), c.text3) << c.what;
    EXPECT_FALSE(f.ui.menu().IsOpen()) << c.what;
  }
}

TEST(Menus, DisabledItemsCannotBeChosen) {
  WiredForm f;
  f.form.mnSave.onChoose = [&] { ++f.runs["mnSave"]; };
  f.Alt('F');
  EXPECT_EQ(f.ui.menu().item, 0);  // Open
  f.Press(Key::Down);              // over Save and Save As
  EXPECT_EQ(f.ui.menu().item, 3);  // Shell
  f.Press(Key::Up);
  EXPECT_EQ(f.ui.menu().item, 0);
  f.Press(Key::Up);  // wraps to Exit
  EXPECT_EQ(f.ui.menu().item, 4);
  // A click on "Save" (row 4 of the screen) does nothing and leaves the menu open.
  f.Click(5, 4);
  f.Click(5, 5);
  EXPECT_TRUE(f.ui.menu().IsOpen());
  EXPECT_TRUE(f.runs.empty());
  // Calling the item directly is refused too.
  f.form.mnSaveAs.Choose();
  // A shortcut of a disabled item does nothing.
  f.Press(Key::Esc);
  f.form.mnOpen.enabled = false;
  f.Ctrl('O');
  EXPECT_TRUE(f.runs.empty());
}

TEST(Menus, KeyboardOpensMovesAndChooses) {
  WiredForm f;
  f.Press(Key::F10);
  EXPECT_EQ(f.ui.menu().open, 0);
  f.Press(Key::Right);
  EXPECT_EQ(f.ui.menu().open, 1);  // Settings
  f.Press(Key::Right);
  f.Press(Key::Right);
  EXPECT_EQ(f.ui.menu().open, 3);  // Help
  f.Press(Key::Down);
  f.Press(Key::Enter);  // About Korvel
  EXPECT_FALSE(f.ui.menu().IsOpen());
  EXPECT_EQ(f.runs, (std::map<std::string, int>{{"mnAbout", 1}}));
  // Alt+S reaches Settings, then Send: both titles begin with S.
  f.Alt('S');
  EXPECT_EQ(f.ui.menu().open, 1);
  f.Alt('S');
  EXPECT_EQ(f.ui.menu().open, 2);
  f.Press(Key::End);
  f.Press(Key::Enter);
  EXPECT_EQ(f.runs["mnReset"], 1);
  // Esc closes without running anything.
  f.Alt('F');
  f.Press(Key::Esc);
  EXPECT_FALSE(f.ui.menu().IsOpen());
  EXPECT_EQ(f.runs.size(), 2u);
}

TEST(Menus, CheckMarkTogglesThroughItsItem) {
  ScreenFixture f;
  f.form.mnSendp.onChoose = [&] { f.form.mnSendp.checked = !f.form.mnSendp.checked; };
  for (bool expected : {true, false, true}) {
    f.Alt('S');
    f.Press(Key::Enter);  // the first item, "Send Previous on Start"
    EXPECT_EQ(f.form.mnSendp.checked, expected);
    f.Alt('S');
    f.Draw();
    EXPECT_EQ(f.screen.At(8, 3).ch, expected ? U'\u221A' : U' ');
    f.Press(Key::Esc);
  }
}

TEST(Menus, MouseOnTitlesAndItems) {
  WiredForm f;
  f.Click(10, 1);  // "Settings"
  EXPECT_EQ(f.ui.menu().open, 1);
  f.Click(3, 1);  // "File"
  EXPECT_EQ(f.ui.menu().open, 0);
  f.Click(5, 6);  // "Shell"
  EXPECT_EQ(f.runs, (std::map<std::string, int>{{"mnShell", 1}}));
  EXPECT_FALSE(f.ui.menu().IsOpen());
  f.Click(25, 1);   // "Help"
  f.Click(60, 12);  // elsewhere: closes, runs nothing
  EXPECT_FALSE(f.ui.menu().IsOpen());
  EXPECT_EQ(f.runs.size(), 1u);
}

TEST(Menus, ControlMenuBoxCloses) {
  ScreenFixture f;
  int closes = 0;
  f.ui.onClose = [&] { ++closes; };
  f.Click(1, 0);
  EXPECT_EQ(f.ui.menu().open, MenuState::kControlMenu);
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 0, 2, 9), "│ Close │");
  f.Press(Key::Esc);
  EXPECT_EQ(closes, 0);
  f.Alt(' ');
  f.Press(Key::Enter);
  EXPECT_EQ(closes, 1);
  f.Click(1, 0);
  f.Click(3, 2);
  EXPECT_EQ(closes, 2);
}

TEST(Controls, ButtonsCheckBoxesAndListsByKeyAndMouse) {
  ScreenFixture f;
  int sends = 0;
  f.form.Command5.onClick = [&] { ++sends; };
  f.ui.FocusFirst();
  f.Press(Key::Enter);
  f.Type(" ");
  f.Click(63, 19);  // inside Command5's box
  EXPECT_EQ(sends, 3);

  f.form.Frame2.SetVisible(true);
  f.form.window.focus = &f.form.chko[7];  // top of the Output column
  f.Type(" ");
  EXPECT_EQ(f.form.chko[7].value, 1);
  f.form.chko[7].value = CheckBox::kGrayed;
  f.Type(" ");
  EXPECT_EQ(f.form.chko[7].value, 1);
  f.Click(68, 3);  // its box on the screen
  EXPECT_EQ(f.form.chko[7].value, 0);
  f.Click(22, 16);  // chkg(0), not in the Tab order, beside "Relay No. 8"
  EXPECT_EQ(f.form.chkg[0].value, 1);

  ListBox& l = f.form.List1;
  l.SetVisible(true);
  int clicks = 0;
  l.onClick = [&] { ++clicks; };
  for (int i = 0; i < 30; ++i) l.AddItem(std::to_string(10 + i));
  f.form.window.focus = &l;
  struct Step {
    Key::Type key;
    int selected;
  } steps[] = {{Key::Down, 0},      {Key::Down, 1}, {Key::Up, 0},      {Key::Up, 0},
               {Key::PageDown, 13}, {Key::End, 29}, {Key::PageUp, 16}, {Key::Home, 0}};
  int expectedClicks = 0, last = -1;
  for (const Step& s : steps) {
    f.Press(s.key);
    if (s.selected != last) ++expectedClicks;
    last = s.selected;
    EXPECT_EQ(l.selected(), s.selected);
    EXPECT_EQ(clicks, expectedClicks);
  }
  f.Click(30, 5);  // third row inside List1 (screen row 3 is the first)
  EXPECT_EQ(l.selected(), 2);
  f.Click(30, 5);  // the same row: nothing
  EXPECT_EQ(clicks, expectedClicks + 1);
}

// List1 takes screen columns 25..36 and rows 2..16: 13 rows, its scroll bar in column 35 (the
// up arrow on row 3, the down arrow on row 15, the track between). With 30 items its top row
// goes from 0 to 17; a click above the middle of the box (row 9) pages up, below pages down.
TEST(Controls, ListScrollBarByMouse) {
  struct Case {
    const char* what;
    int top, x, y;
    int topAfter, selected, thumbY;
  } cases[] = {
      {"up arrow", 5, 35, 3, 4, -1, 6},
      {"up arrow at the top", 0, 35, 3, 0, -1, 4},
      {"down arrow", 5, 35, 15, 6, -1, 7},
      {"down arrow at the bottom", 17, 35, 15, 17, -1, 14},
      {"track's first row pages up", 15, 35, 4, 2, -1, 5},
      {"track above the middle pages up", 15, 35, 8, 2, -1, 5},
      {"page up stops at the top", 5, 35, 8, 0, -1, 4},
      {"track from the middle pages down", 0, 35, 9, 13, -1, 11},
      {"track's last row pages down", 0, 35, 14, 13, -1, 11},
      {"page down stops at the bottom", 13, 35, 14, 17, -1, 14},
      {"the row left of the bar selects", 4, 34, 5, 4, 6, 6},
      {"the right border does nothing", 4, 36, 9, 4, -1, 6},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    ListBox& l = f.form.List1;
    l.SetVisible(true);
    for (int i = 0; i < 30; ++i) l.AddItem(std::to_string(10 + i));
    l.ScrollTo(c.top);
    f.Click(c.x, c.y);
    EXPECT_EQ(l.topIndex(), c.topAfter) << c.what;
    EXPECT_EQ(l.selected(), c.selected) << c.what;
    f.Draw();
    for (int y = 4; y <= 14; ++y)
      EXPECT_EQ(Cells(f.screen, 35, y, 1), y == c.thumbY ? "\u2588" : "\u2591")
          << c.what << " row " << y;
  }
}

TEST(Controls, TextBoxEditsInPlace) {
  ScreenFixture f;
  f.form.Frame3.SetVisible(true);
  TextBox& t = f.form.Text3;  // Frame3 at (6, 0): its inside starts at screen (8, 3), so Text3's
                              // "[" is at column 26
  f.form.window.focus = &t;
  f.Press(Key::Home);
  f.Type("8");
  f.Press(Key::End);
  f.Press(Key::Backspace);
  f.Press(Key::Left);
  f.Press(Key::Delete);
  f.Type("\xC3\xA9");
  EXPECT_EQ(t.text(), "8Tex\xC3\xA9");
  f.Draw();
  EXPECT_EQ(Cells(f.screen, 26, 3, 8), "[8Texé  ");
  EXPECT_TRUE(f.screen.caret().visible);
  EXPECT_EQ(f.screen.caret().x, 27 + 5);
  EXPECT_EQ(f.screen.caret().y, 3);
  // A click puts the caret under the mouse.
  f.Click(28, 3);
  f.Type("-");
  EXPECT_EQ(t.text(), "8-Tex\xC3\xA9");
  // Ctrl keys are shortcuts, never typed.
  f.Ctrl('Q');
  EXPECT_EQ(t.text(), "8-Tex\xC3\xA9");
}

// Feeds a terminal's bytes through the decoder to the window.
void Feed(ScreenFixture& f, const std::string& bytes) {
  KeyDecoder decoder;
  for (const Key& k : decoder.Feed(bytes)) f.ui.OnKey(k);
}

// A bracketed paste with Enter, Tab, Esc, shortcut and C1 bytes inside.
const std::string kPaste =
    "\x1b[200~a\rb\x05"
    "c\td\x1b[Ae\xc2\x85"
    "f\xc3\xa9 \r\n\x0e\x1b[201~";

TEST(Paste, GoesIntoTheFocusedTextBoxAtTheCaretAsPrintableTextOnly) {
  WiredForm f;
  f.form.Frame3.SetVisible(true);
  TextBox& t = f.form.Text3;
  t.SetText("12");
  f.form.window.focus = &t;
  f.Press(Key::Left);
  Feed(f, kPaste);
  EXPECT_EQ(t.text(), "1abcd[Aef\xc3\xa9 2");
  EXPECT_EQ(t.caret(), t.text().size() - 1);  // after the pasted text, as after typing it
  EXPECT_TRUE(f.runs.empty());                // Ctrl+E and Ctrl+N inside ran nothing
  EXPECT_EQ(f.form.window.focus, &t);         // the Tab inside moved no focus
  // A Paste key that holds control bytes is filtered the same way.
  Key k;
  k.type = Key::Paste;
  k.text = "x\ry\x1b";
  f.ui.OnKey(k);
  EXPECT_EQ(t.text(), "1abcd[Aef\xc3\xa9 xy2");
}

// Every text, caret, value, selection and the focus of the form, to see that nothing changed.
std::string Snapshot(const Form1& form) {
  std::string s;
  std::vector<Control*> all;
  for (Control* c : form.drawOrder) {
    all.push_back(c);
    if (c->kind() == ControlKind::Frame)
      for (Control* ch : static_cast<Frame*>(c)->children) all.push_back(ch);
  }
  for (Control* c : all) {
    s += c->name() + "=";
    if (c->kind() == ControlKind::TextBox)
      s += static_cast<TextBox*>(c)->text() + "@" +
           std::to_string(static_cast<TextBox*>(c)->caret());
    if (c->kind() == ControlKind::CheckBox) s += std::to_string(static_cast<CheckBox*>(c)->value);
    if (c->kind() == ControlKind::ListBox)
      s += std::to_string(static_cast<ListBox*>(c)->selected());
    s += ";";
  }
  return s + "focus=" + (form.window.focus ? form.window.focus->name() : "");
}

TEST(Paste, IsIgnoredAnywhereButATextBox) {
  struct Case {
    const char* what;
    std::function<void(WiredForm&)> setUp;
  } cases[] = {
      {"a button", [](WiredForm& f) { f.ui.FocusFirst(); }},
      {"a check box",
       [](WiredForm& f) {
         f.form.Frame2.SetVisible(true);
         f.form.window.focus = &f.form.chko[7];
       }},
      {"a list",
       [](WiredForm& f) {
         f.form.List1.SetVisible(true);
         f.form.List1.AddItem("06:00:00");
         f.form.List1.AddItem("07:00:00");
         f.form.window.focus = &f.form.List1;
       }},
      {"a menu open over a text box",
       [](WiredForm& f) {
         f.form.Frame3.SetVisible(true);
         f.form.window.focus = &f.form.Text3;
         f.Alt('F');
       }},
  };
  for (const Case& c : cases) {
    WiredForm f;
    int clicks = 0;
    for (Control* ctl : f.form.drawOrder)
      if (ctl->kind() == ControlKind::Button)
        static_cast<Button*>(ctl)->onClick = [&] { ++clicks; };
    f.form.List1.onClick = [&] { ++clicks; };
    c.setUp(f);
    const std::string before = Snapshot(f.form);
    const MenuState menu = f.ui.menu();
    Feed(f, kPaste);
    EXPECT_EQ(Snapshot(f.form), before) << c.what;
    EXPECT_EQ(clicks, 0) << c.what;
    EXPECT_TRUE(f.runs.empty()) << c.what;
    EXPECT_EQ(f.ui.menu().open, menu.open) << c.what;
    EXPECT_EQ(f.ui.menu().item, menu.item) << c.what;
  }
}

}  // namespace
}  // namespace korvel::test
