// The clock text, the next-event search and the tick of Timer1.
#include "output/next_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/port_output.h"
#include "output_fixture.h"

namespace korvel::test {
namespace {

struct ClockCase {
  int h, m, s, hundredths;
  std::string text;
};

class CurrentTimeTextTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CurrentTimeTextTest, RoundsToTheNearestSecond) {
  TestProgram p;
  const ClockCase& c = GetParam();
  p.clock.Set(c.h, c.m, c.s, c.hundredths);
  EXPECT_EQ(CurrentTimeText(p.state), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentTimeTextTest,
    ::testing::Values(ClockCase{0, 0, 0, 0, "00:00:00"}, ClockCase{9, 5, 7, 0, "09:05:07"},
                      ClockCase{12, 0, 0, 49, "12:00:00"}, ClockCase{12, 0, 0, 50, "12:00:01"},
                      ClockCase{12, 59, 59, 50, "13:00:00"}, ClockCase{9, 59, 59, 99, "10:00:00"},
                      ClockCase{23, 59, 59, 49, "23:59:59"}, ClockCase{23, 59, 59, 50, "24:00:00"},
                      ClockCase{23, 59, 59, 99, "24:00:00"}));

using NextEventTest = OutputTest;

// The worked example of the next-event search and countdown, tick by tick.
TEST_F(NextEventTest, WorkedExampleCountsDownAndSendsEachEventInItsSecond) {
  SetEvents(FourEvents());
  LoadAt(6, 45, 10);
  EXPECT_EQ(p.form.Text1.text(), "06:45:10");
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(p.form.List1.selected(), 1);
  EXPECT_EQ(p.form.List2.selected(), 1);
  EXPECT_EQ(p.form.Text6.text(), " 5");

  Tick();
  EXPECT_EQ(p.form.Text2.text(), "00:14:50");
  EXPECT_EQ(p.form.Text4.text(), "07:00:00");
  EXPECT_TRUE(p.port.writes.empty());

  // Up to the last tick before 07:00:00 is read.
  p.clock.Set(6, 59, 59, 20);
  Tick();
  EXPECT_EQ(p.form.Text1.text(), "06:59:59");
  EXPECT_EQ(p.form.Text2.text(), "00:00:01");
  EXPECT_TRUE(p.port.writes.empty());

  p.clock.Advance(300);  // 06:59:59.50 reads 07:00:00
  Tick();
  EXPECT_EQ(p.form.Text1.text(), "07:00:00");
  ASSERT_EQ(p.port.writes, (std::vector<PortWrite>{{888, 5}}));
  EXPECT_EQ(p.speaker.clicks, 1);
  EXPECT_EQ(p.form.Text2.text(), "00:00:00");
  EXPECT_EQ(p.form.Text4.text(), "07:15:00");
  EXPECT_EQ(p.form.Label2.caption, "07:00:00");
  EXPECT_EQ(Index(), 2);

  p.clock.Advance(300);  // 06:59:59.80, still 07:00:00: counts down to the next event
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "00:15:00");
  p.clock.Advance(600);  // 07:00:00.40
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "00:15:00");
  p.clock.Advance(300);  // 07:00:00.70 reads 07:00:01
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "00:14:59");
  EXPECT_EQ(p.port.writes.size(), 1u);

  // On through 09:00:00 with 300 ms ticks: each event once, then the wrap to event 0.
  RunFor((2 * 3600 + 5) * 1000LL);
  EXPECT_EQ(Values(), (std::vector<int>{5, 4, 0}));
  EXPECT_EQ(p.speaker.clicks, 3);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(p.form.Text4.text(), "06:30:00");
  EXPECT_EQ(p.form.Text1.text(), "09:00:06");
  EXPECT_EQ(p.form.Text2.text(), "21:29:54");
}

TEST_F(NextEventTest, CountdownAfterTheLastEventRunsFrom2130Down) {
  SetEvents(FourEvents());
  LoadAt(8, 59, 59, 10);
  EXPECT_EQ(Index(), 3);
  p.clock.Set(9, 0, 0, 10);
  Tick();
  EXPECT_EQ(Values(), (std::vector<int>{0}));
  EXPECT_EQ(Index(), 0);
  p.clock.Advance(300);
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "21:30:00");
  EXPECT_EQ(p.form.Text4.text(), "06:30:00");
}

TEST_F(NextEventTest, EventAtTheCurrentSecondIsNotChosenAtLoadNorSent) {
  SetEvents(FourEvents());
  LoadAt(7, 0, 0, 20);
  EXPECT_EQ(Index(), 2);
  RunFor(1500);  // the rest of 07:00:00 and into 07:00:01
  EXPECT_TRUE(p.port.writes.empty());
  EXPECT_EQ(p.form.Text4.text(), "07:15:00");
}

