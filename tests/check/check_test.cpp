// korvel-check on time files written to a temporary directory: what it says Korvel loads and
// builds, the warnings with their line numbers, the timeline, --at and the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "check/cli.h"
#include "check/lines.h"
#include "check/load_record.h"
#include "check/report.h"
#include "check/session.h"
#include "check/shown_text.h"
#include "check/time_text.h"
#include "check/warning_text.h"
#include "fakes/temp_dir.h"
#include "schedule/timefile.h"

namespace korvel::check {
namespace {

using test::TempDir;
using K = WarningKind;

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + end;
  return out;
}

const std::vector<std::string> kPorchPump = {"1",    "Porch lamp",        "18:00:00 23:30:00", "2",
                                             "Pump", "06:00:00 06:15:00", "18:00:00 18:15:00"};
const std::vector<std::pair<std::string, std::string>> kPorchPumpEvents = {{"06:00:00", " 2"},
                                                                           {"06:15:00", " 0"},
                                                                           {"18:00:00", " 3"},
                                                                           {"18:15:00", " 1"},
                                                                           {"23:30:00", " 0"}};

std::vector<std::string> ManyEntries(int n) {
  std::vector<std::string> lines = {"1", "Busy"};
  for (int i = 0; i < n; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:00:00 %02d:30:00", i, i);
    lines.push_back(buf);
  }
  return lines;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::pair<int, WarningKind>> warnings;        // line, kind, in line order
  std::vector<std::pair<std::string, std::string>> events;  // time text, byte text
  int status;
  int failure = 0;  // the failure number Korvel shows, for status 2
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// clang-format off
std::vector<Case> Cases() {
  return {
      {"PorchLampAndPump", Lines(kPorchPump), {}, kPorchPumpEvents, 0},
      {"LfOnly", Lines(kPorchPump, "\n"), {}, kPorchPumpEvents, 0},
      {"EmptyLinesAtTheEnd", Lines(kPorchPump) + "\r\n\r\n", {}, kPorchPumpEvents, 0},
      {"CrOnly", Lines(kPorchPump, "\r"), {{1, K::CrOnly}}, kPorchPumpEvents, 1},
      // Skipped by the loader as by the checker, whose line numbers stay those of the file.
      {"ByteOrderMark", "\xEF\xBB\xBF" + Lines(kPorchPump), {{1, K::ByteOrderMark}}, kPorchPumpEvents, 1},
      {"ByteOrderMarkAndAWarningOnLine1", "\xEF\xBB\xBF" + Lines({"01:00:00 02:00:00", "1", "Lamp", "03:00:00 04:00:00"}),
       {{1, K::ByteOrderMark}, {1, K::EntryBeforeBlock}},
       {{"03:00:00", " 1"}, {"04:00:00", " 0"}},
       1},
      {"ByteOrderMarkAndALaterWarning", "\xEF\xBB\xBF" + Lines({"1", "Lamp", "6:30:00 07:00:00"}),
       {{1, K::ByteOrderMark}, {3, K::EntryFormat}},
       {},
       1},
      // The empty line sends the next block to relay 1, over Porch lamp's entry.
      {"EmptyLineInside",
       Lines({"1", "Porch lamp", "18:00:00 23:30:00", "", "2", "Pump", "06:00:00 06:15:00"}),
       {{4, K::EmptyLine}, {5, K::WrongRelay}},
       {{"06:00:00", " 1"}, {"06:15:00", " 0"}},
       1},
      {"EmptyLineAfterName",
       Lines({"1", "Lamp", "", "18:00:00 23:30:00"}),
       {{3, K::EmptyLine}},
       {{"18:00:00", " 1"}, {"23:30:00", " 0"}},
       1},
      // x starts a block for relay 2 whose count never reaches the builder; Gamma goes to
      // relay 1.
      {"StrayOneCharacterLine",
       Lines({"1", "Alpha", "01:00:00 02:00:00", "x", "Beta", "03:00:00 04:00:00", "2", "Gamma",
              "05:00:00 06:00:00"}),
       {{4, K::StrayCharacter}, {7, K::WrongRelay}},
       {{"05:00:00", " 1"}, {"06:00:00", " 0"}},
       1},
      // Alpha has no entry: the 2 after it is dropped and Beta becomes an entry of relay 1.
      {"BlockWithoutEntries",
       Lines({"1", "Alpha", "2", "Beta", "01:00:00 02:00:00"}),
       {{1, K::NoEntries}, {4, K::EntryFormat}},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}, {"Beta", " 0"}},
       1},
      // 3, 1, 2: rows 0, 3 and 1; row 3 has no count, so the block of 1 is not built.
      {"BlocksOutOfOrder",
       Lines({"3", "Cellar", "01:00:00 02:00:00", "1", "Attic", "03:00:00 04:00:00", "2", "Barn",
              "05:00:00 06:00:00"}),
       {{1, K::BlockOrder}, {4, K::BlockOrder}},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}, {"05:00:00", " 2"}, {"06:00:00", " 0"}},
       1},
      {"RelayNumberTwice",
       Lines({"1", "A1", "01:00:00 02:00:00", "2", "B2", "03:00:00 04:00:00", "2", "C3",
              "05:00:00 06:00:00"}),
       {{7, K::BlockOrder}, {7, K::RelayNumberTwice}},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}, {"03:00:00", " 2"}, {"04:00:00", " 0"},
        {"05:00:00", " 4"}, {"06:00:00", " 0"}},
       1},
      {"RelayNumberZero",
       Lines({"1", "A1", "01:00:00 02:00:00", "0", "Zero", "03:00:00 04:00:00"}),
       {{4, K::RelayNumberRange}},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}, {"03:00:00", " 2"}, {"04:00:00", " 0"}},
       1},
      {"EntryBeforeFirstBlock",
       Lines({"01:00:00 02:00:00", "1", "Lamp", "03:00:00 04:00:00"}),
       {{1, K::EntryBeforeBlock}},
       {{"03:00:00", " 1"}, {"04:00:00", " 0"}},
       1},
      // Each half of a comma-split entry is an entry whose on and off times are equal.
      {"CommaInEntry",
       Lines({"1", "Lamp", "06:00:00,06:15:00"}),
       {{3, K::Comma}, {3, K::EntryFormat}, {3, K::EntryFormat}},
       {{"06:00:00", " 0"}, {"06:15:00", " 0"}},
       1},
      {"CommaInName",
       Lines({"1", "Lamp, porch", "06:00:00 06:15:00"}),
       {{2, K::Comma}, {2, K::EntryFormat}},
       {{"06:00:00", " 1"}, {"06:15:00", " 0"}, {"porch", " 0"}},
       1},
      {"OddTimes",
       Lines({"1", "Lamp", "6:30:00 07:00:00", "08:00:00 24:00:00", "09:00:00 09:00:00",
              "10:00:00 10:61:00"}),
       {{3, K::EntryFormat}, {4, K::NeverDue}, {5, K::EqualTimes}, {6, K::EntryFormat}},
       {{"07:00:00", " 0"}, {"08:00:00", " 1"}, {"09:00:00", " 0"}, {"10:00:00", " 1"},
        {"10:61:00", " 0"}, {"24:00:00", " 0"}, {"6:30:00 ", " 1"}},
       1},
      {"Names",
       Lines({"1", "", "01:00:00 02:00:00", "2", "A name of twenty-two", "03:00:00 04:00:00", "3",
              "05:00:00 06:00:00", "07:00:00 08:00:00"}),
       {{2, K::NameEmpty}, {5, K::NameTooLong}, {8, K::NameLooksOdd}},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}, {"03:00:00", " 2"}, {"04:00:00", " 0"},
        {"07:00:00", " 4"}, {"08:00:00", " 0"}},
       1},
      // On before midnight, off in the morning: on through the events before 06:00.
      {"Overnight",
       Lines({"1", "Night", "22:00:00 06:00:00", "2", "Day", "12:00:00 13:00:00"}),
       {},
       {{"06:00:00", " 0"}, {"12:00:00", " 2"}, {"13:00:00", " 0"}, {"22:00:00", " 1"}},
       0},
      // Seventeen characters as the window counts them: the cut sequence at the end is one.
      {"NameEndingInACutCharacter", Lines({"1", std::string(16, 'N') + "\xe2\x82", "01:00:00 02:00:00"}),
       {},
       {{"01:00:00", " 1"}, {"02:00:00", " 0"}},
       0},
      {"EmptyFile", "", {{1, K::NoEntries}}, {}, 1},
      {"OnlyEmptyLines", "\r\n\r\n", {{1, K::NoEntries}}, {}, 1},
      {"TwentyOneEntries", Lines(ManyEntries(21)), {}, {}, 0},
      {"TwentyTwoEntries", Lines(ManyEntries(22)), {{24, K::TooManyEntries}}, {}, 2, 9},
      {"RelayNineThenAnotherBlock",
       Lines({"1", "A1", "01:00:00 02:00:00", "9", "Nine", "03:00:00 04:00:00", "2", "B2",
              "05:00:00 06:00:00"}),
       {{4, K::RelayNumberRange}, {8, K::NoRelay}},
       {},
       2,
       340},
      // Entries that follow the calendar are no fault; their near misses are.
      {"SunTimesAndDayLists",
       Lines({"1", "Sign", "SS+00:30 23:00:00", "2", "Shop", "07:00:00 Mon..Fri 18:00:00", "3", "Porch", "sr-00:15 Sat sun 23:00:00"}),
       {}, {}, 0},
      {"SunTimeNearMiss", Lines({"1", "Sign", "SS+0:30 23:00:00", "2", "Lamp", "ss-00:30 SS+1:00"}),
       {{3, K::SunTimeFormat}, {6, K::SunTimeFormat}}, {}, 1},
      {"DayListNearMiss", Lines({"1", "Shop", "07:00:00 Mon-Fri 18:00:00", "2", "Pump", "06:00:00 Monday 07:00:00"}),
       {{3, K::DayListFormat}, {6, K::DayListFormat}},
       {{"06:00:00", " 2"}, {"07:00:00", " 1"}, {"18:00:00", " 0"}},
       1},
      {"ANoteBetweenTheTimes", Lines({"1", "Shop", "07:00:00 to 18:00:00"}), {},
       {{"07:00:00", " 1"}, {"18:00:00", " 0"}}, 0},
      {"EndsAfterName", Lines({"1", "Lamp"}), {{1, K::EndsInsideBlock}}, {}, 2, 62},
      {"EndsAfterNumber", Lines({"1", "Lamp", "01:00:00 02:00:00", "2"}),
       {{4, K::EndsInsideBlock}}, {}, 2, 62},
  };
}
// clang-format on

