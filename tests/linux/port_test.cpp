// The Linux port: the ppdev device found by base address, /dev/port and ioperm in turn, the
// way kept per address, and one clear problem text when nothing works.
#include "platform/linux/linux_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "fake_system.h"
#include "lock_holder.h"

namespace korvel::test {
namespace {

class LinuxPortTest : public ::testing::Test {
 protected:
  LinuxPortTest() {
    // A tree like /proc/sys/dev/parport: a motherboard port, a PCIe card, an entry without
    // base-addr and the "default" directory.
    proc.WriteFile("parport0/base-addr", "888\t1912\n");
    proc.WriteFile("parport1/base-addr", "53264\t53256\n");
    proc.MakeDir("parport2");
    proc.WriteFile("default/spintime", "500\n");
    sys.procRoot = proc.path();
  }

  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  TempDir proc;
  FakeSystem sys;
};

struct FoundCase {
  uint16_t address;
  std::string device;
};

class FoundByBaseAddress : public LinuxPortTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(FoundByBaseAddress, ClaimsOnceAndWritesWithPpwdata) {
  const std::string device = "/fakedev/" + GetParam().device;
  sys.openResults[device] = 7;
  LinuxPort port(sys);
  EXPECT_TRUE(port.Write(GetParam().address, 0x5a).written);
  EXPECT_TRUE(port.Write(GetParam().address, 0x01).written);
  EXPECT_EQ(sys.calls, (std::vector<Call>{{"open", device, 7, 0, {}},
                                          {"ioctl", {}, 7, static_cast<long>(PPCLAIM), {}},
                                          {"ioctl", {}, 7, static_cast<long>(PPWDATA), "\x5a"},
                                          {"ioctl", {}, 7, static_cast<long>(PPWDATA), "\x01"}}));
  EXPECT_EQ(port.WayFor(GetParam().address), LinuxPort::WayKind::Ppdev);
}

INSTANTIATE_TEST_SUITE_P(Ports, FoundByBaseAddress,
                         ::testing::Values(FoundCase{888, "parport0"},
                                           FoundCase{53264, "parport1"}));

TEST_F(LinuxPortTest, ForgetGivesTheDeviceBackAndLooksUpAgain) {
  sys.openResults["/fakedev/parport0"] = 7;
  LinuxPort port(sys);
  port.Write(888, 1);
  const size_t before = sys.calls.size();
  port.Forget();
  // The device is closed, once, and nothing is done with its descriptor after that (the
  // number may belong to another file by then).
  ASSERT_EQ(sys.Count("close"), 1);
  ASSERT_GT(sys.calls.size(), before);
  EXPECT_EQ(sys.calls.back(), (Call{"close", {}, 7, 0, {}}));
  port.Write(888, 2);
  EXPECT_EQ(sys.Count("open"), 2);
  EXPECT_EQ(sys.calls.back(), (Call{"ioctl", {}, 7, static_cast<long>(PPWDATA), "\x02"}));
}

TEST_F(LinuxPortTest, DevPortWritesAtTheAddressWhenPpdevIsRefused) {
  sys.openResults["/fakedev/parport0"] = -EACCES;
  sys.openResults["/fakedev/port"] = 9;
  LinuxPort port(sys);
  EXPECT_TRUE(port.Write(888, 3).written);
  EXPECT_TRUE(port.Write(888, 4).written);
  EXPECT_EQ(sys.Count("open"), 2);  // parport0, then port, once
  EXPECT_EQ(sys.calls.back(), (Call{"pwrite", {}, 9, 888, "\x04"}));
  EXPECT_EQ(port.WayFor(888), LinuxPort::WayKind::DevPort);
}

TEST_F(LinuxPortTest, IopermWhenDevPortCannotWrite) {
  sys.openResults["/fakedev/port"] = 9;
  sys.pwriteResult = -EPERM;  // as under kernel lockdown
  LinuxPort port(sys);
  EXPECT_TRUE(port.Write(956, 0x80).written);
  EXPECT_TRUE(port.Write(956, 0x81).written);
  EXPECT_EQ(sys.Count("ioperm"), 1);
  EXPECT_EQ(sys.calls.back(), (Call{"outb", {}, 956, 0x81, {}}));
  EXPECT_EQ(port.WayFor(956), LinuxPort::WayKind::Ioperm);
  port.Forget();
  EXPECT_EQ(sys.calls.back(), (Call{"ioperm", {}, 956, 10, {}}));  // access given back
}

struct ProblemCase {
  std::string name;
  uint16_t address;
  int parportOpen;  // result of opening the device found by base address
  int claim;        // result of PPCLAIM
  int devPortOpen;
  bool hasIoperm;
  int ioperm;
  std::vector<std::string> says;  // parts the problem text must hold
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class PortProblem : public LinuxPortTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(PortProblem, NothingWrittenAndThePlainWordsSayWhatToDo) {
  const ProblemCase& c = GetParam();
  // The device whose base-addr lists the address (if any) opens with parportOpen.
  const bool listed = c.address == 888 || c.address == 53264;
  sys.openResults[c.address == 53264 ? "/fakedev/parport1" : "/fakedev/parport0"] = c.parportOpen;
  sys.ioctlResults[PPCLAIM] = c.claim;
  sys.openResults["/fakedev/port"] = c.devPortOpen;
  sys.hasIoperm = c.hasIoperm;
  sys.iopermResult = c.ioperm;
  LinuxPort port(sys);
  const PortWriteResult r = port.Write(c.address, 1);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(sys.Count("outb") + sys.Count("pwrite"), 0);
  for (const std::string& part : c.says)
    EXPECT_TRUE(Has(r.problem, part)) << part << "\n" << r.problem;
  // Kept: the second write makes no system call and says the same.
  const size_t calls = sys.calls.size();
  EXPECT_EQ(port.Write(c.address, 2).problem, r.problem);
  EXPECT_EQ(sys.calls.size(), calls);
  // Nothing is left open.
  EXPECT_EQ(sys.Count("close"),
            (c.parportOpen >= 0 && listed ? 1 : 0) + (c.devPortOpen >= 0 ? 1 : 0));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PortProblem,
    ::testing::Values(
        ProblemCase{"PermissionDenied", 888, -EACCES, 0, -EACCES, true, -EPERM,
                    {"address 888 (0x378)", "Permission denied", "group lp", "Reset"}},
        ProblemCase{"NoSuchDevice", 888, -ENOENT, 0, -ENOENT, true, -EPERM,
                    {"address 888 (0x378)", "/fakedev/parport0: No such file or directory",
                     "modprobe ppdev"}},
        ProblemCase{"NotListed", 956, 5, 0, -EACCES, true, -EPERM,
                    {"address 956 (0x3bc)", "no parallel port with base address 956", "base-addr",
                     "parport_pc"}},
        ProblemCase{"NotX86", 53264, -EACCES, 0, -ENOENT, false, 0,
                    {"address 53264 (0xd010)", "does not exist on this kind of machine", "group lp"}},
        ProblemCase{"Enosys", 888, -EACCES, 0, -EACCES, true, -ENOSYS,
                    {"ioperm) is not supported", "group lp"}},
        ProblemCase{"ClaimRefused", 888, 5, -EBUSY, -EACCES, true, -EPERM,
                    {"Device or resource busy", "no other program holds the port"}}),
    [](const ::testing::TestParamInfo<ProblemCase>& p) { return p.param.name; });
// clang-format on

TEST_F(LinuxPortTest, AClaimThatSleepsIsGivenUpAfterItsBoundAndThePortIsNotGoneRound) {
  sys.openResults["/fakedev/parport0"] = 7;
  sys.openResults["/fakedev/port"] = 9;
  sys.ioctlResults[PPCLAIM] = -EINTR;  // what a claim that slept past its bound returns
  LinuxPort port(sys);
  const PortWriteResult r = port.Write(888, 1);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.problem,
            "Korvel cannot write to the parallel port at address 888 (0x378), so the relays did "
            "not get the byte: another program holds the port (/fakedev/parport0 could not be "
            "claimed within 50 ms). Stop the program that uses it (a printer driver, or another "
            "program on /fakedev/parport0), then press Reset.");
  // Neither /dev/port nor ioperm writes behind the holder's back.
  EXPECT_EQ(sys.calls, (std::vector<Call>{{"open", "/fakedev/parport0", 7, 0, {}},
                                          {"ioctl", {}, 7, static_cast<long>(PPCLAIM), {}},
                                          {"close", {}, 7, 0, {}}}));
  // The claim waits at most 50 ms, well inside one 300 ms tick, as the message says.
  EXPECT_EQ(sys.bounds, (std::vector<int>{50}));
  EXPECT_EQ(port.Write(888, 2).problem, r.problem);
  EXPECT_EQ(sys.calls.size(), 3u);  // kept: no second wait within the second
  // A second later the claim is tried again, bounded as before.
  sys.nowMs = 1000;
  EXPECT_EQ(port.Write(888, 3).problem, r.problem);
  EXPECT_EQ(sys.Count("open"), 2);
  EXPECT_EQ(sys.bounds, (std::vector<int>{50, 50}));
}

// The port locks live in a temporary directory here.
class PortLockTest : public LinuxPortTest {
 protected:
  PortLockTest() { sys.lockRoot = locks.path(); }
  std::string LockFile(uint16_t address) const {
    return locks.path() + "/korvel-port-" + std::to_string(address) + ".lock";
  }
  TempDir locks;
};

TEST_F(PortLockTest, AnAddressAnotherKorvelHoldsIsRefusedWithItsPidAndNothingIsTried) {
  LockHolder other(LockFile(888));
  ASSERT_TRUE(other.held());
  sys.openResults["/fakedev/parport0"] = 7;
  sys.openResults["/fakedev/parport1"] = 8;
  LinuxPort port(sys);
  const PortWriteResult r = port.Write(888, 1);
  EXPECT_FALSE(r.written);
  const std::string pid = std::to_string(other.pid());
  EXPECT_EQ(r.problem,
            "Korvel cannot write to the parallel port at address 888 (0x378), so the relays did "
            "not get the byte: another Korvel (PID " +
                pid + ") uses that port. Stop it (kill " + pid +
                ") or give this Korvel another port address in Options, then press Reset.");
  EXPECT_TRUE(sys.calls.empty());  // no open, so no claim that could wait
  EXPECT_EQ(port.Write(888, 2).problem, r.problem);
  // Another address is free.
  EXPECT_TRUE(port.Write(53264, 3).written);
}

TEST_F(PortLockTest, TheLockIsHeldWhileTheWayIsKeptAndGoesWithIt) {
  sys.openResults["/fakedev/parport0"] = 7;
  LinuxPort port(sys);
  ASSERT_TRUE(port.Write(888, 1).written);
  pid_t holder = 0;
  EXPECT_FALSE(AnotherProcessCanTake(LockFile(888), &holder));
  EXPECT_EQ(holder, getpid());
  port.Forget();  // a reload or a changed address
  EXPECT_TRUE(AnotherProcessCanTake(LockFile(888)));

  ASSERT_TRUE(port.Write(888, 2).written);
  sys.ioctlResults[PPWDATA] = -ENODEV;  // the way stops working: dropped, lock and all
  EXPECT_FALSE(port.Write(888, 3).written);
  EXPECT_TRUE(AnotherProcessCanTake(LockFile(888)));
}

TEST_F(PortLockTest, APortAnotherKorvelHeldIsTakenOverASecondAfterItIsGone) {
  LockHolder other(LockFile(888));
  ASSERT_TRUE(other.held());
  sys.openResults["/fakedev/parport0"] = 7;
  LinuxPort port(sys);
  EXPECT_FALSE(port.Write(888, 1).written);
  other.Kill();  // the other Korvel ended
  sys.nowMs = 999;
  EXPECT_FALSE(port.Write(888, 2).written);
  EXPECT_TRUE(sys.calls.empty());
  sys.nowMs = 1000;
  EXPECT_TRUE(port.Write(888, 3).written);
  EXPECT_FALSE(AnotherProcessCanTake(LockFile(888)));  // this Korvel holds it now
}

// Any user's Korvel may lock a port's file, also when the first Korvel ran with umask 077.
TEST_F(PortLockTest, APortsLockFileIsMadeForEveryUserUnderAnyUmask) {
  sys.openResults["/fakedev/parport0"] = 7;
  const mode_t old = umask(077);
  LinuxPort port(sys);
  const bool written = port.Write(888, 1).written;
  umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(stat(LockFile(888).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

TEST_F(PortLockTest, ALookupThatFindsNoWayKeepsNoLock) {
  sys.hasIoperm = false;  // and every open fails
  LinuxPort port(sys);
  EXPECT_FALSE(port.Write(888, 1).written);
  EXPECT_TRUE(AnotherProcessCanTake(LockFile(888)));
}

TEST_F(LinuxPortTest, AWayThatStopsWorkingIsReportedAndLookedUpAgain) {
  sys.openResults["/fakedev/parport0"] = 7;
  LinuxPort port(sys);
  ASSERT_TRUE(port.Write(888, 1).written);
  sys.ioctlResults[PPWDATA] = -ENODEV;
  const PortWriteResult r = port.Write(888, 2);
  EXPECT_FALSE(r.written);
  EXPECT_TRUE(Has(r.problem, "888 (0x378)"));
  EXPECT_TRUE(Has(r.problem, "No such device"));
  EXPECT_EQ(port.WayFor(888), LinuxPort::WayKind::None);
  sys.ioctlResults.erase(PPWDATA);
  EXPECT_TRUE(port.Write(888, 3).written);
  EXPECT_EQ(sys.Count("open"), 2);
}

// A port that could not be reached is looked up again at a later write, at most once a
// second, every way in order as the first lookup: the device that ppdev makes once it is
// loaded after Korvel started is then used.
TEST_F(LinuxPortTest, AFailedLookupIsMadeAgainAtTheFirstWriteASecondLater) {
  sys.hasIoperm = false;  // and nothing opens: no ppdev device yet, no /dev/port
  sys.nowMs = 5000;
  LinuxPort port(sys);
  const PortWriteResult first = port.Write(888, 1);
  ASSERT_FALSE(first.written);
  EXPECT_TRUE(Has(first.problem, "/fakedev/parport0: No such file or directory"));
  const size_t afterFirst = sys.calls.size();

  sys.openResults["/fakedev/parport0"] = 7;  // ppdev loaded
  sys.nowMs = 5999;
  EXPECT_EQ(port.Write(888, 2).problem, first.problem);  // within the second: kept, no call
  EXPECT_EQ(sys.calls.size(), afterFirst);

  sys.nowMs = 6000;
  const PortWriteResult again = port.Write(888, 3);
  EXPECT_TRUE(again.written);
  EXPECT_EQ(again.way, "ppdev /fakedev/parport0");
  EXPECT_EQ(std::vector<Call>(sys.calls.begin() + static_cast<long>(afterFirst), sys.calls.end()),
            (std::vector<Call>{{"open", "/fakedev/parport0", 7, 0, {}},
                               {"ioctl", {}, 7, static_cast<long>(PPCLAIM), {}},
                               {"ioctl", {}, 7, static_cast<long>(PPWDATA), "\x03"}}));
  EXPECT_EQ(port.WayFor(888), LinuxPort::WayKind::Ppdev);
  // Kept from now on, as any way found.
  sys.nowMs = 9000;
  EXPECT_TRUE(port.Write(888, 4).written);
  EXPECT_EQ(sys.Count("open"), 3);  // parport0 and /dev/port at first, then parport0 only
}

TEST_F(LinuxPortTest, TheLookupAgainTriesEveryWayInTheFirstLookupsOrder) {
  sys.openResults["/fakedev/parport0"] = -EACCES;
  sys.openResults["/fakedev/port"] = -EACCES;
  sys.iopermResult = -EPERM;
  LinuxPort port(sys);
  ASSERT_FALSE(port.Write(888, 1).written);
  const std::vector<Call> firstLookup = sys.calls;
  ASSERT_EQ(firstLookup.size(), 3u);  // parport0, /dev/port, ioperm

  sys.calls.clear();
  sys.nowMs = 1000;
  ASSERT_FALSE(port.Write(888, 2).written);  // nothing changed: the same calls again
  EXPECT_EQ(sys.calls, firstLookup);

  sys.calls.clear();
  sys.openResults["/fakedev/port"] = 9;  // now /dev/port opens (ppdev still refused)
  sys.nowMs = 2000;
  EXPECT_TRUE(port.Write(888, 5).written);
  EXPECT_EQ(sys.calls, (std::vector<Call>{{"open", "/fakedev/parport0", -EACCES, 0, {}},
                                          {"open", "/fakedev/port", 9, 0, {}},
                                          {"pwrite", {}, 9, 888, "\x05"}}));
  EXPECT_EQ(port.WayFor(888), LinuxPort::WayKind::DevPort);
}

TEST_F(LinuxPortTest, AFailingPortIsLookedUpAtMostOnceASecondHoweverOftenItIsWritten) {
  sys.hasIoperm = false;
  LinuxPort port(sys);
  int refused = 0;
  // A write every 100 ms for 3.5 s (a burst of events, manual sends, re-synchronisations).
  for (sys.nowMs = 0; sys.nowMs < 3500; sys.nowMs += 100) refused += !port.Write(888, 1).written;
  EXPECT_EQ(refused, 35);
  EXPECT_EQ(sys.Count("open"), 2 * 4);  // parport0 and /dev/port at 0, 1000, 2000 and 3000 ms
}

TEST_F(LinuxPortTest, EachAddressHasItsOwnWay) {
  sys.openResults["/fakedev/parport0"] = 7;
  sys.openResults["/fakedev/parport1"] = 8;
  LinuxPort port(sys);
  port.Write(888, 1);
  port.Write(53264, 2);
  port.Write(888, 3);
  EXPECT_EQ(sys.calls.back(), (Call{"ioctl", {}, 7, static_cast<long>(PPWDATA), "\x03"}));
  EXPECT_EQ(sys.Count("open"), 2);
}

TEST_F(LinuxPortTest, RealSystemWithoutAPortSaysSoAndWritesNothing) {
  // The real calls, on a /proc and /dev that hold no port.
  class EmptyRoots : public LinuxSystem {
   public:
    std::string root;
    std::string ProcParportRoot() override { return root + "/proc"; }
    std::string DevRoot() override { return root + "/dev"; }
    std::string LockRoot() override { return root + "/lock"; }
    bool HasIoperm() override { return false; }
  } real;
  real.root = proc.path();
  LinuxPort port(real);
  const PortWriteResult r = port.Write(888, 1);
  EXPECT_FALSE(r.written);
  EXPECT_TRUE(Has(r.problem, "no parallel port with base address 888"));
  EXPECT_TRUE(Has(r.problem, "/dev/port: No such file or directory"));
}

}  // namespace
}  // namespace korvel::test
