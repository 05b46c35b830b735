#include "platform/terminal/keydecoder.h"

#include <cctype>

#include "platform/textchars.h"
#include "platform/utf8.h"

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
    case 1:
    case 7: return Key::Home;
    case 2: return Key::Insert;
    case 3: return Key::Delete;
    case 4:
    case 8: return Key::End;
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

// No sequence a terminal sends has more parameter and intermediate bytes than this; a longer
// run is garbage and is dropped rather than kept waiting.
constexpr size_t kMaxCsiBytes = 64;

bool IsCsiParameter(char c) {
  return static_cast<unsigned char>(c) >= 0x30 && static_cast<unsigned char>(c) <= 0x3F;
}
bool IsCsiIntermediate(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x2F;
}

// s, all of it dropped as garbage, is such a run that reached the end of what was read: ESC [,
// parameter bytes, intermediate bytes, and no final byte yet.
bool GarbageRunToTheEnd(std::string_view s) {
  if (s.size() <= 2 + kMaxCsiBytes || s[0] != '\x1b' || s[1] != '[') return false;
  size_t i = 2;
  while (i < s.size() && IsCsiParameter(s[i])) ++i;
  while (i < s.size() && IsCsiIntermediate(s[i])) ++i;
  return i == s.size();
}

constexpr std::string_view kPasteEnd = "\x1b[201~";

// A mouse button code (without the 32 of the classic forms) that stands for a press of the
// left button: no motion, no wheel, no other button; Shift/Alt/Ctrl (4, 8, 16) are ignored.
bool LeftPress(int button) { return button >= 0 && (button & ~(4 | 8 | 16)) == 0; }

// The numbers of "n;n;n". Returns how many there are, -1 for more than three or for a byte
// other than a digit or ";".
int ParseNumbers(std::string_view p, int (&nums)[3]) {
  nums[0] = nums[1] = nums[2] = 0;
  int n = 0;
  for (char c : p) {
    if (c == ';') {
      if (++n >= 3) return -1;
    } else if (c >= '0' && c <= '9') {
      if (nums[n] < 100000) nums[n] = nums[n] * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  return n + 1;
}

// The Mouse key of a report whose coordinates count from 1; None unless it is a left press
// inside the screen's numbering.
Key MouseKey(int button, int x, int y) {
  Key k;
  if (LeftPress(button) && x >= 1 && y >= 1) {
    k.type = Key::Mouse;
    k.x = x - 1;
    k.y = y - 1;
  }
  return k;
}

// The character typing s[0] gives: sets text (left empty for a control character) and
// returns the bytes used. s is complete: a cut UTF-8 sequence is one character that is not
// UTF-8. Typed bytes are kept as the terminal sent them, whatever its encoding: in a UTF-8
// locale a character is a UTF-8 sequence or the bytes that are not one (cut as
// platform/textchars.h cuts them), and only the C1 controls written in UTF-8 are left out;
// in any other locale each byte of 128 and more is a character of its own.
size_t TypedChar(std::string_view s, bool utf8, std::string& text) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  text.clear();
  if (b < 0x20 || b == 0x7F) return 1;
  if (b < 0x80 || !utf8) {
    text.assign(1, static_cast<char>(b));
    return 1;
  }
  size_t pos = 0;
  char32_t c = DecodeUtf8(s, pos);
  if (c == kBadSequence || c >= 0xA0) text.assign(s.substr(0, pos));
  return pos;
}

}  // namespace

std::string PrintableText(std::string_view bytes, bool utf8) {
  std::string out, ch;
  for (size_t pos = 0; pos < bytes.size();) {
    pos += TypedChar(bytes.substr(pos), utf8, ch);
    out += ch;
  }
  return out;
}

std::string WithoutControlBytes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

