// A simulated week of 300 ms ticks through the whole program: every event is written once a
// day in its second with the byte its schedule gives, the countdown and the next time are
// right at every tick, and memory does not grow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "headless.h"

namespace korvel::test {
namespace {

constexpr int kDays = 7;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps no malloc statistics; LeakSanitizer checks the heap instead.
constexpr bool kCheckHeapInUse = false;
// It also keeps freed memory in quarantine (256 MB by default) instead of reusing it, so every
// short-lived string of a send (the event-log line) stays resident: about 1 MiB over the week.
// A leak of one allocation a tick (two million ticks) would still be far above this.
constexpr long kResidentGrowth = 4 * 1024 * 1024;
#else
constexpr bool kCheckHeapInUse = true;
constexpr long kResidentGrowth = 256 * 1024;
#endif

constexpr long long kTickMs = 300;

// Read with plain system calls into a buffer on the stack, so that measuring allocates nothing.
long ResidentBytes() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[128] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  long size = 0, resident = 0;
  if (n <= 0 || std::sscanf(buf, "%ld %ld", &size, &resident) != 2) return -1;
  return resident * sysconf(_SC_PAGESIZE);
}

struct Send {
  int day;  // 0 for the first whole day
  int second;
  int byte;
  friend bool operator==(const Send& a, const Send& b) {
    return a.day == b.day && a.second == b.second && a.byte == b.byte;
  }
};

std::ostream& operator<<(std::ostream& os, const Send& s) {
  return os << "day " << s.day << " " << TimeOfDay(s.second) << " byte " << s.byte;
}

struct WeekResult {
  std::vector<Send> sends;
  long mismatchedCountdowns = 0, mismatchedNextTimes = 0, ticks = 0;
  std::string firstMismatch;
  long residentAfterDay1 = 0, residentAtEnd = 0;
  size_t heapAfterDay1 = 0, heapAtEnd = 0;  // bytes in use on the heap
};

// Runs the program from 23:59:50 the evening before day 0 through kDays whole days, and
// checks Text2 and Text4 at every tick against the events alone: on the first tick that reads
// an event's second the countdown is 0; otherwise it runs to the first event later than now,
// tomorrow's first one after the last.
WeekResult RunWeek(HeadlessProgram& h, const std::map<int, int>& events, bool repeatsInSecond) {
  WeekResult w;
  const LocalDateTime start{2026, 2, 28, 23, 59, 50, 0};
  // The test's own records get their memory (touched, so resident) at once, so that their
  // growth does not count as the program's.
  const size_t room = static_cast<size_t>(kDays + 1) * events.size() * 4 + 16;
  w.sends.resize(room);
  w.sends.clear();
  h.p.port.writes.resize(room);
  h.p.port.writes.clear();
  h.Start(start);
  // The first measurement brings in pages of its own; it is made once before the run.
  ResidentBytes();
  (void)mallinfo2();
  int day = -1;  // the evening before day 0
  int date = start.day;
  EXPECT_TRUE(h.p.port.writes.empty());

  int lastSecond = -1;
  const long long totalTicks = (10 * 1000LL + kDays * 86400000LL) / kTickMs;
  for (long long i = 1; i <= totalTicks; ++i) {
    h.p.clock.Advance(kTickMs);
    const size_t before = h.p.port.writes.size();
    h.Tick();
    h.p.log.lines.clear();  // the fake log keeps lines for tests that read them; none here
    ++w.ticks;
    const LocalDateTime& now = h.p.clock.now;
    const int sec = RoundedSeconds(now);
    const bool firstInSecond = sec != lastSecond;
    lastSecond = sec;

    const bool newDay = now.day != date;
    if (newDay) {
      date = now.day;
      ++day;
      if (day == 1) {
        w.residentAfterDay1 = ResidentBytes();
        w.heapAfterDay1 = mallinfo2().uordblks;
      }
    }
    for (size_t k = before; k < h.p.port.writes.size(); ++k)
      w.sends.push_back({day, sec, h.p.port.writes[k].value});

    // The independent countdown.
    auto at = events.find(sec);
    int expectedCountdown;
    int nextTime;
    auto later = events.upper_bound(sec);
    nextTime = later == events.end() ? events.begin()->first : later->first;
    if (at != events.end() && (firstInSecond || repeatsInSecond)) {
      expectedCountdown = 0;
    } else {
      expectedCountdown = (nextTime - sec + 86400) % 86400;
    }
    if (h.p.form.Text2.text() != TimeOfDay(expectedCountdown)) {
      if (w.mismatchedCountdowns++ == 0)
        w.firstMismatch = "tick at " + TimeOfDay(sec) + ": Text2 " + h.p.form.Text2.text() +
                          ", expected " + TimeOfDay(expectedCountdown);
    }
    if (h.p.form.Text4.text() != TimeOfDay(nextTime)) ++w.mismatchedNextTimes;
  }
  w.residentAtEnd = ResidentBytes();
  w.heapAtEnd = mallinfo2().uordblks;
  return w;
}

TEST(Soak, LargestScheduleThroughAWeekOfTicks) {
  HeadlessProgram h;
  const Schedule schedule = LargestSchedule(20260301);
  const std::map<int, int> events = ExpectedEvents(schedule);
  ASSERT_GT(events.size(), 250u);  // shared times merge, most do not
  h.WriteFiles(TimeFileOf(schedule));

  const WeekResult w = RunWeek(h, events, false);
  ASSERT_EQ(h.p.form.List1.Count(), static_cast<int>(events.size()));
  EXPECT_TRUE(h.p.messages.shown.empty());

  // The ten seconds before day 0 hold the 23:59:59 event; then every event, day by day.
  std::vector<Send> expected;
  ASSERT_TRUE(events.count(86399));
  expected.push_back({-1, 86399, events.at(86399)});
  for (int d = 0; d < kDays; ++d)
    for (const auto& [t, b] : events) expected.push_back({d, t, b});
  ASSERT_EQ(w.sends.size(), expected.size());
  long wrong = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    if (!(w.sends[i] == expected[i]) && wrong++ < 5)
      ADD_FAILURE() << "send " << i << ": " << w.sends[i] << ", expected " << expected[i];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(h.p.speaker.clicks, static_cast<int>(expected.size()));
  for (const PortWrite& pw : h.p.port.writes) EXPECT_EQ(pw.address, 888);

  EXPECT_EQ(w.mismatchedCountdowns, 0) << w.firstMismatch;
  EXPECT_EQ(w.mismatchedNextTimes, 0);
  ASSERT_GT(w.residentAfterDay1, 0);
  EXPECT_LE(w.residentAtEnd - w.residentAfterDay1, kResidentGrowth)
      << "resident after day 1: " << w.residentAfterDay1 << ", at the end: " << w.residentAtEnd;
  if (kCheckHeapInUse) {
    // Nothing the program keeps grows from day to day.
    EXPECT_LE(w.heapAtEnd, w.heapAfterDay1 + 4096)
        << "heap in use after day 1: " << w.heapAfterDay1 << ", at the end: " << w.heapAtEnd;
  }
  RecordProperty("days", kDays);
  RecordProperty("ticks", static_cast<int>(w.ticks));
  RecordProperty("events_sent", static_cast<int>(w.sends.size()));
  RecordProperty("resident_kib_day1", static_cast<int>(w.residentAfterDay1 / 1024));
  RecordProperty("resident_kib_end", static_cast<int>(w.residentAtEnd / 1024));
  std::printf(
      "soak: %d days, %ld ticks, %zu events sent (%zu a day), resident %ld KiB after "
      "day 1, %ld KiB at the end, heap in use %zu / %zu bytes\n",
      kDays, w.ticks, w.sends.size(), events.size(), w.residentAfterDay1 / 1024,
      w.residentAtEnd / 1024, w.heapAfterDay1, w.heapAtEnd);
}

TEST(Soak, SingleEventKeepsItsRepeatsEveryDay) {
  HeadlessProgram h;
  const Schedule schedule = {{{27000, 27000}}};  // 07:30:00 on and off: one event, " 0"
  h.WriteFiles(TimeFileOf(schedule));
  const WeekResult w = RunWeek(h, {{27000, 0}}, true);
  ASSERT_EQ(h.p.form.List1.Count(), 1);

  std::map<int, int> perDay;
  for (const Send& s : w.sends) {
    EXPECT_EQ(s.second, 27000) << s;
    EXPECT_EQ(s.byte, 0) << s;
    ++perDay[s.day];
  }
  ASSERT_EQ(perDay.size(), static_cast<size_t>(kDays));
  EXPECT_EQ(perDay.begin()->first, 0);
  for (const auto& [day, n] : perDay) {
    // 300 ms ticks read each second three or four times; every one of them sends.
    EXPECT_GE(n, 3) << "day " << day;
    EXPECT_LE(n, 4) << "day " << day;
  }
  EXPECT_EQ(h.p.speaker.clicks, static_cast<int>(w.sends.size()));
  EXPECT_EQ(w.mismatchedCountdowns, 0) << w.firstMismatch;
}

}  // namespace
}  // namespace korvel::test