class CheckTable : public testing::TestWithParam<Case> {};

TEST_P(CheckTable, WarningsEventsAndStatus) {
  const Case& c = GetParam();
  TempDir dir;
  dir.Write("TIME.TXT", c.bytes);
  const CheckResult r = Check("TIME.TXT", dir.path(), std::nullopt);

  std::vector<std::pair<int, WarningKind>> warnings;
  for (const Finding& f : r.findings) warnings.emplace_back(f.line, f.kind);
  EXPECT_EQ(warnings, c.warnings);
  for (const Warning& w : WarningsOf(r.findings)) {
    EXPECT_FALSE(w.text.empty());
    EXPECT_FALSE(w.fix.empty());
  }
  EXPECT_EQ(r.Status(), c.status);
  if (c.status == 2) {
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->number, c.failure);
    EXPECT_NE(r.failure->message.find(" Error No.  " + std::to_string(c.failure)),
              std::string::npos);
    return;
  }
  ASSERT_FALSE(r.failure) << r.failure->message;
  if (!c.events.empty()) {
    std::vector<std::pair<std::string, std::string>> events;
    for (const EventRow& e : r.events) events.emplace_back(e.time, e.byteText);
    EXPECT_EQ(events, c.events);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CheckTable, testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CheckLoad, TwentyOneEntriesAllLoaded) {
  TempDir dir;
  dir.Write("T.TXT", Lines(ManyEntries(21)));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(r.relays[0].count, 21);
  EXPECT_EQ(r.events.size(), 42u);
  EXPECT_EQ(r.events.back().time, "20:30:00");
}