KeyDecoder::KeyDecoder(std::string backspaceKey, bool utf8)
    : backspaceKey_(std::move(backspaceKey)), utf8_(utf8) {
  if (backspaceKey_ == "\b") {
    byte8IsBackspace_ = true;
    backspaceKey_.clear();
  }
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  return Decode(false);
}

std::vector<Key> KeyDecoder::Timeout() {
  std::vector<Key> keys = Decode(true);
  garbage_ = GarbageRun::kNone;  // what comes after the quiet time is new
  return keys;
}

bool KeyDecoder::Pending() const {
  if (inPaste_ || pending_.empty()) return false;
  Key key;
  return DecodeOne(pending_, key, true) != 0;
}

// A garbage run cut between two reads is dropped to its end, as it is in one read.
size_t KeyDecoder::SkipGarbageRun(std::string_view s) {
  size_t i = 0;
  if (garbage_ == GarbageRun::kParameters) {
    while (i < s.size() && IsCsiParameter(s[i])) ++i;
    if (i < s.size()) garbage_ = GarbageRun::kIntermediates;
  }
  if (garbage_ == GarbageRun::kIntermediates) {
    while (i < s.size() && IsCsiIntermediate(s[i])) ++i;
    if (i < s.size()) garbage_ = GarbageRun::kNone;
  }
  return i;
}

std::vector<Key> KeyDecoder::Decode(bool final) {
  std::vector<Key> keys;
  size_t pos = 0;
  while (pos < pending_.size()) {
    std::string_view rest = std::string_view(pending_).substr(pos);
    if (garbage_ != GarbageRun::kNone && !inPaste_) {
      pos += SkipGarbageRun(rest);
      continue;
    }
    Key key;
    const bool pasting = inPaste_;
    size_t used = pasting ? TakePaste(rest, key) : DecodeOne(rest, key, final);
    if (used == 0) break;  // waits for more bytes
    pos += used;
    if (!pasting && key.type == Key::None && used == rest.size() && GarbageRunToTheEnd(rest)) {
      // The run may go on in the next read.
      size_t i = 2;
      while (i < rest.size() && IsCsiParameter(rest[i])) ++i;
      garbage_ = i == rest.size() ? GarbageRun::kParameters : GarbageRun::kIntermediates;
    }
    if (!pasting && key.type == Key::Paste) {
      inPaste_ = true;  // the start marker
      paste_.clear();
      continue;
    }
    if (key.type != Key::None) keys.push_back(std::move(key));
  }
  pending_.erase(0, pos);
  return keys;
}

