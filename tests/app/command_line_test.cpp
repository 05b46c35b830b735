// The command line: which arguments run the program, which print and end it, and what a wrong
// one is told.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace korvel::test {
namespace {

struct Outcome {
  std::optional<int> exit;
  std::string out, err;
};

Outcome Read(std::vector<const char*> args) {
  args.insert(args.begin(), "korvel");
  std::ostringstream out, err;
  Outcome o;
  o.exit = ReadCommandLine(static_cast<int>(args.size()), args.data(), out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(CommandLineTest, NoArgumentRunsTheProgramAndPrintsNothing) {
  const Outcome o = Read({});
  EXPECT_FALSE(o.exit.has_value());
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST(CommandLineTest, VersionIsTheBuildsVersionOnOneLine) {
  const Outcome o = Read({"--version"});
  ASSERT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "korvel " + std::string(ProgramVersion()) + "\n");
  EXPECT_EQ(o.err, "");
  // The build's version is a dotted number, never an empty or placeholder text.
  EXPECT_FALSE(ProgramVersion().empty());
  EXPECT_EQ(ProgramVersion().find_first_not_of("0123456789."), std::string::npos)
      << ProgramVersion();
}

TEST(CommandLineTest, HelpNamesBothOptionsAndTheSettingsFile) {
  const Outcome o = Read({"--help"});
  ASSERT_EQ(o.exit, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("usage: korvel\n", 0), 0u) << o.out;
  for (const char* word : {"--help", "--version", "korvel.ini", "korvel(1)"})
    EXPECT_NE(o.out.find(word), std::string::npos) << word;
  EXPECT_EQ(o.out.back(), '\n');
}

// Anything but exactly one of the two options: exit 2, nothing on stdout, one line on stderr
// that names the argument at fault (printable, whatever bytes it holds) and the usage.
TEST(CommandLineTest, AnythingElseIsOneUsageLineAndExitTwo) {
  struct Case {
    std::vector<const char*> args;
    const char* named;
  };
  const Case cases[] = {
      {{"-h"}, "\"-h\""},
      {{"--HELP"}, "\"--HELP\""},
      {{"--help=1"}, "\"--help=1\""},
      {{"--versio"}, "\"--versio\""},
      {{"help"}, "\"help\""},
      {{""}, "\"\""},
      {{"--"}, "\"--\""},
      {{"schedule.txt"}, "\"schedule.txt\""},
      {{"--help", "--version"}, "\"--version\""},
      {{"--version", "x"}, "\"x\""},
      {{"x", "--help"}, "\"x\""},
      {{"\x1b]0;title\x07"}, "\"\\x1b]0;title\\x07\""},
      {{"caf\xc3\xa9\n"}, "\"caf\\xc3\\xa9\\x0a\""},
  };
  for (const Case& c : cases) {
    const Outcome o = Read(c.args);
    SCOPED_TRACE(c.named);
    EXPECT_EQ(o.exit, kUsageExitStatus);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("korvel: unexpected argument ") + c.named +
                         "; usage: korvel [--help | --version]\n");
  }
}

// A standard output that takes nothing (a full disk, a closed pipe) is an error, not a success.
TEST(CommandLineTest, OutputThatCannotBeWrittenFails) {
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  for (const char* option : {"--help", "--version"}) {
    std::ostream out(&refusing);
    std::ostringstream err;
    const char* argv[] = {"korvel", option};
    EXPECT_EQ(ReadCommandLine(2, argv, out, err), 1) << option;
    EXPECT_EQ(err.str(), "korvel: cannot write to standard output\n") << option;
  }
}

}  // namespace
}  // namespace korvel::test
