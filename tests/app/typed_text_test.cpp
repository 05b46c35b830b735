// Typed text through the real decoder and window handling of the whole program, saved with
// the settings panel's Save button: korvel.ini holds the very bytes the terminal sent, in a
// UTF-8 locale and under LANG=C, and a typed time-file path names the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/window_ui.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

// The program on fakes with the window's keyboard handling and a decoder; one per case.
struct TypedProgram {
  // Starts the program with korvel.ini naming `timeFile`; line 3 holds bytes that are not
  // UTF-8, which nobody edits.
  void Start(bool utf8Locale, const std::string& timeFile) {
    p.cwd.path = dir.path();
    dir.Write("PORCH.TXT", CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00"}));
    dir.Write("korvel.ini", CrLfLines({" 888", timeFile, "no", kUntouched}));
    WireForm(p.state);
    p.clock.Set(5, 0, 0);
    StartUp(p.state);
    ui.FocusFirst();
    decoder = KeyDecoder("\x7f", utf8Locale);
  }
  // Bytes from the terminal, then the quiet time.
  void Feed(const std::string& bytes) {
    for (const Key& k : decoder.Feed(bytes)) ui.OnKey(k);
    for (const Key& k : decoder.Timeout()) ui.OnKey(k);
  }
  // A left click (SGR report) inside a control, one cell in from its left edge and on its
  // middle row.
  void ClickOn(const Control& c) {
    Rect r = ScreenRect(c);
    Feed("\x1b[<0;" + std::to_string(r.x + 2) + ";" + std::to_string(r.y + r.h / 2 + 1) + "M");
  }

  static inline const std::string kUntouched = "kept\xE9\xA9\xFF";
  TempDir dir;
  TestProgram p;
  Form1& f = p.form;
  WindowUi ui{WindowView{f.window, f.menus, f.drawOrder, f.tabOrder}};
  KeyDecoder decoder;
};

TEST(TypedText, ReachesKorvelIniAsTheBytesTheTerminalSent) {
  struct Case {
    const char* what;
    bool utf8Locale;
    std::string typed;
  } cases[] = {
      {"UTF-8 under LANG=C", false,
       "C\xC3\xA9"
       "D"},
      {"UTF-8 with continuation bytes below 0xA0 under LANG=C", false, "\xE2\x82\xAC\xC4\x80"},
      {"Latin-1 under LANG=C", false, "\xE9t\xE9"},
      {"UTF-8 in a UTF-8 locale", true,
       "C\xC3\xA9"
       "D\xE2\x82\xAC"},
      {"a byte that is not UTF-8 in a UTF-8 locale", true,
       "a\xE9"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypedProgram t;
    const std::string porch = t.dir / "PORCH.TXT";
    t.Start(c.utf8Locale, porch);
    t.Feed("\x13");  // Ctrl+S: the settings panel
    ASSERT_TRUE(t.f.Frame3.Shown());
    t.ClickOn(t.f.Text11);  // setting line 4, empty
    t.Feed(c.typed);
    EXPECT_EQ(t.f.Text11.text(), c.typed);
    t.ClickOn(t.f.Command3);  // Save
    EXPECT_EQ(ReadBytes(t.dir / "korvel.ini"),
              CrLfLines({"888", porch, "no", TypedProgram::kUntouched, c.typed, "", "", "", "", "",
                         "", "", ""}));
    EXPECT_TRUE(t.p.messages.shown.empty());
    // Read back by Reset (Ctrl+R): the same bytes in the boxes.
    t.Feed("\x12");
    EXPECT_EQ(t.f.Text11.text(), c.typed);
    EXPECT_EQ(t.f.Text10.text(), TypedProgram::kUntouched);
  }
}

TEST(TypedText, ATimeFilePathTypedInText8NamesTheFile) {
  struct Case {
    const char* what;
    bool utf8Locale;
    std::string name;
  } cases[] = {
      {"UTF-8 name under LANG=C", false, "caf\xC3\xA9.txt"},
      {"Latin-1 name under LANG=C", false, "caf\xE9.txt"},
      {"UTF-8 name in a UTF-8 locale", true, "caf\xC3\xA9.txt"},
      {"Latin-1 name in a UTF-8 locale", true, "caf\xE9.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypedProgram t;
    t.Start(c.utf8Locale, t.dir / "PORCH.TXT");
    const std::string other = t.dir.Write(c.name, CrLfLines({"1", "Sign", "08:00:00 20:00:00"}));
    t.Feed("\x13");
    t.ClickOn(t.f.Text8);
    t.Feed("\x1b[F" + std::string(t.f.Text8.text().size(), '\x7f'));  // End, then Backspace
    ASSERT_EQ(t.f.Text8.text(), "");
    t.Feed(other);
    t.ClickOn(t.f.Command3);  // Save
    t.Feed("\x12");           // Reset: loads the file the line names
    EXPECT_TRUE(t.p.messages.shown.empty());
    EXPECT_TRUE(t.p.fileDialog.calls.empty());
    EXPECT_EQ(t.f.List1.items(), (std::vector<std::string>{"08:00:00", "20:00:00"}));
    EXPECT_EQ(t.f.Text8.text(), other);
    EXPECT_EQ(t.f.relaycap[0].text(), "Sign");
  }
}

}  // namespace
}  // namespace korvel::test
