// The local clock reading (zone and daylight saving through localtime_r) and getcwd.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fake_system.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_cwd.h"

#include "fakes/zone.h"

namespace korvel::test {
namespace {

// One instant and the reading expected for it. The last field of local is hundredths, so {2026, 6,
// 15, 14, 0, 0, 50} is 14:00:00.50.
struct ClockCase {
  time_t utc;
  long nanoseconds;
  LocalDateTime local;
};

class LinuxClockTest : public ::testing::TestWithParam<ClockCase> {};

// Hundredths are cut, not rounded: 505000000 ns gives 50, and 999999999 ns gives 99 with the
// second unchanged.
TEST_P(LinuxClockTest, GivesTheLocalReadingWithHundredths) {
  // Central European rules, written out so no zone database is needed.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const ClockCase& c = GetParam();
  // The lambda stands in for the system's time source, so each case reads a fixed instant.
  LinuxClock clock([&] { return timespec{c.utc, c.nanoseconds}; });
  EXPECT_EQ(clock.Now(), c.local);
}

// 2026-03-29 01:00 UTC is the spring change (01:59:59 CET -> 03:00:00 CEST), 2026-10-25
// 01:00 UTC the autumn one (02:59:59 CEST -> 02:00:00 CET).
INSTANTIATE_TEST_SUITE_P(
    Readings, LinuxClockTest,
    ::testing::Values(ClockCase{1781524800, 0, {2026, 6, 15, 14, 0, 0, 0}},
                      ClockCase{1781524800, 999999999, {2026, 6, 15, 14, 0, 0, 99}},
                      ClockCase{1781524800, 505000000, {2026, 6, 15, 14, 0, 0, 50}},
                      ClockCase{1774745999, 500000000, {2026, 3, 29, 1, 59, 59, 50}},
                      ClockCase{1774746000, 0, {2026, 3, 29, 3, 0, 0, 0}},
                      ClockCase{1792889999, 0, {2026, 10, 25, 2, 59, 59, 0}},
                      ClockCase{1792890000, 0, {2026, 10, 25, 2, 0, 0, 0}},
                      ClockCase{1767225599, 0, {2026, 1, 1, 0, 59, 59, 0}}));

TEST(LinuxClock, RealClockIsCloseToTheSystemTime) {
  LinuxClock clock;
  const LocalDateTime t = clock.Now();
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900. Only the year is compared, as the two readings are taken at
  // different moments.
  EXPECT_EQ(t.year, local.tm_year + 1900);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

// Puts the working directory back at the end of a test. It is process-wide, so a chdir would
// otherwise carry over into later tests.
class CwdScope {
 public:
  CwdScope() : old_(std::filesystem::current_path()) {}
  ~CwdScope() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(LinuxCurrentDirectory, NamesTheDirectoryWithoutATrailingSlash) {
  // Declared before the temporary directories, so it is destroyed after them. The saved path is
  // absolute and works even when the current directory has just been removed.
  CwdScope keep;
  TempDir dir;
  TempDir deep;
  deep.MakeDir("a/b");
  // getcwd names the directory with symbolic links resolved, so the expected path is made
  // canonical too.
  const std::string inner = std::filesystem::canonical(deep.path() + "/a/b").string();
  ASSERT_EQ(chdir(inner.c_str()), 0);
  LinuxCurrentDirectory cwd;
  EXPECT_EQ(cwd.Get(), inner);
  // The root is the exception: its only slash stays.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(cwd.Get(), "/");
}

TEST(LinuxCurrentDirectory, LongPathsAreNamedInFull) {
  CwdScope keep;
  TempDir dir;
  std::string relative;
  // Thirty names of 20 characters and 29 slashes make 629 characters, with each single name short
  // enough for the file system.
  for (int i = 0; i < 30; ++i)
    relative += (i ? "/" : "") + std::string(20, static_cast<char>('a' + i % 26));
  dir.MakeDir(relative);
  const std::string full = std::filesystem::canonical(dir.path() + "/" + relative).string();
  ASSERT_GT(full.size(), 600u);
  ASSERT_EQ(chdir(full.c_str()), 0);
  EXPECT_EQ(LinuxCurrentDirectory().Get(), full);
}

}  // namespace
}  // namespace korvel::test
