#pragma once
// Reading a time file into memory, the piece of the time-file loader below LoadTimeFile (the
// item walk over the bytes is ReadScheduleItems in loader.h).
#include <cstddef>
#include <functional>
#include <string>

#include "platform/idle_wait.h"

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
// be cut. afterEachRead, when given, runs after each read of the bytes (0 for the first),
// before the file is looked at again to see whether it changed (a test changes it there).
std::string ReadTimeFileBytes(const std::string& path, const std::string& currentDirectory,
                              const std::function<void(int read)>& afterEachRead = {});
constexpr int kMostTimeFileReads = 5;

// A file an editor is writing in place (truncated, then written) may be read empty or cut
// short between its steps, which no look before and after one read can tell. So a load takes
// the time file only once it has stood unchanged (same file, size and modification time) for
// kSettleMs: at once when it was last changed longer ago than that, else after waiting
// (through idle, so the schedule goes on) until it has held still that long. Returns false
// when it was still changing after kMostSettleMs: the caller then reads what is there and
// says so. A path that names nothing returns true at once (the read says what is wrong).
bool WaitUntilSettled(const std::string& path, const std::string& currentDirectory, IdleWait& idle);
constexpr int kSettleMs = 1000;
constexpr int kMostSettleMs = 5000;
constexpr int kSettleLookMs = 100;  // how often the file is looked at meanwhile

}  // namespace korvel
