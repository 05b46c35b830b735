#pragma once
// Turns the bytes a terminal sends into keys and mouse clicks. Knows the common xterm,
// VT220, rxvt and Linux-console sequences; needs no terminal and no curses, so it is tested
// on its own.
//
// Bytes arrive in any split; a sequence cut between two reads is completed by the next.
// A lone Esc cannot be told from the start of a sequence until a short quiet time has
// passed: the caller calls Timeout() when nothing more arrived in that time.
//
// Mouse reports in every form a terminal sends: SGR (ESC [ < b ; x ; y M or m), the classic
// one (ESC [ M and three bytes, each value + 32, bytes of 128 and more included, also in a
// UTF-8 locale), its UTF-8 form (a value of 96 and more as two UTF-8 bytes) and the urxvt
// one (ESC [ b ; x ; y M). Only a left-button press becomes a Mouse key; releases, motion,
// the wheel, other buttons and reports that make no sense are consumed and dropped.
//
// Bracketed paste: everything between ESC [ 200 ~ and ESC [ 201 ~ is one Paste key (its
// printable characters only, at most kMaxPasteBytes of what was pasted), never keys.
//
// A report or a paste is never cut short by the quiet time: a CSI sequence that has begun
// its parameters, a classic or UTF-8 report short of its bytes and a paste (which ends only
// at its end marker) wait for the rest.
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace korvel {

// The characters of bytes that typing would give, in order: each one that would come as a
// Char key is kept, byte for byte; control characters (C0 and DEL, so CR, LF, Tab and Esc
// too, and in a UTF-8 locale the C1 controls written in UTF-8) are left out. utf8 as for
// KeyDecoder.
std::string PrintableText(std::string_view bytes, bool utf8 = true);

// text without its C0 control bytes and DEL; every other byte kept as it is (whatever the
// locale, so text a decoder has already sifted is never changed).
std::string WithoutControlBytes(std::string_view text);

class KeyDecoder {
 public:
  // How much of one paste is kept; the rest up to the end marker is dropped.
  static constexpr size_t kMaxPasteBytes = size_t{64} * 1024;

  // backspaceKey: the terminal's own backspace sequence (terminfo kbs); DEL (127) is always
  // Backspace. Byte 8 is Ctrl+H, a shortcut of the program; where the terminal's backspace
  // key sends byte 8 it is a Backspace key with letter 'H', which a text box takes as
  // Backspace and everything else as Ctrl+H. utf8: whether the locale is UTF-8, so that the bytes
  // of one UTF-8 character come as one Char key. Either way a Char key holds the bytes the terminal
  // sent, not necessarily UTF-8 (a byte that is not UTF-8, or in another locale each byte of 128
  // and more, is a character of its own).
  explicit KeyDecoder(std::string backspaceKey = "\x7f", bool utf8 = true);

  // Decodes what can be decoded; an incomplete sequence waits for more bytes.
  std::vector<Key> Feed(std::string_view bytes);
  // True while bytes wait that the quiet time settles (the caller should time out soon).
  // False inside a paste and while a report or a sequence with parameters waits for its
  // rest: those wait for more bytes however long it takes.
  bool Pending() const;
  // The quiet time has passed: whatever the quiet time settles is taken as it stands (a
  // lone Esc is Esc); a paste, a report or a sequence with parameters keeps waiting.
  std::vector<Key> Timeout();

 private:
  // Decodes pending_ from its start as far as it goes (final: as after the quiet time).
  std::vector<Key> Decode(bool final);
  // Tries to decode one key at the start of s. Returns the bytes used, 0 when more bytes
  // are needed; sets key.type None for a sequence that is consumed and ignored, and Paste
  // (with no text) for the start of a paste.
  size_t DecodeOne(std::string_view s, Key& key, bool final) const;
  size_t DecodeEscape(std::string_view s, Key& key, bool final) const;
  size_t DecodeCsi(std::string_view s, size_t start, Key& key, bool final) const;
  // The classic and UTF-8 mouse reports: s begins with ESC [ M.
  size_t DecodeClassicMouse(std::string_view s, Key& key) const;
  // Inside a paste: takes what s holds of it. Returns the bytes used (0 when all of s may
  // be the start of the end marker); at the end marker, sets key to the Paste.
  size_t TakePaste(std::string_view s, Key& key);
  // Drops the rest of a garbage run (see garbage_) from the start of s; returns the bytes.
  size_t SkipGarbageRun(std::string_view s);

  std::string backspaceKey_;  // the terminal's backspace key ("" when it is byte 8)
  bool byte8IsBackspace_ = false;
  bool utf8_;
  std::string pending_;
  bool inPaste_ = false;
  std::string paste_;  // the bytes of the paste so far, at most kMaxPasteBytes
  // A run of CSI parameter and intermediate bytes too long for any sequence was dropped up to
  // the end of a read: the rest of it (which part of the run it was in) is dropped as it comes.
  enum class GarbageRun { kNone, kParameters, kIntermediates };
  GarbageRun garbage_ = GarbageRun::kNone;
};

}  // namespace korvel
