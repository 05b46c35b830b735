#pragma once
// The pieces of the time-file loader below LoadTimeFile: reading a time file into memory and
// walking its items into the schedule table. Kept apart from LoadTimeFile so that the item
// walk can be driven on bytes alone (a fuzz target needs no files).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "program/program_state.h"

namespace korvel {

// A time file is a few hundred bytes; anything bigger than this is not a schedule, and is
// refused rather than read into memory (see ReadTimeFileBytes).
constexpr size_t kMaxTimeFileBytes = 1u << 20;

// The whole content of the time file at `path`. A relative path is taken relative to
// `currentDirectory`. Throws RuntimeError with the failure number of what went wrong
// (52 empty path, 53 no such file, 64 not a file name, 76 a directory of the path missing,
// 70 no permission, 75 not a regular file, 57 a read error, 7 too big); a file that is not a
// regular file is never read or waited on.
//
// A file that changed while it was read (an editor saving it as it is loaded) is read again:
// the read counts only when the file's size and modification time are the same before and
// after it, as many bytes were read as the file held, and the path still names the file that
// was read (an editor that saves by renaming puts a new file there). After kMostTimeFileReads
// reads that all saw the file change, the read fails with 57 rather than use bytes that may
// be cut.
std::string ReadTimeFileBytes(const std::string& path, const std::string& currentDirectory);
constexpr int kMostTimeFileReads = 5;

// For tests: a function run after each read of the bytes (0 for the first read), before the
// file is looked at again to see whether it changed; an empty function removes it.
void SetTimeFileReadHookForTesting(std::function<void(int read)> hook);

// Steps 6 and 7 of the load on the bytes of a time file: the items into the schedule table,
// the entry counts and the relay names. Expects the table emptied and the counts at 0.
// Throws RuntimeError 62 (the file ends where a name or the item after it is due), 340 (a
// block whose row is 8 or higher, at its name) and 9 (a 22nd entry for one row); nothing is
// written outside the table.
void ReadScheduleItems(ProgramState& s, std::string_view bytes);

}  // namespace korvel
