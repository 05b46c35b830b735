// The event log file: the line format, plain ASCII, rotation at 1 MiB, and a log that cannot
// be written said once while writing goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/linux/file_event_log.h"

namespace korvel::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FixedStamp() { return "2026-12-23T18:00:00.004+01:00"; }

TEST(EventLog, OneLineAHappeningStampKindDetails) {
  TempDir dir;
  FileEventLog log(dir.path(), FixedStamp);
  log.Write(log_kind::kSend, "schedule 18:00:00 byte 1: written (/dev/port)");
  log.Write(log_kind::kLoad, "/home/ann/porch.txt: 4 events");
  EXPECT_EQ(Slurp(dir / "korvel.log"),
            "2026-12-23T18:00:00.004+01:00 SEND schedule 18:00:00 byte 1: written (/dev/port)\n"
            "2026-12-23T18:00:00.004+01:00 LOAD /home/ann/porch.txt: 4 events\n");
}

TEST(EventLog, TheLocalStampIsIso8601WithMillisecondsAndOffset) {
  const std::string stamp = FileEventLog::LocalStamp();
  // d: a digit; everything else as it stands, the offset's sign either way.
  const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
  ASSERT_EQ(stamp.size(), shape.size()) << stamp;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd')
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    else if (shape[i] == '+')
      EXPECT_TRUE(stamp[i] == '+' || stamp[i] == '-') << stamp;
    else
      EXPECT_EQ(stamp[i], shape[i]) << stamp;
  }
}

TEST(EventLog, DetailsArePlainAscii) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"Porch lamp", "Porch lamp"},
      {"K\xC3\xBC"
       "che",
       "K?che"},                // one character, one stand-in
      {"a\tb\r\nc", "a?b??c"},  // no control character can end or split a line
      {"\x1b[2J", "?[2J"},      // nor reach a terminal that shows the log
      {"caf\xE9", "caf?"},      // a Latin-1 byte
      // As the window draws them: a cut sequence, an overlong one and one past U+10FFFF are
      // each one character, one stand-in.
      {"\xE2\x82", "?"},
      {"\xC0\x80", "?"},
      {"\xF5\x80\x80\x80", "?"},
      {"\xF0\x9F\x92\xA1!", "?!"},
      {"\x7F", "?"},
  };
  for (const Row& r : rows) EXPECT_EQ(LogText(r.in), r.out) << r.in;
}

