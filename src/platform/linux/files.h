#pragma once
// Reading a small regular file whole, the one way the settings file, the time file and the
// port's /proc entries are read. The path is looked at before it is opened, so a device, pipe
// or directory is never opened (opening some has effects of their own) or waited on; the open
// itself does not wait either (O_NONBLOCK: a FIFO put there in between would otherwise block)
// and what was opened is looked at again. A file larger than the caller's limit is refused
// rather than read into memory. Failures are returned with the step and its errno, never
// thrown: each caller words them its own way. The real file writer (write(2)) is here too.
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_writer.h"

namespace korvel {

// What tells one version of a file from another: which file it is, its size and when it was
// last changed.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};
bool operator==(const FileStamp& a, const FileStamp& b);

struct SmallFileRead {
  enum class Problem {
    kNone,        // read: bytes holds the whole file
    kLook,        // the path could not be looked at (stat); error says why
    kNotRegular,  // something other than a regular file is there; mode says what
    kOpen,        // it could not be opened; error says why
    kLookOpened,  // what was opened could not be looked at (fstat); error says why
    kTooLarge,    // larger than the limit (or it grew past it while being read)
    kRead,        // a read failed; error says why
  };
  Problem problem = Problem::kNone;
  int error = 0;      // the errno of the failed step
  mode_t mode = 0;    // what is there: the opened file (its permissions), or for kNotRegular
                      // what the path names
  std::string bytes;  // for kNone
  FileStamp opened;   // the file as it was when opened (for kNone, kTooLarge and kRead)
  bool ok() const { return problem == Problem::kNone; }
};

// Reads the regular file at path whole, when it holds at most `limit` bytes.
SmallFileRead ReadSmallRegularFile(const std::string& path, size_t limit);

// A file read whole, its problem in plain words (the settings file's reader, the event log's).
struct FileRead {
  enum Outcome { kRead, kMissing, kUnreadable };
  Outcome outcome = kMissing;
  std::string bytes;    // the whole file, for kRead
  std::string problem;  // why it could not be read, in plain words, for kUnreadable
};

// A file written, its problem in plain words (the settings file's replacement, the event
// log's line).
struct FileWrite {
  bool ok = false;
  std::string problem;  // the step that failed and why, in plain words, when !ok
};

// A small configuration file read whole, its problem in plain words that hold none of its
// content (a password file's included): for the files beside korvel.ini that a user writes.
struct SmallFileText {
  enum Outcome {
    kRead,
    kMissing,     // nothing is there (or a directory on the way is missing)
    kNotRegular,  // something other than a regular file is there
    kUnreadable,  // it cannot be opened or read, or it is too large
  };
  Outcome outcome = kMissing;
  std::string bytes;    // the whole file, for kRead
  std::string problem;  // why it was not read, for every outcome but kRead
  mode_t mode = 0;      // what is there (the opened file's permissions)
};
SmallFileText ReadSmallFileText(const std::string& path, size_t limit);

// The stamp of what path names now (following symbolic links); nothing when it cannot be
// looked at.
std::optional<FileStamp> StampOf(const std::string& path);

// What a file of `mode` that is not a regular file is, in words: "a directory", "a pipe",
// "a device", "a socket", or "something other than a file".
std::string KindOfFile(mode_t mode);

// The file writer of the real system: write(2).
class LinuxFileWriter : public FileWriter {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override;
};

}  // namespace korvel
