#include "platform/event_log.h"

namespace korvel {

namespace {
// The length of the UTF-8 sequence that starts at text[pos], or 1 for a byte that starts
// none (a lone continuation byte, a cut sequence, a byte that is never UTF-8).
size_t SequenceLength(std::string_view text, size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  const size_t n = (b >= 0xC2 && b <= 0xDF)   ? 2
                   : (b >= 0xE0 && b <= 0xEF) ? 3
                   : (b >= 0xF0 && b <= 0xF4) ? 4
                                              : 1;
  if (n == 1 || pos + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  return n;
}
}  // namespace

EventLog& NoLog() {
  static NoEventLog none;
  return none;
}

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++pos;
    } else {
      out += '?';
      pos += b < 0x80 ? 1 : SequenceLength(text, pos);
    }
  }
  return out;
}

}  // namespace korvel
