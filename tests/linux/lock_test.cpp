// The locks that keep a second Korvel out: the settings directory's .korvel.lock refused with
// the holder's PID and gone when the holder is killed with SIGKILL, the clean-up run only
// while the lock is held, a directory where no lock file can be made used without it, and
// the lock file kept from a shell the program starts.
#include "platform/linux/directory_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "fake_system.h"
#include "lock_holder.h"
#include "platform/linux/file_lock.h"

namespace korvel::test {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DirectoryLockTest : public ::testing::Test {
 protected:
  std::string LockFile() const { return dir.path() + "/.korvel.lock"; }
  DirectoryClaim Claim() {
    return ClaimDirectory(dir.path(), [this] { ++cleanUps; });
  }

  TempDir dir;
  int cleanUps = 0;
};

TEST_F(DirectoryLockTest, ASecondKorvelIsRefusedWithTheHoldersPidUntilTheHolderIsKilled) {
  LockHolder first(LockFile());
  ASSERT_TRUE(first.held());

  DirectoryClaim second = Claim();
  EXPECT_TRUE(second.lock.refused());
  EXPECT_EQ(second.lock.holder(), first.pid());
  const std::string pid = std::to_string(first.pid());
  EXPECT_EQ(second.problem, "korvel: another Korvel (PID " + pid + ") is running in " + dir.path() +
                                "; stop it with: kill " + pid);
  EXPECT_EQ(cleanUps, 0);  // never beside a running Korvel

  first.Kill();  // kill -9: no stale lock stays behind
  DirectoryClaim third = Claim();
  EXPECT_TRUE(third.lock.held());
  EXPECT_EQ(third.problem, "");
  EXPECT_EQ(cleanUps, 1);
  EXPECT_EQ(Contents(LockFile()), std::to_string(getpid()) + "\n");  // for people who look
}

// The umask of the process (077 keeps everything from other users) for the life of the object.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : old_(umask(mask)) {}
  ~UmaskFor() { umask(old_); }
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;

