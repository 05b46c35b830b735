#pragma once
// Text of a time file as the window shows it (platform/utf8.h): one cell a character, so
// that a report lines up and no byte of the file can act on the terminal.
#include <string>
#include <string_view>

namespace korvel::check {

// The name box of the window is 19 cells wide; its brackets leave 17 for the name.
constexpr int kNameCells = 17;

// Characters as the window draws them, with '?' where it draws its placeholder: control
// bytes, a character that is not valid UTF-8 (however many bytes the window takes as one
// character) and characters that do not take exactly one cell. One cell a character.
std::string Printable(std::string_view text);
// Number of cells Printable(text) takes.
int Cells(std::string_view text);
// The first `cells` cells of Printable(text).
std::string FirstCells(std::string_view text, int cells);

}  // namespace korvel::check
