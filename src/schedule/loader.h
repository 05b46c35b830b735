#pragma once
// The time-file loader: the time file named by setting line 1 into the schedule table, the
// entry counts and the relay names. What it reads can be reported, as it reads it, to an
// observer (korvel-check explains a file from these reports, so it needs no walk of its own).
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "program/program_state.h"
#include "schedule/schedule_state.h"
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

// A time file as a load read it, aside from the schedule in place: what PutTimeFileInPlace
// makes the program's schedule.
struct TimeFileContents {
  std::string path;                        // setting line 1 when it was read
  std::string bytes;                       // the file as read
  ScheduleState schedule;                  // the table and the entry counts it gives
  std::array<std::string, kRelays> names;  // the relay names after it (those it sets none for
                                           // kept as they were)
  bool stillChanging = false;              // it had not held still for the settle time
};

// What a cancel of the choice of another time file means.
enum class OnCancel {
  kEnd,   // no schedule runs yet (start-up): the program ends
  kKeep,  // the schedule in place goes on: nothing is read
};

// Makes path the time file: setting line 1, shown over the event list and in the settings
// panel (not yet saved).
void UseTimeFile(ProgramState& s, const std::string& path);

// Reads the time file named by setting line 1 aside, once it has held still (see
// WaitUntilSettled; the schedule goes on meanwhile); throws RuntimeError when it cannot be
// opened or read. Shows the path in Label1. Nothing of the schedule in place changes.
TimeFileContents ReadTimeFile(ProgramState& s, LoadObserver* observer = nullptr);
// Reads the time file aside as ReadTimeFile does; while that fails, tells the user why and
// asks for another file (stored as setting line 1 and saved), and reads that. beforeAsking
// runs before each question, so that the caller can show what goes on meanwhile. Nothing when
// the user cancelled with kKeep; with kEnd a cancel ends the program (ProgramEnd).
std::optional<TimeFileContents> ReadTimeFileAsking(ProgramState& s, LoadObserver* observer,
                                                   OnCancel onCancel,
                                                   const std::function<void()>& beforeAsking = {});
// Makes what was read the schedule: the event lists emptied, the table, the entry counts and
// the relay names in place, the names on the Next Output panel's check boxes.
void PutTimeFileInPlace(ProgramState& s, TimeFileContents contents);
// ReadTimeFileAsking with kEnd, then PutTimeFileInPlace: the load of a program that has no
// schedule yet. May end the program (ProgramEnd) when the user cancels.
void LoadTimeFile(ProgramState& s, LoadObserver* observer = nullptr);

// Steps 6 and 7 of the load on the bytes of a time file: the items into the schedule table,
// the entry counts and the relay names, each item reported to the observer (if any) as it is
// read. Expects the table emptied and the counts at 0. Throws RuntimeError 62 (the file ends
// where a name or the item after it is due), 340 (a block whose row is 8 or higher, at its
// name) and 9 (a 22nd entry for one row); nothing is written outside the table.
void ReadScheduleItems(ScheduleState& schedule, std::array<std::string, kRelays>& names,
                       std::string_view bytes, LoadObserver* observer = nullptr);

}  // namespace korvel
