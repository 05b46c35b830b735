// Reading the port's data register back (at start, so the relays' state is known before the
// first write): through the address's ppdev device (claimed, PPRDATA, released), else
// /dev/port; nothing where neither can read, or where another Korvel holds the address.
#include <errno.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <string>

#include "fake_system.h"
#include "lock_holder.h"
#include "platform/linux/linux_port.h"

namespace korvel::test {
namespace {

class PortReadBack : public ::testing::Test {
 protected:
  PortReadBack() {
    proc.WriteFile("parport0/base-addr", "888\t1912\n");
    proc.WriteFile("parport1/base-addr", "53264\t53256\n");
    sys.procRoot = proc.path();
    sys.lockRoot = locks.path();
  }
  TempDir proc, locks;
  FakeSystem sys;
};

TEST_F(PortReadBack, ThroughPpdevClaimedReadAndReleased) {
  sys.openResults["/fakedev/parport1"] = 7;
  sys.ioctlReads[PPRDATA] = 0x15;
  LinuxPort port(sys);
  EXPECT_EQ(port.ReadBack(53264), std::optional<uint8_t>(0x15));
  std::vector<Call> ioctls;
  for (const Call& c : sys.calls)
    if (c.what == "ioctl") ioctls.push_back(c);
  ASSERT_EQ(ioctls.size(), 3u);
  EXPECT_EQ(ioctls[0].b, static_cast<long>(PPCLAIM));
  EXPECT_EQ(ioctls[1].b, static_cast<long>(PPRDATA));
  EXPECT_EQ(ioctls[2].b, static_cast<long>(PPRELEASE));
  EXPECT_EQ(sys.bounds, std::vector<int>{50});  // the claim is bounded as a write's is
  EXPECT_EQ(sys.Count("close"), 1);             // no way is kept
  EXPECT_EQ(port.WayFor(53264), LinuxPort::WayKind::None);
  EXPECT_EQ(sys.Count("pwrite") + sys.Count("outb"), 0);  // nothing written
  // Once a write has found the way, the read goes through it.
  ASSERT_TRUE(port.Write(53264, 0x15).written);
  sys.calls.clear();
  sys.ioctlReads[PPRDATA] = 0x16;
  EXPECT_EQ(port.ReadBack(53264), std::optional<uint8_t>(0x16));
  EXPECT_EQ(sys.Count("open"), 0);
}

TEST_F(PortReadBack, ThroughDevPortWhenPpdevCannot) {
  sys.openResults["/fakedev/parport0"] = -EACCES;
  sys.openResults["/fakedev/port"] = 9;
  sys.preadResult = 1;
  sys.preadByte = 0x81;
  LinuxPort port(sys);
  EXPECT_EQ(port.ReadBack(888), std::optional<uint8_t>(0x81));
  ASSERT_EQ(sys.Count("pread"), 1);
  for (const Call& c : sys.calls)
    if (c.what == "pread") {
      EXPECT_EQ(c.b, 888);  // at offset = the address
    }
}

TEST_F(PortReadBack, NothingWhereNoWayCanRead) {
  struct Case {
    const char* what;
    int ppdev, devPort, claim, read, pread;
  } cases[] = {
      // clang-format off
      {"no device at all",        -ENOENT, -ENOENT, 0,       0,       -ENOSYS},
      {"no permission for both",  -EACCES, -EACCES, 0,       0,       -ENOSYS},
      {"the claim sleeps",        7,       -EACCES, -EINTR,  0,       -ENOSYS},
      {"PPRDATA refused",         7,       -EACCES, 0,       -EINVAL, -ENOSYS},
      {"/dev/port reads nothing", -EACCES, 9,       0,       0,       0},
      // clang-format on
  };
  for (const Case& c : cases) {
    FakeSystem s;
    s.procRoot = proc.path();
    s.lockRoot = locks.path();
    s.openResults["/fakedev/parport0"] = c.ppdev;
    s.openResults["/fakedev/port"] = c.devPort;
    s.ioctlResults[PPCLAIM] = c.claim;
    s.ioctlResults[PPRDATA] = c.read;
    s.preadResult = c.pread;
    LinuxPort port(s);
    EXPECT_EQ(port.ReadBack(888), std::nullopt) << c.what;
    EXPECT_EQ(s.Count("pwrite") + s.Count("outb") + s.Count("ioperm"), 0) << c.what;
  }
}

TEST_F(PortReadBack, NotTheRegisterOfAnAddressAnotherKorvelHolds) {
  LockHolder other(locks.path() + "/korvel-port-888.lock");
  ASSERT_TRUE(other.held());
  sys.openResults["/fakedev/parport0"] = 7;
  LinuxPort port(sys);
  EXPECT_EQ(port.ReadBack(888), std::nullopt);
  EXPECT_TRUE(sys.calls.empty());
}

}  // namespace
}  // namespace korvel::test
