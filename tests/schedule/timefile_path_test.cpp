// How the time file's path is taken: a relative name from the current directory however that
// ends, and the directory that decides between "File not found" (53) and "Path not found"
// (76) when nothing is there, where a trailing "/" of the name is passed over.
#include <gtest/gtest.h>

#include <string>

#include "schedule/timefile.h"
#include "schedule_test_util.h"
#include "textio/failure.h"

namespace korvel::test {
namespace {

int FailureOf(const std::string& path, const std::string& currentDirectory) {
  try {
    ReadTimeFileBytes(path, currentDirectory);
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(TimeFilePath, ARelativeNameIsReadFromTheCurrentDirectoryWithOneSeparator) {
  TempDir dir;
  dir.Write("RELAYS.TIM", "bytes");
  EXPECT_EQ(ReadTimeFileBytes("RELAYS.TIM", dir.path()), "bytes");
  EXPECT_EQ(ReadTimeFileBytes("RELAYS.TIM", dir.path() + "/"), "bytes");
  EXPECT_EQ(ReadTimeFileBytes(dir.File("RELAYS.TIM"), "/nonexistent"), "bytes");
}

TEST(TimeFilePath, NothingThereIs53InAnExistingDirectoryAnd76Elsewhere) {
  TempDir dir;
  struct Case {
    std::string path;
    int number;
  };
  for (const Case& c :
       {Case{dir.File("missing.txt"), 53},
        // The trailing "/" is passed over: the directory is dir itself.
        Case{dir.File("missing/"), 53}, Case{dir.File("missing//"), 53},
        Case{dir.File("nodir/missing.txt"), 76}, Case{dir.File("nodir/missing/"), 76}}) {
    EXPECT_EQ(FailureOf(c.path, "/"), c.number) << c.path;
  }
  EXPECT_EQ(FailureOf("missing.txt", dir.path()), 53);
  EXPECT_EQ(FailureOf("nodir/missing.txt", dir.path()), 76);
}

}  // namespace
}  // namespace korvel::test
