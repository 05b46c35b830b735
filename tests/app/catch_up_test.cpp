// The whole start-up headless after the previous run ended: the start sends the state of now
// when that run did not end in order and an event fell due since its last log line, whatever
// Send Previous on Start says; after an orderly end that setting alone decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/headless.h"

namespace korvel::test {
namespace {

using End = PreviousRun::End;

struct StartCase {
  const char* name;
  const char* sendPreviousOnStart;  // line 3 of korvel.ini
  End end;
  std::optional<LocalDateTime> lastLine;
  std::vector<PortWrite> writes;   // what the start writes
  std::vector<std::string> clock;  // the CLOCK lines
  std::vector<std::string> sends;  // the SEND lines
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartAfterAnEnd : public ::testing::TestWithParam<StartCase> {};

const std::string kCaughtUp =
    "CLOCK catch-up: the previous run did not end in order (its last line is SEND at "
    "2026-06-15T17:59:50.000+02:00, with no END after it) and the event at 18:00:00 fell due "
    "while no Korvel ran: the schedule's state for now is sent";

TEST_P(StartAfterAnEnd, TheStateOfNowIsSentOnlyAfterAnEndNotInOrderWithAnEventInTheGap) {
  const StartCase& c = GetParam();
  HeadlessProgram h;
  h.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00"}), c.sendPreviousOnStart);
  h.p.log.previous = {c.end, c.lastLine,
                      "its last line is SEND at 2026-06-15T17:59:50.000+02:00, with no END after "
                      "it"};
  h.Start({2026, 6, 15, 18, 0, 4, 0});  // the Lamp's on event 4 s ago
  EXPECT_EQ(h.p.port.writes, c.writes);
  std::vector<std::string> clock, sends;
  for (const std::string& line : h.p.log.lines) {
    if (line.rfind("CLOCK ", 0) == 0) clock.push_back(line);
    if (line.rfind("SEND ", 0) == 0) sends.push_back(line);
  }
  EXPECT_EQ(clock, c.clock);
  EXPECT_EQ(sends, c.sends);
  // The CLOCK line comes just before the send it explains.
  if (!c.clock.empty()) {
    const auto at = std::find(h.p.log.lines.begin(), h.p.log.lines.end(), c.clock[0]);
    ASSERT_NE(at + 1, h.p.log.lines.end());
    EXPECT_EQ(*(at + 1), c.sends[0]);
  }
  // The indicators show the state of now in every case; the current event is the next one.
  EXPECT_EQ(h.p.form.List1.Item(h.p.state.output.currentEvent), "23:30:00");
  // A Reset later in the run does not catch up again.
  h.p.port.writes.clear();
  h.p.form.Command1.Click();
  EXPECT_EQ(h.p.port.writes.size(), std::string(c.sendPreviousOnStart) == "yes" ? 1u : 0u);
}

const std::string kCatchUpSend =
    "SEND catch-up 18:00:00 byte 1: written to 888 (0x378) (fake port)";
const std::string kOnLoadSend = "SEND on-load 18:00:00 byte 1: written to 888 (0x378) (fake port)";
constexpr LocalDateTime kBefore{2026, 6, 15, 17, 59, 50, 0};  // the last line, before 18:00:00
constexpr LocalDateTime kAfter{2026, 6, 15, 18, 0, 1, 0};     // the last line, after it

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, StartAfterAnEnd, ::testing::Values(
    StartCase{"OrderlyEnd", "no", End::Orderly, kBefore, {}, {}, {}},
    StartCase{"NotOrderlyWithAnEventInTheGap", "no", End::NotOrderly, kBefore, {{888, 1}},
              {kCaughtUp}, {kCatchUpSend}},
    StartCase{"NotOrderlyWithNoEventInTheGap", "no", End::NotOrderly, kAfter, {}, {}, {}},
    StartCase{"NoLog", "no", End::None, std::nullopt, {}, {}, {}},
    StartCase{"SendPreviousOnStartSendsOnceAnyway", "yes", End::NotOrderly, kBefore, {{888, 1}},
              {}, {kOnLoadSend}},
    StartCase{"OrderlyEndWithSendPreviousOnStart", "yes", End::Orderly, kBefore, {{888, 1}}, {},
              {kOnLoadSend}}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });
// clang-format on

}  // namespace
}  // namespace korvel::test