TEST(CheckLoad, RelaysAsTheLoaderFillsThem) {
  TempDir dir;
  dir.Write("T.TXT", Lines(kPorchPump));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(r.relays[0].name, "Porch lamp");
  EXPECT_EQ(r.relays[1].name, "Pump");
  EXPECT_EQ(r.relays[2].name, "Relay No. 3");
  ASSERT_EQ(r.relays[1].entries.size(), 2u);
  EXPECT_EQ(r.relays[1].entries[1].on, "18:00:00");
  EXPECT_EQ(r.relays[1].entries[1].off, "18:15:00");
  EXPECT_TRUE(r.relays[1].entries[1].read);
  EXPECT_TRUE(r.relays[2].entries.empty());
}

// The block of 1 lands in row 3, whose count stays 0: the table holds it, the builder does
// not read it, and the report says so.
TEST(CheckLoad, EntriesTheBuilderDoesNotRead) {
  TempDir dir;
  dir.Write("T.TXT", Lines({"3", "Cellar", "01:00:00 02:00:00", "1", "Attic", "03:00:00 04:00:00",
                            "2", "Barn", "05:00:00 06:00:00"}));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  ASSERT_EQ(r.relays[3].entries.size(), 1u);
  EXPECT_FALSE(r.relays[3].entries[0].read);
  EXPECT_EQ(r.relays[3].name, "Attic");
  EXPECT_NE(FormatReport(r, false).find("03:00:00  04:00:00 not read"), std::string::npos);
}

