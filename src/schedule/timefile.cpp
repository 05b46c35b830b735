#include "schedule/timefile.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/files.h"
#include "platform/paths.h"
#include "textio/failure.h"

namespace korvel {

namespace {

[[noreturn]] void Fail(int number) {
  const char* message = "Path/File access error";
  switch (number) {
    case kOutOfMemory: message = "Out of memory"; break;
    case kBadFileNameOrNumber: message = "Bad file name or number"; break;
    case kFileNotFound: message = "File not found"; break;
    case kDeviceIOError: message = "Device I/O error"; break;
    case kBadFileName: message = "Bad file name"; break;
    case kPermissionDenied: message = "Permission denied"; break;
    case kPathNotFound: message = "Path not found"; break;
    default: break;
  }
  throw RuntimeError(number, message);
}

// The directory part of an absolute path ("/" for a file in the root). Trailing "/" of the
// path itself are passed over, so "/a/b/" has the directory "/a".
std::string DirectoryOf(const std::string& path) {
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  return ParentPath(path.substr(0, end + 1));
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The failure number for an errno of stat or open on `path`:
//  ENOENT          53 when the directory the file would be in exists, else 76;
//  ENOTDIR         76 (a part of the directory path is not a directory);
//  ENAMETOOLONG    64 (the text cannot be a file name);
//  EACCES, EPERM   70 "Permission denied";
//  anything else   75 "Path/File access error" (a symbolic-link loop, a device that refuses
//                  to open, too many open files, ...).
int FailureForErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: return IsDirectory(DirectoryOf(path)) ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG: return kBadFileName;
    case EACCES:
    case EPERM: return kPermissionDenied;
    default: return kPathFileAccessError;
  }
}

// One read of the whole file at `full`, or nothing when the file changed while it was read.
std::optional<std::string> ReadOnce(const std::string& full, int read,
                                    const std::function<void(int)>& afterEachRead) {
  // A time file is always a regular file: directories, FIFOs, sockets and devices are all
  // failure 75, "Path/File access error", and never opened. A schedule of eight relays with
  // 21 entries each is a few kilobytes even with long names; a file beyond kMaxTimeFileBytes
  // is refused as too big to hold (failure 7, "Out of memory") instead of being read whole.
  using Problem = SmallFileRead::Problem;
  SmallFileRead r = ReadSmallRegularFile(full, kMaxTimeFileBytes);
  switch (r.problem) {
    case Problem::kNone: break;
    case Problem::kLook:
    case Problem::kOpen: Fail(FailureForErrno(r.error, full));
    case Problem::kNotRegular:
    case Problem::kLookOpened: Fail(kPathFileAccessError);
    case Problem::kTooLarge: Fail(kOutOfMemory);
    case Problem::kRead: Fail(kDeviceIOError);
  }
  if (afterEachRead) afterEachRead(read);

  // The read counts when the path still names the file that was opened, with the size and
  // time it had then, and as many bytes were read as it held.
  const std::optional<FileStamp> now = StampOf(full);
  const bool settled =
      now && *now == r.opened && r.bytes.size() == static_cast<size_t>(r.opened.size);
  if (!settled) return std::nullopt;
  return std::move(r.bytes);
}

// A relative path is taken from the current directory (from the root when none is known).
std::string FullPath(const std::string& path, const std::string& currentDirectory) {
  return path.front() == '/' ? path
                             : JoinPath(currentDirectory.empty() ? "/" : currentDirectory, path);
}

// True when the file was last changed at least ms ago by the system's clock (a time ahead of
// the clock, after the clock was set back, never counts).
bool ChangedLongerAgoThan(const FileStamp& stamp, int ms) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long age = (static_cast<long long>(now.tv_sec) - stamp.modified.tv_sec) * 1000 +
                        (static_cast<long long>(now.tv_nsec) - stamp.modified.tv_nsec) / 1000000;
  return age >= ms;
}

}  // namespace

bool WaitUntilSettled(const std::string& path, const std::string& currentDirectory,
                      IdleWait& idle) {
  if (path.empty() || path.find('\0') != std::string::npos) return true;
  const std::string full = FullPath(path, currentDirectory);
  std::optional<FileStamp> seen = StampOf(full);
  if (!seen || ChangedLongerAgoThan(*seen, kSettleMs)) return true;
  const int64_t start = idle.NowMs();
  int64_t seenSince = start;
  for (;;) {
    idle.Wait(kSettleLookMs);
    const int64_t now = idle.NowMs();
    const std::optional<FileStamp> again = StampOf(full);
    if (!again) return true;
    if (!(*again == *seen)) {
      seen = again;
      seenSince = now;
    }
    if (now - seenSince >= kSettleMs || ChangedLongerAgoThan(*seen, kSettleMs)) return true;
    if (now - start >= kMostSettleMs) return false;
  }
}

std::string ReadTimeFileBytes(const std::string& path, const std::string& currentDirectory,
                              const std::function<void(int read)>& afterEachRead) {
  if (path.empty()) Fail(kBadFileNameOrNumber);
  if (path.find('\0') != std::string::npos) Fail(kBadFileName);

  const std::string full = FullPath(path, currentDirectory);
  for (int read = 0; read < kMostTimeFileReads; ++read) {
    if (std::optional<std::string> bytes = ReadOnce(full, read, afterEachRead))
      return std::move(*bytes);
  }
  Fail(kDeviceIOError);  // it never held still long enough to be read whole
}

}  // namespace korvel
