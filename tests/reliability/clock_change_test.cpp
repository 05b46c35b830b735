// The whole program on the real local clock of a zone with daylight-saving time: a UTC
// timeline advanced in 300 ms ticks, read through LinuxClock with TZ set, across the spring
// and autumn changes with events inside the changed hour, the clock stepped forward and back
// by minutes and by days, and a suspend of hours.
//
// The rule checked: an event whose second went by without a tick comparing it is not
// replayed; the first tick after it finds the next event again and sends the event before it
// once (the state the schedule gives now). A clock that goes back never counts as missed: the
// current event is still ahead, and events already sent are not sent again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "fakes/zone.h"
#include "headless.h"
#include "platform/linux/linux_clock.h"
#include "schedule/load_sequence.h"

namespace korvel::test {
namespace {

// Relay 1 on 01:30-02:45, relay 2 on 02:15-03:30, relay 3 on 12:00-18:00: the events
// 01:30 " 1", 02:15 " 3", 02:45 " 2", 03:30 " 0", 12:00 " 4", 18:00 " 0", three of them in
// the hour that the spring change skips and the autumn change repeats in Europe.
const Schedule kNight = {{{5400, 9900}}, {{8100, 12600}}, {{43200, 64800}}};
const std::vector<std::string> kDay = {"01:30:00", "02:15:00", "02:45:00",
                                       "03:30:00", "12:00:00", "18:00:00"};

// UTC milliseconds of a local wall-clock time in the zone now set (the earlier of two
// readings in a repeated hour).
long long UtcOfLocal(int y, int mo, int d, int h, int mi, int s) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = 1;  // summer time first; mktime corrects it where the date has none
  time_t u = mktime(&t);
  tm back{};
  localtime_r(&u, &back);
  if (back.tm_hour != h) {  // the guess of summer time was wrong for this date
    t = tm{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi,
    t.tm_sec = s, t.tm_isdst = 0;
    u = mktime(&t);
  }
  return static_cast<long long>(u) * 1000;
}

struct Action {
  enum Kind { kRun, kJump } kind;
  long long ms;  // kRun: ticks every 300 ms for this long; kJump: the clock moves (no tick)
};
Action Run(long long hours, long long minutes = 0) {
  return {Action::kRun, (hours * 60 + minutes) * 60000};
}
Action Jump(long long minutes) { return {Action::kJump, minutes * 60000}; }

// A send as the program shows it: the local reading of the tick that sent, and the event
// (Label2) it sent.
struct Sent {
  std::string when;   // yyyy-mm-dd hh:mm:ss of the reading
  std::string event;  // time text of the event sent
  friend bool operator==(const Sent& a, const Sent& b) {
    return a.when == b.when && a.event == b.event;
  }
};
void PrintTo(const Sent& s, std::ostream* os) { *os << s.when << " -> " << s.event; }

struct ClockCase {
  std::string name;
  const char* zone;
  int y, mo, d;  // the program is started at 00:00:05 local on this day
  std::vector<Action> actions;
  std::vector<Sent> sends;   // the disturbed day, as the rule gives it (then the next day in full)
  std::string nextDay;       // yyyy-mm-dd whose six events must all be sent at their seconds
  bool relivesADay = false;  // the clock went back a day: that date's events come again
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

struct ZoneProgram {
  explicit ZoneProgram(long long startUtcMs)
      : utcMs(startUtcMs), clock([this] {
          timespec ts{};
          ts.tv_sec = static_cast<time_t>(utcMs / 1000);
          ts.tv_nsec = static_cast<long>(utcMs % 1000) * 1000000;
          return ts;
        }) {
    p.cwd.path = dir.path();
    WireForm(state);
  }
  long long utcMs;
  LinuxClock clock;
  TempDir dir;
  TestProgram p{&clock};
  FakePort& port = p.port;
  FakeSpeaker& speaker = p.speaker;
  FakeMessageBox& messages = p.messages;
  ProgramState& state = p.state;
};

std::string Stamp(const LocalDateTime& t) {
  // The reading rounded to its second, as the tick compares it.
  FakeClock c;
  c.now = t;
  c.now.hundredths = 0;
  if (t.hundredths >= 50) c.Advance(1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.now.year, c.now.month,
                c.now.day, c.now.hour, c.now.minute, c.now.second);
  return buf;
}

class ClockChangeTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockChangeTest, NothingStallsAndNothingIsSentTwice) {
  const ClockCase& c = GetParam();
  ZoneScope zone(c.zone);
  ZoneProgram z(UtcOfLocal(c.y, c.mo, c.d, 0, 0, 5));
  const std::string file = z.dir.Write("NIGHT.TXT", TimeFileOf(kNight));
  z.dir.Write("korvel.ini", CrLfLines({" 888", file, "no"}));
  StartUp(z.state);
  ASSERT_EQ(z.state.form.List1.items(), kDay);
  ASSERT_TRUE(z.port.writes.empty());

