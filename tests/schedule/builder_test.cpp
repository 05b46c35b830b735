// The event-list builder on schedule tables set up directly.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fakes.h"
#include "schedule/builder.h"

namespace korvel::test {
namespace {

struct Row {
  int row;
  std::vector<std::string> entries;
  int count = -1;  // -1: the number of entries
};

struct BuildCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<std::string> times;
  std::vector<std::string> bytes;
};

// Test names in failure reports instead of the bytes of the case.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

std::vector<BuildCase> Cases() {
  return {
      {"WorkedExample",
       {{0, {"06:30:00 07:15:00"}}, {2, {"07:00:00 09:00:00"}}},
       {"06:30:00", "07:00:00", "07:15:00", "09:00:00"},
       {" 1", " 5", " 4", " 0"}},
      {"NoEntries", {}, {}, {}},
      {"SingleEntryRowZero", {{0, {"08:00:00 17:00:00"}}}, {"08:00:00", "17:00:00"}, {" 1", " 0"}},
      {"SingleEntryRowSeven",
       {{7, {"08:00:00 17:00:00"}}},
       {"08:00:00", "17:00:00"},
       {" 128", " 0"}},
      {"SameTimeSeveralRelaysIsOneEvent",
       {{0, {"08:00:00 12:00:00"}}, {1, {"08:00:00 13:00:00"}}, {5, {"08:00:00 12:00:00"}}},
       {"08:00:00", "12:00:00", "13:00:00"},
       {" 35", " 2", " 0"}},
      // On over midnight: on at the end of the day, so on through 05:00 and 05:30.
      {"OvernightKeepsRelayOnBeforeItsOffTime",
       {{0, {"22:00:00 06:00:00"}}, {1, {"05:00:00 05:30:00"}}},
       {"05:00:00", "05:30:00", "06:00:00", "22:00:00"},
       {" 3", " 1", " 0", " 1"}},
      {"OnEqualsOffLeavesRelayOff", {{3, {"12:00:00 12:00:00"}}}, {"12:00:00"}, {" 0"}},
      {"LaterEntryAppliedAfterEarlier",
       {{0, {"08:00:00 12:00:00", "12:00:00 15:00:00"}}},
       {"08:00:00", "12:00:00", "15:00:00"},
       {" 1", " 1", " 0"}},
      {"OffOfLaterEntryWinsOverOnOfEarlier",
       {{0, {"12:00:00 15:00:00", "08:00:00 12:00:00"}}},
       {"08:00:00", "12:00:00", "15:00:00"},
       {" 1", " 0", " 0"}},
      // Without its leading zero 6:30:00 sorts after 10:00:00 (its on text takes the blank).
      {"TimeWithoutLeadingZeroSortsLast",
       {{0, {"6:30:00 07:00:00"}}, {1, {"10:00:00 11:00:00"}}},
       {"07:00:00", "10:00:00", "11:00:00", "6:30:00 "},
       {" 0", " 2", " 0", " 1"}},
      {"ShortEntryGivesItselfTwice", {{0, {"7:00"}}}, {"7:00"}, {" 0"}},
      // Empty entries below the count are passed over: no empty time texts.
      {"EmptyEntriesAreSkipped",
       {{0, {}, 2}, {1, {"09:00:00 10:00:00"}}},
       {"09:00:00", "10:00:00"},
       {" 2", " 0"}},
      {"EntriesBeyondTheCountAreNotRead",
       {{0, {"01:00:00 02:00:00", "03:00:00 04:00:00"}, 1}},
       {"01:00:00", "02:00:00"},
       {" 1", " 0"}},
      {"CountBeyondTheTableReadsOnlyTheTable",
       {{0, {"01:00:00 02:00:00"}, 500}},
       {"01:00:00", "02:00:00"},
       {" 1", " 0"}},
      {"AllEightRelays",
       {{0, {"01:00:00 23:00:00"}},
        {1, {"02:00:00 23:00:00"}},
        {2, {"03:00:00 23:00:00"}},
        {3, {"04:00:00 23:00:00"}},
        {4, {"05:00:00 23:00:00"}},
        {5, {"06:00:00 23:00:00"}},
        {6, {"07:00:00 23:00:00"}},
        {7, {"08:00:00 23:00:00"}}},
       {"01:00:00", "02:00:00", "03:00:00", "04:00:00", "05:00:00", "06:00:00", "07:00:00",
        "08:00:00", "23:00:00"},
       {" 1", " 3", " 7", " 15", " 31", " 63", " 127", " 255", " 0"}},
  };
}

void SetUpTable(ProgramState& s, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    for (size_t k = 0; k < r.entries.size(); ++k) {
      s.schedule.table[static_cast<size_t>(r.row)][k] = r.entries[k];
    }
    s.schedule.entryCounts[static_cast<size_t>(r.row) + 1] =
        r.count >= 0 ? r.count : static_cast<int>(r.entries.size());
  }
}

class BuildTable : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTable, BuildsTheEventList) {
  const BuildCase& c = GetParam();
  TestProgram p;
  SetUpTable(p.state, c.rows);
  BuildTimeList(p.state);
  EXPECT_EQ(p.form.List1.items(), c.times);
  EXPECT_EQ(p.form.List2.Count(), 0);
  BuildByteList(p.state);
  EXPECT_EQ(p.form.List1.items(), c.times);
  EXPECT_EQ(p.form.List2.items(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Tables, BuildTable, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The relay states a build starts from are the builder's own, not whatever the Next Output
// boxes display: a relay without entries stays off, and the boxes are left as they were.
TEST(BuildByteList, StartsFromEndOfDayStatesNotFromTheDisplayedBoxes) {
  TestProgram p;
  for (int j = 0; j < 8; ++j) p.form.chk[j].value = CheckBox::kChecked;
  SetUpTable(p.state, {{0, {"08:00:00 17:00:00"}}, {2, {"20:00:00 07:00:00"}}});
  BuildTimeList(p.state);
  BuildByteList(p.state);
  EXPECT_EQ(p.form.List1.items(),
            (std::vector<std::string>{"07:00:00", "08:00:00", "17:00:00", "20:00:00"}));
  EXPECT_EQ(p.form.List2.items(), (std::vector<std::string>{" 0", " 1", " 0", " 4"}));
  for (int j = 0; j < 8; ++j) EXPECT_EQ(p.form.chk[j].value, CheckBox::kChecked);
}

// Two builds of the same table give the same list: nothing of the first build carries over.
TEST(BuildByteList, RepeatedBuildGivesTheSameList) {
  TestProgram p;
  SetUpTable(p.state, {{1, {"22:00:00 06:00:00"}}, {4, {"05:00:00 05:30:00"}}});
  BuildTimeList(p.state);
  BuildByteList(p.state);
  const auto times = p.form.List1.items();
  const auto bytes = p.form.List2.items();
  p.form.List1.Clear();
  p.form.List2.Clear();
  BuildTimeList(p.state);
  BuildByteList(p.state);
  EXPECT_EQ(p.form.List1.items(), times);
  EXPECT_EQ(p.form.List2.items(), bytes);
  EXPECT_EQ(bytes, (std::vector<std::string>{" 18", " 2", " 0", " 2"}));
}

}  // namespace
}  // namespace korvel::test
