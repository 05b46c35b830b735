#pragma once
// How one setting line is written to korvel.ini so that it reads back as one line.
#include <string>
#include <string_view>

namespace korvel {

// True when the line can be written as one line of the file that reads back as one item: a
// line that must be quoted (it holds a comma or a line break, or begins with a double quote
// or a byte-order mark after any blanks and tabs) cannot also hold a double quote, and no line
// may hold Ctrl-Z, which ends the file, or a line feed without a carriage return before it,
// which is dropped when the file is read. Check a path with this before storing it.
bool SettingLineStorable(std::string_view line);

// The message that refuses a chosen time file whose path SettingLineStorable rejects.
std::string PathNotStorableMessage(const std::string& path);

// The text written for a storable line: the line as held, or in double quotes when it must be
// (see above; a line of blanks, digits and letters is written unchanged).
std::string SettingLineAsWritten(std::string_view line);

}  // namespace korvel
