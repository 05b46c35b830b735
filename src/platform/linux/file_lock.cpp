#include "platform/linux/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace korvel {
namespace {

struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end, however long the file grows
  return range;
}

// Opens the lock file: read-write when allowed (made with `mode` when missing), otherwise
// read-only, which is enough to ask who holds the lock. Never through a symbolic link, and
// never waiting (O_NONBLOCK: a FIFO put in its place does not block the open).
struct LockFileOpen {
  int fd = -1;  // the descriptor, or minus errno
  bool writable = false;
};

LockFileOpen OpenLockFile(const std::string& path, mode_t mode) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // An existing file is opened without O_CREAT: in a sticky, world-writable directory such
    // as /run/lock the kernel (fs.protected_regular) refuses O_CREAT on another user's file.
    int fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd >= 0) return {fd, true};
    if (errno == ENOENT) {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, mode);
      if (fd >= 0) {
        fchmod(fd, mode);  // the umask would keep other users from locking it
        return {fd, true};
      }
      if (errno == EEXIST) continue;  // another process made it in between
      return {-errno, false};
    }
    if (errno == EACCES || errno == EPERM) {
      fd = open(path.c_str(), O_RDONLY | kFlags);
      if (fd >= 0) return {fd, false};
    }
    return {-errno, false};
  }
  return {-EEXIST, false};
}

// The holder's PID as text, for people who look at the file.
void WritePid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0) return;
  const ssize_t ignored = pwrite(fd, text.data(), text.size(), 0);
  (void)ignored;
}

}  // namespace

FileLock FileLock::Take(const std::string& path, mode_t mode) {
  FileLock lock;
  const LockFileOpen opened = OpenLockFile(path, mode);
  if (opened.fd < 0) {
    lock.error_ = -opened.fd;
    return lock;
  }
  const bool writable = opened.writable;
  UniqueFd fd(opened.fd);
  struct stat st {};
  const int statError = fstat(fd.get(), &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (statError != 0) {  // EINVAL: something other than a regular file is there
    lock.error_ = statError;
    return lock;
  }
  // A holder that lets go between F_SETLK and F_GETLK shows as no holder: try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (writable) {
      struct flock want = WholeFile(F_WRLCK);
      if (fcntl(fd.get(), F_SETLK, &want) == 0) {
        WritePid(fd.get());
        lock.fd_ = std::move(fd);
        lock.state_ = State::kHeld;
        return lock;
      }
      if (errno != EACCES && errno != EAGAIN) break;  // ENOLCK and the like: no locks here
    }
    struct flock probe = WholeFile(F_WRLCK);
    if (fcntl(fd.get(), F_GETLK, &probe) != 0) break;
    if (probe.l_type != F_UNLCK) {
      lock.state_ = State::kRefused;
      lock.holder_ = probe.l_pid;
      return lock;
    }
    if (!writable) {
      errno = EACCES;
      break;
    }
  }
  lock.error_ = errno;
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept { *this = std::move(other); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(fd_, other.fd_);
    std::swap(state_, other.state_);
    std::swap(holder_, other.holder_);
    std::swap(error_, other.error_);
  }
  return *this;
}

void FileLock::Release() {
  fd_.reset();  // closing the descriptor drops the lock
  state_ = State::kUnavailable;
  holder_ = 0;
  error_ = 0;
}

}  // namespace korvel
