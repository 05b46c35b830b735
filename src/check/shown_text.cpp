#include "check/shown_text.h"

#include <optional>

namespace korvel::check {

namespace {

// One decoded character: its code point, or nothing for a byte that starts no valid
// sequence; `length` bytes long.
struct Decoded {
  std::optional<char32_t> code;
  size_t length = 1;
};

Decoded Decode(std::string_view s, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(pos);
  if (b < 0x80) return {b, 1};
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (n == 0 || pos + n > s.size()) return {};
  char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, n};
}

// Characters that take one cell of a terminal, as far as a plain-text report needs to know:
// no controls, no combining marks, no wide East Asian forms or emoji.
bool OneCell(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xAD || (c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) ||
      (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF)
    return false;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x1F000)
    return false;
  return true;
}

// Calls f(piece) for each cell of the text as shown.
template <class F>
void ForEachCell(std::string_view s, F f) {
  for (size_t pos = 0; pos < s.size();) {
    const Decoded d = Decode(s, pos);
    if (d.code && OneCell(*d.code)) {
      f(s.substr(pos, d.length));
    } else {
      f(std::string_view("?"));
    }
    pos += d.length;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  ForEachCell(text, [&](std::string_view cell) { out += cell; });
  return out;
}

int Cells(std::string_view text) {
  int n = 0;
  ForEachCell(text, [&](std::string_view) { ++n; });
  return n;
}

std::string FirstCells(std::string_view text, int cells) {
  std::string out;
  int n = 0;
  ForEachCell(text, [&](std::string_view cell) {
    if (n++ < cells) out += cell;
  });
  return out;
}

}  // namespace korvel::check