// What the loader reports as it reads: each item with its role, row and place, from where
// its reading began; then the failure that ended the load.
TEST(CheckLoadRecord, EveryItemWithItsRoleRowAndPlace) {
  struct Expected {
    ItemRole role;
    std::string text;
    int row, index;
  };
  using R = ItemRole;
  const std::vector<Expected> expected = {
      {R::kRelayNumber, "1", 0, 0},  {R::kName, "Lamp", 0, 0},
      {R::kSkipped, "", 0, 0},       {R::kEntry, "06:00:00 07:00:00", 0, 0},
      {R::kRelayNumber, "2", 1, 0},  {R::kName, "Pump", 1, 0},
      {R::kSkipped, "3", 1, 0},      {R::kEntry, "Heater", 1, 0},
      {R::kEntry, "08:00:00", 1, 1}, {R::kEntry, "09:00:00", 1, 2},
      {R::kEmpty, "", 1, 0},         {R::kRelayNumber, "4", 0, 0},
      {R::kName, "Fan", 0, 0}};
  TempDir dir;
  const std::string bytes = Lines({"1", "Lamp", "", "06:00:00 07:00:00", "2", "Pump", "3", "Heater",
                                   "08:00:00,09:00:00", "", "4", "Fan"});
  dir.Write("T.TXT", bytes);
  Session session("T.TXT", dir.path());
  LoadRecord record;
  const SessionLoad load = session.Load(&record);
  ASSERT_TRUE(record.read());
  EXPECT_EQ(record.bytes(), bytes);
  ASSERT_EQ(record.items().size(), expected.size());
  size_t after = 0;  // items follow one another through the bytes
  for (size_t i = 0; i < expected.size(); ++i) {
    const LoadRecord::Item& item = record.items()[i];
    EXPECT_EQ(item.role, expected[i].role) << i;
    EXPECT_EQ(item.text, expected[i].text) << i;
    EXPECT_EQ(item.row, expected[i].row) << i;
    EXPECT_EQ(item.index, expected[i].index) << i;
    EXPECT_EQ(item.begin, after) << i;
    EXPECT_EQ(bytes.compare(item.begin, item.text.size(), item.text), 0) << i;
    after = item.end;
  }
  EXPECT_EQ(after, bytes.size());  // it ends where the item after Fan's name is due
  ASSERT_FALSE(load.ok);
  EXPECT_EQ(record.failure(), kInputPastEndOfFile);
}

// The warnings are about the bytes Korvel loaded, read once: a file rewritten after the load
// (here, as a second read of it would begin) does not change them. A checker that read the
// file again for its warnings reported on the rewritten file while its events came from the
// first.
TEST(CheckLoad, WarningsAreAboutTheBytesLoaded) {
  TempDir dir;
  dir.Write("T.TXT",
            Lines({"1", "Porch lamp", "18:00:00 23:30:00", "", "2", "Pump", "06:00:00 06:15:00"}));
  int reads = 0;
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt, [&](int) {
    if (++reads == 2) dir.Write("T.TXT", Lines(kPorchPump));
  });
  EXPECT_EQ(reads, 1);
  std::vector<std::pair<int, WarningKind>> warnings;
  for (const Finding& f : r.findings) warnings.emplace_back(f.line, f.kind);
  EXPECT_EQ(warnings,
            (std::vector<std::pair<int, WarningKind>>{{4, K::EmptyLine}, {5, K::WrongRelay}}));
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].time, "06:00:00");
}