TEST_F(NextEventTest, TwoTicksInOneSecondSendOnceThenCountDownToTheNext) {
  SetEvents(FourEvents());
  LoadAt(6, 59, 0);
  p.clock.Set(7, 0, 0, 0);
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "00:00:00");
  p.clock.Set(7, 0, 0, 30);
  Tick();
  EXPECT_EQ(Values(), (std::vector<int>{5}));
  EXPECT_EQ(p.form.Text2.text(), "00:15:00");
  EXPECT_EQ(p.form.Text4.text(), "07:15:00");
}

TEST_F(NextEventTest, LastHalfSecondReads2400AndTheMidnightEventWaitsFor000000) {
  SetEvents({{"00:00:00", " 3"}, {"12:00:00", " 0"}});
  SetDate(2026, 6, 30);
  LoadAt(23, 59, 58, 0);
  EXPECT_EQ(Index(), 0);  // nothing later today: the first event, tomorrow
  EXPECT_EQ(p.form.List1.selected(), 0);

  p.clock.Set(23, 59, 59, 50);
  Tick();
  EXPECT_EQ(p.form.Text1.text(), "24:00:00");
  EXPECT_EQ(p.form.Text2.text(), "00:00:00");
  EXPECT_TRUE(p.port.writes.empty());
  p.clock.Advance(300);
  Tick();
  EXPECT_TRUE(p.port.writes.empty());

  p.clock.Advance(300);  // 2026-07-01 00:00:00.10
  Tick();
  EXPECT_EQ(p.form.Text1.text(), "00:00:00");
  EXPECT_EQ(Values(), (std::vector<int>{3}));
  EXPECT_EQ(Index(), 1);
}

TEST_F(NextEventTest, NothingLaterTodayMakesEventZeroCurrentAndSelected) {
  SetEvents(FourEvents());
  p.state.output.currentEvent = 9;  // left from a longer list before a reload
  LoadAt(10, 0, 0);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(p.form.List1.selected(), 0);
  EXPECT_EQ(p.form.List2.selected(), 0);
  EXPECT_EQ(p.form.Text6.text(), " 1");
  EXPECT_EQ(p.form.Text7.text(), " 0");  // the last event, before index 0
  Tick();
  EXPECT_EQ(p.form.Text4.text(), "06:30:00");
  EXPECT_EQ(p.form.Text2.text(), "20:30:00");
  EXPECT_TRUE(p.port.writes.empty());
}

TEST_F(NextEventTest, SearchRunsShowSelectionEvenWhenTheRowStaysSelected) {
  SetEvents({{"06:30:00", " 1"}, {"07:00:00", " 5"}});
  LoadAt(6, 45, 0);
  ASSERT_EQ(p.form.List1.selected(), 1);
  // A reload gives other bytes at the same rows.
  SetEvents({{"06:30:00", " 2"}, {"07:00:00", " 6"}});
  p.form.List1.SetSelected(1);
  LoadAt(6, 45, 0);
  EXPECT_EQ(p.form.Text6.text(), " 6");
  EXPECT_EQ(p.form.Text7.text(), " 2");
}

// A single event: after a send the index wraps to the same event, so every tick that reads
// its second sends it again; none after.
struct SingleCase {
  int startHundredths;  // of 07:59:58
  int sends;            // ticks every 300 ms that read 08:00:00
};

class SingleEventTest : public OutputTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleEventTest, RepeatsInItsOwnSecondOnly) {
  SetEvents({{"08:00:00", " 7"}});
  LoadAt(7, 59, 58, GetParam().startHundredths);
  RunFor(15000);
  EXPECT_EQ(Values(), std::vector<int>(static_cast<size_t>(GetParam().sends), 7));
  EXPECT_EQ(p.speaker.clicks, GetParam().sends);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(p.form.Label3.caption, " 7");
  // The indicators show what was sent (the event before index 0 is the event itself).
  EXPECT_EQ(Boxes(p.form.chkg), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));
  // Later: 24 hours less the seconds since the event, and nothing more is sent.
  p.clock.Set(8, 0, 13, 0);
  Tick();
  EXPECT_EQ(p.form.Text2.text(), "23:59:47");
  EXPECT_EQ(p.port.writes.size(), static_cast<size_t>(GetParam().sends));
}

INSTANTIATE_TEST_SUITE_P(Ticks, SingleEventTest,
                         ::testing::Values(SingleCase{0, 4}, SingleCase{10, 3}, SingleCase{20, 3},
                                           SingleCase{50, 3}, SingleCase{60, 4}));

}  // namespace
}  // namespace korvel::test
