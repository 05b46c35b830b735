// Nine days of one-second ticks through the whole program with entries that follow the
// calendar (weekdays, a Friday night, sun times, a weekend morning over midnight): every port
// write is one of the events the rules give, in its second, with the byte the rules give, and
// none is missed or doubled across the changes of date. The expectation is worked out here
// from the entries' meaning alone, without the program's plan.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "headless.h"
#include "output/clock_reading.h"

namespace korvel::test {
namespace {

constexpr int64_t kDay = 86400;

// The fake site: sunrise 05:00 and sunset 20:00, each a few minutes later day by day.
SunTimesOfDay FakeSun(const LocalDate& d) {
  const int64_t n = DayNumber(d.year, d.month, d.day);
  return {static_cast<int32_t>(5 * 3600 + (n % 3) * 60),
          static_cast<int32_t>(20 * 3600 + (n % 5) * 60)};
}

int64_t DayOf(int y, int m, int d) { return DayNumber(y, m, d); }
// 0 Monday ... 6 Sunday; day 0 (1970-01-01) was a Thursday.
int WeekdayOf(int64_t day) { return static_cast<int>(((day + 3) % 7 + 7) % 7); }
LocalDate DateOfDay(int64_t day) {
  // The test walks forward from a known date, so a small search is enough.
  LocalDate d{2026, 6, 1};
  while (DayOf(d.year, d.month, d.day) < day) {
    if (++d.day > DaysInMonth(d.year, d.month)) d.day = 1, ++d.month;
  }
  return d;
}

// One time the relay is on: [start, end) on the timeline of local seconds.
struct Occurrence {
  int relay;
  int64_t start, end;
};

// What the five entries mean, day by day.
std::vector<Occurrence> Occurrences(int64_t firstDay, int64_t lastDay) {
  std::vector<Occurrence> out;
  for (int64_t day = firstDay; day <= lastDay; ++day) {
    const int64_t t0 = day * kDay;
    const int wd = WeekdayOf(day);
    const SunTimesOfDay sun = FakeSun(DateOfDay(day));
    const SunTimesOfDay sunNext = FakeSun(DateOfDay(day + 1));
    if (wd <= 4) out.push_back({0, t0 + 7 * 3600, t0 + 18 * 3600});         // Mon..Fri
    if (wd == 4) out.push_back({1, t0 + 22 * 3600, t0 + kDay + 2 * 3600});  // Fri night
    out.push_back({2, t0 + *sun.sunset + 1800, t0 + 23 * 3600});            // sunset + 30'
    if (wd >= 5) out.push_back({3, t0 + 6 * 3600 + 1800, t0 + kDay + *sunNext.sunrise + 3600});
    out.push_back({4, t0 + 12 * 3600, t0 + 13 * 3600});  // every day
  }
  return out;
}

int StateAt(const std::vector<Occurrence>& occ, int64_t t) {
  int byte = 0;
  for (const Occurrence& o : occ)
    if (o.start <= t && t < o.end) byte |= 1 << o.relay;
  return byte;
}

TEST(CalendarRun, NineDaysOfTicksSendEveryEventOfEachDaysPlanOnce) {
  HeadlessProgram h;
  h.WriteFiles(CrLfLines({"1", "Shop", "07:00:00 Mon..Fri 18:00:00", "2", "Friday",
                          "22:00:00 Fri 02:00:00", "3", "Sign", "SS+00:30 23:00:00", "4", "Weekend",
                          "06:30:00 Sat Sun SR+01:00", "5", "Noon", "12:00:00 13:00:00"}));
  h.p.state.sunTimes = FakeSun;
  // Thursday 2026-06-11, 10:00.
  h.Start({2026, 6, 11, 10, 0, 0, 0});
  const int64_t begin = DayOf(2026, 6, 11) * kDay + 10 * 3600;
  const int64_t end = begin + 9 * kDay;

  std::vector<std::pair<int64_t, int>> writes;
  for (int64_t t = begin + 1; t <= end; ++t) {
    h.p.clock.Advance(1000);
    const size_t before = h.p.port.writes.size();
    h.Tick();
    for (size_t i = before; i < h.p.port.writes.size(); ++i)
      writes.emplace_back(t, h.p.port.writes[i].value);
  }

  const std::vector<Occurrence> occ = Occurrences(DayOf(2026, 6, 1), DayOf(2026, 6, 25));
  std::map<int64_t, int> expected;  // each switching second after the start, with its byte
  for (const Occurrence& o : occ)
    for (int64_t at : {o.start, o.end})
      if (at > begin && at <= end) expected[at] = StateAt(occ, at);
  std::vector<std::pair<int64_t, int>> want(expected.begin(), expected.end());
  ASSERT_GT(want.size(), 50u);  // 58 switching seconds in the nine days
  EXPECT_EQ(writes, want);
}

// After Friday's last event the next one is Saturday's first, not Friday's: Next Time and
// the countdown say so before midnight, and Saturday's plan takes over after it.
TEST(CalendarRun, AfterTheDaysLastEventTomorrowsFirstIsNext) {
  HeadlessProgram h;
  h.WriteFiles(CrLfLines(
      {"1", "Shop", "07:00:00 Mon..Fri 18:00:00", "2", "Market", "09:00:00 Sat Sun 13:00:00"}));
  h.Start({2026, 6, 19, 20, 0, 0, 0});  // a Friday
  h.p.clock.Advance(300);
  h.Tick();
  EXPECT_EQ(h.p.form.Text4.text(), "09:00:00");
  EXPECT_EQ(h.p.form.Text2.text(), "13:00:00");
  EXPECT_EQ(h.p.form.List1.items(), (std::vector<std::string>{"07:00:00", "18:00:00"}));
  h.p.clock.Set(23, 59, 59, 80);
  h.Tick();
  h.p.clock.Advance(400);  // Saturday 00:00:00.20
  h.Tick();
  EXPECT_EQ(h.p.clock.now.day, 20);
  EXPECT_EQ(h.p.form.List1.items(), (std::vector<std::string>{"09:00:00", "13:00:00"}));
  EXPECT_EQ(h.p.form.Text4.text(), "09:00:00");
  EXPECT_EQ(h.p.form.Text2.text(), "09:00:00");
  EXPECT_TRUE(h.p.port.writes.empty());
}

// The summer-time changes on a night with a Sunday-only entry in the hour that is skipped in
// spring and repeated in autumn: in spring the state of now is sent once after the jump (the
// 02:30 event went by unseen); in autumn the 02:30 event is sent once, not again in the
// repeated hour. Every other event in its second.
struct ClockChange {
  const char* name;
  LocalDateTime start;                              // Saturday evening before the change
  int jumpFromHour;                                 // at hh:00:00 the clock reads...
  int jumpToHour;                                   // ...this hour instead
  std::vector<std::pair<std::string, int>> writes;  // "day hh:mm:ss" and byte
};

class SummerTimeTest : public ::testing::TestWithParam<ClockChange> {};

TEST_P(SummerTimeTest, NoEventDoubledOrLostAcrossTheChange) {
  const ClockChange& c = GetParam();
  HeadlessProgram h;
  h.WriteFiles(
      CrLfLines({"1", "Sunday", "02:30:00 Sun 04:00:00", "2", "Night", "01:00:00 05:00:00"}));
  h.Start(c.start);
  std::vector<std::pair<std::string, int>> writes;
  bool jumped = false;
  for (int i = 0; i < 12 * 3600; ++i) {
    h.p.clock.Advance(1000);
    LocalDateTime& now = h.p.clock.now;
    if (!jumped && now.day != c.start.day && now.hour == c.jumpFromHour && now.minute == 0 &&
        now.second == 0) {
      now.hour = c.jumpToHour;
      jumped = true;
    }
    const size_t before = h.p.port.writes.size();
    h.Tick();
    for (size_t k = before; k < h.p.port.writes.size(); ++k) {
      char when[32];
      std::snprintf(when, sizeof when, "%d %02d:%02d:%02d", now.day, now.hour, now.minute,
                    now.second);
      writes.emplace_back(when, h.p.port.writes[k].value);
    }
  }
  ASSERT_TRUE(jumped);
  EXPECT_EQ(writes, c.writes) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Changes, SummerTimeTest, ::testing::Values(
    // 2027-03-28 and 2027-10-31 are Sundays.
    ClockChange{"spring", {2027, 3, 27, 22, 0, 0, 0}, 2, 3,
                {{"28 01:00:00", 2}, {"28 03:00:00", 3}, {"28 04:00:00", 2}, {"28 05:00:00", 0}}},
    ClockChange{"autumn", {2027, 10, 30, 22, 0, 0, 0}, 3, 2,
                {{"31 01:00:00", 2}, {"31 02:30:00", 3}, {"31 04:00:00", 2}, {"31 05:00:00", 0}}}),
    [](const ::testing::TestParamInfo<ClockChange>& p) { return std::string(p.param.name); });
// clang-format on

}  // namespace
}  // namespace korvel::test
