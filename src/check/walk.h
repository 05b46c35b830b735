#pragma once
// The items of a time file walked as the loader walks them, each with the line it starts on,
// and the places where the file probably does not say what its writer meant.
#include <string>
#include <string_view>
#include <vector>

namespace korvel::check {

enum class WarningKind {
  EmptyLine,           // an empty (or blank) line before the end of the file
  StrayCharacter,      // a one-character line that is not a digit: read as a relay number
  BlockOrder,          // relay numbers not in the order 1, 2, 3 ...
  RelayNumberRange,    // a one-digit relay number that is not 1 to 8
  RelayNumberTwice,    // the same relay number for two blocks
  WrongRelay,          // a block loaded as another relay than its number (after an earlier fault)
  NoEntries,           // a block without entries (it swallows the next block)
  EntryBeforeBlock,    // an entry before the first relay number
  EntryFormat,         // not two hh:mm:ss times with two-digit fields
  NeverDue,            // a time of 24:00:00 or more
  EqualTimes,          // on and off time equal
  TooManyEntries,      // a 22nd entry for one relay
  NameEmpty,
  NameTooLong,         // longer than the name box shows
  NameLooksOdd,        // a name that looks like an entry or a relay number
  CrOnly,              // lines ended by CR alone
  ByteOrderMark,       // a UTF-8 byte-order mark at the start, which Korvel skips
  Comma,               // a comma splits an entry or a name
  AfterCtrlZ,          // text after a Ctrl-Z byte, which ends the file
  EndsInsideBlock,     // the file ends where a name or the first entry is due (failure 62)
  NoRelay,             // a block for relay 9 followed by another block (failure 340)
};

struct Warning {
  int line = 0;
  WarningKind kind{};
  std::string text;  // what Korvel makes of the line
  std::string fix;   // what to write instead
};

// The name box of the window is 19 cells wide; its brackets leave 17 for the name.
constexpr int kNameCells = 17;

// The warnings for the bytes of a time file, in the order of their lines.
std::vector<Warning> CheckTimeFile(std::string_view bytes);

// The 1-based line number of the byte at offset (CR LF, CR alone and LF alone end lines).
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  int LineOf(size_t offset) const;
  int LastLine() const { return static_cast<int>(starts_.size()); }

 private:
  std::vector<size_t> starts_;
};

// Characters as a terminal shows them: control bytes and invalid UTF-8 become '?', and so
// do characters that do not take exactly one cell; the result takes one cell a character.
std::string Printable(std::string_view text);
// Number of cells Printable(text) takes.
int Cells(std::string_view text);
// The first `cells` cells of Printable(text).
std::string FirstCells(std::string_view text, int cells);

// A time text hh:mm:ss with two-digit fields (any values).
bool HasTimeShape(std::string_view t);

}  // namespace korvel::check
