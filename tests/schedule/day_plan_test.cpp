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

// ----- A year of plans against the entries' meaning on one timeline ------------------------

namespace year {

constexpr int64_t kDay = 86400;

int64_t DayOf(const LocalDate& d) {
  // Days since 1970-01-01, independently of the program's own count.
  int y = d.year, m = d.month;
  if (m <= 2) --y, m += 12;
  return 365LL * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d.day - 719469;
}
LocalDate DateOf(int64_t day) {
  LocalDate d{1970, 1, 1};
  // Years, then months, then days: slow but plain.
  while (DayOf({d.year + 1, 1, 1}) <= day) ++d.year;
  while (d.month < 12 && DayOf({d.year, d.month + 1, 1}) <= day) ++d.month;
  d.day = static_cast<int>(day - DayOf({d.year, d.month, 1})) + 1;
  return d;
}
int WeekdayOf(int64_t day) { return static_cast<int>(((day + 3) % 7 + 7) % 7); }  // 0 Monday

struct Site {
  const char* name;
  SunTimesOfDay (*sun)(const LocalDate&);
};
// Sunset moving through the year; at the second site none on every tenth day; at the third late
// enough that half an hour after it comes after 23:00.
SunTimesOfDay Ordinary(const LocalDate& d) {
  const int64_t n = DayOf(d);
  return {static_cast<int32_t>(5 * 3600 + n % 97 * 60),
          static_cast<int32_t>(17 * 3600 + n % 181 * 60)};
}
SunTimesOfDay SometimesNone(const LocalDate& d) {
  SunTimesOfDay t = Ordinary(d);
  if (DayOf(d) % 10 == 0) t.sunset.reset();
  return t;
}
SunTimesOfDay Late(const LocalDate& d) {
  return {5 * 3600, static_cast<int32_t>(22 * 3600 + 40 * 60 + DayOf(d) % 17 * 60)};
}

// One switch on the whole timeline; within one second, in the entries' order.
struct Switch {
  int64_t at;
  int order;
  int relay;
  bool on;
};

// The switches the entries mean from day `first` to day `last`, each entry read by hand.
std::vector<Switch> SwitchesOf(const Site& site, int64_t first, int64_t last) {
  std::vector<Switch> out;
  for (int64_t day = first; day <= last; ++day) {
    const int64_t t0 = day * kDay;
    const int wd = WeekdayOf(day);
    const SunTimesOfDay sun = site.sun(DateOf(day));
    // 1: 07:00:00 Mon..Fri 18:00:00
    if (wd <= 4) {
      out.push_back({t0 + 7 * 3600, 0, 0, true});
      out.push_back({t0 + 18 * 3600, 1, 0, false});
    }
    // 2: 22:00:00 Fri 02:00:00, off the next morning
    if (wd == 4) {
      out.push_back({t0 + 22 * 3600, 2, 1, true});
      out.push_back({t0 + kDay + 2 * 3600, 3, 1, false});
    }
    // 3: SS+00:30 23:00:00 every day, left out (both times) where there is no sunset
    if (sun.sunset && *sun.sunset + 1800 < kDay) {
      out.push_back({t0 + *sun.sunset + 1800, 4, 2, true});
      out.push_back({t0 + 23 * 3600, 5, 2, false});
    }
    // 4: 12:00:00 13:00:00 every day
    out.push_back({t0 + 12 * 3600, 6, 3, true});
    out.push_back({t0 + 13 * 3600, 7, 3, false});
  }
  std::stable_sort(out.begin(), out.end(), [](const Switch& a, const Switch& b) {
    return a.at != b.at ? a.at < b.at : a.order < b.order;
  });
  return out;
}

}  // namespace year

// Every date of a year at three sites: each day's plan is the switches of that day with the
// byte they leave, and a day starts with the state the day before ended with.
TEST_F(PlanTest, AYearOfPlansAtThreeSitesFollowTheEntriesMeaning) {
  using namespace year;
  Entries({{"07:00:00 Mon..Fri 18:00:00"},
           {"22:00:00 Fri 02:00:00"},
           {"SS+00:30 23:00:00"},
           {"12:00:00 13:00:00"}});
  for (const Site& site : {Site{"ordinary", Ordinary}, Site{"sometimes no sunset", SometimesNone},
                           Site{"late sunset", Late}}) {
    p.state.sunTimes = site.sun;
    const int64_t first = DayOf({2027, 1, 1}), last = DayOf({2027, 12, 31});
    const std::vector<Switch> all = SwitchesOf(site, first - 10, last + 1);
    // The state after every switch, folded along the timeline from all off ten days before.
    int state = 0;
    size_t next = 0;
    for (int64_t day = first; day <= last; ++day) {
      while (next < all.size() && all[next].at < day * kDay) {
        state = all[next].on ? state | 1 << all[next].relay : state & ~(1 << all[next].relay);
        ++next;
      }
      const int atMidnight = state;
      std::vector<std::pair<int32_t, int>> expected;
      for (size_t i = next; i < all.size() && all[i].at < (day + 1) * kDay; ++i) {
        state = all[i].on ? state | 1 << all[i].relay : state & ~(1 << all[i].relay);
        const int32_t seconds = static_cast<int32_t>(all[i].at - day * kDay);
        if (!expected.empty() && expected.back().first == seconds)
          expected.back().second = state;
        else
          expected.emplace_back(seconds, state);
      }
      state = atMidnight;  // the loop above folds again from here
      const LocalDate date = DateOf(day);
      std::vector<std::pair<int32_t, int>> got;
      for (const ScheduledEvent& e : PlanOfDay(p.state, date).events)
        got.emplace_back(e.seconds, e.byte);
      ASSERT_EQ(got, expected) << site.name << " " << date.year << "-" << date.month << "-"
                               << date.day;
      // The day starts as the day before ended: the byte before the first event is the last
      // event's byte of the day before's plan.
      const EventList before = PlanOfDay(p.state, DateOf(day - 1)).events;
      if (!before.empty()) {
        ASSERT_EQ(before.back().byte, atMidnight)
            << site.name << " " << date.month << "-" << date.day;
      }
    }
  }
}

}  // namespace
}  // namespace korvel::test