TEST(CheckTimeline, GoldenSmallFile) {
  TempDir dir;
  dir.Write("T.TXT",
            Lines({"1", "Lamp", "18:00:00 23:30:00", "2", "Heater", "22:00:00 06:00:00"}, "\n"));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  ASSERT_FALSE(r.failure);
  const std::string expected =
      "Day timeline: a cell a half hour, # on at its start\n"
      "                      00    03    06    09    12    15    18    21    24\n"
      "                      |-+-+-|-+-+-|-+-+-|-+-+-|-+-+-|-+-+-|-+-+-|-+-+-|\n"
      "  1 Lamp              ....................................###########.\n"
      "  2 Heater            ############................................####\n";
  EXPECT_EQ(FormatTimeline(r, false), expected);
}

// The timeline follows the event bytes, so an overnight entry is on after midnight even
// though another relay's morning events come first in the day.
TEST(CheckTimeline, OvernightOnAcrossMidnight) {
  TempDir dir;
  dir.Write("T.TXT", Lines({"1", "Night", "22:00:00 06:00:00", "2", "Early", "02:00:00 03:00:00"}));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  for (int cell : {0, 4, 6, 11, 44, 47})
    EXPECT_TRUE(r.timeline[static_cast<size_t>(cell)] & 1) << cell;
  for (int cell : {12, 30, 43}) EXPECT_FALSE(r.timeline[static_cast<size_t>(cell)] & 1) << cell;
  EXPECT_EQ(r.timeline[4], 3);  // 02:00: both on
}

// Events: 06:00 " 0", 12:00 " 2", 13:00 " 0", 22:00 " 1" (relay 1 on overnight).
const std::vector<std::string> kNightDay = {"1", "Night", "22:00:00 06:00:00",
                                            "2", "Day",   "12:00:00 13:00:00"};
// Events: 06:00 " 2", 06:15 " 0", 18:00 " 1", 24:00:00 " 0"; the last never comes due.
const std::vector<std::string> kLamp2400 = {"1", "Lamp", "18:00:00 24:00:00",
                                            "2", "Pump", "06:00:00 06:15:00"};

struct AtCase {
  const char* name;
  const char* at;
  int current;
  int previousByte;
  const char* previousTime;
  const char* countdown;
  std::vector<std::string> file = kNightDay;
};

void PrintTo(const AtCase& c, std::ostream* os) { *os << c.name; }

class CheckAt : public testing::TestWithParam<AtCase> {};

