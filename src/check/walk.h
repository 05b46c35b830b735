#pragma once
// The items of a time file as the loader reported them while it loaded the file, and the
// places where the file probably does not say what its writer meant.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/loader.h"
#include "textio/failure.h"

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

// What the loader reported while it loaded one time file: its bytes, every item it read and
// the failure it ended with, if any.
class LoadRecord : public LoadObserver {
 public:
  struct Item {
    ItemRole role{};
    std::string text;
    size_t begin = 0, end = 0;  // offsets in bytes()
    int row = 0, index = 0;
  };

  void FileRead(std::string_view bytes) override;
  void ItemRead(const ScheduleItem& item) override;
  void LoadFailed(FailureNumber number) override { failure_ = number; }

  // True once the file was read (a file that could not be read has no bytes and no items).
  bool read() const { return read_; }
  const std::string& bytes() const { return bytes_; }
  const std::vector<Item>& items() const { return items_; }
  const std::optional<FailureNumber>& failure() const { return failure_; }

 private:
  bool read_ = false;
  std::string bytes_;
  std::vector<Item> items_;
  std::optional<FailureNumber> failure_;
};

// The warnings for a time file as the loader read it, in the order of their lines; none for
// a file that could not be read.
std::vector<Warning> CheckTimeFile(const LoadRecord& record);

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
