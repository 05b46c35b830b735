#include "platform/terminal/keydecoder.h"

#include <cctype>

#include "platform/terminal/utf8.h"

namespace korvel {

namespace {

Key Make(Key::Type t) {
  Key k;
  k.type = t;
  return k;
}

Key Letter(Key::Type t, char c) {
  Key k;
  k.type = t;
  k.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// The key of a "ESC [ n ~" sequence.
Key::Type TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Key::Home;
    case 2: return Key::Insert;
    case 3: return Key::Delete;
    case 4: case 8: return Key::End;
    case 5: return Key::PageUp;
    case 6: return Key::PageDown;
    case 11: return Key::F1;
    case 12: return Key::F2;
    case 13: return Key::F3;
    case 14: return Key::F4;
    case 15: return Key::F5;
    case 17: return Key::F6;
    case 18: return Key::F7;
    case 19: return Key::F8;
    case 20: return Key::F9;
    case 21: return Key::F10;
    case 23: return Key::F11;
    case 24: return Key::F12;
    default: return Key::None;
  }
}

// The key of the final letter of "ESC [ x" or "ESC O x".
Key::Type LetterKey(char c) {
  switch (c) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    case 'Z': return Key::BackTab;
    case 'M': return Key::Enter;  // keypad Enter in application mode (ESC O M)
    default: return Key::None;
  }
}

}  // namespace

KeyDecoder::KeyDecoder(std::string backspaceKey, bool utf8)
    : backspaceKey_(std::move(backspaceKey)), utf8_(utf8) {
  if (backspaceKey_ == "\b") backspaceKey_.clear();  // byte 8 is Ctrl+H
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < pending_.size()) {
    Key key;
    size_t used = DecodeOne(std::string_view(pending_).substr(pos), key, false);
    if (used == 0) break;
    pos += used;
    if (key.type != Key::None) keys.push_back(std::move(key));
  }
  pending_.erase(0, pos);
  return keys;
}

std::vector<Key> KeyDecoder::Timeout() {
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < pending_.size()) {
    Key key;
    size_t used = DecodeOne(std::string_view(pending_).substr(pos), key, true);
    if (used == 0) used = 1;  // cannot happen when final, but never loop
    pos += used;
    if (key.type != Key::None) keys.push_back(std::move(key));
  }
  pending_.clear();
  return keys;
}

size_t KeyDecoder::DecodeOne(std::string_view s, Key& key, bool final) const {
  if (!backspaceKey_.empty() && backspaceKey_ != "\x7f" && backspaceKey_.size() > 1) {
    if (s.substr(0, backspaceKey_.size()) == backspaceKey_) {
      key = Make(Key::Backspace);
      return backspaceKey_.size();
    }
    if (!final && backspaceKey_.substr(0, s.size()) == s) return 0;
  }
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) return DecodeEscape(s, key, final);
  if (b == '\r' || b == '\n') {
    key = Make(Key::Enter);
    // CR LF from one press counts once.
    return (b == '\r' && s.size() > 1 && s[1] == '\n') ? 2 : 1;
  }
  if (b == '\t') {
    key = Make(Key::Tab);
    return 1;
  }
  if (b == 0x7F) {
    key = Make(Key::Backspace);
    return 1;
  }
  if (b == 0) {
    key = Make(Key::None);  // Ctrl+Space / Ctrl+@: no use
    return 1;
  }
  if (b < 0x20) {
    key = Letter(Key::Ctrl, static_cast<char>(b + 0x40));
    return 1;
  }
  if (b < 0x80 || !utf8_) {
    key = Make(Key::Char);
    key.text = b < 0x80 ? std::string(1, static_cast<char>(b)) : EncodeUtf8(b);
    if (b >= 0x80 && b < 0xA0) key = Make(Key::None);  // C1 controls
    return 1;
  }
  // A UTF-8 character: wait for its continuation bytes.
  size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (s.size() < need && !final) {
    bool continuing = true;
    for (size_t i = 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) continuing = false;
    if (continuing) return 0;
  }
  size_t pos = 0;
  char32_t c = DecodeUtf8(s, pos);
  if (c == kBadSequence || c < 0xA0) {
    key = Make(Key::None);  // invalid input is dropped
  } else {
    key = Make(Key::Char);
    key.text = std::string(s.substr(0, pos));
  }
  return pos;
}

