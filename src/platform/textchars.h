#pragma once
// How a text is cut into characters: for drawing (one cell each), counting and moving a
// caret. A text need not be valid UTF-8 (typed bytes are kept as the terminal sent them, in
// whatever encoding it uses), and every byte belongs to exactly one character:
//  - a byte below 0x80 is one;
//  - a lead byte (0xC0..0xF7) with the continuation bytes (0x80..0xBF) that follow it, up to
//    as many as its sequence needs, is one: a UTF-8 sequence, or one bad character when it is
//    cut short, overlong or out of range;
//  - any other byte (a continuation byte with no lead before it, 0xF8..0xFF) is one alone.
// So every byte below 0x80 or of 0xC0 and more begins a character.
#include <cstddef>
#include <string_view>

namespace korvel {

// The bytes of the UTF-8 sequence a lead byte begins (2 to 4 for 0xC0..0xF7), 1 for a byte
// that begins none.
size_t SequenceLength(unsigned char lead);
// Where the character that begins at text[pos] ends (pos < text.size()).
size_t CharEnd(std::string_view text, size_t pos);
// Where the character that holds text[pos - 1] begins (0 < pos <= text.size()).
size_t CharStart(std::string_view text, size_t pos);
// True when pos lies between two characters (0 and text.size() included).
bool IsCharBoundary(std::string_view text, size_t pos);

}  // namespace korvel
