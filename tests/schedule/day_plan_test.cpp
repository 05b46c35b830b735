// Entries that follow the calendar: what an entry's fields and middle say, and the plan a day
// gets from them.
#include "schedule/day_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "schedule/builder.h"
#include "schedule/entry_forms.h"
#include "schedule/loader.h"
#include "textio/textio.h"

namespace korvel::test {
namespace {

// clang-format off
struct FormCase {
  const char* entry;
  const char* on;    // "" for a time text, else "SR+3600" / "SS-1800"
  const char* off;
  int days;          // -1: no day list; else the bits Mon = 1 ... Sun = 64
};
const FormCase kForms[] = {
    {"18:00:00 23:30:00",          "",         "",         -1},
    {"SS+00:30 23:00:00",          "SS+1800",  "",         -1},
    {"06:30:00 SR+00:15",          "",         "SR+900",   -1},
    {"sr-01:00 ss-00:05",          "SR-3600",  "SS-300",   -1},
    {"sS+23:59 Sr-00:00",          "SS+86340", "SR+0",     -1},
    {"07:00:00 Mon..Fri 18:00:00", "",         "",         0x1F},
    {"09:00:00 Sat Sun 13:00:00",  "",         "",         0x60},
    {"22:00:00 fri 02:00:00",      "",         "",         0x10},
    {"07:00:00   MON  wed 18:00:00", "",       "",         0x05},
    {"07:00:00 Fri..Mon 18:00:00", "",         "",         0x71},  // forward through the week
    {"07:00:00 Tue..Tue 18:00:00", "",         "",         0x02},
    {"SS+00:30 Mon..Fri SR+00:00", "SS+1800",  "SR+0",     0x1F},
    // Near misses: read as before (a time text, a middle that is not read).
    {"SS+0:30  23:00:00",          "",         "",         -1},
    {"SS 00:30 23:00:00",          "",         "",         -1},
    {"SX+00:30 23:00:00",          "",         "",         -1},
    {"SS+24:00 23:00:00",          "",         "",         -1},
    {"SS+00:60 23:00:00",          "",         "",         -1},
    {"07:00:00 Mon-Fri 18:00:00",  "",         "",         -1},
    {"07:00:00 to 18:00:00",       "",         "",         -1},
    {"07:00:00 Mon.Fri 18:00:00",  "",         "",         -1},
    {"07:00:00 Monday 18:00:00",   "",         "",         -1},
    {"07:00:00 Mon..18:00:00",     "",         "",         -1},
    {"07:00:00        18:00:00",   "",         "",         -1},
};
// clang-format on

std::string SunText(const std::optional<SunTime>& t) {
  if (!t) return "";
  return std::string(t->event == SunEvent::kSunrise ? "SR" : "SS") + (t->offset < 0 ? "-" : "+") +
         std::to_string(t->offset < 0 ? -t->offset : t->offset);
}

TEST(EntryForm, SunTimesAndDayListsAndTheNearMisses) {
  for (const FormCase& c : kForms) {
    const EntryForm f = ReadEntryForm(c.entry);
    EXPECT_EQ(SunText(f.onSun), c.on) << c.entry;
    EXPECT_EQ(SunText(f.offSun), c.off) << c.entry;
    EXPECT_EQ(f.days ? *f.days : -1, c.days) << c.entry;
  }
}

TEST(EntryForm, WeekdaysOfKnownDates) {
  EXPECT_EQ(Weekday(1970, 1, 1), 3);    // a Thursday
  EXPECT_EQ(Weekday(2026, 12, 25), 4);  // a Friday
  EXPECT_EQ(Weekday(2027, 3, 1), 0);    // a Monday, after February of a common year
  EXPECT_EQ(Weekday(2028, 2, 29), 1);   // a Tuesday, a leap day
}

// A program whose table holds the given entries for relays 1, 2, ..., one row each.
class PlanTest : public ::testing::Test {
 protected:
  void Entries(const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t k = 0; k < rows[r].size(); ++k) p.schedule.table[r][k] = rows[r][k];
      p.schedule.entryCounts[r + 1] = static_cast<int>(rows[r].size());
    }
  }
  // "hh:mm:ss byte" for each event of the date's plan.
  std::vector<std::string> Plan(int year, int month, int day) {
    std::vector<std::string> out;
    for (const ScheduledEvent& e : PlanOfDay(p.state, {year, month, day}).events)
      out.push_back(e.time + NumberToText(e.byte));
    return out;
  }
  TestProgram p;
};

// 2026-06-15 is a Monday.
TEST_F(PlanTest, ADayListSwitchesOnlyOnItsDays) {
  Entries({{"07:00:00 Mon..Fri 18:00:00"}, {"09:00:00 Sat Sun 13:00:00"}});
  EXPECT_EQ(Plan(2026, 6, 15), (std::vector<std::string>{"07:00:00 1", "18:00:00 0"}));
  EXPECT_EQ(Plan(2026, 6, 20), (std::vector<std::string>{"09:00:00 2", "13:00:00 0"}));
}

// Friday night into Saturday: the off time is the next day's, and Saturday starts with the
// relay on.
TEST_F(PlanTest, AnOvernightEntryOfADayEndsTheNextMorning) {
  Entries({{"22:00:00 Fri 02:00:00"}, {"12:00:00 13:00:00"}});
  EXPECT_EQ(Plan(2026, 6, 19),
            (std::vector<std::string>{"12:00:00 2", "13:00:00 0", "22:00:00 1"}));
  EXPECT_EQ(Plan(2026, 6, 20),
            (std::vector<std::string>{"02:00:00 0", "12:00:00 2", "13:00:00 0"}));
  EXPECT_EQ(Plan(2026, 6, 21), (std::vector<std::string>{"12:00:00 2", "13:00:00 0"}));
}

// An every-day entry over midnight holds the states as it always has.
TEST_F(PlanTest, WithoutDaysOrSunEveryDayHasTheSameList) {
  Entries({{"22:00:00 06:00:00"}, {"05:00:00 07:00:00"}});
  const std::vector<std::string> expected = {"05:00:00 3", "06:00:00 2", "07:00:00 0",
                                             "22:00:00 1"};
  for (int day = 14; day <= 21; ++day) EXPECT_EQ(Plan(2026, 6, day), expected) << day;
}

TEST_F(PlanTest, SunTimesResolveForTheDateAndAreLeftOutWhereUnknown) {
  Entries({{"SS+00:30 23:00:00"}, {"06:30:00 SR+00:15"}});
  p.state.sunTimes = [](const LocalDate& d) {
    SunTimesOfDay t;
    if (d.day == 16) return t;  // the sun neither rises nor sets
    t.sunrise = 5 * 3600 + d.day * 60;
    t.sunset = 21 * 3600 + d.day * 60;
    return t;
  };
  // Sunset 21:15 and sunrise 05:15: relay 1 from 21:45 to 23:00, relay 2 on from 06:30 until
  // 05:30 the next morning (so on as the day begins).
  EXPECT_EQ(Plan(2026, 6, 15),
            (std::vector<std::string>{"05:30:00 0", "06:30:00 2", "21:45:00 3", "23:00:00 2"}));
  const DayPlan polar = PlanOfDay(p.state, {2026, 6, 16});
  EXPECT_TRUE(polar.events.empty());
  ASSERT_EQ(polar.leftOut.size(), 2u);
  EXPECT_EQ(polar.leftOut[0],
            "relay 1's entry \"SS+00:30 23:00:00\" is left out on 2026-06-16: its sun time is not "
            "known there that day");
}

}  // namespace
}  // namespace korvel::test