// 1 MiB is 1048576 bytes: a line that would take the log past them goes into a new log, one
// that brings it to them exactly does not.
TEST(EventLog, At1MiBTheLogMovesToDotOneAndANewOneBegins) {
  const std::string line = "2026-12-23T18:00:00.004+01:00 END exit\n";  // 39 bytes
  ASSERT_EQ(line.size(), 39u);
  struct Case {
    size_t before;  // the size of korvel.log before the line
    bool rotated;
  } cases[] = {
      {1048576 - 39, false},  // to 1048576 bytes exactly: still one log
      {1048576 - 38, true},   // one byte past them
      {1048576 - 10, true},
      {1048576, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string old(c.before, 'x');
    dir.Write("korvel.log", old);
    dir.Write("korvel.log.1", "the one before\n");
    FileEventLog log(dir.path(), FixedStamp);
    log.Write(log_kind::kEnd, "exit");
    if (c.rotated) {
      EXPECT_EQ(Slurp(dir / "korvel.log.1"), old) << c.before;
      EXPECT_EQ(Slurp(dir / "korvel.log"), line) << c.before;
      log.Write(log_kind::kStart, "again");
      EXPECT_EQ(Slurp(dir / "korvel.log.1"), old);  // not rotated again below the limit
    } else {
      EXPECT_EQ(Slurp(dir / "korvel.log.1"), "the one before\n") << c.before;
      EXPECT_EQ(Slurp(dir / "korvel.log"), old + line) << c.before;
    }
  }
}

TEST(EventLog, DetailsAreCutAt1024Bytes) {
  TempDir dir;
  FileEventLog log(dir.path(), FixedStamp);
  log.Write(log_kind::kRemote, "korvel/shop/relay/" + std::string(60000, 'r') + "/set");
  log.Write(log_kind::kLoad, std::string(1024, 'p'));  // exactly at the bound: whole
  const std::string text = Slurp(dir / "korvel.log");
  EXPECT_EQ(text, "2026-12-23T18:00:00.004+01:00 REMOTE korvel/shop/relay/" +
                      std::string(1024 - 18, 'r') + "...\n" +
                      "2026-12-23T18:00:00.004+01:00 LOAD " + std::string(1024, 'p') + "\n");
}

TEST(EventLog, WhichLinesAreTheNetworks) {
  struct Row {
    const char* line;
    bool network;
  } rows[] = {
      // clang-format off
      {"2026-12-23T18:00:00.004+01:00 NETWORK connected to the MQTT broker 127.0.0.1:1883", true},
      {"2026-12-23T18:00:00.004+01:00 REMOTE korvel/shop/relay/1/set \"ON\": taken", true},
      {"2026-12-23T18:00:00.004+01:00 SEND remote byte 5: written (/dev/port)",            true},
      {"2026-12-23T18:00:00.004+01:00 SEND remote-resync 18:00:00 byte 1: written",       true},
      {"2026-12-23T18:00:00.004+01:00 SEND schedule 18:00:00 byte 1: written",            false},
      {"2026-12-23T18:00:00.004+01:00 SEND manual byte 3: written",                       false},
      {"2026-12-23T18:00:00.004+01:00 START Korvel 1.0, PID 12",                          false},
      {"2026-12-23T18:00:00.004+01:00 LOAD remote.txt: 4 events",                         false},
      {"no kind at all",                                                                   false},
      {"",                                                                                 false},
      // clang-format on
  };
  for (const Row& r : rows) EXPECT_EQ(FileEventLog::IsNetworkLine(r.line), r.network) << r.line;
}

// Floods from the network (a 60,000-character topic forty times, then thirty thousand
// refusals) never push the schedule's lines out of the log: korvel.log is compacted instead
// of rotated, keeps every START, LOAD and SEND line and the newest network lines, stays below
// 1 MiB, and korvel.log.1 is left as it was.
TEST(EventLog, FloodsFromTheNetworkNeverPushTheSchedulesLinesOut) {
  TempDir dir;
  dir.Write("korvel.log.1", "the one before\n");
  FileEventLog log(dir.path(), FixedStamp);
  log.Write(log_kind::kStart, "Korvel 1.0, PID 12");
  log.Write(log_kind::kLoad, "/home/ann/porch.txt: 4 events");
  log.Write(log_kind::kSend, "on-load 18:00:00 byte 1: written (/dev/port)");
  for (int i = 0; i < 40; ++i)
    log.Write(log_kind::kRemote, "korvel/shop/relay/" + std::string(60000, 'r') + "/set");
  std::chrono::steady_clock::duration slowest{};
  for (int i = 0; i < 30000; ++i) {
    const auto before = std::chrono::steady_clock::now();
    log.Write(log_kind::kRemote,
              "korvel/shop/relay/2/set \"ON\": refused (flood " + std::to_string(i) + ")");
    slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
    if (i % 10000 == 0) log.Write(log_kind::kSend, "schedule 19:00:00 byte 0: written");
  }
  const std::string text = Slurp(dir / "korvel.log");
  EXPECT_LE(text.size(), 1048576u);
  EXPECT_EQ(Slurp(dir / "korvel.log.1"), "the one before\n");
  for (const char* line : {" START Korvel 1.0, PID 12\n", " LOAD /home/ann/porch.txt: 4 events\n",
                           " SEND on-load 18:00:00 byte 1: written (/dev/port)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  size_t sends = 0;
  for (size_t at = text.find(" SEND schedule "); at != std::string::npos;
       at = text.find(" SEND schedule ", at + 1))
    ++sends;
  EXPECT_EQ(sends, 3u);
  // The newest network line is there, and a note of what was left out.
  EXPECT_NE(text.find("refused (flood 29999)\n"), std::string::npos);
  EXPECT_NE(text.find(" older network lines ("), std::string::npos);
  EXPECT_EQ(text.find(" START "), text.find(" START Korvel"));  // still in its order: first
  EXPECT_LT(text.find(" START "), text.find(" LOAD "));
  RecordProperty("log_bytes_after_floods", static_cast<int>(text.size()));
  // The slowest line is one that compacted the log (read 1 MiB, wrote the kept lines).
  RecordProperty(
      "slowest_write_us",
      static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
}

// The schedule's own lines still rotate the log at 1 MiB, network lines among them or not.
TEST(EventLog, TheSchedulesOwnLinesStillRotateTheLog) {
  TempDir dir;
  FileEventLog log(dir.path(), FixedStamp);
  const std::string details = "schedule 18:00:00 byte 1: written (/dev/port)";
  const size_t lineBytes = std::string(FixedStamp()).size() + 6 + details.size() + 1;
  const size_t fit = 1048576 / lineBytes;
  for (size_t i = 0; i < fit; ++i) {
    log.Write(log_kind::kSend, details);
    if (i % 4 == 0) log.Write(log_kind::kNetwork, "connected to the MQTT broker 127.0.0.1:1883");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "korvel.log.1"));
  EXPECT_GE(std::filesystem::file_size(dir / "korvel.log.1"), 1048576u / 2);
}

TEST(EventLog, ALogThatCannotBeWrittenIsSaidOnceAndWritingGoesOn) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& path);
  } cases[] = {
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.spoil(dir / "korvel.log");
    FileEventLog log(dir.path(), FixedStamp);
    std::vector<std::string> said;
    log.onProblem = [&said](const std::string& text) { said.push_back(text); };
    log.Write(log_kind::kSend, "one");  // returns at once, even with no reader on the pipe
    log.Write(log_kind::kSend, "two");
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(dir / "korvel.log"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("not a regular file"), std::string::npos) << said[0];
    std::filesystem::remove(dir / "korvel.log");
    log.Write(log_kind::kSend, "three");
    EXPECT_EQ(Slurp(dir / "korvel.log"), "2026-12-23T18:00:00.004+01:00 SEND three\n") << c.what;
    EXPECT_EQ(said.size(), 1u);
  }
}

