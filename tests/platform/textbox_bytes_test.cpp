// Text boxes over bytes that are not (all) UTF-8, as typing under any locale leaves them: the
// caret, Backspace and Delete go over the same characters the drawing shows, one cell each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/keydecoder.h"
#include "platform/textchars.h"
#include "platform/utf8.h"
#include "screen_fixture.h"

namespace korvel::test {
namespace {

using Chars = std::vector<std::string>;

struct CutCase {
  const char* what;
  std::string text;
  Chars chars;  // the characters, each drawn in one cell
};

const std::vector<CutCase>& CutCases() {
  static const std::vector<CutCase> cases = {
      {"UTF-8",
       "C\xC3\xA9"
       "D\xE2\x82\xAC\xF0\x9F\x98\x80",
       {"C", "\xC3\xA9", "D", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
      {"stray continuation bytes after a letter",
       "A\xA9\xA9"
       "B",
       {"A", "\xA9", "\xA9", "B"}},
      {"Latin-1 bytes", "\xE9t\xE9", {"\xE9", "t", "\xE9"}},
      {"continuation bytes at the start", "\xA9\xA9x", {"\xA9", "\xA9", "x"}},
      {"a cut sequence", "\xE2\x82X\xE2", {"\xE2\x82", "X", "\xE2"}},
      {"more continuation bytes than the lead needs",
       "\xC3\xA9\xA9\xA9",
       {"\xC3\xA9", "\xA9", "\xA9"}},
      {"overlong and out of range",
       "\xC0\xAF\xF5\x80\x80\x80\xFF\xFE",
       {"\xC0\xAF", "\xF5\x80\x80\x80", "\xFF", "\xFE"}},
  };
  return cases;
}

TEST(TextChars, EveryByteBelongsToOneCharacterAndTheDrawingAgrees) {
  for (const CutCase& c : CutCases()) {
    Chars forward;
    for (size_t pos = 0; pos < c.text.size();) {
      size_t end = CharEnd(c.text, pos);
      forward.push_back(c.text.substr(pos, end - pos));
      pos = end;
    }
    EXPECT_EQ(forward, c.chars) << c.what;
    Chars backward;
    for (size_t pos = c.text.size(); pos > 0;) {
      size_t start = CharStart(c.text, pos);
      backward.insert(backward.begin(), c.text.substr(start, pos - start));
      pos = start;
    }
    EXPECT_EQ(backward, c.chars) << c.what;
    // One cell each, in the count and on the screen.
    EXPECT_EQ(DrawnLength(c.text), static_cast<int>(c.chars.size())) << c.what;
    CellBuffer cells(40, 1);
    EXPECT_EQ(cells.Text(0, 0, c.text, kBlack, kLightGrey), static_cast<int>(c.chars.size()))
        << c.what;
  }
}

TEST(TextBoxOverBytes, CaretBackspaceAndDeleteGoOverOneDrawnCharacter) {
  for (const CutCase& c : CutCases()) {
    TextBox t("t", 0, 0, 40, 1, c.text, true);
    // Left from the end stops before each character; Right from the start after each.
    std::vector<size_t> stops;
    for (size_t i = 0, pos = 0; i < c.chars.size(); ++i) stops.push_back(pos += c.chars[i].size());
    for (size_t i = c.chars.size(); i-- > 0;) {
      EXPECT_EQ(t.caret(), stops[i]) << c.what;
      t.CaretLeft();
    }
    EXPECT_EQ(t.caret(), 0u) << c.what;
    for (size_t stop : stops) {
      t.CaretRight();
      EXPECT_EQ(t.caret(), stop) << c.what;
    }
    // Backspace takes off one character, Delete one from the front.
    std::string rest = c.text;
    t.CaretEnd();
    t.Backspace();
    rest.resize(rest.size() - c.chars.back().size());
    EXPECT_EQ(t.text(), rest) << c.what;
    t.CaretHome();
    t.Delete();
    EXPECT_EQ(t.text(), rest.substr(c.chars.front().size())) << c.what;
    // A caret set inside a character goes to its start.
    TextBox u("u", 0, 0, 40, 1, c.text, true);
    for (size_t i = 0, pos = 0; i < c.chars.size(); pos += c.chars[i++].size())
      for (size_t inside = pos + 1; inside < pos + c.chars[i].size(); ++inside) {
        u.SetCaret(inside);
        EXPECT_EQ(u.caret(), pos) << c.what << " at " << inside;
      }
  }
}

TEST(TextBoxOverBytes, TheBytesOfOneCharacterTypedAsKeysOfTheirOwnStayInOrder) {
  // Under LANG=C a UTF-8 terminal's "é" comes as two keys. Typed before a stray continuation
  // byte, the first joins it into one character; the caret stays after what was typed.
  TextBox t("t", 0, 0, 40, 1, "X\xA9Y", true);
  t.SetCaret(1);
  t.Insert("\xC3");
  EXPECT_EQ(t.caret(), 2u);
  t.Insert("\xA9");
  EXPECT_EQ(t.text(), "X\xC3\xA9\xA9Y");
  EXPECT_EQ(t.caret(), 3u);
  t.Backspace();  // the whole "é" typed
  EXPECT_EQ(t.text(), "X\xA9Y");
}

// Bytes from the terminal through the decoder into a settings box, in both locales: the box
// holds the bytes sent, shows one cell per character (placeholders for what is not UTF-8)
// and puts the caret after the last cell.
// clang-format off
TEST(TextBoxOverBytes, TypedBytesAreHeldAsSentAndDrawnAsPlaceholders) {
  struct Case {
    const char* what;
    bool utf8Locale;
    std::string typed;
    std::string cells;  // 8 cells from the box's "["
  } cases[] = {
      {"UTF-8 in a UTF-8 locale", true, "C\xC3\xA9" "D", "[CéD    "},
      {"UTF-8 under LANG=C", false, "C\xC3\xA9" "D", "[CéD    "},
      {"Latin-1 in a UTF-8 locale", true, "C\xE9" "D", "[C\uFFFD" "D    "},
      {"Latin-1 under LANG=C", false, "C\xE9" "D", "[C\uFFFD" "D    "},
      {"stray bytes and a cut sequence", true, "\xA9\xA9\xE2\x82!", "[\uFFFD\uFFFD\uFFFD!   "},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    f.form.Frame3.SetVisible(true);
    TextBox& t = f.form.Text3;  // its "[" at screen column 26, row 3
    t.SetText("");
    f.form.window.focus = &t;
    KeyDecoder decoder("\x7f", c.utf8Locale);
    for (const Key& k : decoder.Feed(c.typed)) f.ui.OnKey(k);
    for (const Key& k : decoder.Timeout()) f.ui.OnKey(k);
    EXPECT_EQ(t.text(), c.typed) << c.what;
    f.Draw();
    EXPECT_EQ(Cells(f.screen, 26, 3, 8), c.cells) << c.what;
    EXPECT_EQ(f.screen.caret().x, 27 + DrawnLength(c.typed)) << c.what;
    // Backspace takes off the last character drawn.
    Key bs;
    bs.type = Key::Backspace;
    f.ui.OnKey(bs);
    EXPECT_EQ(DrawnLength(t.text()), DrawnLength(c.typed) - 1) << c.what;
  }
}
// clang-format on

}  // namespace
}  // namespace korvel::test
