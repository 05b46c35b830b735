// Fuzzes the key decoder with what a terminal (or anything writing to it) may send. Any
// bytes must decode without a failure into well-formed keys: a Ctrl letter from A to _, an
// Alt letter printable, Char and Paste texts without control bytes, a paste at most 64 KiB,
// a click on a cell. Bytes arrive in any split: fed in two reads (cut anywhere but inside a
// CR LF, which counts once only in one read) they give the same keys as in one. After the
// quiet time nothing is left that the quiet time would settle.
//
// The first byte chooses the locale (UTF-8 or not) and the terminal's backspace key, the
// second where the input is cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keydecoder.h"

#include "fuzz_check.h"

namespace {

using korvel::Key;
using korvel::KeyDecoder;

bool HasControlByte(const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

void CheckKey(const Key& k) {
  FUZZ_CHECK(k.type != Key::None && k.type != Key::Resize);
  switch (k.type) {
    case Key::Ctrl: FUZZ_CHECK(k.letter >= 'A' && k.letter <= '_'); break;
    case Key::Alt: FUZZ_CHECK(k.letter >= 0x20 && k.letter < 0x7F); break;
    case Key::Char:
      FUZZ_CHECK(!k.text.empty() && k.text.size() <= 4);
      FUZZ_CHECK(!HasControlByte(k.text));
      break;
    case Key::Paste:
      FUZZ_CHECK(!k.text.empty() && k.text.size() <= 65536);
      FUZZ_CHECK(!HasControlByte(k.text));
      break;
    case Key::Mouse: FUZZ_CHECK(k.x >= 0 && k.y >= 0); break;
    default: break;
  }
}

bool Same(const std::vector<Key>& a, const std::vector<Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].text != b[i].text || a[i].letter != b[i].letter ||
        a[i].x != b[i].x || a[i].y != b[i].y)
      return false;
  return true;
}

// Feeds the parts as reads, then lets the quiet time pass.
std::vector<Key> Decode(const std::string& backspace, bool utf8,
                        const std::vector<std::string_view>& reads) {
  KeyDecoder d(backspace, utf8);
  std::vector<Key> keys;
  for (std::string_view r : reads)
    for (Key& k : d.Feed(r)) keys.push_back(std::move(k));
  for (Key& k : d.Timeout()) keys.push_back(std::move(k));
  FUZZ_CHECK(!d.Pending());
  for (const Key& k : keys) CheckKey(k);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  static const char* const kBackspace[] = {"\x7f", "\x08", "\x1b[3;9~", "\x1bOx"};
  const std::string backspace = kBackspace[(data[0] >> 1) & 3];
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t cut = input.empty() ? 0 : data[1] % (input.size() + 1);

  const std::vector<Key> whole = Decode(backspace, utf8, {input});
  const bool insideCrLf =
      cut > 0 && cut < input.size() && input[cut - 1] == '\r' && input[cut] == '\n';
  if (!insideCrLf) {
    const std::vector<Key> split =
        Decode(backspace, utf8, {input.substr(0, cut), input.substr(cut)});
    FUZZ_CHECK(Same(whole, split));
  }
  return 0;
}
