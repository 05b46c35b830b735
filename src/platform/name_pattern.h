#pragma once
// File names against the file dialog's pattern ("*.TXT;*.TIM"), and the order the dialog
// lists names in. Both compare ASCII letters without regard to case; names are bytes and need
// not be UTF-8.
#include <string>
#include <string_view>

namespace korvel {

// True when name matches one of the ";"-separated parts of pattern. In a part, '*' matches any
// run of characters (also none) and '?' exactly one character, cut as the window cuts and
// draws them (platform/textchars.h: a UTF-8 sequence, a bad or cut-short one, or a stray byte
// is one cell); other characters match themselves, ASCII letters without regard to case.
// Blanks around a part are ignored; empty parts match nothing. An empty (or all-blank) pattern
// matches every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The listing order: ASCII letters without regard to case, then byte order (so "a" and "A"
// still have a fixed order).
bool NameLess(const std::string& a, const std::string& b);

}  // namespace korvel
