/*
 * Turns bytes into code points and back, and decides which code points may fill a screen cell.
 * Decoding takes its cuts from CharEnd and then checks the value. NextDrawable puts a placeholder
 * where a character is malformed or does not fit one cell, while DrawnLength counts the same
 * steps, so its count matches the number of NextDrawable calls over the same text.
 */
#include "platform/utf8.h"

#include "platform/textchars.h"

namespace korvel {

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  // The character's bytes are cut as for the caret (platform/textchars.h); here they are
  // read and checked.
  const size_t start = pos;
  // pos moves on before anything is checked, so even a bad sequence advances it by at least one
  // byte and loops over a text end. The caller must pass pos < text.size().
  pos = CharEnd(text, start);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(start);
  if (b0 < 0x80) return b0;
  size_t length;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return kBadSequence;
  }
  if (pos - start != length) return kBadSequence;  // cut short
  // Each continuation byte adds six bits: E2 82 AC starts with c = 2, then gives 0x82, then
  // 0x20AC.
  for (size_t i = start + 1; i < pos; ++i) c = (c << 6) | (byte(i) & 0x3F);
  // min rejects overlong forms: C0 80 has the right length but decodes to 0, below 0x80.
  // Surrogates and values past 0x10FFFF are rejected too.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kBadSequence;
  return c;
}

namespace {
struct Range {
  char32_t lo, hi;
};
// Both ends of a range count as inside it.
bool In(char32_t c, const Range* r, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (c >= r[i].lo && c <= r[i].hi) return true;
  return false;
}
}  // namespace

bool DrawableInOneCell(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // C0, DEL, C1
  // Zero-width, combining and direction-changing characters.
  static const Range zeroWidth[] = {
      {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x0610, 0x061A},
      {0x061C, 0x061C}, {0x064B, 0x065F}, {0x0E31, 0x0E3A}, {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
      {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  // Characters that take two cells.
  static const Range wide[] = {
      {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23F3},   {0x25FD, 0x25FE},
      {0x2614, 0x2615}, {0x2648, 0x2653}, {0x26AA, 0x26FF}, {0x2705, 0x2705},   {0x270A, 0x270B},
      {0x2728, 0x2728}, {0x274C, 0x274E}, {0x2753, 0x2757}, {0x2795, 0x27B0},   {0x2B1B, 0x2B1C},
      {0x2B50, 0x2B55}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F000, 0x1FAFF}, {0x20000, 0x3FFFD},
  };
  if (In(c, zeroWidth, std::size(zeroWidth))) return false;
  if (In(c, wide, std::size(wide))) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use: no agreed look
  // The mask ignores the lowest bit and the plane, so it matches the last two code points of each
  // plane, such as 0xFFFF and 0x1FFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;      // non-characters
  return true;
}

char32_t NextDrawable(std::string_view text, size_t& pos) {
  char32_t c = DecodeUtf8(text, pos);
  if (c == kBadSequence || !DrawableInOneCell(c)) return kPlaceholder;
  return c;
}

int DrawnLength(std::string_view text) {
  int n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) DecodeUtf8(text, pos);
  return n;
}

// Does not check c, so surrogates are encoded like any other value. For 0x2500 the three-byte
// branch gives E2 94 80.
std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace korvel
