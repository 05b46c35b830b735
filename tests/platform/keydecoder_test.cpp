// The byte-to-key decoder on its own.
#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

// A compact text for a key, to compare lists of keys.
std::string Name(const Key& k) {
  static const char* names[] = {"None", "Char", "Ctrl", "Alt", "Enter", "Esc", "Tab", "BackTab",
                                "Backspace", "Delete", "Insert", "Up", "Down", "Left", "Right",
                                "PageUp", "PageDown", "Home", "End", "F1", "F2", "F3", "F4", "F5",
                                "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Mouse", "Resize"};
  std::string s = names[k.type];
  if (k.type == Key::Char) s += ":" + k.text;
  if (k.type == Key::Ctrl || k.type == Key::Alt) s += std::string(":") + k.letter;
  if (k.type == Key::Mouse) s += ":" + std::to_string(k.x) + "," + std::to_string(k.y);
  return s;
}

std::vector<std::string> Decode(const std::string& bytes, bool thenTimeout = true) {
  KeyDecoder d;
  std::vector<std::string> out;
  for (const Key& k : d.Feed(bytes)) out.push_back(Name(k));
  if (thenTimeout)
    for (const Key& k : d.Timeout()) out.push_back(Name(k));
  return out;
}

using Names = std::vector<std::string>;

TEST(KeyDecoder, Sequences) {
  struct Case {
    std::string bytes;
    Names keys;
  } cases[] = {
      // Arrows in normal and application keypad mode, with modifiers ignored.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {"Up", "Down", "Right", "Left"}},
      {"\x1b[1;5A\x1b[1;2D", {"Up", "Left"}},
      // Home and End in every form; the editing keys.
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {"Home", "End", "Home", "End", "Home", "End", "Home", "End"}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~", {"Insert", "Delete", "PageUp", "PageDown", "Delete"}},
      // Function keys: VT100 and xterm, the older forms, the Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"F1", "F2", "F3", "F4"}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"F1", "F2", "F3", "F4"}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {"F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
      {"\x1b[[A\x1b[[E", {"F1", "F5"}},
      // Alt as an Esc prefix; Alt+Space opens the control menu.
      {"\x1b" "f\x1bS\x1b ", {"Alt:F", "Alt:S", "Alt: "}},
      {"\x1b\x1b[A", {"Esc", "Up"}},
      // Ctrl letters: byte 8 is Ctrl+H, not Backspace; DEL is Backspace.
      {"\x08\x7f\x01\x13\x11", {"Ctrl:H", "Backspace", "Ctrl:A", "Ctrl:S", "Ctrl:Q"}},
      {"\t\x1b[Z\r\n\r", {"Tab", "BackTab", "Enter", "Enter"}},
      // UTF-8 characters; invalid bytes are dropped.
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {"Char:a", "Char:\xC3\xA9", "Char:\xE2\x82\xAC", "Char:\xF0\x9F\x98\x80"}},
      {"\x80" "b\xC0\xAF" "c", {"Char:b", "Char:c"}},
      // SGR mouse: a left press counts; release, right button and wheel do not.
      {"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<2;3;3M\x1b[<64;1;1M\x1b[<4;80;25M",
       {"Mouse:9,4", "Mouse:79,24"}},
      // Unknown sequences are swallowed whole, not typed.
      {"\x1b[?1;2c\x1b[200~x", {"Char:x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, LoneEscWaitsForTheQuietTime) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.Pending());
  std::vector<Key> keys = d.Timeout();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].type, Key::Esc);
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  std::string all = "\x1b[15~\x1bOA\x1b[<0;12;7M\xE2\x82\xAC\x1bx";
  Names expected = {"F5", "Up", "Mouse:11,6", "Char:\xE2\x82\xAC", "Alt:X"};
  for (size_t cut = 1; cut < all.size(); ++cut) {
    KeyDecoder d;
    Names got;
    for (const Key& k : d.Feed(all.substr(0, cut))) got.push_back(Name(k));
    for (const Key& k : d.Feed(all.substr(cut))) got.push_back(Name(k));
    EXPECT_EQ(got, expected) << "cut at " << cut;
    EXPECT_FALSE(d.Pending());
  }
}

TEST(KeyDecoder, TimeoutInsideASequence) {
  EXPECT_EQ(Decode("\x1b["), (Names{"Alt:["}));
  EXPECT_EQ(Decode("\x1bO"), (Names{"Alt:O"}));
  EXPECT_EQ(Decode("\x1b[1;5"), Names{});
}

TEST(KeyDecoder, TerminalBackspaceSequence) {
  KeyDecoder d("\x1b[3;9~");  // an unusual kbs
  std::vector<Key> keys = d.Feed("\x1b[3;9~\x08");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, Key::Backspace);
  EXPECT_EQ(keys[1].type, Key::Ctrl);
  KeyDecoder h("\b");  // a terminal that calls byte 8 backspace: still Ctrl+H
  keys = h.Feed("\x08");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Name(keys[0]), "Ctrl:H");
}

}  // namespace
}  // namespace korvel
