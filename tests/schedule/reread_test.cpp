// A time file that changes while it is read (an editor saving it as Reset loads it) is read
// again, and only a read the file held still for is used. The change is made by a hook that
// runs after the bytes are read and before the file is looked at again, so it always falls
// inside the read.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "schedule/loader.h"
#include "schedule/timefile.h"
#include "schedule_test_util.h"
#include "textio/failure.h"

namespace korvel::test {
namespace {

const std::string kOld = CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00"});
const std::string kNewSameSize = CrLfLines({"1", "Porch lamp", "19:00:00 23:30:00"});
const std::string kNewLonger =
    CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00", "2", "Pump", "06:00:00 06:15:00"});

timespec ModifiedTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

void SetModifiedTime(const std::string& path, timespec t) {
  const timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct ChangeCase {
  const char* name;
  // What happens to the file at `path` during the read numbered `read` (0 first).
  std::function<void(const std::string& path, int read)> change;
  std::string used;  // the bytes the read must give
  int reads;         // how many reads it takes
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

std::vector<ChangeCase> ChangeCases() {
  return {
      {"Unchanged", [](const std::string&, int) {}, kOld, 1},
      // A new size, the same file and time: only the size tells.
      {"RewrittenInPlaceWithANewSize",
       [](const std::string& path, int read) {
         if (read != 0) return;
         const timespec t = ModifiedTime(path);
         WriteBytes(path, kNewLonger);
         SetModifiedTime(path, t);
       },
       kNewLonger, 2},
      // Same size, same file: only the modification time tells.
      {"RewrittenInPlaceWithTheSameSize",
       [](const std::string& path, int read) {
         if (read != 0) return;
         timespec t = ModifiedTime(path);
         WriteBytes(path, kNewSameSize);
         t.tv_sec += 1;
         SetModifiedTime(path, t);
       },
       kNewSameSize, 2},
      // Same size and time, another file: an editor that saves by renaming a new file over it.
      {"ReplacedByRename",
       [](const std::string& path, int read) {
         if (read != 0) return;
         const std::string other = path + ".new";
         WriteBytes(other, kNewSameSize);
         SetModifiedTime(other, ModifiedTime(path));
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       },
       kNewSameSize, 2},
      // Cut on the first two reads, settled on the third.
      {"ChangedTwice",
       [](const std::string& path, int read) {
         if (read == 0) WriteBytes(path, kOld.substr(0, 5));
         if (read == 1) WriteBytes(path, kNewLonger);
       },
       kNewLonger, 3},
  };
}

class ReReadTest : public ::testing::Test {
 protected:
  // Runs change inside every read and counts the reads.
  void ChangeDuringReads(std::function<void(const std::string&, int)> change) {
    afterEachRead = [this, change](int read) {
      ++reads;
      change(path, read);
    };
  }
  std::function<void(int)> afterEachRead;
  TempDir dir;
  std::string path = dir.Write("RELAYS.TIM", kOld);
  int reads = 0;
};

class ChangedWhileRead : public ReReadTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedWhileRead, IsReadAgainAndTheSettledBytesAreUsed) {
  ChangeDuringReads(GetParam().change);
  EXPECT_EQ(ReadTimeFileBytes("RELAYS.TIM", dir.path(), afterEachRead), GetParam().used);
  EXPECT_EQ(reads, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileRead, ::testing::ValuesIn(ChangeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReReadTest, AFileThatNeverHoldsStillIsAReadErrorNotACutSchedule) {
  ChangeDuringReads([](const std::string& file, int read) {
    WriteBytes(file, kNewLonger.substr(0, static_cast<size_t>(10 + read)));
  });
  try {
    ReadTimeFileBytes(path, dir.path(), afterEachRead);
    ADD_FAILURE() << "no failure";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 57);
    EXPECT_STREQ(e.what(), "Device I/O error");
  }
  EXPECT_EQ(reads, kMostTimeFileReads);
}

TEST_F(ReReadTest, AFileRemovedAfterTheReadIsLookedForAgainAndNotFound) {
  ChangeDuringReads([](const std::string& file, int) { ::unlink(file.c_str()); });
  try {
    ReadTimeFileBytes(path, dir.path(), afterEachRead);
    ADD_FAILURE() << "no failure";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 53);
  }
  EXPECT_EQ(reads, 1);
}

// The load itself: the editor had cut the file to nothing when the read began, and the save
// was done before it ended. The schedule of the saved file is loaded, with no message.
TEST_F(ReReadTest, TheLoadUsesTheSavedScheduleNotTheCutOne) {
  WriteBytes(path, "");
  ChangeDuringReads([](const std::string& p, int read) {
    if (read == 0) WriteBytes(p, kNewLonger);
  });
  struct ChangeWhileRead : LoadObserver {
    std::function<void(int)>& change;
    explicit ChangeWhileRead(std::function<void(int)>& c) : change(c) {}
    void BytesRead(int read) override { change(read); }
  } observer(afterEachRead);
  ScheduleProgram sp;
  sp.s().settingLines[1] = path;
  LoadTimeFile(sp.s(), &observer);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(RowEntries(sp.s(), 0), (std::vector<std::string>{"18:00:00 23:30:00"}));
  EXPECT_EQ(RowEntries(sp.s(), 1), (std::vector<std::string>{"06:00:00 06:15:00"}));
  EXPECT_EQ(Names(sp.s())[1], "Pump");
  EXPECT_TRUE(sp.p.messages.shown.empty());
  EXPECT_TRUE(sp.p.fileDialog.calls.empty());
}

}  // namespace
}  // namespace korvel::test
