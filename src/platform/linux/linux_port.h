#pragma once
// The parallel port's data register on Linux, reached through the first way that works:
//  1. ppdev: the /dev/parportN whose /proc/sys/dev/parport/parportN/base-addr starts with the
//     address (a PCIe card at 53264 = 0xd010 works as well as 888 = 0x378); needs only the
//     group lp; the port is claimed once and the claim held;
//  2. /dev/port, one byte written at offset = address (root);
//  3. ioperm and outb on x86 (CAP_SYS_RAWIO).
// The way is found once per address and kept until Forget(). A lookup that found none is
// kept too, and made again (every way, in order) at the first write kRetryMs or more after it,
// on the system's monotonic clock: a device that appears after Korvel started is then used.
//
// One Korvel per port: before any way is tried, the address's lock file in the system's lock
// directory (/run/lock/korvel-port-888.lock, a FileLock) is taken, and it is held with the way
// while the way is kept. When another Korvel holds it, nothing is tried and the problem names
// that Korvel's PID. When the lock directory cannot be used, the port is used without the lock.
// The ppdev claim, which sleeps while another driver or program holds the port, is given up
// after kClaimWaitMs (CallWithin), and then nothing else is tried either (writing round the
// holder through /dev/port or ioperm would fight it for the port).
//
// What the bound cannot cut: the ppdev driver runs every ppdev ioctl of the whole system under
// one lock, taken without a way to interrupt it, and a claim that sleeps keeps that lock. So
// while another program sleeps in an unbounded claim of any ppdev port, this program's claim
// and its PPWDATA writes wait for it (measured on Linux 6.1 under QEMU: a holder of the port
// for 3 s kept a write to another port waiting 2.7 s). Only port writes made off the event
// loop's thread could keep the loop free of that. Likewise this program's own claim, while it
// sleeps, holds up every other ppdev user for up to kClaimWaitMs.
#include <cstdint>
#include <map>
#include <string>

#include "platform/linux/file_lock.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/unique_fd.h"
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
  // Reads the data register back: through the ppdev device of the address (PPRDATA, claimed
  // for the read within kClaimWaitMs and released), else /dev/port (root). Nothing when the
  // address's lock is held by another Korvel, or neither way can read. Keeps no way: the
  // first write looks the port up as ever.
  std::optional<uint8_t> ReadBack(uint16_t address) override;

  // A free port is claimed without sleeping (measured on Linux 6.1 under QEMU's software
  // emulation: 0.3 ms, 3.5 ms for the first claim after boot); a claim still sleeping after
  // this long means another holds the port, and is given up (measured: EINTR after 50.7 to
  // 51.5 ms). It holds up the event loop for at most this long, once per lookup of the
  // address, well inside a 300 ms tick.
  static constexpr int kClaimWaitMs = 50;
  // A lookup that found no way is made again no sooner than this after it, so a failing port
  // costs at most one lookup (and one bounded claim) a second.
  static constexpr int64_t kRetryMs = 1000;

  enum class WayKind { None, Ppdev, DevPort, Ioperm };
  // How an address is reached now (None when unknown or nothing worked); for tests.
  WayKind WayFor(uint16_t address) const;

 private:
  struct Way {
    WayKind kind = WayKind::None;
    UniqueFd fd;             // closed through the system's Close
    std::string device;      // the device file, for messages
    std::string problem;     // when kind is None: why nothing worked
    FileLock lock;           // the address's lock, held while the way is kept
    int64_t failedAtMs = 0;  // when kind is None: when the lookup found nothing
  };

  // Takes the address's lock, then tries each way in order, writing value through the first
  // that opens; the way found (the byte was written through it), or kind None and why none
  // was (with the time of the failure).
  Way LookUpAndWrite(uint16_t address, uint8_t value);
  // Tries each way in order, writing value through the first that opens.
  Way FindAndWrite(uint16_t address, uint8_t value);
  void Drop(Way& way);
  static std::string WayText(const Way& way);
  std::string LockPath(uint16_t address);

  LinuxSystem& system_;
  std::map<uint16_t, Way> ways_;
};

}  // namespace korvel
