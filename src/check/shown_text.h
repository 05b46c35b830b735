#pragma once
// Text of a time file as a terminal shows it: one cell a character, so that a report lines
// up and no byte of the file can act on the terminal.
#include <string>
#include <string_view>

namespace korvel::check {

// The name box of the window is 19 cells wide; its brackets leave 17 for the name.
constexpr int kNameCells = 17;

// Characters as a terminal shows them: control bytes and invalid UTF-8 become '?', and so
// do characters that do not take exactly one cell; the result takes one cell a character.
std::string Printable(std::string_view text);
// Number of cells Printable(text) takes.
int Cells(std::string_view text);
// The first `cells` cells of Printable(text).
std::string FirstCells(std::string_view text, int cells);

}  // namespace korvel::check
