// The whole program headless with times that can never come due (24:00:00 and later) at the
// end of the event list: the step back from the first event (the send-previous-on-start
// step, the catch-up after a clock step and the Output panel) takes the last event that can
// come due, and a list of only such times sends nothing and shows 0.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/headless.h"
#include "textio/textio.h"

namespace korvel::test {
namespace {

// Lamp 18:00 to "24:00:00", Pump 06:00 to 06:15. The list: 06:00 " 2", 06:15 " 0",
// 18:00 " 1", 24:00:00 " 0"; the last never comes due, so the lamp stays on overnight.
const std::vector<std::string> kLamp2400 = {"1", "Lamp", "18:00:00 24:00:00",
                                            "2", "Pump", "06:00:00 06:15:00"};
// The same written with midnight as 00:00:00: 00:00 " 0", 06:00 " 2", 06:15 " 0", 18:00 " 1".
const std::vector<std::string> kLamp0000 = {"1", "Lamp", "18:00:00 00:00:00",
                                            "2", "Pump", "06:00:00 06:15:00"};
// Only never-due times: 24:00:00 " 0", 25:00:00 " 1".
const std::vector<std::string> kNeverDue = {"1", "Lamp", "25:00:00 24:00:00"};

struct NeverDueCase {
  const char* name;
  std::vector<std::string> file;
  const char* option;
  LocalDateTime start;
  std::optional<LocalDateTime> stepTo;  // the clock set forward after a few ticks
  std::vector<int> writes;
  int index;             // the current event at the end
  const char* lastSent;  // Label2 ("Last Time Sent")
  int outputByte;        // Text7 and chko: the Output panel
};

void PrintTo(const NeverDueCase& c, std::ostream* os) { *os << c.name; }

class NeverDueProgram : public ::testing::TestWithParam<NeverDueCase> {};

TEST_P(NeverDueProgram, TheEventBeforeTheFirstIsTheLastThatCanComeDue) {
  const NeverDueCase& c = GetParam();
  HeadlessProgram h;
  Form1& f = h.p.form;
  h.WriteFiles(CrLfLines(c.file), c.option);
  h.Start(c.start);
  for (int i = 0; i < 5; ++i) {
    h.p.clock.Advance(300);
    h.Tick();
  }
  if (c.stepTo) {
    h.p.clock.now = *c.stepTo;
    h.Tick();
  }

  std::vector<int> writes;
  for (const PortWrite& w : h.p.port.writes) writes.push_back(w.value);
  EXPECT_EQ(writes, c.writes);
  EXPECT_EQ(h.p.state.output.currentEvent, c.index);
  EXPECT_EQ(f.Label2.caption, c.lastSent);
  EXPECT_EQ(f.Text7.text(), NumberToText(c.outputByte));
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(f.chko[j].value, (c.outputByte >> (7 - j)) & 1) << "chko " << j;
    // The relay indicators show what the port was last given.
    const int sent = writes.empty() ? 0 : writes.back();
    EXPECT_EQ(f.chkg[j].value, (sent >> (7 - j)) & 1) << "chkg " << j;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Program, NeverDueProgram,
    ::testing::Values(
        // After the last event that comes due: the lamp is on since 18:00.
        NeverDueCase{"StartUpAfterTheLastDueEvent", kLamp2400, "yes", {2026, 6, 15, 20, 0, 0, 0},
                     std::nullopt, {1}, 0, "18:00:00", 1},
        // Before the first: 24:00:00 never came, so yesterday's 18:00 still holds.
        NeverDueCase{"StartUpBeforeTheFirstEvent", kLamp2400, "yes", {2026, 6, 15, 3, 0, 0, 0},
                     std::nullopt, {1}, 0, "18:00:00", 1},
        // Midnight written as 00:00:00 switches the lamp off, and is sent as the state of 03:00.
        NeverDueCase{"MidnightAs000000", kLamp0000, "yes", {2026, 6, 15, 3, 0, 0, 0},
                     std::nullopt, {0}, 1, "00:00:00", 0},
        NeverDueCase{"OutputPanelWithoutASend", kLamp2400, "no", {2026, 6, 15, 20, 0, 0, 0},
                     std::nullopt, {}, 0, "", 1},
        // The clock set forward over 18:00 into the next morning: the catch-up sends 18:00.
        NeverDueCase{"CatchUpAfterAClockStep", kLamp2400, "no", {2026, 6, 15, 17, 0, 0, 0},
                     LocalDateTime{2026, 6, 16, 5, 0, 0, 0}, {1}, 0, "18:00:00", 1},
        // Nothing can come due: nothing is sent, before or after midnight, and the panel is 0.
        NeverDueCase{"OnlyNeverDueTimes", kNeverDue, "yes", {2026, 6, 15, 23, 59, 59, 0},
                     LocalDateTime{2026, 6, 16, 1, 0, 0, 0}, {}, 0, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

// Only never-due times: the countdown and Next Time stay empty through midnight, and the
// Send Next and Send Previous commands send nothing.
TEST(NeverDueProgramOnly, SendsNothingAndCountsDownToNothing) {
  HeadlessProgram h;
  Form1& f = h.p.form;
  h.WriteFiles(CrLfLines(kNeverDue), "yes");
  h.Start({2026, 6, 15, 23, 59, 58, 0});
  for (int i = 0; i < 10; ++i) {
    h.p.clock.Advance(300);
    h.Tick();
  }
  f.Command5.Click();  // Send Next
  f.Command8.Click();  // Send Previous at index 0: its message only
  EXPECT_TRUE(h.p.port.writes.empty());
  EXPECT_EQ(f.Text2.text(), "");
  EXPECT_EQ(f.Text4.text(), "");
  EXPECT_EQ(f.Text7.text(), " 0");
  EXPECT_EQ(f.List1.items(), (std::vector<std::string>{"24:00:00", "25:00:00"}));
}

}  // namespace
}  // namespace korvel::test
