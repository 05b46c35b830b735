/*
 * Cuts text into characters by byte pattern alone, without checking that a sequence is valid. The
 * forward rule in CharEnd decides every cut, and the backward search and the boundary test both
 * run through it, so the three agree on malformed text too.
 */
#include "platform/textchars.h"

namespace korvel {

namespace {
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

size_t SequenceLength(unsigned char b) {
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

size_t CharEnd(std::string_view text, size_t pos) {
  const size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
  size_t end = pos + 1;
  while (end < text.size() && end - pos < length &&
         IsContinuation(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
}

size_t CharStart(std::string_view text, size_t pos) {
  // The nearest byte before pos that is not a continuation byte begins a character; walk
  // forward from there.
  size_t start = pos - 1;
  while (start > 0 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
  // With bytes C3 80 80 and pos 3, the search starts at 0, the first character ends at 2, and the
  // stray 80 at 2 is returned.
  for (;;) {
    const size_t end = CharEnd(text, start);
    if (end >= pos) return start;
    start = end;
  }
}

bool IsCharBoundary(std::string_view text, size_t pos) {
  if (pos == 0 || pos >= text.size()) return pos == 0 || pos == text.size();
  return CharEnd(text, CharStart(text, pos)) == pos;
}

}  // namespace korvel