// How the previous run ended, read from the end of korvel.log (or korvel.log.1 when the run
// ended just after a rotation), before this run writes its first line.
struct PreviousCase {
  const char* name;
  std::optional<std::string> log;    // korvel.log's bytes; none: there is none
  std::optional<std::string> older;  // korvel.log.1's bytes; none: there is none
  PreviousRun::End end;
  const char* lastLine;  // "2026-12-23 18:00:00.00" of the last line that can be read; "" none
  const char* how;       // part of the plain words, "" for no check
};

void PrintTo(const PreviousCase& c, std::ostream* os) { *os << c.name; }

std::string DateTimeText(const std::optional<LocalDateTime>& t) {
  if (!t) return "";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t->year, t->month, t->day,
                t->hour, t->minute, t->second, t->hundredths);
  return buf;
}

class PreviousRunTest : public ::testing::TestWithParam<PreviousCase> {};

TEST_P(PreviousRunTest, TheLogsLastLineTellsHowThePreviousRunEnded) {
  const PreviousCase& c = GetParam();
  TempDir dir;
  if (c.log) dir.Write("korvel.log", *c.log);
  if (c.older) dir.Write("korvel.log.1", *c.older);
  FileEventLog log(dir.path(), FixedStamp);
  // This run's own first lines are not the previous run's.
  log.Write(log_kind::kStart, "Korvel 1.0, PID 42, directory /srv");
  log.Write(log_kind::kLoad, "/srv/SCHEDULE.TXT: 4 events");
  const PreviousRun run = log.PreviousRunEnd();
  EXPECT_EQ(run.end, c.end);
  EXPECT_EQ(DateTimeText(run.lastLine), c.lastLine);
  EXPECT_NE(run.how.find(c.how), std::string::npos) << run.how;
}

using std::string_literals::operator""s;

