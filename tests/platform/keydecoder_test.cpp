// The byte-to-key decoder on its own.
#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvel {
namespace {

// A compact text for a key, to compare lists of keys.
std::string Name(const Key& k) {
  static const char* names[] = {
      "None",   "Char",   "Ctrl", "Alt",  "Enter", "Esc",    "Tab",    "BackTab",  "Backspace",
      "Delete", "Insert", "Up",   "Down", "Left",  "Right",  "PageUp", "PageDown", "Home",
      "End",    "F1",     "F2",   "F3",   "F4",    "F5",     "F6",     "F7",       "F8",
      "F9",     "F10",    "F11",  "F12",  "Mouse", "Resize", "Paste"};
  std::string s = names[k.type];
  if (k.type == Key::Char || k.type == Key::Paste) s += ":" + k.text;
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
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~",
       {"Insert", "Delete", "PageUp", "PageDown", "Delete"}},
      // Function keys: VT100 and xterm, the older forms, the Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"F1", "F2", "F3", "F4"}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"F1", "F2", "F3", "F4"}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {"F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
      {"\x1b[[A\x1b[[E", {"F1", "F5"}},
      // Alt as an Esc prefix; Alt+Space opens the control menu.
      {"\x1b"
       "f\x1bS\x1b ",
       {"Alt:F", "Alt:S", "Alt: "}},
      {"\x1b\x1b[A", {"Esc", "Up"}},
      // Ctrl letters: byte 8 is Ctrl+H, not Backspace; DEL is Backspace.
      {"\x08\x7f\x01\x13\x11", {"Ctrl:H", "Backspace", "Ctrl:A", "Ctrl:S", "Ctrl:Q"}},
      {"\t\x1b[Z\r\n\r", {"Tab", "BackTab", "Enter", "Enter"}},
      // UTF-8 characters.
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {"Char:a", "Char:\xC3\xA9", "Char:\xE2\x82\xAC", "Char:\xF0\x9F\x98\x80"}},
      // SGR mouse: a left press counts; release, right button and wheel do not.
      {"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<2;3;3M\x1b[<64;1;1M\x1b[<4;80;25M",
       {"Mouse:9,4", "Mouse:79,24"}},
      // Unknown sequences are swallowed whole, not typed.
      {"\x1b[?1;2c\x1b[99~x", {"Char:x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// What is typed reaches the text as the very bytes the terminal sent, in a UTF-8 locale and
// in any other (LANG=C), whatever the terminal's encoding: only controls are left out.
TEST(KeyDecoder, TypedBytesAreKeptAsSentInEveryLocale) {
  struct Case {
    const char* what;
    std::string bytes;
    Names utf8;     // the keys in a UTF-8 locale
    Names another;  // the keys in another locale
  } cases[] = {
      {"UTF-8 from the terminal",
       "C\xC3\xA9"
       "D",
       {"Char:C", "Char:\xC3\xA9", "Char:D"},
       {"Char:C", "Char:\xC3", "Char:\xA9", "Char:D"}},
      {"continuation bytes below 0xA0",
       "\xE2\x82\xAC\xC4\x80",
       {"Char:\xE2\x82\xAC", "Char:\xC4\x80"},
       {"Char:\xE2", "Char:\x82", "Char:\xAC", "Char:\xC4", "Char:\x80"}},
      {"a Latin-1 byte alone",
       "\xE9"
       "t\xE9",
       {"Char:\xE9", "Char:t", "Char:\xE9"},
       {"Char:\xE9", "Char:t", "Char:\xE9"}},
      {"bytes that are not UTF-8",
       "\x80"
       "b\xC0\xAF"
       "c\xFF\xE2\x82"
       "d",
       {"Char:\x80", "Char:b", "Char:\xC0\xAF", "Char:c", "Char:\xFF", "Char:\xE2\x82", "Char:d"},
       {"Char:\x80", "Char:b", "Char:\xC0", "Char:\xAF", "Char:c", "Char:\xFF", "Char:\xE2",
        "Char:\x82", "Char:d"}},
      {"a cut sequence at the end, after the quiet time",
       "x\xF0\x9F\x98",
       {"Char:x", "Char:\xF0\x9F\x98"},
       {"Char:x", "Char:\xF0", "Char:\x9F", "Char:\x98"}},
      // A C1 control written in UTF-8 (NEL) is a control, not text; in another locale the
      // bytes are two characters.
      {"C1 in UTF-8",
       "a\xC2\x85"
       "b",
       {"Char:a", "Char:b"},
       {"Char:a", "Char:\xC2", "Char:\x85", "Char:b"}},
      {"controls between",
       "\xE9\x01\xE9",
       {"Char:\xE9", "Ctrl:A", "Char:\xE9"},
       {"Char:\xE9", "Ctrl:A", "Char:\xE9"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.utf8) << c.what;
    KeyDecoder other("\x7f", false);
    Names got;
    for (const Key& k : other.Feed(c.bytes)) got.push_back(Name(k));
    for (const Key& k : other.Timeout()) got.push_back(Name(k));
    EXPECT_EQ(got, c.another) << c.what << " (not UTF-8)";
    // Byte by byte, as a slow line delivers them, the same keys.
    KeyDecoder slow;
    Names slowKeys;
    for (char b : c.bytes)
      for (const Key& k : slow.Feed(std::string(1, b))) slowKeys.push_back(Name(k));
    for (const Key& k : slow.Timeout()) slowKeys.push_back(Name(k));
    EXPECT_EQ(slowKeys, c.utf8) << c.what << " (byte by byte)";
  }
}

// Outside a UTF-8 locale (LANG=C) every byte of 128 and more is a character of its own, at
// once: none waits for the quiet time or for a following byte, none is joined to its
// neighbours as UTF-8 would join them, and none is a C1 control to be dropped.
TEST(KeyDecoder, WithoutUtf8EveryHighByteIsOneKeyAtOnce) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    KeyDecoder d("\x7f", false);
    Names got;
    for (const Key& k : d.Feed(byte)) got.push_back(Name(k));
    EXPECT_EQ(got, Names{"Char:" + byte}) << std::hex << b;
    EXPECT_FALSE(d.Pending()) << std::hex << b;
    EXPECT_TRUE(d.Timeout().empty()) << std::hex << b;
  }
  struct Case {
    const char* what;
    std::string bytes;
    Names keys;  // as they come from Feed, with no quiet time after
  } cases[] = {
      {"a two-byte UTF-8 character", "\xC3\xA9", {"Char:\xC3", "Char:\xA9"}},
      {"a three-byte one", "\xE2\x82\xAC", {"Char:\xE2", "Char:\x82", "Char:\xAC"}},
      {"a four-byte one", "\xF0\x9F\x98\x80", {"Char:\xF0", "Char:\x9F", "Char:\x98", "Char:\x80"}},
      {"a lead byte before ASCII",
       "\xE2"
       "a",
       {"Char:\xE2", "Char:a"}},
      {"a lead byte before a control", "\xC3\r", {"Char:\xC3", "Enter"}},
      {"a lead byte before Esc", "\xC3\x1b[A", {"Char:\xC3", "Up"}},
      {"NEL in UTF-8 is two characters, not a control", "\xC2\x85", {"Char:\xC2", "Char:\x85"}},
      {"the one-byte CSI is a character, not a sequence",
       "\x9B"
       "A",
       {"Char:\x9B", "Char:A"}},
      {"the one-byte SS3 too", "\x8FP", {"Char:\x8F", "Char:P"}},
      {"a lead byte last: no waiting", "x\xF0", {"Char:x", "Char:\xF0"}},
  };
  for (const Case& c : cases) {
    KeyDecoder whole("\x7f", false);
    Names got;
    for (const Key& k : whole.Feed(c.bytes)) got.push_back(Name(k));
    EXPECT_EQ(got, c.keys) << c.what;
    EXPECT_FALSE(whole.Pending()) << c.what;
    // Byte by byte the same keys, each as its byte arrives.
    KeyDecoder slow("\x7f", false);
    got.clear();
    for (char b : c.bytes)
      for (const Key& k : slow.Feed(std::string(1, b))) got.push_back(Name(k));
    EXPECT_EQ(got, c.keys) << c.what << " (byte by byte)";
  }
  // All of them in one read: 128 keys, in order.
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
  KeyDecoder d("\x7f", false);
  const std::vector<Key> keys = d.Feed(all);
  ASSERT_EQ(keys.size(), 128u);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].text, all.substr(i, 1)) << i;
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

