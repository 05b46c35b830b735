/*
 * Reads a file of bounded size into memory and turns each way this can fail into a value.
 * ReadSmallRegularFile makes the system calls and records which step failed with its errno;
 * ReadSmallFileText calls it and maps that record to a coarser outcome and a phrase. StampOf
 * builds its stamp the same way as the reader does, so the two can be compared to tell whether a
 * file has changed since it was read.
 */
#include "platform/linux/files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"

namespace korvel {
namespace {

FileStamp StampFrom(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

SmallFileRead Failed(SmallFileRead::Problem problem, int error = 0) {
  SmallFileRead r;
  r.problem = problem;
  r.error = error;
  return r;
}

}  // namespace

// Both parts of the time are compared, so two saves of equal size within one second still differ
// when their nanoseconds do.
bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

SmallFileRead ReadSmallRegularFile(const std::string& path, size_t limit) {
  using Problem = SmallFileRead::Problem;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Failed(Problem::kLook, errno);
  if (!S_ISREG(st.st_mode)) {
    SmallFileRead r = Failed(Problem::kNotRegular);
    r.mode = st.st_mode;
    return r;
  }
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Failed(Problem::kOpen, errno);
  // The path may name another file by now, so from here on everything is judged by the descriptor;
  // st is overwritten.
  if (::fstat(fd.get(), &st) != 0) return Failed(Problem::kLookOpened, errno);
  if (!S_ISREG(st.st_mode)) {
    SmallFileRead r = Failed(Problem::kNotRegular);
    r.mode = st.st_mode;
    return r;
  }
  SmallFileRead r;
  r.opened = StampFrom(st);
  r.mode = st.st_mode;
  // Files under /proc report a size of 0 and pass here, so for them the check inside the loop is
  // the one that bounds the read.
  if (st.st_size > static_cast<off_t>(limit)) {
    r.problem = Problem::kTooLarge;
    return r;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.problem = Problem::kRead;
      r.error = errno;
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    r.bytes.append(buffer, static_cast<size_t>(n));
    // With a limit of 10000, two full reads give 16384 bytes and end here, while exactly 10000
    // bytes are accepted. At most one buffer beyond the limit is ever held.
    if (r.bytes.size() > limit) {  // it grew while being read
      r.problem = Problem::kTooLarge;
      r.bytes.clear();
      return r;
    }
  }
  return r;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampFrom(st);
}

std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

ssize_t LinuxFileWriter::Write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

SmallFileText ReadSmallFileText(const std::string& path, size_t limit) {
  using Problem = SmallFileRead::Problem;
  SmallFileRead f = ReadSmallRegularFile(path, limit);
  SmallFileText r;
  r.mode = f.mode;
  switch (f.problem) {
    case Problem::kNone:
      r.outcome = SmallFileText::kRead;
      r.bytes = std::move(f.bytes);
      break;
    case Problem::kLook:
    case Problem::kOpen:
      // ENOTDIR means that a part of the path before the last is not a directory, so nothing can
      // exist at that path.
      r.outcome = f.error == ENOENT || f.error == ENOTDIR ? SmallFileText::kMissing
                                                          : SmallFileText::kUnreadable;
      r.problem = ErrorText(f.error);
      break;
    case Problem::kLookOpened:
    case Problem::kRead:
      r.outcome = SmallFileText::kUnreadable;
      r.problem = ErrorText(f.error);
      break;
    case Problem::kNotRegular:
      r.outcome = SmallFileText::kNotRegular;
      r.problem = "it is " + KindOfFile(f.mode) + ", not a file";
      break;
    case Problem::kTooLarge:
      r.outcome = SmallFileText::kUnreadable;
      r.problem = "it is larger than " + std::to_string(limit / 1024) + " KiB";
      break;
  }
  return r;
}

}  // namespace korvel
