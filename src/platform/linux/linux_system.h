#pragma once
// The system calls and file-system roots that the Linux port and speaker use, behind one
// interface so that tests can drive every branch (a fake /proc tree, refused opens, a machine
// without ioperm). Results follow one rule: 0 or more on success, minus errno on failure.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/error_text.h"  // ErrorText, for the users of these calls
#include "platform/linux/unique_fd.h"

namespace korvel {

class LinuxSystem : public FdCloser {
 public:
  virtual ~LinuxSystem() = default;

  // Where the parport entries (parport0, parport1, ...) and the device files live.
  virtual std::string ProcParportRoot() { return "/proc/sys/dev/parport"; }
  virtual std::string DevRoot() { return "/dev"; }
  // Where the locks of the port addresses live (korvel-port-888.lock), one per address.
  virtual std::string LockRoot() { return "/run/lock"; }

  // The names in a directory (without "." and ".."); empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(const std::string& path);
  // The whole of a small regular file (a /proc entry), or nothing when it cannot be read,
  // is not a regular file or holds more than kSmallFileBytes.
  virtual std::optional<std::string> ReadSmallFile(const std::string& path);
  static constexpr size_t kSmallFileBytes = 16384;

  virtual int Open(const std::string& path, int flags);
  // Closes a descriptor of Open; a UniqueFd given this system closes through it.
  int Close(int fd) override;
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  // An ioctl that may sleep (the ppdev claim, while another holds the port), given up after
  // `milliseconds` with -EINTR (see bounded_call.h).
  virtual int IoctlWithin(int fd, unsigned long request, void* arg, int milliseconds);
  virtual int IoctlValue(int fd, unsigned long request, unsigned long arg);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual ssize_t Pread(int fd, void* data, size_t size, off_t offset);

  // ioperm and outb exist only on x86.
  virtual bool HasIoperm();
  virtual int Ioperm(unsigned long from, unsigned long count, int on);
  virtual void Outb(uint8_t value, uint16_t port);

  // Milliseconds of the monotonic clock (CLOCK_MONOTONIC): how long since the port was last
  // looked up in vain.
  virtual int64_t MonotonicMs();
};

}  // namespace korvel
