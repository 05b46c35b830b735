#pragma once
// The time-file loader: the time file named by setting line 1 into the schedule table, the
// entry counts and the relay names. What it reads can be reported, as it reads it, to an
// observer (korvel-check explains a file from these reports, so it needs no walk of its own).
#include <cstddef>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "textio/failure.h"

namespace korvel {

// What the loader makes of one item of the time file.
enum class ItemRole {
  kRelayNumber,  // a one-character item: the block before it ends, one for `row` begins
  kName,         // the item after a relay number: the name of `row` (a row past the name
                 // boxes fails the load with kNoNameBox once it is read)
  kSkipped,      // the item after a name when it is empty or one character: dropped
  kEntry,        // an item of two characters or more: entry `index` of `row` (at index
                 // kScheduleEntries the load fails with kSubscriptOutOfRange instead)
  kEmpty,        // an empty item anywhere else: the next block goes to row 0
};

struct ScheduleItem {
  ItemRole role{};
  std::string_view text;  // the item as read (valid only during the report)
  size_t begin = 0;       // offset in the file's bytes where reading the item began
  size_t end = 0;         // offset of the next byte to be read after it
  int row = 0;            // the row of the table the item belongs to
  int index = 0;          // kEntry: its place in the row
};

// Told what the loader reads. The program passes none; nothing is reported then.
class LoadObserver {
 public:
  virtual ~LoadObserver() = default;
  // The whole file as read, before its first item; the items' offsets are into these bytes.
  virtual void FileRead(std::string_view bytes) { (void)bytes; }
  // After each read of the file's bytes (0 for the first), before the loader looks whether the
  // file changed while it was read (and reads it again if it did).
  virtual void BytesRead(int read) { (void)read; }
  // Each item as the loader reads it, in the order of the file.
  virtual void ItemRead(const ScheduleItem& item) { (void)item; }
  // The load failed with this failure (reading the file, or an item that cannot be held);
  // the loader asks for another file next.
  virtual void LoadFailed(FailureNumber number) { (void)number; }
};

// Makes path the time file: setting line 1, shown over the event list and in the settings
// panel (not yet saved).
void UseTimeFile(ProgramState& s, const std::string& path);
void ClearScheduleTable(ProgramState& s);
// May end the program (ProgramEnd) when the user cancels the choice of another time file.
void LoadTimeFile(ProgramState& s, LoadObserver* observer = nullptr);

// Steps 6 and 7 of the load on the bytes of a time file: the items into the schedule table,
// the entry counts and the relay names, each item reported to the observer (if any) as it is
// read. Expects the table emptied and the counts at 0. Throws RuntimeError 62 (the file ends
// where a name or the item after it is due), 340 (a block whose row is 8 or higher, at its
// name) and 9 (a 22nd entry for one row); nothing is written outside the table.
void ReadScheduleItems(ProgramState& s, std::string_view bytes, LoadObserver* observer = nullptr);

}  // namespace korvel
