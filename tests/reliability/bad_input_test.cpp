// Bad input for the time file and for korvel.ini, one row each: garbage, huge files, odd
// line ends, quotes and Ctrl-Z, things that are not files, links and odd names. Every row
// ends in a clear message or the result the file format gives, within a watchdog, in
// bounded memory, with nothing outside the schedule table, and korvel.ini never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "headless.h"
#include "settings/settings.h"
#include "textio/textio.h"

namespace korvel::test {
namespace {

// Ends the test program (SIGALRM's default action) when one row takes longer than this:
// a read that waits on a pipe or a device never returns.
constexpr unsigned kWatchdogSeconds = 20;

struct Watchdog {
  Watchdog() { alarm(kWatchdogSeconds); }
  ~Watchdog() { alarm(0); }
};

long PeakResidentKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

const std::string kPorch = "1\r\nPorch\r\n08:00:00 09:00:00\r\n";
const std::vector<std::string> kPorchTimes = {"08:00:00", "09:00:00"};
const std::vector<std::string> kPumpTimes = {"06:00:00", "06:15:00", "08:00:00", "09:00:00"};

// Nothing outside the table: every count within the 21 entries a row holds, and row 8 (which
// has no relay) never filled. (Out-of-order blocks may leave entries past a row's count; the
// builder does not read those.)
void ExpectTableSound(const ProgramState& s) {
  const ScheduleState& sch = s.schedule;
  for (int slot = 0; slot < 9; ++slot) {
    EXPECT_GE(sch.entryCounts[static_cast<size_t>(slot)], 0);
    EXPECT_LE(sch.entryCounts[static_cast<size_t>(slot)], kScheduleEntries);
  }
  for (const std::string& e : sch.table[8]) EXPECT_TRUE(e.empty());
}

// ---------------------------------------------------------------------------------------
// The time file

struct TimeFileCase {
  std::string name;
  // Makes the time file (or what stands at its name) and returns its path.
  std::function<std::string(const TempDir&)> make;
  // The failure number shown, or 0 when the file loads; several numbers for garbage, whose
  // result is whatever its items make of it.
  std::vector<int> failures;
  // The events after the load when the file itself loads (not checked when empty and a
  // failure is expected: then the fallback file's events are there).
  std::vector<std::string> times;
};
void PrintTo(const TimeFileCase& c, std::ostream* os) { *os << c.name; }

std::function<std::string(const TempDir&)> Bytes(std::string bytes) {
  return [bytes](const TempDir& d) { return d.Write("T.TXT", bytes); };
}

class TimeFileInput : public ::testing::TestWithParam<TimeFileCase> {};

TEST_P(TimeFileInput, GivesAClearMessageOrTheFormatsResult) {
  const TimeFileCase& c = GetParam();
  HeadlessProgram h;
  const std::string path = c.make(h.dir);
  const std::string good = h.dir.Write("GOOD.TXT", "1\r\nPump\r\n06:00:00 06:15:00\r\n");
  h.dir.Write("korvel.ini", CrLfLines({" 888", path, "no"}));
  // After a failure the user picks GOOD.TXT.
  h.p.fileDialog.answers.push_back({"GOOD.TXT", h.dir.path()});

  const long peakBefore = PeakResidentKiB();
  {
    Watchdog w;
    h.Start({2026, 6, 15, 7, 0, 0, 0});
  }
  const long grownKiB = PeakResidentKiB() - peakBefore;

  int shown = 0;
  for (const std::string& m : h.p.messages.shown) {
    const size_t at = m.find(" Error No.  ");
    if (at != std::string::npos) shown = std::stoi(m.substr(at + 12));
  }
  EXPECT_LE(h.p.messages.shown.size(), 1u);
  bool expected = false;
  for (int n : c.failures) expected = expected || n == shown;
  EXPECT_TRUE(expected) << "failure " << shown;
  if (shown == 0) {
    EXPECT_TRUE(h.p.fileDialog.calls.empty());
    if (!c.times.empty()) {
      EXPECT_EQ(h.p.form.List1.items(), c.times);
    }
  } else {
    // The fallback file was loaded and its path saved; korvel.ini still reads as settings.
    EXPECT_EQ(h.p.form.List1.items(), (std::vector<std::string>{"06:00:00", "06:15:00"}));
    EXPECT_EQ(ReadBytes(h.dir / "korvel.ini"),
              CrLfLines({"888", good, "no", "", "", "", "", "", "", "", "", "", ""}));
  }
  EXPECT_EQ(h.p.form.List1.Count(), h.p.form.List2.Count());
  EXPECT_TRUE(h.p.form.Timer1.enabled);
  ExpectTableSound(h.p.state);
  h.Tick();  // the schedule runs
  EXPECT_LT(grownKiB, 64 * 1024) << "peak resident size grew by " << grownKiB << " KiB";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeFileInput,
    ::testing::Values(
        TimeFileCase{"BinaryGarbage", Bytes(Garbage(4096, 1)), {0, 62, 340, 9}, {}},
        TimeFileCase{"BinaryGarbageWithLineEnds",
                     Bytes(Repeat(Garbage(40, 2) + "\r\n1\r\n", 100)), {0, 62, 340, 9}, {}},
        // Far too big for a schedule: refused before it is read (failure 7).
        TimeFileCase{"TenMegabytes", Bytes(kPorch + Repeat("08:00:00 09:00:00\r\n", 10 * 1024 * 1024 / 19)),
                     {7}, {}},
        // 100 000 empty lines after a schedule change nothing.
        TimeFileCase{"HundredThousandEmptyLines", Bytes(kPorch + Repeat("\r\n", 100000)), {0}, kPorchTimes},
        // 100 000 relay number items: each reads the next as its name and the one after as
        // its item; the last one has no name left (failure 62).
        TimeFileCase{"HundredThousandRelayNumbers", Bytes(Repeat("1\r\n", 100000)), {62}, {}},
        // 100 000 entries for one relay: the 22nd is refused (failure 9).
        TimeFileCase{"HundredThousandEntries", Bytes(kPorch + Repeat("10:00:00\r\n", 100000)), {9}, {}},
        // An entry line of half a megabyte: its first and last eight characters count.
        TimeFileCase{"VeryLongEntryLine",
                     Bytes("1\r\nPorch\r\n08:00:00" + std::string(500000, 'x') + "09:00:00\r\n"), {0},
                     kPorchTimes},
        TimeFileCase{"VeryLongName", Bytes("1\r\n" + std::string(900000, 'N') + "\r\n08:00:00 09:00:00\r\n"),
                     {0}, kPorchTimes},
        // NUL bytes are dropped.
        TimeFileCase{"NulBytes", Bytes(std::string("1\r\nPo\0rch\r\n08:00\0:00 09:00:00\0\r\n", 32)), {0},
                     kPorchTimes},
        TimeFileCase{"OnlyNulBytes", Bytes(std::string(1000, '\0')), {0}, {}},
        TimeFileCase{"CarriageReturnsOnly",
                     Bytes("1\rPorch\r08:00:00 09:00:00\r2\rPump\r06:00:00 06:15:00\r"), {0}, kPumpTimes},
        TimeFileCase{"LineFeedsOnly",
                     Bytes("1\nPorch\n08:00:00 09:00:00\n2\nPump\n06:00:00 06:15:00\n"), {0}, kPumpTimes},
        TimeFileCase{"MixedLineEnds",
                     Bytes("1\r\nPorch\n08:00:00 09:00:00\r2\nPump\r\n06:00:00 06:15:00\n\r"), {0},
                     kPumpTimes},
        // The quoted name runs to the end of the file; the item after it is missing.
        TimeFileCase{"UnterminatedQuote", Bytes("1\r\n\"Porch\r\n08:00:00 09:00:00\r\n"), {62}, {}},
        TimeFileCase{"UnterminatedQuoteInAnEntry", Bytes("1\r\nPorch\r\n\"08:00:00 09:00:00\r\n"), {0},
                     {"08:00:00", ":00:00\r\n"}},
        // Ctrl-Z ends the file: after a block, the rest is never read.
        TimeFileCase{"CtrlZAfterABlock", Bytes(kPorch + "\x1a" "2\r\nPump\r\n06:00:00 06:15:00\r\n"), {0},
                     kPorchTimes},
        // Inside a name: the file ends there, with the item after the name due (62).
        TimeFileCase{"CtrlZInAName", Bytes("1\r\nPo\x1arch\r\n08:00:00 09:00:00\r\n"), {62}, {}},
        TimeFileCase{"CtrlZInAnEntry", Bytes("1\r\nPorch\r\n08:00:00 0\x1a" "9:00:00\r\n"), {0},
                     {"08:00:00", ":00:00 0"}},
        TimeFileCase{"CtrlZFirst", Bytes("\x1a" + kPorch), {0}, {}},
        // Not files: refused as such (75), never read or waited on.
        TimeFileCase{"Directory", [](const TempDir& d) {
                       mkdir((d / "T.TXT").c_str(), 0755);
                       return d / "T.TXT";
                     }, {75}, {}},
        TimeFileCase{"Pipe", [](const TempDir& d) {
                       mkfifo((d / "T.TXT").c_str(), 0644);
                       return d / "T.TXT";
                     }, {75}, {}},
        TimeFileCase{"LinkToDevZero", [](const TempDir& d) {
                       if (symlink("/dev/zero", (d / "T.TXT").c_str()) != 0) ADD_FAILURE();
                       return d / "T.TXT";
                     }, {75}, {}},
        // A link that leads nowhere is a file that does not exist (53).
        TimeFileCase{"DanglingLink", [](const TempDir& d) {
                       if (symlink((d / "gone.txt").c_str(), (d / "T.TXT").c_str()) != 0) ADD_FAILURE();
                       return d / "T.TXT";
                     }, {53}, {}},
        // A name that is not UTF-8 is a name like any other.
        TimeFileCase{"NonUtf8Name", [](const TempDir& d) { return d.Write("\xff\xfe\x80.TXT", kPorch); },
                     {0}, kPorchTimes}),
    [](const ::testing::TestParamInfo<TimeFileCase>& p) { return p.param.name; });
// clang-format on

// ---------------------------------------------------------------------------------------
// korvel.ini

struct SettingsCase {
  std::string name;
  // Makes korvel.ini (or what stands at its name) in the directory.
  std::function<void(const TempDir&)> make;
  bool refused;  // not read: a message, saves refused, the thing at the name left as it is
  // For a file that is read: the setting lines expected (as many as given).
  std::vector<std::string> lines;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

std::function<void(const TempDir&)> Ini(std::string bytes) {
  return [bytes](const TempDir& d) { d.Write("korvel.ini", bytes); };
}

// What is at the name: the bytes of a file, the target of a link, or the kind of thing.
std::string Snapshot(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "<nothing>";
  if (S_ISLNK(st.st_mode)) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return "<link " + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) + ">";
  }
  if (S_ISDIR(st.st_mode)) return "<directory>";
  if (S_ISFIFO(st.st_mode)) return "<pipe>";
  return ReadBytes(path);
}

class SettingsInput : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsInput, IsReadOrRefusedAndNeverLost) {
  const SettingsCase& c = GetParam();
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  c.make(dir);
  const std::string ini = dir / "korvel.ini";
  const std::string before = Snapshot(ini);