  std::vector<Sent> sends;
  std::vector<int> bytes;
  long ticks = 0;
  for (const Action& a : c.actions) {
    if (a.kind == Action::kJump) {
      z.utcMs += a.ms;
      continue;
    }
    for (long long t = 300; t <= a.ms; t += 300) {
      z.utcMs += 300;
      const size_t before = z.port.writes.size();
      z.state.form.Timer1.onTick();
      ++ticks;
      if (z.port.writes.size() > before) {
        ASSERT_EQ(z.port.writes.size(), before + 1) << "one tick, one send";
        sends.push_back({Stamp(z.clock.Now()), z.state.form.Label2.caption});
        bytes.push_back(z.port.writes.back().value);
      }
      // The countdown is always that to the event shown as next, less than a day.
      ASSERT_FALSE(z.state.form.Text2.text().empty());
    }
  }
  EXPECT_TRUE(z.messages.shown.empty());

  // The disturbed day as the rule gives it, then the next day in full.
  std::vector<Sent> expected = c.sends;
  for (const std::string& e : kDay) expected.push_back({c.nextDay + " " + e, e});
  EXPECT_EQ(sends, expected);

  // Each send carries the byte of the event it names (the state from that event on).
  const std::map<int, int> events = ExpectedEvents(kNight);
  for (size_t i = 0; i < sends.size() && i < bytes.size(); ++i) {
    const std::string& e = sends[i].event;
    const int sec = std::stoi(e.substr(0, 2)) * 3600 + std::stoi(e.substr(3, 2)) * 60 +
                    std::stoi(e.substr(6, 2));
    EXPECT_EQ(bytes[i], events.at(sec)) << sends[i].when;
  }

