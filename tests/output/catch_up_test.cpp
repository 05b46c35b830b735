// The catch-up at start: after an end that was not orderly, the start sends the state of now
// when an event fell due between the previous run's last log line and now.
#include "output/catch_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvel::test {
namespace {

using End = PreviousRun::End;

// One restart: how the previous run ended, when it last logged, the clock at the new start and
// today's events. lastLine is empty when there is no log or the time of its last line is not
// known.
struct GapCase {
  const char* name;
  End end;
  std::optional<LocalDateTime> lastLine;
  LocalDateTime now;
  std::vector<int32_t> events;  // seconds after midnight
  bool catchesUp;
  const char* says;  // part of the reason ("" when none is given)
};

// GoogleTest finds this overload by the argument's type and names the case in its output, instead
// of dumping the bytes of the struct.
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class CatchUpDecision : public ::testing::TestWithParam<GapCase> {};

// The current time is rounded to the second: at 17:59:59.50 the 18:00:00 event is already due, at
// 17:59:59.40 not yet. The last line is not rounded up past an event: with 17:59:59.60 the
// 18:00:00 event still counts as missed. A gap that crosses midnight catches up even if no event
// of today's list lies in it, unless that list has no event that can come due.
TEST_P(CatchUpDecision, OnlyAnEndNotInOrderWithAnEventInTheGapCatchesUp) {
  const GapCase& c = GetParam();
  const PreviousRun previous{c.end, c.lastLine, "its last line is SEND at ..."};
  const std::optional<std::string> reason = CatchUpReason(previous, c.now, c.events);
  // On a mismatch this prints the reason that was given although none was expected.
  EXPECT_EQ(reason.has_value(), c.catchesUp) << reason.value_or("");
  if (reason) {
    // Only a part is compared here, so a case pins what decided it and not the whole sentence.
    EXPECT_NE(reason->find(c.says), std::string::npos) << *reason;
  }
}

// The hour is not limited to a day: At(25, 0, 0) gives 90000, which the cases use for an event
// that can never come due.
constexpr int32_t At(int h, int m, int s) { return (h * 60 + m) * 60 + s; }
// All cases lie in December 2026, so only the day and the time vary. The hundredths matter for the
// rounding at the edges of the gap.
constexpr LocalDateTime Dec(int day, int h, int m, int s, int hundredths = 0) {
  return {2026, 12, day, h, m, s, hundredths};
}
const std::vector<int32_t> kDay = {At(6, 30, 0), At(18, 0, 0), At(22, 0, 0)};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CatchUpDecision, ::testing::Values(
    // kill -9 2.3 s before the 18:00:00 event, back 5.9 s later.
    GapCase{"KillNineBeforeAnEvent", End::NotOrderly, Dec(23, 17, 59, 50), Dec(23, 18, 0, 3, 60),
            kDay, true, "the event at 18:00:00 fell due while no Korvel ran"},
    GapCase{"OrderlyEndKeepsTheSetting", End::Orderly, Dec(23, 17, 59, 50), Dec(23, 18, 0, 4),
            kDay, false, ""},
    GapCase{"NoLogNoPreviousRun", End::None, std::nullopt, Dec(23, 18, 0, 4), kDay, false, ""},
    GapCase{"NoEventInTheGap", End::NotOrderly, Dec(23, 18, 0, 1), Dec(23, 21, 59, 59), kDay,
            false, ""},
    GapCase{"AnEventInTheLastLinesSecond", End::NotOrderly, Dec(23, 17, 59, 59, 60),
            Dec(23, 18, 0, 5), kDay, true, "18:00:00"},
    GapCase{"AnEventInThisReadingsSecond", End::NotOrderly, Dec(23, 17, 0, 0),
            Dec(23, 17, 59, 59, 50), kDay, true, "18:00:00"},
    GapCase{"TheEventJustAheadOfNow", End::NotOrderly, Dec(23, 17, 0, 0), Dec(23, 17, 59, 59, 40),
            kDay, false, ""},
    GapCase{"OverMidnight", End::NotOrderly, Dec(23, 23, 0, 0), Dec(24, 6, 30, 2), kDay, true,
            "06:30:00"},
    GapCase{"TheEarliestOfSeveralIsNamed", End::NotOrderly, Dec(23, 12, 0, 0), Dec(23, 23, 0, 0),
            kDay, true, "18:00:00"},
    GapCase{"DaysAway", End::NotOrderly, Dec(20, 18, 30, 0), Dec(23, 18, 20, 0), {At(18, 10, 0)},
            true, "18:10:00"},
    GapCase{"ADateChangeWithNoEventOfTodaysList", End::NotOrderly, Dec(23, 22, 0, 1),
            Dec(24, 6, 29, 59), kDay, true, "another day's plan"},
    GapCase{"NotOverMidnightNoEvent", End::NotOrderly, Dec(24, 0, 0, 0), Dec(24, 6, 29, 59), kDay,
            false, ""},
    GapCase{"WhenItStoppedIsNotKnown", End::NotOrderly, std::nullopt, Dec(23, 12, 0, 0), kDay, true,
            "when it stopped is not known"},
    GapCase{"TheClockWasSetBack", End::NotOrderly, Dec(23, 18, 0, 0), Dec(23, 17, 0, 0), kDay,
            true, "earlier than its last line"},
    GapCase{"NoEventCanComeDue", End::NotOrderly, std::nullopt, Dec(23, 12, 0, 0),
            {At(25, 0, 0), At(24, 0, 0)}, false, ""},
    GapCase{"AnEmptyList", End::NotOrderly, Dec(20, 0, 0, 0), Dec(23, 12, 0, 0), {}, false, ""}),
    [](const ::testing::TestParamInfo<GapCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(CatchUpDecision, TheReasonSaysHowThePreviousRunEnded) {
  // The third field is quoted word for word in the reason's parentheses. It is not built from the
  // time in the second field, so the two have to be kept in agreement by hand.
  const PreviousRun previous{End::NotOrderly, Dec(23, 17, 59, 57, 70),
                             "its last line is SEND at 2026-12-23T17:59:57.700+01:00, with no END "
                             "after it"};
  // The whole sentence is compared, so a change of its wording has to be made here too.
  EXPECT_EQ(CatchUpReason(previous, Dec(23, 18, 0, 3, 60), kDay),
            "the previous run did not end in order (its last line is SEND at "
            "2026-12-23T17:59:57.700+01:00, with no END after it) and the event at 18:00:00 fell "
            "due while no Korvel ran: the schedule's state for now is sent");
}

}  // namespace
}  // namespace korvel::test
