#pragma once
// UTF-8 decoding for drawing: every byte sequence becomes a code point that is safe to put
// in one screen cell. Control characters, invalid or overlong sequences, surrogates, and
// characters that do not take exactly one cell (combining marks, wide East Asian forms,
// direction controls) become the placeholder.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr char32_t kPlaceholder = U'\uFFFD';

// Decodes one character at text[pos] and advances pos past it (at least one byte; the
// characters are cut as platform/textchars.h says). Returns kBadSequence for a character that
// is not valid UTF-8.
inline constexpr char32_t kBadSequence = 0xFFFFFFFF;
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// True for a code point that may be drawn as is in one cell.
bool DrawableInOneCell(char32_t c);

// The code point to draw for the next character of text (the placeholder when unsafe).
char32_t NextDrawable(std::string_view text, size_t& pos);

// Number of characters in text (valid or not), as they would be drawn: one cell each.
int DrawnLength(std::string_view text);

std::string EncodeUtf8(char32_t c);

}  // namespace korvel