constexpr const char* kStart = "2026-12-23T17:42:45.768+01:00 START Korvel 1.0, PID 6438\n";
constexpr const char* kSend =
    "2026-12-23T17:42:56.576+01:00 SEND schedule 17:42:57 byte 2: written to 888 (0x378)\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PreviousRunTest, ::testing::Values(
    PreviousCase{"ExitIsOrderly", "x\n2026-12-23T17:43:29.004+01:00 END Exit\n", std::nullopt,
                 PreviousRun::End::Orderly, "2026-12-23 17:43:29.00", "END Exit"},
    PreviousCase{"SigtermIsOrderly", "2026-12-23T17:43:29.994+01:00 END SIGTERM\n", std::nullopt,
                 PreviousRun::End::Orderly, "2026-12-23 17:43:29.99", ""},
    PreviousCase{"NoTimeFileChosenIsOrderly",
                 "2026-12-23T17:43:29.004+01:00 END no time file was chosen\n", std::nullopt,
                 PreviousRun::End::Orderly, "2026-12-23 17:43:29.00", ""},
    PreviousCase{"AFailureIsNot", "2026-12-23T17:43:29.004+01:00 END failure: out of memory\n",
                 std::nullopt, PreviousRun::End::NotOrderly, "2026-12-23 17:43:29.00", "failure"},
    PreviousCase{"KillNineLeavesASendLast", "2026-12-23T17:40:00.000+01:00 END Exit\n"
                 "2026-12-23T17:42:45.768+01:00 START Korvel 1.0, PID 6438\n"
                 "2026-12-23T17:42:56.576+01:00 SEND schedule 17:42:57 byte 2: written\n",
                 std::nullopt, PreviousRun::End::NotOrderly, "2026-12-23 17:42:56.57",
                 "its last line is SEND at 2026-12-23T17:42:56.576+01:00, with no END after it"},
    PreviousCase{"ALineCutShort", "2026-12-23T17:42:45.768+01:00 START Korvel\n2026-12-23T17:4",
                 std::nullopt, PreviousRun::End::NotOrderly, "2026-12-23 17:42:45.76",
                 "cannot be read"},
    PreviousCase{"AnEndCutShort",
                 "2026-12-23T17:42:45.768+01:00 START Korvel\n2026-12-23T17:43:29.004+01:00 END Ex",
                 std::nullopt, PreviousRun::End::NotOrderly, "2026-12-23 17:42:45.76",
                 "cannot be read"},
    PreviousCase{"ZerosAfterAPowerCut", "2026-12-23T17:42:45.768+01:00 SEND x\n\0\0\0\0\0\0\0\0"s,
                 std::nullopt, PreviousRun::End::NotOrderly, "2026-12-23 17:42:45.76", "cannot be read"},
    PreviousCase{"NothingReadable", "garbage\n\x01\x02\n", std::nullopt, PreviousRun::End::NotOrderly,
                 "", "cannot be read"},
    PreviousCase{"NoLogAtAll", std::nullopt, std::nullopt, PreviousRun::End::None, "", ""},
    PreviousCase{"AnEmptyLog", "", std::nullopt, PreviousRun::End::None, "", ""},
    PreviousCase{"RotatedJustBeforeTheEnd", std::nullopt,
                 "2026-12-23T17:42:56.576+01:00 SEND schedule 17:42:57 byte 2: written\n",
                 PreviousRun::End::NotOrderly, "2026-12-23 17:42:56.57", "SEND"},
    PreviousCase{"AnEmptyNewLogAndAnOrderlyEndBefore", "",
                 "2026-12-23T17:43:29.004+01:00 END SIGTERM\n", PreviousRun::End::Orderly,
                 "2026-12-23 17:43:29.00", ""},
    PreviousCase{"ANewLogWithNothingReadableTakesTheTimeFromTheOlder", "\0\0\0\0"s,
                 "2026-12-23T17:42:56.576+01:00 SEND schedule 17:42:57 byte 2: written\n",
                 PreviousRun::End::NotOrderly, "2026-12-23 17:42:56.57", "cannot be read"},
    PreviousCase{"TheNewerLogDecides", "2026-12-24T06:00:00.100+01:00 END Exit\n",
                 "2026-12-23T17:42:56.576+01:00 SEND x\n", PreviousRun::End::Orderly,
                 "2026-12-24 06:00:00.10", ""},
    PreviousCase{"ABadStampIsNotALine", "2026-13-23T17:43:29.004+01:00 END Exit\n", std::nullopt,
                 PreviousRun::End::NotOrderly, "", "cannot be read"},
    PreviousCase{"AKindMustBeCapitals", "2026-12-23T17:43:29.004+01:00 end Exit\n", std::nullopt,
                 PreviousRun::End::NotOrderly, "", ""}),
    [](const ::testing::TestParamInfo<PreviousCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(PreviousRun, ALogThatCannotBeReadTellsAnEndNotInOrderWithNoTime) {
  TempDir dir;
  std::filesystem::create_directory(dir / "korvel.log");
  dir.Write("korvel.log.1", "2026-12-23T17:43:29.004+01:00 END Exit\n");
  FileEventLog log(dir.path(), FixedStamp);
  const PreviousRun run = log.PreviousRunEnd();
  EXPECT_EQ(run.end, PreviousRun::End::NotOrderly);
  EXPECT_FALSE(run.lastLine);
  EXPECT_EQ(run.how, "korvel.log cannot be read (it is not a regular file)");
}

// Only the log's end is read: a long log's last line decides, and its first line, cut by the
// window, is never taken for one.
TEST(PreviousRun, ALongLogIsReadFromItsEnd) {
  TempDir dir;
  std::string text;
  while (text.size() < 3 * FileEventLog::kTailBytes) text += kStart, text += kSend;
  text += "2026-12-23T23:59:59.999+01:00 SEND schedule 00:00:00 byte 0: written\n";
  dir.Write("korvel.log", text);
  FileEventLog log(dir.path(), FixedStamp);
  const PreviousRun run = log.PreviousRunEnd();
  EXPECT_EQ(run.end, PreviousRun::End::NotOrderly);
  EXPECT_EQ(DateTimeText(run.lastLine), "2026-12-23 23:59:59.99");
}

TEST(PreviousRun, ACutWindowsFirstLineIsNotRead) {
  // The window begins inside "...END Exit": read, it would pass for a whole line.
  const std::string tail = "3T17:43:29.004+01:00 END Exit\n\x01";
  EXPECT_FALSE(PreviousRunFromTail(tail, true).lastLine);
  EXPECT_EQ(PreviousRunFromTail("2026-12-23T17:43:29.004+01:00 END Exit\n", false).end,
            PreviousRun::End::Orderly);
}

// The first line of this run rotates the log: what is read is still the previous run's end.
TEST(PreviousRun, IsReadBeforeThisRunsFirstLineAlsoWhenThatLineRotatesTheLog) {
  TempDir dir;
  std::string text(1048576 - 100, 'x');  // the new line takes it past 1 MiB
  text += "\n2026-12-23T17:42:56.576+01:00 SEND schedule 17:42:57 byte 2: written\n";
  dir.Write("korvel.log", text);
  dir.Write("korvel.log.1", "2026-12-01T00:00:00.000+01:00 END Exit\n");
  FileEventLog log(dir.path(), FixedStamp);
  log.Write(log_kind::kStart, "Korvel 1.0, PID 42, directory /srv");
  ASSERT_EQ(Slurp(dir / "korvel.log.1"), text);  // rotated
  const PreviousRun run = log.PreviousRunEnd();
  EXPECT_EQ(run.end, PreviousRun::End::NotOrderly);
  EXPECT_EQ(DateTimeText(run.lastLine), "2026-12-23 17:42:56.57");
  // And a second run after this one, killed, sees this run's START as its last line.
  FileEventLog next(dir.path(), FixedStamp);
  EXPECT_EQ(DateTimeText(next.PreviousRunEnd().lastLine), "2026-12-23 18:00:00.00");
}

}  // namespace
}  // namespace korvel::test