size_t KeyDecoder::TakePaste(std::string_view s, Key& key) {
  size_t end = s.find(kPasteEnd);
  size_t take = end;
  if (end == std::string_view::npos) {
    // Keep back a tail that may be the start of the end marker.
    take = s.size();
    for (size_t k = std::min(s.size(), kPasteEnd.size() - 1); k > 0; --k)
      if (s.substr(s.size() - k) == kPasteEnd.substr(0, k)) {
        take = s.size() - k;
        break;
      }
  }
  paste_.append(s.substr(0, std::min(take, kMaxPasteBytes - paste_.size())));
  if (end == std::string_view::npos) return take;
  key.text = PrintableText(paste_, utf8_);
  if (!key.text.empty()) key.type = Key::Paste;
  std::string().swap(paste_);
  inPaste_ = false;
  return end + kPasteEnd.size();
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
  if (b == 0x08 && byte8IsBackspace_) {
    key = Letter(Key::Backspace, 'H');  // also Ctrl+H: the window tells which
    return 1;
  }
  if (b < 0x20) {
    key = Letter(Key::Ctrl, static_cast<char>(b + 0x40));
    return 1;
  }
  if (b >= 0x80 && utf8_) {
    // A UTF-8 character: wait for its continuation bytes.
    const size_t need = SequenceLength(b);
    if (s.size() < need && !final) {
      bool continuing = true;
      for (size_t i = 1; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) continuing = false;
      if (continuing) return 0;
    }
  }
  // C1 controls are dropped.
  key = Make(Key::None);
  size_t used = TypedChar(s, utf8_, key.text);
  if (!key.text.empty()) key.type = Key::Char;
  return used;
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
  // The classic and UTF-8 mouse reports: ESC [ M and three values.
  if (i < s.size() && s[i] == 'M') return DecodeClassicMouse(s, key);
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
         static_cast<unsigned char>(s[i]) <= 0x3F)
    ++i;
  size_t paramsEnd = i;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
         static_cast<unsigned char>(s[i]) <= 0x2F)
    ++i;
  if (i - start > kMaxCsiBytes) {
    key = Make(Key::None);  // garbage: drop what was read
    return i;
  }
  if (i >= s.size()) {
    // A sequence that has begun its parameters (a mouse report, the paste marker, a key
    // with modifiers) waits for its final byte, also past the quiet time.
    if (!final || paramsEnd > start) return 0;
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
    int nums[3];
    if (fin == 'M' && paramsEnd == i && ParseNumbers(params.substr(1), nums) == 3)
      key = MouseKey(nums[0], nums[1], nums[2]);
    return used;
  }
  if (fin == 'M' && !params.empty()) {
    // urxvt mouse report: ESC [ button + 32 ; x ; y M.
    int nums[3];
    if (paramsEnd == i && ParseNumbers(params, nums) == 3)
      key = MouseKey(nums[0] - 32, nums[1], nums[2]);
    return used;
  }
  if (fin == '~' && params == "200" && paramsEnd == i) {
    key = Make(Key::Paste);  // a paste begins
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

size_t KeyDecoder::DecodeClassicMouse(std::string_view s, Key& key) const {
  // s is ESC [ M and then, in the classic form, three bytes (value + 32). In the UTF-8 form
  // a value of 96 and more comes as two UTF-8 bytes. A lead byte followed by a continuation
  // byte is read as such a pair (in the classic form that needs a column past 161 and a row
  // past 95); when that reading leaves a control byte in a field, which neither form sends,
  // the classic reading of three single bytes is taken. The quiet time decides nothing
  // here: a report waits for the bytes that tell. Its bytes are never typed.
  constexpr size_t kClassicSize = 6;
  int values[3] = {0, 0, 0};
  size_t pos = 3;
  bool controls = false;
  for (int& v : values) {
    if (pos >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c >= 0xC2 && c <= 0xDF) {
      if (pos + 1 >= s.size()) return 0;  // a pair or a single byte: the next byte tells
      unsigned char next = static_cast<unsigned char>(s[pos + 1]);
      if ((next & 0xC0) == 0x80) {
        v = ((c & 0x1F) << 6) | (next & 0x3F);
        pos += 2;
        continue;
      }
    }
    if (c != 0 && c < 0x20) {
      controls = true;  // 0 is sent for a position past the limit; nothing sends 1..31
      break;
    }
    v = c;
    ++pos;
  }
  key = Make(Key::None);
  if (!controls) {
    key = MouseKey(values[0] - 32, values[1] - 32, values[2] - 32);
    return pos;
  }
  // The classic reading. An ESC where a value is due is the start of the next sequence (a
  // report cut short, then another): what came before it is dropped and decoding goes on
  // at the ESC, so the bytes of the next report are never taken for this one's values (nor
  // what follows them for keys).
  for (size_t k = 3; k < kClassicSize && k < s.size(); ++k)
    if (s[k] == '\x1b') return k;
  if (s.size() < kClassicSize) return 0;
  int classic[3];
  for (size_t k = 0; k < 3; ++k) {
    classic[k] = static_cast<unsigned char>(s[3 + k]);
    if (classic[k] != 0 && classic[k] < 0x20) return kClassicSize;  // not a report: dropped
  }
  key = MouseKey(classic[0] - 32, classic[1] - 32, classic[2] - 32);
  return kClassicSize;
}

}  // namespace korvel
