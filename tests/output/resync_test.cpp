// Events passed over without a tick comparing them: the schedule re-synchronises once, on the
// local calendar timeline, and never replays missed events; repeats, wraps and loads and a
// clock set back never count.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "output_fixture.h"

namespace korvel::test {
namespace {

struct Move {
  // Either set the clock to `to` and tick once, or tick every `step` ms for `run` ms.
  bool jump = false;
  LocalDateTime to{};
  long long run = 0;
  long long step = 300;
};

Move JumpTo(int y, int mo, int d, int h, int mi, int s, int hu = 0) {
  Move m;
  m.jump = true;
  m.to = {y, mo, d, h, mi, s, hu};
  return m;
}
Move Run(long long ms, long long step = 300) {
  Move m;
  m.run = ms;
  m.step = step;
  return m;
}

struct ResyncCase {
  std::string name;
  std::vector<Event> events;
  LocalDateTime start;
  std::vector<Move> moves;
  std::vector<int> writes;
  int index;
  std::string countdown;  // Text2 at the end, "" when not checked
};

void PrintTo(const ResyncCase& c, std::ostream* os) { *os << c.name; }

std::vector<Event> NightEvents() {
  return {{"01:00:00", " 1"}, {"02:30:00", " 3"}, {"04:00:00", " 0"}};
}
std::vector<Event> SameSecond() {
  // Three time texts that all read as 07:00:00.
  return {{"06:59:60", " 1"}, {"06:60:00", " 2"}, {"07:00:00", " 3"}, {"08:00:00", " 0"}};
}

class ResyncTest : public OutputTest, public ::testing::WithParamInterface<ResyncCase> {};

TEST_P(ResyncTest, SendsTheStateOfNowOnceWhenTheCurrentEventWasPassedOver) {
  const ResyncCase& c = GetParam();
  SetEvents(c.events);
  p.clock.now = c.start;
  FindNextEvent(p.state);
  for (const Move& m : c.moves) {
    if (m.jump) {
      p.clock.now = m.to;
      Tick();
    } else {
      RunFor(m.run, m.step);
    }
  }
  EXPECT_EQ(Values(), c.writes);
  EXPECT_EQ(Index(), c.index);
  EXPECT_EQ(p.speaker.clicks, static_cast<int>(c.writes.size()));
  if (!c.countdown.empty()) {
    EXPECT_EQ(p.form.Text2.text(), c.countdown);
  }
  EXPECT_EQ(p.form.Text4.text(), p.form.List1.Item(c.index));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ResyncTest,
    ::testing::Values(
        ResyncCase{"ForwardPastOne", FourEvents(), {2026, 6, 15, 6, 59, 50, 0},
                   {Run(3000), JumpTo(2026, 6, 15, 7, 5, 0)}, {5}, 2, "00:10:00"},
        ResyncCase{"ForwardPastSeveral", FourEvents(), {2026, 6, 15, 6, 59, 50, 0},
                   {Run(3000), JumpTo(2026, 6, 15, 8, 0, 0)}, {4}, 3, "01:00:00"},
        ResyncCase{"ForwardIntoTheNextDay", FourEvents(), {2026, 6, 15, 6, 59, 50, 0},
                   {Run(3000), JumpTo(2026, 6, 16, 6, 0, 0)}, {0}, 0, "00:30:00"},
        ResyncCase{"ForwardAWholeDayToTheSameTime", FourEvents(), {2026, 6, 15, 6, 59, 50, 0},
                   {Run(3000), JumpTo(2026, 6, 16, 6, 59, 53)}, {1}, 1, "00:00:07"},
        ResyncCase{"ForwardButNotPast", FourEvents(), {2026, 6, 15, 6, 50, 0, 0},
                   {Run(1000), JumpTo(2026, 6, 15, 6, 59, 58), Run(3000)}, {5}, 2, ""},
        ResyncCase{"ClockSetBack", FourEvents(), {2026, 6, 15, 7, 10, 0, 0},
                   {Run(1000), JumpTo(2026, 6, 15, 6, 0, 0), Run(2000)}, {}, 2, "01:14:58"},
        ResyncCase{"ClockSetBackThenTheEventComes", FourEvents(), {2026, 6, 15, 7, 10, 0, 0},
                   {Run(1000), JumpTo(2026, 6, 15, 6, 0, 0), Run(2000),
                    JumpTo(2026, 6, 15, 7, 14, 59), Run(2000)},
                   {4}, 3, ""},
        ResyncCase{"ClockSetBackToYesterday", FourEvents(), {2026, 6, 15, 7, 10, 0, 0},
                   {Run(1000), JumpTo(2026, 6, 14, 23, 0, 0), Run(1000)}, {}, 2, "08:14:59"},
        ResyncCase{"ShellLikePause", FourEvents(), {2026, 6, 15, 6, 59, 0, 0},
                   {Run(30000), JumpTo(2026, 6, 15, 7, 9, 30), Run(1000)}, {5}, 2, "00:05:29"},
        // Europe/Berlin, 2026-03-29: the local clock goes from 01:59:59 to 03:00:00.
        ResyncCase{"SpringForward", NightEvents(), {2026, 3, 29, 1, 59, 58, 0},
                   {Run(1800), JumpTo(2026, 3, 29, 3, 0, 0, 10), Run(2000)}, {3}, 2, ""},
        // Europe/Berlin, 2026-10-25: the local clock goes from 02:59:59 back to 02:00:00, so
        // 02:30 comes a second time; it is not sent again, and 04:00 is sent once.
        ResyncCase{"AutumnBack", NightEvents(), {2026, 10, 25, 2, 29, 58, 0},
                   {Run(3000), JumpTo(2026, 10, 25, 2, 59, 59), Run(900),
                    JumpTo(2026, 10, 25, 2, 0, 0, 20), Run(31 * 60 * 1000),
                    JumpTo(2026, 10, 25, 3, 59, 59), Run(2000)},
                   {3, 0}, 0, ""},
        // One tick reads 07:00:00 for three events of that second.
        ResyncCase{"MoreSameSecondEventsThanTicks", SameSecond(), {2026, 6, 15, 6, 59, 58, 40},
                   {Run(2700, 900)}, {1, 3}, 3, "00:59:59"},
        ResyncCase{"SameSecondEventsWithEnoughTicks", SameSecond(), {2026, 6, 15, 6, 59, 59, 0},
                   {Run(3000)}, {1, 2, 3}, 3, ""},
        ResyncCase{"SingleEventRepeatsAreNotMissed", {{"08:00:00", " 7"}},
                   {2026, 6, 15, 7, 59, 58, 0}, {Run(5000)}, {7, 7, 7, 7}, 0, ""},
        ResyncCase{"WrapToEventZeroIsNotMissed", FourEvents(), {2026, 6, 15, 8, 59, 59, 0},
                   {Run(5000)}, {0}, 0, ""},
        ResyncCase{"LoadAfterTheLastEventIsNotMissed", FourEvents(), {2026, 6, 15, 12, 0, 0, 0},
                   {Run(5000)}, {}, 0, "18:29:55"},
        ResyncCase{"MidnightEventAfterThe2400Reading", {{"00:00:00", " 3"}, {"12:00:00", " 0"}},
                   {2026, 6, 30, 23, 59, 58, 0}, {Run(3000)}, {3}, 1, ""},
        ResyncCase{"MidnightEventWithThe000000ReadingSkipped",
                   {{"00:00:00", " 3"}, {"12:00:00", " 0"}}, {2026, 6, 30, 23, 59, 59, 20},
                   {Run(300), JumpTo(2026, 7, 1, 0, 0, 0, 60)}, {3}, 1, "11:59:59"},
        ResyncCase{"LoadAt2400ThenThe000000ReadingSkipped",
                   {{"00:00:00", " 3"}, {"12:00:00", " 0"}}, {2026, 6, 30, 23, 59, 59, 60},
                   {JumpTo(2026, 7, 1, 0, 0, 0, 60)}, {3}, 1, ""},
        // Loaded in the second of the only event, with no tick left in that second.
        ResyncCase{"LoadInTheSecondOfTheOnlyEventIsNotMissed", {{"09:00:00", " 7"}},
                   {2026, 6, 15, 9, 0, 0, 40}, {Run(5000)}, {}, 0, "23:59:55"}),
    [](const ::testing::TestParamInfo<ResyncCase>& p) { return p.param.name; });
// clang-format on

}  // namespace
}  // namespace korvel::test
