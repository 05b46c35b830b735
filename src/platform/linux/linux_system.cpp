/*
 * The descriptor and port calls turn errno into the return value right after the kernel call,
 * before anything can overwrite it. Open, Write, Pwrite and Pread start again when a signal
 * interrupts them, while Close and the ioctls hand the interruption to the caller. No state is
 * kept between calls, so a descriptor from Open is the caller's to pass on and to close.
 */
#include "platform/linux/linux_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KORVEL_HAS_IOPERM 1
#else
#define KORVEL_HAS_IOPERM 0
#endif

#include <algorithm>
#include <utility>

#include "platform/linux/bounded_call.h"
#include "platform/linux/directory.h"
#include "platform/linux/files.h"
#include "platform/monotonic.h"

namespace korvel {

std::vector<std::string> LinuxSystem::ListDirectory(const std::string& path) {
  // An unreadable directory looks the same as an empty one. The sort is by bytes, so parport10
  // comes before parport2.
  std::vector<std::string> names = DirectoryNames(path).value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> LinuxSystem::ReadSmallFile(const std::string& path) {
  SmallFileRead read = ReadSmallRegularFile(path, kSmallFileBytes);
  if (!read.ok()) return std::nullopt;
  return std::move(read.bytes);
}

int LinuxSystem::Open(const std::string& path, int flags) {
  int fd;
  do {
    // Close-on-exec keeps the descriptor out of programs started later, such as the shell.
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

// Not repeated on EINTR: Linux has already released the number, which another open may have taken
// since.
int LinuxSystem::Close(int fd) { return ::close(fd) < 0 ? -errno : 0; }

int LinuxSystem::Ioctl(int fd, unsigned long request, void* arg) {
  return ::ioctl(fd, request, arg) < 0 ? -errno : 0;
}

int LinuxSystem::IoctlWithin(int fd, unsigned long request, void* arg, int milliseconds) {
  // Ioctl does not retry on EINTR, so an interrupted wait ends here instead of starting over.
  return CallWithin(milliseconds, [&] { return Ioctl(fd, request, arg); });
}

int LinuxSystem::IoctlValue(int fd, unsigned long request, unsigned long arg) {
  return ::ioctl(fd, request, arg) < 0 ? -errno : 0;
}

ssize_t LinuxSystem::Write(int fd, const void* data, size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  // A short count is returned as it is; writing the rest is up to the caller.
  return n < 0 ? -errno : n;
}

ssize_t LinuxSystem::Pwrite(int fd, const void* data, size_t size, off_t offset) {
  ssize_t n;
  do {
    n = ::pwrite(fd, data, size, offset);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

ssize_t LinuxSystem::Pread(int fd, void* data, size_t size, off_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, data, size, offset);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

bool LinuxSystem::HasIoperm() { return KORVEL_HAS_IOPERM; }

int LinuxSystem::Ioperm(unsigned long from, unsigned long count, int on) {
#if KORVEL_HAS_IOPERM
  return ::ioperm(from, count, on) < 0 ? -errno : 0;
#else
  (void)from;
  (void)count;
  (void)on;
  return -ENOSYS;
#endif
}

void LinuxSystem::Outb(uint8_t value, uint16_t port) {
#if KORVEL_HAS_IOPERM
  ::outb(value, port);
#else
  (void)value;
  (void)port;
#endif
}

int64_t LinuxSystem::MonotonicMs() { return korvel::MonotonicMs(); }

}  // namespace korvel
