#pragma once
// The parallel port's data register on Linux, reached through the first way that works:
//  1. ppdev: the /dev/parportN whose /proc/sys/dev/parport/parportN/base-addr starts with the
//     address (a PCIe card at 53264 = 0xd010 works as well as 888 = 0x378); needs only the
//     group lp; the port is claimed once and the claim held;
//  2. /dev/port, one byte written at offset = address (root);
//  3. ioperm and outb on x86 (CAP_SYS_RAWIO).
// The way is found once per address and kept (a failure too) until Forget().
#include <cstdint>
#include <map>
#include <string>

#include "platform/linux/linux_system.h"
#include "platform/port.h"

namespace korvel {

class LinuxPort : public PortAccess {
 public:
  explicit LinuxPort(LinuxSystem& system) : system_(system) {}
  ~LinuxPort() override;
  LinuxPort(const LinuxPort&) = delete;
  LinuxPort& operator=(const LinuxPort&) = delete;

  PortWriteResult Write(uint16_t address, uint8_t value) override;
  void Forget() override;

  enum class WayKind { None, Ppdev, DevPort, Ioperm };
  // How an address is reached now (None when unknown or nothing worked); for tests.
  WayKind WayFor(uint16_t address) const;

 private:
  struct Way {
    WayKind kind = WayKind::None;
    int fd = -1;
    std::string device;   // the device file, for messages
    std::string problem;  // when kind is None: why nothing worked
  };

  // Tries each way in order, writing value through the first that opens; keeps that way.
  Way FindAndWrite(uint16_t address, uint8_t value, bool& written);
  void Drop(Way& way);

  LinuxSystem& system_;
  std::map<uint16_t, Way> ways_;
};

}  // namespace korvel