  const long peakBefore = PeakResidentKiB();
  {
    Watchdog w;
    LoadSettings(p.state);
  }
  EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024);

  if (c.refused) {
    ASSERT_EQ(p.messages.shown.size(), 1u);
    EXPECT_NE(p.messages.shown[0].find("could not be read"), std::string::npos)
        << p.messages.shown[0];
    for (const std::string& l : p.state.settingLines) EXPECT_EQ(l, "");
    // A save of this run is refused and the thing at the name stays as it was.
    p.form.Text3.SetText(" 956");
    {
      Watchdog w;
      SaveSettings(p.state);
    }
    ASSERT_EQ(p.messages.shown.size(), 2u);
    EXPECT_NE(p.messages.shown[1].find("The settings were not saved."), std::string::npos);
    EXPECT_EQ(Snapshot(ini), before);
    return;
  }

  EXPECT_TRUE(p.messages.shown.empty()) << p.messages.shown[0];
  for (size_t i = 0; i < c.lines.size(); ++i)
    EXPECT_EQ(p.state.settingLines[i], c.lines[i]) << "line " << i;
  // Saving what was read loses nothing: the new file reads back as the same thirteen lines,
  // or the save is refused with a message and the old file stays.
  const auto read = p.state.settingLines;
  {
    Watchdog w;
    SaveSettings(p.state);
  }
  if (!p.messages.shown.empty()) {
    EXPECT_NE(p.messages.shown[0].find("The settings were not saved."), std::string::npos);
    EXPECT_EQ(Snapshot(ini), before);
  } else {
    TestProgram q;
    q.cwd.path = dir.path();
    LoadSettings(q.state);
    EXPECT_TRUE(q.messages.shown.empty());
    EXPECT_EQ(q.state.settingLines, read);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsInput,
    ::testing::Values(
        SettingsCase{"BinaryGarbage", Ini(Garbage(4096, 3)), false, {}},
        SettingsCase{"BinaryGarbageWithoutQuotes",
                     [](const TempDir& d) {
                       std::string g = Garbage(4096, 4);
                       for (char& ch : g)
                         if (ch == '"') ch = '\'';
                       d.Write("korvel.ini", g);
                     },
                     false, {}},
        // Far too big for settings: refused, never replaced.
        SettingsCase{"TenMegabytes", Ini(Repeat(" 888\r\n", 10 * 1024 * 1024 / 6)), true, {}},
        // Items past the thirteenth are ignored.
        SettingsCase{"HundredThousandLines", Ini(Repeat("956\r\n", 100000)), false,
                     std::vector<std::string>(13, "956")},
        SettingsCase{"VeryLongLine", Ini(" 888\r\n/t/" + std::string(600000, 'p') + ".txt\r\nyes\r\n"), false,
                     {"888", "/t/" + std::string(600000, 'p') + ".txt", "yes"}},
        SettingsCase{"NulBytes", Ini(std::string(" 8\08\08\r\n/a/b\0.txt\r\nyes\0\r\n", 25)), false,
                     {"888", "/a/b.txt", "yes"}},
        SettingsCase{"CarriageReturnsOnly", Ini(" 888\r/a/b.txt\ryes\r"), false, {"888", "/a/b.txt", "yes"}},
        SettingsCase{"LineFeedsOnly", Ini(" 888\n/a/b.txt\nyes\n"), false, {"888", "/a/b.txt", "yes"}},
        SettingsCase{"MixedLineEnds", Ini(" 888\n/a/b.txt\r\nyes\rno\n\r"), false,
                     {"888", "/a/b.txt", "yes", "no"}},
        // The quote runs to the end of the file: one item holding the rest, line ends and all.
        SettingsCase{"UnterminatedQuote", Ini(" 888\r\n\"/a/b.txt\r\nyes\r\n"), false,
                     {"888", "/a/b.txt\r\nyes\r\n", ""}},
        SettingsCase{"CtrlZInALine", Ini(" 888\r\n/a\x1a/b.txt\r\nyes\r\n"), false, {"888", "/a", ""}},
        SettingsCase{"CtrlZFirst", Ini("\x1a 888\r\n"), false, {"", "", ""}},
        SettingsCase{"Directory", [](const TempDir& d) { mkdir((d / "korvel.ini").c_str(), 0755); }, true, {}},
        SettingsCase{"Pipe", [](const TempDir& d) { mkfifo((d / "korvel.ini").c_str(), 0644); }, true, {}},
        SettingsCase{"LinkToDevZero",
                     [](const TempDir& d) {
                       if (symlink("/dev/zero", (d / "korvel.ini").c_str()) != 0) ADD_FAILURE();
                     },
                     true, {}},
        // A time-file path that is not UTF-8 is kept byte for byte.
        SettingsCase{"NonUtf8Path", Ini(" 888\r\n/t/\xff\xfe\x80.txt\r\nno\r\n"), false,
                     {"888", "/t/\xff\xfe\x80.txt", "no"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& p) { return p.param.name; });
// clang-format on

// A link that leads nowhere is a missing file: the defaults are written where it leads (the
// link stays a link), and read back.
TEST(SettingsInputLinks, DanglingLinkGetsTheDefaultsWhereItLeads) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  ASSERT_EQ(symlink((dir / "real.ini").c_str(), (dir / "korvel.ini").c_str()), 0);
  {
    Watchdog w;
    LoadSettings(p.state);
  }
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find("was not found"), std::string::npos);
  EXPECT_EQ(Snapshot(dir / "korvel.ini"), "<link " + (dir / "real.ini") + ">");
  EXPECT_EQ(ReadBytes(dir / "real.ini"), CrLfLines({" 888", "", "no"}));
  EXPECT_EQ(p.state.settingLines[0], "888");
  EXPECT_EQ(p.state.settingLines[2], "no");
}