// A run of sequence bytes longer than any sequence (100 '*' after ESC [) is dropped whole,
// wherever the reads cut it; what follows it is typed.
TEST(KeyDecoder, AGarbageSequenceIsDroppedWholeInAnySplit) {
  const std::string all = "\x1b[" + std::string(40, '1') + std::string(100, '*') + "ab";
  for (size_t cut = 1; cut < all.size(); ++cut) {
    KeyDecoder d;
    Names got;
    for (const Key& k : d.Feed(all.substr(0, cut))) got.push_back(Name(k));
    for (const Key& k : d.Feed(all.substr(cut))) got.push_back(Name(k));
    EXPECT_EQ(got, (Names{"Char:a", "Char:b"})) << "cut at " << cut;
  }
  // After the quiet time a new key is a key, though it could have gone on with the run.
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[" + std::string(70, '1')).empty());
  d.Timeout();
  ASSERT_EQ(d.Feed("5").size(), 1u);
}

TEST(KeyDecoder, TimeoutInsideASequence) {
  EXPECT_EQ(Decode("\x1b["), (Names{"Alt:["}));
  EXPECT_EQ(Decode("\x1bO"), (Names{"Alt:O"}));
  EXPECT_EQ(Decode("\x1b[1;5"), Names{});
}

// Mouse reports in each form a terminal sends. Only a left press is a key; every other
// report, and every report that makes no sense, is consumed whole: the "x" after each one
// must come out as the only other key.
struct ReportCase {
  const char* what;
  std::string bytes;
  Names keys;  // before the "x"
};

const std::vector<ReportCase>& Reports() {
  static const std::vector<ReportCase> cases = {
      // SGR.
      {"SGR press", "\x1b[<0;10;5M", {"Mouse:9,4"}},
      {"SGR release", "\x1b[<0;10;5m", {}},
      {"SGR middle and right", "\x1b[<1;10;5M\x1b[<2;10;5M", {}},
      {"SGR motion", "\x1b[<32;10;5M\x1b[<35;11;5M", {}},
      {"SGR wheel", "\x1b[<64;10;5M\x1b[<65;10;5M", {}},
      {"SGR extra buttons", "\x1b[<128;10;5M", {}},
      {"SGR with Shift and Ctrl", "\x1b[<20;80;25M", {"Mouse:79,24"}},
      {"SGR corners", "\x1b[<0;1;1M\x1b[<0;2015;2015M", {"Mouse:0,0", "Mouse:2014,2014"}},
      {"SGR fields missing or extra", "\x1b[<0;10M\x1b[<0;1;2;3M\x1b[<0:1;2M\x1b[<;;M", {}},
      // Classic: three bytes, each value + 32.
      {"classic press", "\x1b[M *%", {"Mouse:9,4"}},
      {"classic release", "\x1b[M#*%", {}},
      {"classic middle and right", "\x1b[M!*%\x1b[M\"*%", {}},
      {"classic motion", "\x1b[M@*%\x1b[MC*%", {}},
      {"classic wheel", "\x1b[M`*%\x1b[Ma*%", {}},
      {"classic with Shift", "\x1b[M$*%", {"Mouse:9,4"}},
      {"classic corners", "\x1b[M !!\x1b[M \xff\xff", {"Mouse:0,0", "Mouse:222,222"}},
      {"classic bytes of 128 and more",
       "\x1b[M \x80\xa0\x1b[M \xc3!\x1b[M#\xe9\xe9",
       {"Mouse:95,127", "Mouse:162,0"}},
      {"classic past the limit", std::string("\x1b[M \x00\x00\x1b[M \x00!", 12), {}},
      // Read as a UTF-8 pair, the next byte would be a control: the classic reading holds.
      {"classic lead and continuation", "\x1b[M \xc3\xa9\x1b[M#!!", {"Mouse:162,136"}},
      {"garbage after ESC [ M", "\x1b[M\x01\x02\x03\x1b[M\r\x05\t", {}},
      // A report cut short by the next sequence: the ESC starts it, and what follows the
      // second report's introducer is that report's values, never keys.
      {"cut by another report", "\x1b[M\x1b[M *%", {"Mouse:9,4"}},
      {"cut after a value", "\x1b[M \x1b[M#*%\x1b[M *\x1b[M#*%", {}},
      {"cut after a UTF-8 lead byte", "\x1b[M \xc3\x1b[M *%", {"Mouse:9,4"}},
      {"cut by an arrow key", "\x1b[M\x1b[A", {"Up"}},
      // UTF-8: a value of 96 and more as two bytes.
      {"UTF-8 press", "\x1b[M \xc2\x84%\x1b[M \xdf\xbf\xc3\xa8", {"Mouse:99,4", "Mouse:2014,199"}},
      {"UTF-8 release and wheel", "\x1b[M#\xc2\x84%\x1b[M`\xc2\x84\xc2\x84", {}},
      // urxvt: ESC [ button + 32 ; x ; y M.
      {"urxvt press",
       "\x1b[32;10;5M\x1b[32;1;1M\x1b[32;300;100M",
       {"Mouse:9,4", "Mouse:0,0", "Mouse:299,99"}},
      {"urxvt release, other buttons, motion, wheel",
       "\x1b[35;10;5M\x1b[33;10;5M\x1b[34;10;5M\x1b[64;10;5M\x1b[96;10;5M",
       {}},
      {"urxvt that makes no sense", "\x1b[31;10;5M\x1b[32;10M\x1b[32;0;5M", {}},
  };
  return cases;
}

TEST(KeyDecoder, MouseReportsInEveryForm) {
  for (const ReportCase& c : Reports()) {
    Names expected = c.keys;
    expected.push_back("Char:x");
    EXPECT_EQ(Decode(c.bytes + "x"), expected) << c.what;
    // In a non-UTF-8 locale the same.
    KeyDecoder latin1("\x7f", false);
    Names got;
    for (const Key& k : latin1.Feed(c.bytes + "x")) got.push_back(Name(k));
    EXPECT_EQ(got, expected) << c.what << " (not UTF-8)";
  }
}

// A flood of classic reports of every button and position, some cut short at a random
// byte, as a terminal under load or a line with noise delivers them: whatever the cut, nothing
// but left presses comes out (a Space or a letter here would press the focused button).
TEST(KeyDecoder, AFloodOfCutReportsGivesNothingButClicks) {
  std::mt19937 random(7);
  for (bool utf8 : {true, false}) {
    std::string flood;
    for (int i = 0; i < 3000; ++i) {
      std::string report = "\x1b[M";
      report += static_cast<char>(32 + random() % 4);  // press, middle, right, release
      report += static_cast<char>(33 + random() % 223);
      report += static_cast<char>(33 + random() % 223);
      if (random() % 3 == 0) report.resize(3 + random() % 3);  // cut after 0, 1 or 2 values
      flood += report;
    }
    KeyDecoder d("\x7f", utf8);
    Names got;
    for (size_t at = 0; at < flood.size(); at += 61)
      for (const Key& k : d.Feed(flood.substr(at, 61))) got.push_back(Name(k));
    for (const Key& k : d.Feed("\x1b[M#!!x")) got.push_back(Name(k));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Char:x") << (utf8 ? "UTF-8" : "not UTF-8");
    got.pop_back();
    for (const std::string& name : got)
      EXPECT_EQ(name.rfind("Mouse:", 0), 0u) << name << (utf8 ? " (UTF-8)" : " (not UTF-8)");
  }
}

TEST(KeyDecoder, MouseReportsSplitAtEveryByteWaitPastTheQuietTime) {
  for (const ReportCase& c : Reports()) {
    const std::string all = c.bytes + "x";
    Names expected = c.keys;
    expected.push_back("Char:x");
    for (size_t cut = 1; cut < all.size(); ++cut) {
      KeyDecoder d;
      Names got;
      for (const Key& k : d.Feed(all.substr(0, cut))) got.push_back(Name(k));
      // The quiet time passes in the middle of a report (past its "ESC [" and one byte,
      // which a lone Esc or Alt+[ could also be): it changes nothing.
      std::string_view head(all.data(), cut);
      size_t lastEsc = head.rfind('\x1b');
      if (lastEsc != std::string_view::npos && cut - lastEsc >= 3) {
        EXPECT_FALSE(d.Pending()) << c.what << ", cut at " << cut;
        for (const Key& k : d.Timeout()) got.push_back(Name(k));
      }
      for (const Key& k : d.Feed(all.substr(cut))) got.push_back(Name(k));
      EXPECT_EQ(got, expected) << c.what << ", cut at " << cut;
    }
  }
}

// Bracketed paste: one Paste key with the printable text; nothing in it is a key.
TEST(KeyDecoder, PasteIsOneKeyOfItsPrintableText) {
  const std::string paste =
      "\x1b[200~"
      "ab\x05"
      "c\rd\r\ne\tf\x1b"
      "g\x1b[Ah\x7f\xc3\xa9\xc2\x85i\x1b[200~j"
      "\x1b[201~";
  const Names expected = {"Paste:abcdefg[Ah\xc3\xa9i[200~j", "Ctrl:E", "Enter", "Char:x"};
  const std::string all = paste + "\x05\rx";
  EXPECT_EQ(Decode(all), expected);
  for (size_t cut = 1; cut < all.size(); ++cut) {
    KeyDecoder d;
    Names got;
    for (const Key& k : d.Feed(all.substr(0, cut))) got.push_back(Name(k));
    if (cut >= 3 && cut < paste.size()) {
      // Past "ESC [ 2" the quiet time does not end or cut the paste.
      EXPECT_FALSE(d.Pending()) << "cut at " << cut;
      EXPECT_TRUE(d.Timeout().empty()) << "cut at " << cut;
    }
    for (const Key& k : d.Feed(all.substr(cut))) got.push_back(Name(k));
    EXPECT_EQ(got, expected) << "cut at " << cut;
  }
  // Byte by byte.
  KeyDecoder d;
  Names got;
  for (char b : all)
    for (const Key& k : d.Feed(std::string(1, b))) got.push_back(Name(k));
  EXPECT_EQ(got, expected);
  // Not UTF-8: every byte of 128 and more is kept as it came.
  KeyDecoder latin1("\x7f", false);
  std::vector<Key> keys = latin1.Feed("\x1b[200~\xe9\x85\xa0!\xc3\xa9\x1b[201~");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Name(keys[0]), "Paste:\xe9\x85\xa0!\xc3\xa9");
  // In UTF-8, bytes that are not UTF-8 are kept too.
  EXPECT_EQ(Decode("\x1b[200~\xe9t\xe9\x1b[201~"), (Names{"Paste:\xe9t\xe9"}));
  // A paste of nothing printable gives no key.
  EXPECT_EQ(Decode("\x1b[200~\r\n\x05\x1b[201~x"), (Names{"Char:x"}));
}

