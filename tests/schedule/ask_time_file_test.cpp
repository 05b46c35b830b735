// Failures while a time file is opened or read: the message with its number, the file-open
// dialog, the cancel that ends the program, and the recovery with a chosen file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "program/program_end.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "schedule_test_util.h"
#include "settings/settings.h"

namespace korvel::test {
namespace {

struct FailureCase {
  const char* name;
  // Prepares the directory and returns the time-file path to load.
  std::function<std::string(const TempDir&)> setUp;
  int number;
};

// Test names in failure reports instead of the bytes of the case.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string Entry(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:00 %02d:%02d:30", i / 60, i % 60, i / 60, i % 60);
  return buf;
}

std::vector<FailureCase> FailureCases() {
  return {
      {"EmptyPath", [](const TempDir&) { return std::string(); }, 52},
      {"NoSuchFile", [](const TempDir& d) { return d.File("missing.txt"); }, 53},
      {"DirectoryOfPathMissing", [](const TempDir& d) { return d.File("nodir/time.txt"); }, 76},
      {"PartOfPathIsAFile",
       [](const TempDir& d) {
         d.Write("plain.txt", "x");
         return d.File("plain.txt/time.txt");
       },
       76},
      {"NameTooLong", [](const TempDir& d) { return d.File(std::string(300, 'a') + ".txt"); }, 64},
      {"EmbeddedNul",
       [](const TempDir& d) {
         d.Write("a", CrLfLines({"1", "Alpha", "01:00:00 02:00:00"}));
         return d.File(std::string("a\0b", 3));
       },
       64},
      {"EndsAfterRelayNumber", [](const TempDir& d) { return d.Write("t.txt", CrLfLines({"1"})); },
       62},
      {"EndsAfterName",
       [](const TempDir& d) {
         return d.Write("t.txt", CrLfLines({"1", "Alpha"}));
       },
       62},
      {"EndsAfterNameOfSecondBlock",
       [](const TempDir& d) {
         return d.Write("t.txt", LfLines({"1", "Alpha", "01:00:00 02:00:00", "2", "Beta"}));
       },
       62},
      {"RelayNineFollowedByABlock",
       [](const TempDir& d) {
         return d.Write("t.txt",
                        CrLfLines({"1", "Alpha", "01:00:00 02:00:00", "9", "Nine",
                                   "03:00:00 04:00:00", "2", "Beta", "05:00:00 06:00:00"}));
       },
       340},
      {"RelayEightFollowedByABlock",
       [](const TempDir& d) {
         return d.Write("t.txt", CrLfLines({"8", "Eight", "01:00:00 02:00:00", "1", "One",
                                            "03:00:00 04:00:00"}));
       },
       340},
      {"TwentyTwoEntries",
       [](const TempDir& d) {
         std::vector<std::string> lines = {"1", "Alpha"};
         for (int i = 0; i < 22; ++i) lines.push_back(Entry(i));
         return d.Write("t.txt", CrLfLines(lines));
       },
       9},
      {"Directory",
       [](const TempDir& d) {
         ::mkdir(d.File("sub.txt").c_str(), 0755);
         return d.File("sub.txt");
       },
       75},
      {"Fifo",
       [](const TempDir& d) {
         ::mkfifo(d.File("pipe.txt").c_str(), 0644);
         return d.File("pipe.txt");
       },
       75},
      {"CharacterDevice", [](const TempDir&) { return std::string("/dev/null"); }, 75},
      {"TooBigToBeASchedule",
       [](const TempDir& d) { return d.Write("big.txt", std::string(2u << 20, '\n')); }, 7},
  };
}

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

// With no file chosen (the fake dialog cancels), each failure shows its message, then the
// dialog, then the cancel message, and ends the program; setting line 1 keeps the path.
TEST_P(FailureTable, ShowsNumberThenDialogThenCancelEndsProgram) {
  const FailureCase& c = GetParam();
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  const std::string path = c.setUp(sp.dir);
  s.settingLines[1] = path;

  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(LoadTimeFile(s), ProgramEnd);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  EXPECT_EQ(sp.p.messages.shown,
            (std::vector<std::string>{FailureMessage(c.number), kCancelMessage}));
  ASSERT_EQ(sp.p.fileDialog.calls.size(), 1u);
  EXPECT_EQ(sp.p.fileDialog.calls[0].pattern, "*.TXT;*.TIM");
  EXPECT_EQ(sp.p.fileDialog.calls[0].title, "Open A Time File");
  EXPECT_EQ(s.settingLines[1], path);
  EXPECT_EQ(s.form.Label1.caption, path);
  EXPECT_FALSE(std::filesystem::exists(sp.dir.File("korvel.ini")));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, ::testing::ValuesIn(FailureCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AskForTimeFile, PermissionDeniedIs70) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScheduleProgram sp;
  std::string path = sp.dir.Write("locked.txt", CrLfLines({"1", "Alpha", "01:00:00 02:00:00"}));
  ::chmod(path.c_str(), 0);
  sp.s().settingLines[1] = path;
  EXPECT_THROW(LoadTimeFile(sp.s()), ProgramEnd);
  EXPECT_EQ(sp.p.messages.shown, (std::vector<std::string>{FailureMessage(70), kCancelMessage}));
}

// The 22nd entry is refused before it is stored: rows 0 and 1 of what was read hold what the
// file put there and nothing more (the 22nd entry does not spill into the next row), and the
// program's own table gets nothing of a file that failed.
TEST(AskForTimeFile, TwentySecondEntryWritesNothingOutsideTheRow) {
  ScheduleProgram sp;
  std::vector<std::string> lines = {"1", "Alpha"};
  for (int i = 0; i < 22; ++i) lines.push_back(Entry(i));
  const std::string bytes = CrLfLines(lines);
  ScheduleState read;
  std::array<std::string, kRelays> names;
  EXPECT_THROW(ReadScheduleItems(read, names, bytes), RuntimeError);
  std::vector<std::string> first21;
  for (int i = 0; i < 21; ++i) first21.push_back(Entry(i));
  EXPECT_EQ(std::vector<std::string>(read.table[0].begin(), read.table[0].end()), first21);
  for (const std::string& e : read.table[1]) EXPECT_EQ(e, "");

  sp.s().settingLines[1] = sp.dir.Write("t.txt", bytes);
  EXPECT_THROW(LoadTimeFile(sp.s()), ProgramEnd);
  EXPECT_TRUE(RowEntries(sp.s(), 0).empty());
  EXPECT_TRUE(RowEntries(sp.s(), 1).empty());
}

// A chosen file: joined with one "/", stored as setting line 1, shown in Text8 and Label1,
// saved into korvel.ini of the current directory, and loaded.
TEST(AskForTimeFile, ChosenFileIsStoredSavedAndLoaded) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  sp.dir.Write("porch.txt", CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00"}));
  s.settingLines[1] = sp.dir.File("missing.txt");
  sp.p.fileDialog.answers.push_back({"porch.txt", sp.dir.path()});

  LoadTimeFile(s);

  const std::string chosen = sp.dir.path() + "/porch.txt";
  EXPECT_EQ(sp.p.messages.shown, std::vector<std::string>{FailureMessage(53)});
  EXPECT_EQ(sp.p.fileDialog.calls.size(), 1u);
  EXPECT_EQ(s.settingLines[1], chosen);
  EXPECT_EQ(s.form.Text8.text(), chosen);
  EXPECT_EQ(s.form.Label1.caption, chosen);
  EXPECT_EQ(RowEntries(s, 0), std::vector<std::string>{"18:00:00 23:30:00"});
  EXPECT_EQ(s.form.chk[7].caption, "Porch lamp");

  // The next start reads the chosen path back from korvel.ini.
  ASSERT_TRUE(std::filesystem::is_regular_file(sp.dir.File("korvel.ini")));
  TestProgram next;
  next.cwd.path = sp.dir.path();
  LoadSettings(next.state);
  EXPECT_EQ(next.state.settingLines[1], chosen);
}

// A file in the root directory is "/name", never "//name"; when it fails too the message and
// the dialog come back.
TEST(AskForTimeFile, FileInRootJoinsWithoutDoubledSeparatorAndFailsAgain) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  s.settingLines[1] = "";
  sp.p.fileDialog.answers.push_back({"korvel-no-such-file.tim", "/"});

