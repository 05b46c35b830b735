// The event log file: the line format, plain ASCII, rotation at 1 MiB, and a log that cannot
// be written said once while writing goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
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
      {"\xE2\x82", "??"},       // a cut sequence: each byte
      {"\xF0\x9F\x92\xA1!", "?!"},
      {"\x7F", "?"},
  };
  for (const Row& r : rows) EXPECT_EQ(LogText(r.in), r.out) << r.in;
}

TEST(EventLog, At1MiBTheLogMovesToDotOneAndANewOneBegins) {
  TempDir dir;
  const std::string old(FileEventLog::kRotateBytes - 10, 'x');
  dir.Write("korvel.log", old);
  dir.Write("korvel.log.1", "the one before\n");
  FileEventLog log(dir.path(), FixedStamp);
  log.Write(log_kind::kEnd, "exit");
  EXPECT_EQ(Slurp(dir / "korvel.log.1"), old);
  EXPECT_EQ(Slurp(dir / "korvel.log"), "2026-12-23T18:00:00.004+01:00 END exit\n");
  log.Write(log_kind::kStart, "again");
  EXPECT_EQ(Slurp(dir / "korvel.log.1"), old);  // not rotated again below the limit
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

}  // namespace
}  // namespace korvel::test