 private:
  mode_t old_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A lock file is made with the mode asked for, whatever the umask: the settings directory's
// 0644 (another user's Korvel may see who holds it), a port's 0666 (another user's Korvel may
// lock it).
TEST_F(DirectoryLockTest, ANewLockFileGetsItsModeUnderAnyUmask) {
  const UmaskFor strict(077);
  DirectoryClaim claim = Claim();
  ASSERT_TRUE(claim.lock.held());
  EXPECT_EQ(ModeOf(LockFile()), 0644u);
  const FileLock port = FileLock::Take(dir.path() + "/korvel-port-888.lock", 0666);
  ASSERT_TRUE(port.held());
  EXPECT_EQ(ModeOf(dir.path() + "/korvel-port-888.lock"), 0666u);
}

TEST_F(DirectoryLockTest, TheLockIsHeldUntilReleasedAndThenFree) {
  DirectoryClaim claim = Claim();
  ASSERT_TRUE(claim.lock.held());
  pid_t holder = 0;
  EXPECT_FALSE(AnotherProcessCanTake(LockFile(), &holder));
  EXPECT_EQ(holder, getpid());
  claim.lock.Release();
  EXPECT_TRUE(AnotherProcessCanTake(LockFile()));
}

TEST_F(DirectoryLockTest, AMovedLockStaysHeld) {
  FileLock lock;
  {
    DirectoryClaim claim = Claim();
    lock = std::move(claim.lock);
  }
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(AnotherProcessCanTake(LockFile()));
}

struct NoLockCase {
  const char* name;
  void (*make)(const TempDir& d);  // what stands where the directory or its lock file would
  std::string directory;           // relative to the temporary directory
  int error;
};

void PrintTo(const NoLockCase& c, std::ostream* os) { *os << c.name; }

class NoLockFile : public DirectoryLockTest, public ::testing::WithParamInterface<NoLockCase> {};

TEST_P(NoLockFile, TheDirectoryIsUsedWithoutTheLockAndWithoutTheCleanUp) {
  GetParam().make(dir);
  const std::string directory = dir.path() + "/" + GetParam().directory;
  DirectoryClaim claim = ClaimDirectory(directory, [this] { ++cleanUps; });
  EXPECT_EQ(claim.lock.state(), FileLock::State::kUnavailable);
  EXPECT_EQ(claim.lock.error(), GetParam().error) << ErrorText(claim.lock.error());
  EXPECT_EQ(claim.problem, "");  // the program starts
  EXPECT_EQ(cleanUps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLockFile,
    ::testing::Values(
        NoLockCase{"DirectoryGone", [](const TempDir&) {}, "gone", ENOENT},
        NoLockCase{"NotADirectory", [](const TempDir& d) { d.WriteFile("file", "x"); }, "file",
                   ENOTDIR},
        NoLockCase{"LockNameIsADirectory", [](const TempDir& d) { d.MakeDir("d/.korvel.lock"); },
                   "d", EISDIR},
        NoLockCase{"LockNameIsASymbolicLink",
                   [](const TempDir& d) {
                     d.WriteFile("d/victim", "keep me");
                     std::filesystem::create_symlink("victim", d.path() + "/d/.korvel.lock");
                   },
                   "d", ELOOP}),
    [](const ::testing::TestParamInfo<NoLockCase>& p) { return std::string(p.param.name); });

// What a Korvel of an unprivileged user gets: a forked child, switched to the user nobody when
// the tests run as root, takes the directory's lock and reports its state, holder and error.
struct OtherUserClaim {
  FileLock::State state = FileLock::State::kUnavailable;
  pid_t holder = 0;
  int error = 0;
  bool cleanedUp = false;
  bool ran = false;
};

OtherUserClaim ClaimAsAnotherUser(const std::string& directory) {
  OtherUserClaim result;
  int report[2];
  if (pipe(report) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    OtherUserClaim r;
    DirectoryClaim claim = ClaimDirectory(directory, [&r] { r.cleanedUp = true; });
    r.state = claim.lock.state();
    r.holder = claim.lock.holder();
    r.error = claim.lock.error();
    r.ran = true;
    if (write(report[1], &r, sizeof r) != sizeof r) _exit(1);
    _exit(0);
  }
  close(report[1]);
  if (read(report[0], &result, sizeof result) != sizeof result) result.ran = false;
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

TEST_F(DirectoryLockTest, AReadOnlyDirectoryIsUsedWithoutTheLock) {
  dir.MakeDir("ro");
  const std::string ro = dir.path() + "/ro";
  chmod(dir.path().c_str(), 0755);
  chmod(ro.c_str(), 0555);
  const OtherUserClaim claim = ClaimAsAnotherUser(ro);
  ASSERT_TRUE(claim.ran);
  EXPECT_EQ(claim.state, FileLock::State::kUnavailable);
  EXPECT_EQ(claim.error, EACCES);
  EXPECT_FALSE(claim.cleanedUp);
}

TEST_F(DirectoryLockTest, AKorvelThatMayNotWriteTheLockFileStillSeesItsHolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  chmod(dir.path().c_str(), 0755);
  DirectoryClaim mine = Claim();  // root's lock file, 0644
  ASSERT_TRUE(mine.lock.held());
  OtherUserClaim other = ClaimAsAnotherUser(dir.path());
  ASSERT_TRUE(other.ran);
  EXPECT_EQ(other.state, FileLock::State::kRefused);
  EXPECT_EQ(other.holder, getpid());
  EXPECT_FALSE(other.cleanedUp);

  mine.lock.Release();  // nobody holds it now, and that user cannot lock it
  other = ClaimAsAnotherUser(dir.path());
  EXPECT_EQ(other.state, FileLock::State::kUnavailable);
  EXPECT_EQ(other.error, EACCES);
}

TEST_F(DirectoryLockTest, ASymbolicLinkInPlaceOfTheLockFileIsNeverWrittenThrough) {
  dir.WriteFile("victim", "keep me");
  std::filesystem::create_symlink("victim", LockFile());
  Claim();
  EXPECT_EQ(Contents(dir.path() + "/victim"), "keep me");
}

TEST_F(DirectoryLockTest, AShellStartedByTheProgramDoesNotGetTheLockFile) {
  DirectoryClaim claim = Claim();
  ASSERT_TRUE(claim.lock.held());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    execl("/bin/sh", "sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_NE(seen, "");
  EXPECT_EQ(seen.find(".korvel.lock"), std::string::npos) << seen;
}

}  // namespace
}  // namespace korvel::test