// A link into a directory that does not exist: the defaults cannot be written; the program
// says so and goes on with them.
TEST(SettingsInputLinks, DanglingLinkIntoNowhereGoesOnWithTheDefaults) {
  TempDir dir;
  TestProgram p;
  p.cwd.path = dir.path();
  ASSERT_EQ(symlink((dir / "no/such/dir/real.ini").c_str(), (dir / "korvel.ini").c_str()), 0);
  LoadSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 2u);
  EXPECT_NE(p.messages.shown[1].find("could not be made"), std::string::npos);
  EXPECT_EQ(p.state.settingLines[0], "888");
  EXPECT_EQ(Snapshot(dir / "korvel.ini"), "<link " + (dir / "no/such/dir/real.ini") + ">");
}

// korvel.ini in a directory whose name is not UTF-8.
TEST(SettingsInputNames, DirectoryNameThatIsNotUtf8) {
  TempDir dir;
  const std::string odd = dir / "\xff\xfe\x80";
  ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
  WriteBytes(odd + "/korvel.ini", CrLfLines({" 956", "/t/a.txt", "yes"}));
  TestProgram p;
  p.cwd.path = odd;
  LoadSettings(p.state);
  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_EQ(p.form.Label1.caption, odd + "/korvel.ini");
  EXPECT_EQ(p.state.settingLines[0], "956");
  EXPECT_TRUE(p.form.mnSendp.checked);
  SaveSettings(p.state);
  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_EQ(ReadBytes(odd + "/korvel.ini"),
            CrLfLines({"956", "/t/a.txt", "yes", "", "", "", "", "", "", "", "", "", ""}));
}

}  // namespace
}  // namespace korvel::test
