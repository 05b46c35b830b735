// The whole program headless: what goes into the event log. Every byte sent with its reason,
// the event's time and byte and the outcome; loads, saves and a clock step caught up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/program_end.h"
#include "reliability/headless.h"

namespace korvel::test {
namespace {

const std::string kWritten = "written to 888 (0x378) (fake port)";

class EventLogTest : public ::testing::Test {
 protected:
  // Lamp on 18:00 to 23:30, pump 06:00 to 06:15; started at 20:00 with the send at start on.
  EventLogTest() {
    h.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00", "2", "Pump", "06:00:00 06:15:00"}),
                 "yes");
    h.Start({2026, 6, 15, 20, 0, 0, 0});
  }
  // The lines written since the last call.
  std::vector<std::string> Lines() {
    std::vector<std::string> l(h.p.log.lines.begin() + static_cast<long>(seen),
                               h.p.log.lines.end());
    seen = h.p.log.lines.size();
    return l;
  }
  void At(int hour, int minute, int second) {
    h.p.clock.now = {2026, 6, 15, hour, minute, second, 0};
  }

  HeadlessProgram h;
  size_t seen = 0;
};

TEST_F(EventLogTest, TheStartLoadsAndSendsTheStateForNow) {
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LOAD " + h.dir.path() + "/SCHEDULE.TXT: 4 events",
                         "SEND on-load 18:00:00 byte 1: " + kWritten,
                     }));
}

TEST_F(EventLogTest, EachWayOfSendingSaysItsReason) {
  Lines();
  struct Row {
    const char* what;
    std::function<void()> act;
    std::string line;
  } rows[] = {
      {"the schedule",
       [&] {
         At(23, 30, 0);
         h.Tick();
       },
       "SEND schedule 23:30:00 byte 0: " + kWritten},
      {"Send Next", [&] { h.p.form.Command7.Click(); },
       "SEND send-next 06:00:00 byte 2: " + kWritten},
      {"Send Previous", [&] { h.p.form.Command8.Click(); },
       "SEND send-previous 06:00:00 byte 2: " + kWritten},
      {"the Next Output panel's Send", [&] { h.p.form.Command5.Click(); },
       "SEND next-output 06:15:00 byte 0: " + kWritten},
      {"the manual Output Send",
       [&] {
         h.p.form.chko[7].value = CheckBox::kChecked;
         h.p.form.chko[5].value = CheckBox::kChecked;
         h.p.form.Command6.Click();
       },
       "SEND manual byte 5: " + kWritten},
  };
  for (const Row& r : rows) {
    r.act();
    EXPECT_EQ(Lines(), std::vector<std::string>{r.line}) << r.what;
  }
}

TEST_F(EventLogTest, AClockStepIsCaughtUpAndSaidSo) {
  Lines();
  At(20, 0, 1);
  h.Tick();
  At(23, 45, 0);  // the clock set forward past the 23:30 event
  h.Tick();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("CLOCK the event at 23:30:00 went by unseen", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "SEND catch-up 23:30:00 byte 0: " + kWritten);
}

TEST_F(EventLogTest, AByteThatCannotBeWrittenSaysWhy) {
  Lines();
  h.p.port.failing[888] = "no way to the port";
  h.p.form.Command7.Click();
  EXPECT_EQ(Lines(), std::vector<std::string>{"SEND send-next 23:30:00 byte 0: not written: no way "
                                              "to the port"});
  h.p.state.settingLines[0] = "zero";
  h.p.form.Command7.Click();
  EXPECT_EQ(Lines(), std::vector<std::string>{"SEND send-next 06:00:00 byte 2: not written: the "
                                              "port address \"zero\" is not a number from 1 to "
                                              "65535"});
}

TEST_F(EventLogTest, SavesAndFailedLoadsAreLogged) {
  Lines();
  h.p.form.Command3.Click();  // Save in the settings panel
  EXPECT_EQ(Lines(), std::vector<std::string>{"SAVE " + h.dir.path() + "/korvel.ini: saved"});

  // Reset with the time file gone; the user cancels the dialog and the schedule in place goes
  // on.
  const std::string file = h.dir.path() + "/SCHEDULE.TXT";
  std::remove(file.c_str());
  h.p.form.Command1.Click();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LOAD " + file + ": not loaded: error 53 (File not found)",
                         "LOAD " + file + ": not loaded; the schedule of " + file + " goes on"}));
}

}  // namespace
}  // namespace korvel::test
