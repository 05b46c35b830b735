#include "textio/key_value.h"

#include "textio/textio.h"

namespace korvel {

std::string_view TrimmedBlanks(std::string_view s) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

std::string QuotedForMessage(std::string_view value) {
  constexpr size_t kShown = 40;
  std::string out = "\"";
  for (size_t i = 0; i < value.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
  if (value.size() > kShown) out += "...";
  return out + "\"";
}

std::vector<KeyValueLine> KeyValueLines(std::string_view text) {
  std::vector<KeyValueLine> lines;
  if (StartsWithByteOrderMark(text)) text.remove_prefix(kByteOrderMark.size());
  int line = 0;
  while (!text.empty()) {
    ++line;
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view s = TrimmedBlanks(raw);
    if (s.empty() || s.front() == '#') continue;
    KeyValueLine l;
    l.line = line;
    const size_t eq = s.find('=');
    l.hasEquals = eq != std::string_view::npos;
    l.key = l.hasEquals ? TrimmedBlanks(s.substr(0, eq)) : s;
    if (l.hasEquals) l.value = TrimmedBlanks(s.substr(eq + 1));
    lines.push_back(l);
  }
  return lines;
}

std::optional<std::string> ShapeProblem(const KeyValueLine& l) {
  if (!l.hasEquals) return "expected \"key = value\"";
  if (l.key.empty()) return "there is no key before the \"=\"";
  return std::nullopt;
}

}  // namespace korvel