TEST_P(CheckAt, CurrentEventPreviousByteAndCountdown) {
  const AtCase& c = GetParam();
  TempDir dir;
  dir.Write("T.TXT", Lines(c.file));
  const CheckResult r = Check("T.TXT", dir.path(), ParseTimeOfDay(c.at));
  ASSERT_TRUE(r.at);
  EXPECT_EQ(r.at->current, c.current);
  ASSERT_TRUE(r.at->previousByte);
  EXPECT_EQ(*r.at->previousByte, c.previousByte);
  EXPECT_EQ(r.at->previousTime, c.previousTime);
  EXPECT_EQ(r.at->countdown, c.countdown);
  EXPECT_EQ(r.at->nextTime, r.events[static_cast<size_t>(c.current)].time);
  EXPECT_TRUE(r.at->tickBytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Times, CheckAt,
    testing::Values(AtCase{"BeforeTheFirst", "03:00:00", 0, 1, "22:00:00", "03:00:00"},
                    AtCase{"BetweenEvents", "12:30:00", 2, 2, "12:00:00", "00:30:00"},
                    AtCase{"InAnEventsSecond", "12:00:00", 2, 2, "12:00:00", "01:00:00"},
                    AtCase{"AfterTheLast", "23:00:00", 0, 1, "22:00:00", "07:00:00"},
                    // 24:00:00 is passed over: the step back from 06:00 takes 18:00.
                    AtCase{"AfterTheLastDueBeforeANeverDue", "20:00:00", 0, 1, "18:00:00",
                           "10:00:00", kLamp2400},
                    AtCase{"BeforeTheFirstWithANeverDueLast", "03:00:00", 0, 1, "18:00:00",
                           "03:00:00", kLamp2400}),
    [](const auto& p) { return std::string(p.param.name); });

// A lamp switched off at "24:00:00" stays on overnight in the timeline, as in the program.
TEST(CheckTimeline, NeverDueOffTimeLeavesTheRelayOnOvernight) {
  TempDir dir;
  dir.Write("T.TXT", Lines(kLamp2400));
  const CheckResult r = Check("T.TXT", dir.path(), std::nullopt);
  ASSERT_FALSE(r.failure);
  for (int cell = 0; cell < kTimelineCells; ++cell) {
    const bool lampOn = cell < 12 || cell >= 36;  // before 06:00, from 18:00
    EXPECT_EQ(r.timeline[static_cast<size_t>(cell)] & 1, lampOn ? 1 : 0) << cell;
  }
  EXPECT_EQ(r.timeline[12], 2);  // 06:00: the pump
}

// Only times that never come due: nothing in the timeline, and --at says nothing is sent.
TEST(CheckAtNeverDue, OnlyNeverDueTimesSendNothing) {
  TempDir dir;
  dir.Write("T.TXT", Lines({"1", "Lamp", "25:00:00 24:00:00"}));
  const CheckResult r = Check("T.TXT", dir.path(), ParseTimeOfDay("20:00:00"));
  ASSERT_TRUE(r.at);
  EXPECT_FALSE(r.at->anyDue);
  EXPECT_FALSE(r.at->previousByte);
  EXPECT_TRUE(r.at->tickBytes.empty());
  for (int byte : r.timeline) EXPECT_EQ(byte, 0);
  EXPECT_NE(FormatReport(r, false).find("No event can come due"), std::string::npos);
}

// Loaded in the second of the only event: the first tick sends it at once.
TEST(CheckAtSingle, FirstTickSendsTheOnlyEventDueNow) {
  TempDir dir;
  dir.Write("T.TXT", Lines({"1", "Lamp", "08:00:00 08:00:00"}));
  const CheckResult r = Check("T.TXT", dir.path(), ParseTimeOfDay("08:00:00"));
  ASSERT_TRUE(r.at);
  EXPECT_EQ(r.at->tickBytes, std::vector<int>{0});
  EXPECT_EQ(r.at->countdown, "00:00:00");
}

TEST(CheckParse, TimeOfDay) {
  EXPECT_EQ(ParseTimeOfDay("00:00:00"), 0);
  EXPECT_EQ(ParseTimeOfDay("23:59:59"), 86399);
  for (const char* bad : {"24:00:00", "6:30:00", "12:60:00", "12:00", "12:00:00 ", ""})
    EXPECT_FALSE(ParseTimeOfDay(bad)) << bad;
}

TEST(CheckLines, LineEndsOfEveryKind) {
  LineIndex lines(std::string_view("a\r\nb\rc\nd"));
  EXPECT_EQ(lines.LineOf(0), 1);
  EXPECT_EQ(lines.LineOf(3), 2);
  EXPECT_EQ(lines.LineOf(5), 3);
  EXPECT_EQ(lines.LineOf(7), 4);
  EXPECT_EQ(lines.LastLine(), 4);
}

TEST(CheckText, ControlBytesAndBadUtf8AreShownAsPlaceholders) {
  EXPECT_EQ(Printable("a\x1b[31mb"), "a?[31mb");
  EXPECT_EQ(Printable("\xff"
                      "x"),
            "?x");
  EXPECT_EQ(Printable("Gew\xc3\xa4"
                      "chs"),
            "Gew\xc3\xa4"
            "chs");
  EXPECT_EQ(Cells("Gew\xc3\xa4"
                  "chs"),
            7);
}

// The checker shows a text as the window draws it (platform/utf8.h), one cell a character,
// '?' for the window's placeholder.
TEST(CheckText, ShownAsTheWindowDrawsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xe2\x82"
       "x",
       "?x"},                                    // a cut sequence is one character
      {"\xc0\x80", "?"},                         // so is an overlong one
      {"\xff\x80\x80", "???"},                   // bytes that begin no sequence: one each
      {"\xee\x80\x80", "?"},                     // U+E000, private use
      {"\xe2\x8c\x9a", "?"},                     // U+231A, two cells wide
      {"\xef\xb8\x90", "?"},                     // U+FE10, two cells wide
      {"\xd2\x83", "?"},                         // U+0483, combining
      {"\xef\xbf\xbe", "?"},                     // U+FFFE, not a character
      {"\xe4\xb7\x80", "\xe4\xb7\x80"},          // U+4DC0, one cell
      {"\xe3\x80\xbf", "\xe3\x80\xbf"},          // U+303F, one cell
      {"\xf0\x9f\xac\x80", "\xf0\x9f\xac\x80"},  // U+1FB00, one cell
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(Printable(text), shown) << testing::PrintToString(text);
    EXPECT_EQ(Cells(text), Cells(shown)) << testing::PrintToString(text);
    EXPECT_EQ(FirstCells(text + "yz", Cells(shown) + 1), shown + "y")
        << testing::PrintToString(text);
  }
}