TEST(KeyDecoder, LargePasteInReadsIsKeptToItsBound) {
  // About 100 KB in 4 KB reads; the end marker is cut between two reads.
  const size_t chunk = 4096;
  std::string content;
  for (size_t i = 0; content.size() < 102391; ++i) content += (i % 100 == 99) ? '\x05' : 'a';
  const std::string all = "\x1b[200~" + content + "\x1b[201~" + "\x05x";
  ASSERT_EQ((6 + content.size()) % chunk, chunk - 3);
  KeyDecoder d;
  std::vector<Key> keys;
  for (size_t pos = 0; pos < all.size(); pos += chunk) {
    for (Key& k : d.Feed(all.substr(pos, chunk))) keys.push_back(std::move(k));
    if (keys.empty()) {
      EXPECT_FALSE(d.Pending());
      EXPECT_TRUE(d.Timeout().empty());
    }
  }
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].type, Key::Paste);
  // What was kept: the first 64 KiB (65536 bytes), without their Ctrl+E bytes (one in 100).
  EXPECT_EQ(keys[0].text.size(), 65536u - 655u);
  EXPECT_EQ(keys[0].text.find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(Name(keys[1]), "Ctrl:E");
  EXPECT_EQ(Name(keys[2]), "Char:x");
}

TEST(KeyDecoder, TerminalBackspaceSequence) {
  KeyDecoder d("\x1b[3;9~");  // an unusual kbs
  std::vector<Key> keys = d.Feed("\x1b[3;9~\x08");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, Key::Backspace);
  EXPECT_EQ(keys[1].type, Key::Ctrl);
  // A terminal whose backspace key sends byte 8: a Backspace that is also Ctrl+H; DEL is
  // Backspace, the other control bytes stay Ctrl letters.
  KeyDecoder h("\b");
  keys = h.Feed("\x08\x7f\x07\x1b\x08");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].type, Key::Backspace);
  EXPECT_EQ(keys[0].letter, 'H');
  EXPECT_EQ(keys[1].type, Key::Backspace);
  EXPECT_EQ(keys[1].letter, 0);
  EXPECT_EQ(Name(keys[2]), "Ctrl:G");
  EXPECT_EQ(Name(keys[3]), "Esc");
  EXPECT_EQ(keys[4].type, Key::Backspace);
  EXPECT_EQ(keys[4].letter, 'H');
  // Any other backspace key leaves byte 8 Ctrl+H.
  for (const char* kbs : {"\x7f", "\x1b[3;9~", ""}) {
    KeyDecoder other(kbs);
    keys = other.Feed("\x08");
    ASSERT_EQ(keys.size(), 1u) << kbs;
    EXPECT_EQ(Name(keys[0]), "Ctrl:H") << kbs;
  }
}

}  // namespace
}  // namespace korvel
