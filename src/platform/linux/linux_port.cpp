/*
 * Sends bytes to a port address through a way that is found at the first write and kept in ways_.
 * Write consults ways_ first; without an entry, LookUpAndWrite takes the address's lock and
 * FindAndWrite tries the ways, the successful attempt itself delivering the byte. A failed lookup
 * is stored as well, with its message, whereas a kept way that stops working is erased. ReadBack
 * uses a kept ppdev claim or opens a device for the one read, and adds nothing to ways_.
 */
#include "platform/linux/linux_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace korvel {
namespace {

// The first number of a base-addr file ("888\t1912\n" gives 888); -1 when there is none.
long FirstNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing. The bound lies above every 16-bit
    // address, and -1 equals none either, so a rejected text cannot match in the callers'
    // comparison.
    if (value > 0xFFFFFF) return -1;
  }
  return value;
}

bool IsParportName(const std::string& name) {
  // 7 is the length of "parport": "parport0" passes, while a bare "parport" and "parport0a" do
  // not.
  if (name.rfind("parport", 0) != 0 || name.size() == 7) return false;
  for (size_t i = 7; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool IsPermission(int error) { return error == EACCES || error == EPERM; }

std::string CannotWrite(uint16_t address) {
  return "Korvel cannot write to the parallel port at address " + PortAddressText(address) +
         ", so the relays did not get the byte";
}

}  // namespace

LinuxPort::~LinuxPort() { Forget(); }

// The release needs the open descriptor, so it comes before the close. The lock goes last, so that
// another Korvel cannot get it while this one still has the port claimed. The permission of an
// Ioperm way is not touched here, as a Way does not know its address.
void LinuxPort::Drop(Way& way) {
  if (way.fd && way.kind == WayKind::Ppdev) system_.Ioctl(way.fd.get(), PPRELEASE, nullptr);
  way.fd.reset();
  way.kind = WayKind::None;
  way.lock.Release();
}

std::string LinuxPort::LockPath(uint16_t address) {
  return JoinPath(system_.LockRoot(), "korvel-port-" + std::to_string(address) + ".lock");
}

void LinuxPort::Forget() {
  for (auto& [address, way] : ways_) {
    // Must run before Drop, which sets the kind to None.
    if (way.kind == WayKind::Ioperm) system_.Ioperm(address, 1, 0);
    Drop(way);
  }
  // Failed lookups go too, so the next write searches at once instead of waiting out kRetryMs.
  ways_.clear();
}

LinuxPort::WayKind LinuxPort::WayFor(uint16_t address) const {
  auto it = ways_.find(address);
  return it == ways_.end() ? WayKind::None : it->second.kind;
}

LinuxPort::Way LinuxPort::FindAndWrite(uint16_t address, uint8_t value) {
  std::vector<std::string> tried;
  // These three only choose the advice at the end of the message; the tried list carries the
  // details.
  bool listed = false, ppdevRefused = false, ppdevMissing = false;

  // 1. ppdev, found by base address.
  const std::string proc = system_.ProcParportRoot();
  for (const std::string& name : system_.ListDirectory(proc)) {
    if (!IsParportName(name)) continue;
    const auto text = system_.ReadSmallFile(proc + "/" + name + "/base-addr");
    if (!text || FirstNumber(*text) != address) continue;
    listed = true;
    const std::string device = system_.DevRoot() + "/" + name;
    const int opened = system_.Open(device, O_RDWR);
    // The system's calls return a negative errno on failure, hence the sign changes before
    // ErrorText and the comparisons.
    if (opened < 0) {
      tried.push_back(device + ": " + ErrorText(-opened));
      if (IsPermission(-opened)) ppdevRefused = true;
      if (-opened == ENOENT || -opened == ENODEV || -opened == ENXIO) ppdevMissing = true;
      continue;
    }
    UniqueFd fd(opened, system_);
    int r = system_.IoctlWithin(fd.get(), PPCLAIM, nullptr, kClaimWaitMs);
    if (r == -EINTR) {
      // The claim slept: another driver or program holds the port. It is not waited for, nor
      // gone round through the other ways.
      fd.reset();
      // Kind None makes LookUpAndWrite give up the lock and Write keep this message until the next
      // lookup is due.
      return Way{WayKind::None,
                 {},
                 {},
                 CannotWrite(address) + ": another program holds the port (" + device +
                     " could not be claimed within " + std::to_string(kClaimWaitMs) +
                     " ms). Stop the program that uses it (a printer driver, or another program "
                     "on " +
                     device + "), then press Reset.",
                 {},
                 0};
    }
    if (r == 0) {
      unsigned char data = value;
      r = system_.Ioctl(fd.get(), PPWDATA, &data);
      if (r == 0) return Way{WayKind::Ppdev, std::move(fd), device, {}, {}, 0};
      // The claim succeeded but the byte did not go out, so the claim is returned before the
      // remaining ways are tried.
      system_.Ioctl(fd.get(), PPRELEASE, nullptr);
    }
    // r is the error of whichever step failed, the claim or the data write.
    tried.push_back(device + ": " + ErrorText(-r));
  }
  if (!listed)
    tried.push_back("no parallel port with base address " + std::to_string(address) +
                    " is listed in " + proc + "/parport*/base-addr");

  // 2. /dev/port.
  const std::string devPort = system_.DevRoot() + "/port";
  const int opened = system_.Open(devPort, O_WRONLY);
  if (opened >= 0) {
    UniqueFd fd(opened, system_);
    unsigned char data = value;
    const ssize_t n = system_.Pwrite(fd.get(), &data, 1, static_cast<off_t>(address));
    if (n == 1) return Way{WayKind::DevPort, std::move(fd), devPort, {}, {}, 0};
    tried.push_back(devPort + ": " + (n < 0 ? ErrorText(static_cast<int>(-n)) : "nothing written"));
  } else {
    tried.push_back(devPort + ": " + ErrorText(-opened));
  }

  // 3. ioperm and outb.
  if (!system_.HasIoperm()) {
    tried.emplace_back("direct port access (ioperm) does not exist on this kind of machine");
  } else {
    const int r = system_.Ioperm(address, 1, 1);
    if (r == 0) {
      // Outb gives no result to check, so the granted permission alone decides that this way is
      // the one kept.
      system_.Outb(value, address);
      return Way{WayKind::Ioperm, {}, "direct access (ioperm)", {}, {}, 0};
    }
    tried.push_back(r == -ENOSYS ? "direct port access (ioperm) is not supported by this system"
                                 : "direct port access (ioperm): " + ErrorText(-r));
  }

  std::string problem = CannotWrite(address) + ". Tried: ";
  for (size_t i = 0; i < tried.size(); ++i) problem += (i ? "; " : "") + tried[i];
  problem += ". ";
  // The order matters when several devices failed: a refused permission is reported ahead of a
  // missing device, and the search for another address is suggested only when no listed port
  // matched.
  if (ppdevRefused)
    problem +=
        "Add your user to the group lp (sudo usermod -aG lp $USER), log in again and "
        "press Reset.";
  else if (ppdevMissing)
    problem += "Load the ppdev module (sudo modprobe ppdev) and press Reset.";
  else if (!listed)
    problem += "Check the port address in Options: the ports this system knows are listed in " +
               proc +
               "/*/base-addr (888 is 0x378); if none is listed, load the modules parport_pc "
               "and ppdev (sudo modprobe parport_pc ppdev) and press Reset.";
  else
    problem += "Check that no other program holds the port, then press Reset.";
  return Way{WayKind::None, {}, {}, problem, {}, 0};
}

// The way a byte went, as the event log names it.
std::string LinuxPort::WayText(const Way& way) {
  // The other two ways have a device text that already names them, "/port" under the device root
  // or "direct access (ioperm)".
  return way.kind == WayKind::Ppdev ? "ppdev " + way.device : way.device;
}

LinuxPort::Way LinuxPort::LookUpAndWrite(uint16_t address, uint8_t value) {
  Way way;
  FileLock lock = FileLock::Take(LockPath(address), 0666);  // any user's Korvel may lock it
  if (lock.refused()) {
    way.problem = CannotWrite(address) + ": another Korvel ";
    // Without a positive PID the message names the lock file instead, so the user still has
    // something to look for.
    if (lock.holder() > 0) {
      const std::string pid = std::to_string(lock.holder());
      way.problem += "(PID " + pid + ") uses that port. Stop it (kill " + pid + ")";
    } else {
      way.problem += "uses that port (it holds " + LockPath(address) +
                     "; its PID cannot be seen from here). Stop it";
    }
    way.problem += " or give this Korvel another port address in Options, then press Reset.";
  } else {
    way = FindAndWrite(address, value);
    if (way.kind != WayKind::None) way.lock = std::move(lock);  // else given up here
  }
  // Taken after the lookup, so time spent waiting for a claim does not shorten the pause before
  // the next one.
  if (way.kind == WayKind::None) way.failedAtMs = system_.MonotonicMs();
  return way;
}

PortWriteResult LinuxPort::Write(uint16_t address, uint8_t value) {
  auto it = ways_.find(address);
  // A lookup that found no way is made afresh, all ways in order, once kRetryMs have gone by
  // since it: a device that appears later (ppdev loaded after Korvel started, the other
  // program gone) is then used. Writes in between say the kept problem without a call.
  if (it != ways_.end() && it->second.kind == WayKind::None &&
      system_.MonotonicMs() - it->second.failedAtMs >= kRetryMs) {
    // After a failure at 5000 ms, a write at 5999 still gets the kept problem, and one at 6000
    // comes here and looks again.
    ways_.erase(it);
    it = ways_.end();
  }
  if (it == ways_.end()) {
    Way way = LookUpAndWrite(address, value);
    const bool written = way.kind != WayKind::None;
    // The texts are copied out first because way is moved into the map before the result is built.
    const std::string problem = way.problem;
    const std::string used = WayText(way);
    ways_[address] = std::move(way);
    return written ? PortWriteResult{true, {}, used} : PortWriteResult{false, problem, {}};
  }

  Way& way = it->second;
  std::string failure;
  switch (way.kind) {
    // Reached only while the failed lookup is younger than kRetryMs.
    case WayKind::None: return {false, way.problem, {}};
    case WayKind::Ppdev: {
      unsigned char data = value;
      const int r = system_.Ioctl(way.fd.get(), PPWDATA, &data);
      if (r == 0) return {true, {}, WayText(way)};
      failure = ErrorText(-r);
      break;
    }
    case WayKind::DevPort: {
      unsigned char data = value;
      const ssize_t n = system_.Pwrite(way.fd.get(), &data, 1, static_cast<off_t>(address));
      if (n == 1) return {true, {}, WayText(way)};
      failure = n < 0 ? ErrorText(static_cast<int>(-n)) : "nothing written";
      break;
    }
    case WayKind::Ioperm: system_.Outb(value, address); return {true, {}, WayText(way)};
  }
  // A way that worked has stopped working (the device went away): drop it, so the next
  // write looks the port up again.
  const std::string problem = "Korvel could not write to the parallel port at address " +
                              PortAddressText(address) + " through " + way.device + ": " + failure +
                              ". Check the port and its cable, then press Reset.";
  // The message is built before this because way refers into the map entry that is erased next.
  // With the entry gone, the next write searches at once, without the pause that follows a failed
  // lookup.
  Drop(way);
  ways_.erase(it);
  return {false, problem, {}};
}

std::optional<uint8_t> LinuxPort::ReadBack(uint16_t address) {
  auto it = ways_.find(address);
  if (it != ways_.end() && it->second.kind == WayKind::Ppdev) {
    unsigned char data = 0;
    // The kept way has the port claimed already, so this neither claims nor releases it.
    if (system_.Ioctl(it->second.fd.get(), PPRDATA, &data) == 0) return data;
    return std::nullopt;
  }
  // Declared outside the block so that a lock taken there lasts through the /dev/port read at the
  // end.
  std::optional<FileLock> lock;
  // A kept DevPort or Ioperm way went through the locking when it was found, so it goes straight
  // to /dev/port.
  if (it == ways_.end()) {
    lock = FileLock::Take(LockPath(address), 0666);
    if (lock->refused()) return std::nullopt;  // another Korvel's port
    // 1. ppdev, found by base address.
    const std::string proc = system_.ProcParportRoot();
    for (const std::string& name : system_.ListDirectory(proc)) {
      if (!IsParportName(name)) continue;
      const auto text = system_.ReadSmallFile(proc + "/" + name + "/base-addr");
      if (!text || FirstNumber(*text) != address) continue;
      const int opened = system_.Open(system_.DevRoot() + "/" + name, O_RDWR);
      if (opened < 0) continue;
      UniqueFd fd(opened, system_);
      if (system_.IoctlWithin(fd.get(), PPCLAIM, nullptr, kClaimWaitMs) != 0) continue;
      unsigned char data = 0;
      const int r = system_.Ioctl(fd.get(), PPRDATA, &data);
      // Released whether or not the read worked, since this claim serves one read; r keeps the
      // read's own result.
      system_.Ioctl(fd.get(), PPRELEASE, nullptr);
      if (r == 0) return data;
    }
  }
  // 2. /dev/port.
  const int opened = system_.Open(system_.DevRoot() + "/port", O_RDONLY);
  if (opened < 0) return std::nullopt;
  UniqueFd fd(opened, system_);
  unsigned char data = 0;
  // Only a full byte counts. A register that holds 0 is returned as 0, distinct from the empty
  // result for a failed read.
  if (system_.Pread(fd.get(), &data, 1, static_cast<off_t>(address)) == 1) return data;
  return std::nullopt;
}

}  // namespace korvel
