#pragma once
// The places where a time file, as the loader read it, probably does not say what its writer
// meant: each a finding with its line and what it is about (warning_text.h puts it in words).
#include <string>
#include <vector>

#include "check/load_record.h"

namespace korvel::check {

enum class WarningKind {
  EmptyLine,         // an empty (or blank) line before the end of the file
  StrayCharacter,    // a one-character line that is not a digit: read as a relay number
  BlockOrder,        // relay numbers not in the order 1, 2, 3 ...
  RelayNumberRange,  // a one-digit relay number that is not 1 to 8
  RelayNumberTwice,  // the same relay number for two blocks
  WrongRelay,        // a block loaded as another relay than its number (after an earlier fault)
  NoEntries,         // a block without entries (it swallows the next block)
  EntryBeforeBlock,  // an entry before the first relay number
  EntryFormat,       // not two hh:mm:ss times with two-digit fields
  NeverDue,          // a time that is not one of the day (24:00:00 or more): never due
  EqualTimes,        // on and off time equal
  TooManyEntries,    // a 22nd entry for one relay
  NameEmpty,
  NameTooLong,      // longer than the name box shows
  NameLooksOdd,     // a name that looks like an entry or a relay number
  CrOnly,           // lines ended by CR alone
  ByteOrderMark,    // a UTF-8 byte-order mark at the start, which Korvel skips
  Comma,            // a comma splits an entry or a name
  AfterCtrlZ,       // text after a Ctrl-Z byte, which ends the file
  EndsInsideBlock,  // the file ends where a name or the first entry is due (failure 62)
  NoRelay,          // a block for relay 9 followed by another block (failure 340)
  SunTimeFormat,    // a field that looks like a sun time but is not one (SS+0:30)
  DayListFormat,    // a middle text that names days but is not a day list (Mon-Fri)
};

// Which of the cases of its kind a finding is.
enum class Detail {
  kNone,
  kAfterName,        // EmptyLine: after a block's name (otherwise inside the file)
  kNumberAfterName,  // NoEntries: a relay number (on otherLine) came where the first entry was due
  kNoBlock,          // NoEntries: the file holds no relay block at all
  kFieldAbove59,     // EntryFormat: a time with minutes or seconds above 59 (item)
  kDigits,           // EntryFormat: one or two digits; NameLooksOdd: like a relay number
  kEntryLike,        // NameLooksOdd: like an entry
};

struct Finding {
  int line = 0;
  WarningKind kind{};
  Detail detail = Detail::kNone;
  int row = 0;          // the row of the table (relay index) it is about
  std::string item;     // the text of the file it is about: a relay number, a name, an entry
                        // or a time
  std::string on, off;  // EntryFormat of an entry: what Korvel reads as its on and off time
  int number = 0;       // BlockOrder: the relay number before (0: none); RelayNumberRange:
                        // the number's value; NoRelay: the number whose row has no relay
  int otherLine = 0;    // NoEntries, kNumberAfterName: the line of that relay number
};

// The findings for a time file as the loader read it, in the order of their lines; none for
// a file that could not be read.
std::vector<Finding> FindProblems(const LoadRecord& record);

}  // namespace korvel::check
