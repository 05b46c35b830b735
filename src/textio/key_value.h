#pragma once
// The `key = value` files beside korvel.ini (mqtt.conf, site.conf): one setting a line; blank
// lines and lines whose first non-blank character is `#` are skipped; a value is everything
// after the first `=`, without the blanks around it; CR LF and LF both end a line, and a UTF-8
// byte-order mark at the very start is skipped. What each key means is its file's own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct KeyValueLine {
  int line = 0;            // 1 for the first line of the text
  bool hasEquals = false;  // false: the line holds no "=" (key is then the whole line)
  std::string_view key, value;
};

// The lines of text that are neither blank nor comments, in order (views into text).
std::vector<KeyValueLine> KeyValueLines(std::string_view text);

// What is wrong with the shape of a line, in plain words (no "=", no key before it); nothing
// when it is a key with a value. Whether the key is known is its file's own business.
std::optional<std::string> ShapeProblem(const KeyValueLine& l);

// text without the blanks, tabs, CR and LF around it.
std::string_view TrimmedBlanks(std::string_view text);

// A value as a message shows it: in double quotes, at most 40 characters and then "...",
// control characters as '?', so the message stays one readable line.
std::string QuotedForMessage(std::string_view value);

}  // namespace korvel
