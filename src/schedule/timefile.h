#pragma once
// Reading a time file into memory, the piece of the time-file loader below LoadTimeFile (the
// item walk over the bytes is ReadScheduleItems in loader.h).
#include <cstddef>
#include <functional>
#include <string>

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

}  // namespace korvel