// --- The command line -------------------------------------------------------------------

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunArgs(const std::vector<std::string>& args, const std::string& cwd, bool terminal = false,
                bool noColor = false, const Environment& base = {}) {
  std::ostringstream out, err;
  Environment env = base;
  env.cwd = cwd;
  env.stdoutIsTerminal = terminal;
  env.noColor = noColor;
  const int status = RunCommandLine(args, env, out, err);
  return {status, out.str(), err.str()};
}

void ExpectWithin80Columns(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) EXPECT_LE(Cells(line), 80) << line;
}

TEST(CheckCommandLine, VersionHelpAndUsage) {
  EXPECT_EQ(RunArgs({"--version"}, "/").out, "korvel-check 1.0\n");
  const Outcome help = RunArgs({"--help"}, "/");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("half hour"), std::string::npos);
  ExpectWithin80Columns(help.out);
  EXPECT_EQ(RunArgs({}, "/").status, 2);
  EXPECT_EQ(RunArgs({"--frobnicate", "X"}, "/").status, 2);
  EXPECT_EQ(RunArgs({"A", "B"}, "/").status, 2);
  const Outcome badAt = RunArgs({"X.TXT", "--at", "25:00:00"}, "/");
  EXPECT_EQ(badAt.status, 2);
  EXPECT_TRUE(badAt.out.empty());
}

