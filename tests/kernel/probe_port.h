#pragma once
// The program's port facility (LinuxPort on the real system calls), with the calls that put a
// byte on the port noted on the way through, so the probe can say which way each byte took.
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <map>
#include <string>

#include "platform/linux/linux_port.h"
#include "platform/linux/linux_system.h"

namespace korvel::probe {

// The real system calls, unchanged; the writes are noted.
class NotingSystem : public LinuxSystem {
 public:
  std::string lastWay;

  int Open(const std::string& path, int flags) override {
    const int fd = LinuxSystem::Open(path, flags);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  int Close(int fd) override {
    paths_.erase(fd);
    return LinuxSystem::Close(fd);
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    const int r = LinuxSystem::Ioctl(fd, request, arg);
    if (request == PPWDATA && r == 0) lastWay = "ppdev:" + PathOf(fd);
    return r;
  }
  ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) override {
    const ssize_t n = LinuxSystem::Pwrite(fd, data, size, offset);
    if (n > 0) lastWay = PathOf(fd) + "@" + std::to_string(offset);
    return n;
  }
  int Ioperm(unsigned long from, unsigned long count, int on) override {
    const int r = LinuxSystem::Ioperm(from, count, on);
    if (r == 0 && on) permitted_ = from;
    return r;
  }
  void Outb(uint8_t value, uint16_t port) override {
    LinuxSystem::Outb(value, port);
    lastWay = "ioperm@" + std::to_string(port) + (permitted_ == port ? "" : "(not-permitted)");
  }

 private:
  std::string PathOf(int fd) const {
    auto it = paths_.find(fd);
    return it == paths_.end() ? "?" : it->second;
  }
  std::map<int, std::string> paths_;
  unsigned long permitted_ = 0;
};

class ProbePort {
 public:
  PortAccess& access() { return port_; }
  void BeginWrite() { system_.lastWay.clear(); }
  // "ppdev:/dev/parport0", "/dev/port@888", "ioperm@888", or "none" when nothing was written.
  std::string WayOfLastWrite() const { return system_.lastWay.empty() ? "none" : system_.lastWay; }

 private:
  NotingSystem system_;
  LinuxPort port_{system_};
};

}  // namespace korvel::probe
