// The one reader of a small regular file: what it gives for each kind of thing at the path,
// the limit at its edge, and the stamp that tells a changed file from the one that was read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_system.h"
#include "platform/linux/files.h"

namespace korvel::test {
namespace {

using Problem = SmallFileRead::Problem;

class SmallFileTest : public ::testing::Test {
 protected:
  void SetUp() override { alarm(20); }  // a read that waited on the FIFO would hang the run
  void TearDown() override { alarm(0); }
  std::string At(const std::string& name) const { return dir.path() + "/" + name; }
  TempDir dir;
};

TEST_F(SmallFileTest, ARegularFileIsReadWholeUpToTheLimit) {
  dir.WriteFile("four", "1234");
  const SmallFileRead r = ReadSmallRegularFile(At("four"), 4);
  ASSERT_EQ(r.problem, Problem::kNone);
  EXPECT_EQ(r.bytes, "1234");
  EXPECT_EQ(r.opened.size, 4);
  EXPECT_EQ(ReadSmallRegularFile(At("four"), 3).problem, Problem::kTooLarge);
}

TEST_F(SmallFileTest, WhatIsNotARegularFileIsNeitherOpenedNorWaitedOn) {
  dir.MakeDir("folder");
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  dir.WriteFile("target", "through the link");
  std::filesystem::create_symlink(At("target"), At("link"));
  std::filesystem::create_symlink(At("nothing"), At("dangling"));

  struct Case {
    const char* name;
    Problem problem;
    int error;
    std::string kind;
  };
  for (const Case& c :
       {Case{"folder", Problem::kNotRegular, 0, "a directory"},
        Case{"fifo", Problem::kNotRegular, 0, "a pipe"},
        Case{"missing", Problem::kLook, ENOENT, ""}, Case{"dangling", Problem::kLook, ENOENT, ""},
        Case{"target/x", Problem::kLook, ENOTDIR, ""}, Case{"link", Problem::kNone, 0, ""}}) {
    const SmallFileRead r = ReadSmallRegularFile(At(c.name), 1024);
    EXPECT_EQ(r.problem, c.problem) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    if (!c.kind.empty()) {
      EXPECT_EQ(KindOfFile(r.mode), c.kind) << c.name;
    }
  }
  EXPECT_EQ(ReadSmallRegularFile(At("link"), 1024).bytes, "through the link");
  EXPECT_EQ(KindOfFile(S_IFCHR), "a device");
}

TEST_F(SmallFileTest, TheStampTellsARewriteOrAReplacementFromTheFileThatWasRead) {
  dir.WriteFile("f", "old");
  const SmallFileRead r = ReadSmallRegularFile(At("f"), 1024);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(StampOf(At("f")).has_value());
  EXPECT_EQ(*StampOf(At("f")), r.opened);

  // The same size and inode, a later time.
  timespec later = r.opened.modified;
  later.tv_sec += 1;
  const timespec times[2] = {later, later};
  ASSERT_EQ(utimensat(AT_FDCWD, At("f").c_str(), times, 0), 0);
  EXPECT_FALSE(*StampOf(At("f")) == r.opened);

  // Another file of the same size and time renamed over it.
  const timespec same[2] = {r.opened.modified, r.opened.modified};
  ASSERT_EQ(utimensat(AT_FDCWD, At("f").c_str(), same, 0), 0);
  EXPECT_EQ(*StampOf(At("f")), r.opened);
  dir.WriteFile("g", "new");
  ASSERT_EQ(utimensat(AT_FDCWD, At("g").c_str(), same, 0), 0);
  ASSERT_EQ(rename(At("g").c_str(), At("f").c_str()), 0);
  EXPECT_FALSE(*StampOf(At("f")) == r.opened);

  std::filesystem::remove(At("f"));
  EXPECT_FALSE(StampOf(At("f")).has_value());
}

}  // namespace
}  // namespace korvel::test