TEST(CheckCommandLine, MissingFileIsKorvelsFailureOnStandardError) {
  TempDir dir;
  const Outcome r = RunArgs({"NOPE.TXT"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find(" TIME File not found or TIME file read error,"), std::string::npos);
  EXPECT_NE(r.err.find(" Error No.  53"), std::string::npos);
  EXPECT_EQ(r.err.find("User push cancel"), std::string::npos);
}

TEST(CheckCommandLine, ReportSectionsInOrderAndTheStatus) {
  TempDir dir;
  dir.Write("P.TXT",
            Lines({"1", "Lamp", "18:00:00 23:30:00", "", "2", "Pump", "06:00:00 06:15:00"}));
  const Outcome r = RunArgs({"P.TXT", "--at", "06:10:00"}, dir.path());
  EXPECT_EQ(r.status, 1);
  size_t last = 0;
  for (const char* heading : {"Relays as loaded", "Events as built", "Day timeline", "At 06:10:00",
                              "Warnings: 2", "line 4:", "line 5:"}) {
    const size_t at = r.out.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    EXPECT_GT(at, last) << heading;
    last = at;
  }
  ExpectWithin80Columns(r.out);
}

// A file that follows the calendar shows the plan of one date: today's, --date's or --at's,
// with the site, that day's sunrise and sunset, and each entry as resolved.
TEST(CheckCommandLine, TheDaysPlanOfTodayOrOfTheDateAsked) {
  TempDir dir;
  dir.Write("C.TXT",
            Lines({"1", "Sign", "SS+00:30 23:00:00", "2", "Shop", "07:00:00 Mon..Fri 18:00:00"}));
  Environment base;
  base.today = {2026, 12, 25};  // a Friday
  base.site = "the test's site";
  base.sun = [](const LocalDate& d) { return SunTimesOfDay{8 * 3600, 16 * 3600 + d.day * 60}; };
  const Outcome friday = RunArgs({"C.TXT"}, dir.path(), false, false, base);
  EXPECT_EQ(friday.status, 0) << friday.err;
  for (const char* line :
       {"The plan of 2026-12-25 (Friday)",
        "Sun: sunrise 08:00:00, sunset 16:25:00; the test's site.",
        "SS+00:30  23:00:00 = 16:55:00  23:00:00", "07:00:00  18:00:00 Mon..Fri only\n",
        "Events of 2026-12-25 (Friday): 4"})
    EXPECT_NE(friday.out.find(line), std::string::npos) << line << "\n" << friday.out;

  const Outcome saturday =
      RunArgs({"C.TXT", "--date", "2026-12-26"}, dir.path(), false, false, base);
  EXPECT_NE(saturday.out.find("Events of 2026-12-26 (Saturday): 2"), std::string::npos)
      << saturday.out;
  const Outcome at = RunArgs({"C.TXT", "--at", "2026-12-28T06:00"}, dir.path(), false, false, base);
  EXPECT_NE(at.out.find("Events of 2026-12-28 (Monday): 4"), std::string::npos) << at.out;
  EXPECT_NE(at.out.find("At 06:00:00"), std::string::npos) << at.out;
  ExpectWithin80Columns(friday.out);

  // Polar night at the site: no sunset that day, so the sun entry is left out and said.
  base.sun = [](const LocalDate&) { return SunTimesOfDay{}; };
  const Outcome polar = RunArgs({"C.TXT"}, dir.path(), false, false, base);
  EXPECT_NE(polar.out.find("sunrise none that day, sunset none that day"), std::string::npos)
      << polar.out;
  EXPECT_NE(polar.out.find("relay 1's entry \"SS+00:30 23:00:00\" is left out on 2026-12-25"),
            std::string::npos)
      << polar.out;
  EXPECT_NE(polar.out.find("Events of 2026-12-25 (Friday): 2"), std::string::npos) << polar.out;

  base.sun = nullptr;
  base.site.clear();
  const Outcome nowhere = RunArgs({"C.TXT"}, dir.path(), false, false, base);
  EXPECT_NE(nowhere.out.find("Sun: no position is known"), std::string::npos) << nowhere.out;
  EXPECT_NE(nowhere.out.find("is left out on 2026-12-25"), std::string::npos) << nowhere.out;

  for (const char* bad : {"2026-02-29", "2026-13-01", "26-12-25", "tomorrow"}) {
    const Outcome r = RunArgs({"C.TXT", "--date", bad}, dir.path());
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--date takes a date YYYY-MM-DD"), std::string::npos) << r.err;
  }
}

TEST(CheckCommandLine, ColourOnlyOnATerminalWithoutNoColor) {
  TempDir dir;
  dir.Write("P.TXT", Lines(kPorchPump));
  EXPECT_NE(RunArgs({"P.TXT"}, dir.path(), true, false).out.find("\x1b["), std::string::npos);
  EXPECT_EQ(RunArgs({"P.TXT"}, dir.path(), true, true).out.find("\x1b["), std::string::npos);
  EXPECT_EQ(RunArgs({"P.TXT"}, dir.path(), false, false).out.find("\x1b["), std::string::npos);
}

TEST(CheckCommandLine, HostileNamesStayWithin80ColumnsAndPrintable) {
  TempDir dir;
  dir.Write("H.TXT", Lines({"1", "\"" + std::string(200, 'W') + "\x1b]0;x\x07\"",
                            "01:00:00 02:00:00", "2", "B2", std::string(120, '9') + " 02:00:00"}));
  const Outcome r = RunArgs({"H.TXT", "--at", "01:30:00"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  ExpectWithin80Columns(r.out);
}

TEST(CheckExamples, EveryExampleLoadsWithoutWarnings) {
  // ctest names the source tree; run by hand, this file's own place gives it.
  const char* env = std::getenv("KORVEL_TEST_SOURCE_DIR");
  const std::string source =
      env ? env
          : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source + "/examples")) {
    ++files;
    const Outcome r = RunArgs({entry.path().string(), "--at", "12:00:00"}, "/");
    EXPECT_EQ(r.status, 0) << entry.path() << r.out << r.err;
    EXPECT_NE(r.out.find("Warnings: none"), std::string::npos) << entry.path();
    EXPECT_NE(r.out.find("Time to go"), std::string::npos) << entry.path();
    ExpectWithin80Columns(r.out);
  }
  EXPECT_GE(files, 3);
}

}  // namespace
}  // namespace korvel::check
