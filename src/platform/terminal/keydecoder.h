#pragma once
// Turns the bytes a terminal sends into keys and mouse clicks. Knows the common xterm,
// VT220, rxvt and Linux-console sequences; needs no terminal and no curses, so it is tested
// on its own.
//
// Bytes arrive in any split; a sequence cut between two reads is completed by the next.
// A lone Esc cannot be told from the start of a sequence until a short quiet time has
// passed: the caller calls Timeout() when nothing more arrived in that time.
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keys.h"

namespace korvel {

class KeyDecoder {
 public:
  // backspaceKey: the terminal's own backspace sequence (terminfo kbs); DEL (127) is always
  // Backspace. Byte 8 stays Ctrl+H even when the terminal calls it backspace, since Ctrl+H
  // is a shortcut of the program. utf8: whether bytes of 128 and more are UTF-8 (otherwise
  // each is one Latin-1 character).
  explicit KeyDecoder(std::string backspaceKey = "\x7f", bool utf8 = true);

  // Decodes what can be decoded; an incomplete sequence waits for more bytes.
  std::vector<Key> Feed(std::string_view bytes);
  // True while bytes wait for the rest of a sequence (the caller should time out soon).
  bool Pending() const { return !pending_.empty(); }
  // The quiet time has passed: whatever waits is taken as it stands (a lone Esc is Esc).
  std::vector<Key> Timeout();

 private:
  // Tries to decode one key at the start of pending_. Returns the bytes used, 0 when more
  // bytes are needed; sets key.type None for a sequence that is consumed and ignored.
  size_t DecodeOne(std::string_view s, Key& key, bool final) const;
  size_t DecodeEscape(std::string_view s, Key& key, bool final) const;
  size_t DecodeCsi(std::string_view s, size_t start, Key& key, bool final) const;

  std::string backspaceKey_;
  bool utf8_;
  std::string pending_;
};

}  // namespace korvel
