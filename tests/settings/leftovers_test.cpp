// What a save killed midway leaves behind, and its removal at the next start: only regular
// files named exactly as the save names its temporary file go; everything else stays.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "settings/settings_file.h"
#include "settings_files.h"

namespace korvel::test {
namespace {

TEST(SaveLeftovers, OnlyRegularFilesOfTheSavesOwnPatternAreRemoved) {
  TempDir dir;
  const std::set<std::string> removed = {".korvel.ini.AbC123", ".korvel.ini.zz0099"};
  const std::set<std::string> keptFiles = {
      "korvel.ini",         ".korvel.ini.bak",    ".korvel.ini.toolong7",
      ".korvel.ini.AbC12",  ".korvel.ini.AbC_23", ".korvel.ini.AbC123.x",
      ".korvel.iniXAbC123", ".other.ini.AbC123",  "x.korvel.ini.AbC123",
      ".korvel.lock",       "RELAYS.TIM"};
  for (const std::string& name : removed) dir.Write(name, "half a save");
  for (const std::string& name : keptFiles) dir.Write(name, "keep");
  std::filesystem::create_directory(dir / ".korvel.ini.Dir123");
  std::filesystem::create_symlink("RELAYS.TIM", dir / ".korvel.ini.Lnk123");

  EXPECT_EQ(RemoveSaveLeftovers(dir.path(), "korvel.ini"), 2);

  std::set<std::string> expected = keptFiles;
  expected.insert(".korvel.ini.Dir123");
  expected.insert(".korvel.ini.Lnk123");
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(ReadBytes(dir / "RELAYS.TIM"), "keep");  // a link's target is never touched
}

TEST(SaveLeftovers, ADirectoryThatCannotBeReadRemovesNothing) {
  TempDir dir;
  EXPECT_EQ(RemoveSaveLeftovers(dir / "gone", "korvel.ini"), 0);
}

// A write of the save that gets half the bytes out, and then the process is killed.
class WriteHalfAndDie : public FileWriter {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override {
    const ssize_t n = ::write(fd, data, size / 2);
    (void)n;
    raise(SIGKILL);
    return -1;
  }
};

TEST(SaveLeftovers, WhatASaveKilledMidwayLeavesIsWhatIsRemoved) {
  TempDir dir;
  const std::string ini = dir.Write("korvel.ini", ThirteenLines({"888", "RELAYS.TIM", "no"}));
  const pid_t pid = fork();
  if (pid == 0) {
    WriteHalfAndDie writer;
    ReplaceFileContents(ini, ThirteenLines({"956", "OTHER.TIM", "yes"}), writer);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(Names(dir.path()).size(), 2u);  // korvel.ini and the save's temporary file

  EXPECT_EQ(RemoveSaveLeftovers(dir.path(), "korvel.ini"), 1);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"korvel.ini"}));
  EXPECT_EQ(ReadBytes(ini), ThirteenLines({"888", "RELAYS.TIM", "no"}));  // the old file whole
}

}  // namespace
}  // namespace korvel::test