size_t KeyDecoder::DecodeEscape(std::string_view s, Key& key, bool final) const {
  if (s.size() == 1) {
    if (!final) return 0;
    key = Make(Key::Esc);
    return 1;
  }
  unsigned char b = static_cast<unsigned char>(s[1]);
  if (b == '[') return DecodeCsi(s, 2, key, final);
  if (b == 'O') {
    if (s.size() < 3) {
      if (!final) return 0;
      key = Letter(Key::Alt, 'O');
      return 2;
    }
    key = Make(LetterKey(s[2]));
    return 3;
  }
  if (b == 0x1B) {
    // Esc Esc: the first is a key of its own (some terminals send Alt+arrow this way).
    key = Make(Key::Esc);
    return 1;
  }
  if (b >= 0x20 && b < 0x7F) {
    key = Letter(Key::Alt, static_cast<char>(b));
    return 2;
  }
  if (b == 0x7F) {
    key = Make(Key::Backspace);  // Alt+Backspace
    return 2;
  }
  // Esc followed by a control or a non-ASCII byte: Esc, then that byte on its own.
  key = Make(Key::Esc);
  return 1;
}

size_t KeyDecoder::DecodeCsi(std::string_view s, size_t start, Key& key, bool final) const {
  // Parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, one final byte 0x40..0x7E.
  size_t i = start;
  // The Linux console's function keys: ESC [ [ A .. E.
  if (i < s.size() && s[i] == '[') {
    if (i + 1 >= s.size()) {
      if (!final) return 0;
      key = Make(Key::None);
      return s.size();
    }
    char c = s[i + 1];
    key = Make(c >= 'A' && c <= 'E' ? static_cast<Key::Type>(Key::F1 + (c - 'A')) : Key::None);
    return i + 2;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
         static_cast<unsigned char>(s[i]) <= 0x3F)
    ++i;
  size_t paramsEnd = i;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
         static_cast<unsigned char>(s[i]) <= 0x2F)
    ++i;
  if (i >= s.size()) {
    if (!final) return 0;
    // Cut off: "ESC [" alone is Alt+[, anything longer is dropped.
    key = (s.size() == 2) ? Letter(Key::Alt, '[') : Make(Key::None);
    return s.size();
  }
  unsigned char fin = static_cast<unsigned char>(s[i]);
  size_t used = i + 1;
  if (fin < 0x40 || fin > 0x7E) {
    key = Make(Key::None);  // malformed: drop what was read
    return i;
  }
  std::string_view params = s.substr(start, paramsEnd - start);
  key = Make(Key::None);
  if (!params.empty() && params[0] == '<') {
    // SGR mouse report: ESC [ < button ; x ; y M (press) or m (release).
    int nums[3] = {0, 0, 0};
    int n = 0;
    for (size_t k = 1; k < params.size() && n < 3; ++k) {
      char c = params[k];
      if (c == ';')
        ++n;
      else if (c >= '0' && c <= '9' && nums[n] < 100000)
        nums[n] = nums[n] * 10 + (c - '0');
    }
    int button = nums[0];
    // Left button, no motion and no wheel; Shift/Alt/Ctrl (bits 4, 8, 16) are ignored.
    if (fin == 'M' && (button & ~(4 | 8 | 16)) == 0 && n == 2) {
      key.type = Key::Mouse;
      key.x = nums[1] - 1;
      key.y = nums[2] - 1;
    }
    return used;
  }
  // The first number, before any ";" (which carries modifiers that we do not need).
  int first = -1;
  for (size_t k = 0; k < params.size() && params[k] != ';'; ++k) {
    char c = params[k];
    if (c < '0' || c > '9') {
      first = -2;
      break;
    }
    first = (first < 0 ? 0 : first) * 10 + (c - '0');
    if (first > 1000) first = 1000;
  }
  if (first == -2 || paramsEnd != i) return used;  // private or intermediate: not a key
  if (fin == '~') {
    key.type = TildeKey(first);
  } else {
    key.type = LetterKey(static_cast<char>(fin));
    if (key.type == Key::Enter) key.type = Key::None;
  }
  return used;
}

}  // namespace korvel