  EXPECT_THROW(LoadTimeFile(s), ProgramEnd);

  EXPECT_EQ(s.settingLines[1], "/korvel-no-such-file.tim");
  EXPECT_EQ(s.form.Text8.text(), "/korvel-no-such-file.tim");
  EXPECT_EQ(sp.p.messages.shown,
            (std::vector<std::string>{FailureMessage(52), FailureMessage(53), kCancelMessage}));
  EXPECT_EQ(sp.p.fileDialog.calls.size(), 2u);
}

// A failure part-way through a file, then a good file: the load starts again from a clean
// table with the chosen file instead of retrying a read that cannot succeed.
TEST(AskForTimeFile, ReadFailureThenGoodFileRestartsTheLoad) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  s.settingLines[1] = sp.dir.Write(
      "bad.txt", CrLfLines({"1", "Alpha", "01:00:00 02:00:00", "02:00:00 03:00:00", "2", "Beta"}));
  sp.dir.Write("good.txt", CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00"}));
  sp.p.fileDialog.answers.push_back({"good.txt", sp.dir.path()});

  LoadTimeFile(s);

  EXPECT_EQ(sp.p.messages.shown, std::vector<std::string>{FailureMessage(62)});
  EXPECT_EQ(sp.p.fileDialog.calls.size(), 1u);
  EXPECT_EQ(RowEntries(s, 0), std::vector<std::string>{"18:00:00 23:30:00"});
  EXPECT_EQ(s.schedule.entryCounts, (std::array<int, 9>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // The bad file got as far as the name of its second block, but a file that failed leaves
  // nothing behind, its names included.
  EXPECT_EQ(Names(s), DefaultNamesWith({{0, "Porch lamp"}}));
  BuildTimeList(s);
  BuildByteList(s);
  EXPECT_EQ(s.form.List1.items(), (std::vector<std::string>{"18:00:00", "23:30:00"}));
  EXPECT_EQ(s.form.List2.items(), (std::vector<std::string>{" 1", " 0"}));
}

// After a block for row 8 or higher the chosen good file loads in full.
TEST(AskForTimeFile, RowOutOfRangeThenGoodFileLoads) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  s.settingLines[1] = sp.dir.Write(
      "bad.txt", LfLines({"9", "Nine", "01:00:00 02:00:00", "1", "One", "03:00:00 04:00:00"}));
  sp.dir.Write("good.txt",
               LfLines({"1", "Alpha", "05:00:00 06:00:00", "2", "Beta", "07:00:00 08:00:00"}));
  sp.p.fileDialog.answers.push_back({"good.txt", sp.dir.path()});

  LoadTimeFile(s);

  EXPECT_EQ(sp.p.messages.shown, std::vector<std::string>{FailureMessage(340)});
  EXPECT_EQ(RowEntries(s, 0), std::vector<std::string>{"05:00:00 06:00:00"});
  EXPECT_EQ(RowEntries(s, 1), std::vector<std::string>{"07:00:00 08:00:00"});
  EXPECT_EQ(s.schedule.entryCounts, (std::array<int, 9>{0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

// A path that korvel.ini could not hold as one line (a comma and a double quote) is refused
// with a message and the dialog comes back; the next choice is stored and loaded.
TEST(AskForTimeFile, PathThatCannotBeStoredIsRefusedAndAskedAgain) {
  ScheduleProgram sp;
  ProgramState& s = sp.s();
  sp.dir.Write("a,\"b.txt", CrLfLines({"1", "Odd", "01:00:00 02:00:00"}));
  sp.dir.Write("good.txt", CrLfLines({"1", "Porch lamp", "18:00:00 23:30:00"}));
  s.settingLines[1] = sp.dir.File("missing.txt");
  sp.p.fileDialog.answers.push_back({"a,\"b.txt", sp.dir.path()});
  sp.p.fileDialog.answers.push_back({"good.txt", sp.dir.path()});

  LoadTimeFile(s);

  EXPECT_EQ(sp.p.fileDialog.calls.size(), 2u);
  ASSERT_EQ(sp.p.messages.shown.size(), 2u);
  EXPECT_EQ(sp.p.messages.shown[0], FailureMessage(53));
  EXPECT_NE(sp.p.messages.shown[1].find("b.txt"), std::string::npos);
  EXPECT_EQ(s.settingLines[1], sp.dir.File("good.txt"));
  EXPECT_EQ(Names(s)[0], "Porch lamp");
  TestProgram next;
  next.cwd.path = sp.dir.path();
  LoadSettings(next.state);
  EXPECT_EQ(next.state.settingLines[1], sp.dir.File("good.txt"));
}

}  // namespace
}  // namespace korvel::test