  // No event twice on one local date (unless the clock went back to a date already lived).
  if (!c.relivesADay) {
    for (size_t i = 0; i < sends.size(); ++i)
      for (size_t j = i + 1; j < sends.size(); ++j)
        EXPECT_FALSE(sends[i].event == sends[j].event &&
                     sends[i].when.substr(0, 10) == sends[j].when.substr(0, 10))
            << sends[i].event << " twice on " << sends[i].when.substr(0, 10);
  }
  EXPECT_EQ(z.speaker.clicks, static_cast<int>(sends.size()));
  std::printf("%s: %ld ticks, %zu sends\n", c.name.c_str(), ticks, sends.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Zones, ClockChangeTest,
    ::testing::Values(
        // 01:59:59 CET is followed by 03:00:00 CEST: 02:15 and 02:45 never come; the first
        // reading of 03:00 sends the state of now (02:45's byte) once.
        ClockCase{"BerlinSpringForward", "Europe/Berlin", 2026, 3, 29, {Run(42)},
                  {{"2026-03-29 01:30:00", "01:30:00"}, {"2026-03-29 03:00:00", "02:45:00"},
                   {"2026-03-29 03:30:00", "03:30:00"}, {"2026-03-29 12:00:00", "12:00:00"},
                   {"2026-03-29 18:00:00", "18:00:00"}},
                  "2026-03-30"},
        // 02:59:59 CEST is followed by 02:00:00 CET: 02:15 and 02:45 come a second time and
        // are not sent again; 03:30 is sent once.
        ClockCase{"BerlinFallBack", "Europe/Berlin", 2026, 10, 25, {Run(44)},
                  {{"2026-10-25 01:30:00", "01:30:00"}, {"2026-10-25 02:15:00", "02:15:00"},
                   {"2026-10-25 02:45:00", "02:45:00"}, {"2026-10-25 03:30:00", "03:30:00"},
                   {"2026-10-25 12:00:00", "12:00:00"}, {"2026-10-25 18:00:00", "18:00:00"}},
                  "2026-10-26"},
        // 01:59:59 EST is followed by 03:00:00 EDT.
        ClockCase{"NewYorkSpringForward", "America/New_York", 2026, 3, 8, {Run(42)},
                  {{"2026-03-08 01:30:00", "01:30:00"}, {"2026-03-08 03:00:00", "02:45:00"},
                   {"2026-03-08 03:30:00", "03:30:00"}, {"2026-03-08 12:00:00", "12:00:00"},
                   {"2026-03-08 18:00:00", "18:00:00"}},
                  "2026-03-09"},
        // 01:59:59 EDT is followed by 01:00:00 EST: 01:30 comes a second time.
        ClockCase{"NewYorkFallBack", "America/New_York", 2026, 11, 1, {Run(44)},
                  {{"2026-11-01 01:30:00", "01:30:00"}, {"2026-11-01 02:15:00", "02:15:00"},
                   {"2026-11-01 02:45:00", "02:45:00"}, {"2026-11-01 03:30:00", "03:30:00"},
                   {"2026-11-01 12:00:00", "12:00:00"}, {"2026-11-01 18:00:00", "18:00:00"}},
                  "2026-11-02"},
        // Suspended from 01:00:05 CET for four hours, over the spring change: the first tick
        // reads 06:00:05 CEST and sends 03:30's byte (all off) once; 12:00 is next.
        ClockCase{"SuspendOverTheSpringChange", "Europe/Berlin", 2026, 3, 29,
                  {Run(1), Jump(4 * 60), Run(37)},
                  {{"2026-03-29 06:00:05", "03:30:00"}, {"2026-03-29 12:00:00", "12:00:00"},
                   {"2026-03-29 18:00:00", "18:00:00"}},
                  "2026-03-30"},
        // Suspended during the repeated autumn hour (from 02:50 CEST, after 02:45 was sent,
        // for two hours): 03:30 went by unseen and is sent once at 03:50:05 CET.
        ClockCase{"SuspendOverTheAutumnChange", "Europe/Berlin", 2026, 10, 25,
                  {Run(2, 50), Jump(2 * 60), Run(40)},
                  {{"2026-10-25 01:30:00", "01:30:00"}, {"2026-10-25 02:15:00", "02:15:00"},
                   {"2026-10-25 02:45:00", "02:45:00"}, {"2026-10-25 03:50:05", "03:30:00"},
                   {"2026-10-25 12:00:00", "12:00:00"}, {"2026-10-25 18:00:00", "18:00:00"}},
                  "2026-10-26"},
        // Stepped forward by 50 minutes at 01:35:05, past 02:15: sent once at 02:25:05.
        ClockCase{"ForwardByMinutes", "Europe/Berlin", 2026, 6, 15,
                  {Run(1, 35), Jump(50), Run(40)},
                  {{"2026-06-15 01:30:00", "01:30:00"}, {"2026-06-15 02:25:05", "02:15:00"},
                   {"2026-06-15 02:45:00", "02:45:00"}, {"2026-06-15 03:30:00", "03:30:00"},
                   {"2026-06-15 12:00:00", "12:00:00"}, {"2026-06-15 18:00:00", "18:00:00"}},
                  "2026-06-16"},
        // Stepped back by 40 minutes at 02:50:05, after 02:45: 02:15 and 02:45 come again and
        // are not sent; 03:30 is.
        ClockCase{"BackByMinutes", "Europe/Berlin", 2026, 6, 15,
                  {Run(2, 50), Jump(-40), Run(40)},
                  {{"2026-06-15 01:30:00", "01:30:00"}, {"2026-06-15 02:15:00", "02:15:00"},
                   {"2026-06-15 02:45:00", "02:45:00"}, {"2026-06-15 03:30:00", "03:30:00"},
                   {"2026-06-15 12:00:00", "12:00:00"}, {"2026-06-15 18:00:00", "18:00:00"}},
                  "2026-06-16"},
        // Stepped forward by two days at 01:35:05: the first tick sends 01:30's byte once
        // (the state of now), and the day goes on from 02:15.
        ClockCase{"ForwardByDays", "Europe/Berlin", 2026, 6, 15,
                  {Run(1, 35), Jump(2 * 24 * 60), Run(42)},
                  {{"2026-06-15 01:30:00", "01:30:00"}, {"2026-06-17 01:35:05", "01:30:00"},
                   {"2026-06-17 02:15:00", "02:15:00"}, {"2026-06-17 02:45:00", "02:45:00"},
                   {"2026-06-17 03:30:00", "03:30:00"}, {"2026-06-17 12:00:00", "12:00:00"},
                   {"2026-06-17 18:00:00", "18:00:00"}},
                  "2026-06-18"},
        // Stepped back by a day at 12:00:05 (after 12:00): nothing is sent until the current
        // event, 18:00, comes on the earlier date; then the days run as usual.
        ClockCase{"BackByADay", "Europe/Berlin", 2026, 6, 15,
                  {Run(12, 0), Jump(-24 * 60), Run(36)},
                  {{"2026-06-15 01:30:00", "01:30:00"}, {"2026-06-15 02:15:00", "02:15:00"},
                   {"2026-06-15 02:45:00", "02:45:00"}, {"2026-06-15 03:30:00", "03:30:00"},
                   {"2026-06-15 12:00:00", "12:00:00"}, {"2026-06-14 18:00:00", "18:00:00"}},
                  "2026-06-15", true}),
    [](const ::testing::TestParamInfo<ClockCase>& p) { return p.param.name; });
// clang-format on

}  // namespace
}  // namespace korvel::test
