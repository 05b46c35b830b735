// Reset in the real program never stops the schedule: while a new time file fails and the
// user reads the message and the file dialog, the schedule in place is written on time, and a
// cancel keeps it; a hang-up while the message is up lets the schedule go on; a Reset during an
// editor's save in place waits for the save and loads the whole file.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using namespace std::chrono_literals;

class ReloadTest : public KorvelTest {
 protected:
  void SetUp() override {
    KorvelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(port_.address(), 0) << "no free port address to reserve";
  }
  // Korvel started on the schedule, its load done (the relay's name shows).
  void StartOnSchedule() {
    ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn());
    ASSERT_TRUE(h_.WaitForText("Lamp 1")) << h_.Dump();
  }
  // The schedule's file rewritten in place (same file, truncated), as an editor saves it.
  void Rewrite(const std::string& content) const {
    std::ofstream out(h_.Dir() / "soon.txt", std::ios::binary | std::ios::trunc);
    out << content;
  }
  // Whether n port writes have been logged, waiting up to the last event and 3 s.
  bool Written(size_t n, const std::vector<Event>& events) {
    const auto left = std::chrono::system_clock::from_time_t(events.back().at) + 3s -
                      std::chrono::system_clock::now();
    return h_.WaitFor([&] { return PortWrites().size() >= n; },
                      std::max(Millis(0), std::chrono::duration_cast<Millis>(left)));
  }

  ReservedPortAddress port_;
};

TEST_F(ReloadTest, AFailedResetGoesOnSendingThroughItsMessageAndDialogAndACancelKeepsIt) {
  const std::vector<Event> events = WriteSoonSchedule(5, 2, port_.address());
  ASSERT_NO_FATAL_FAILURE(StartOnSchedule());
  Rewrite("1\r\nLamp 1\r\n");  // the file ends where the first entry is due: error 62
  h_.Send(Ctrl('r'));
  ASSERT_TRUE(h_.WaitForText("Error No.  62")) << h_.Dump();
  ASSERT_TRUE(Written(1, events)) << "nothing written while the message was up\n" << h_.Dump();
  h_.Press(Key::Enter);
  ASSERT_TRUE(h_.WaitForText("Open A Time File")) << h_.Dump();
  ASSERT_TRUE(Written(2, events)) << "nothing written while the dialog was open\n" << h_.Dump();
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid(), port_.address()));
  h_.Press(Key::Esc);  // cancel
  EXPECT_TRUE(h_.WaitForText("goes on")) << h_.Dump();
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("goes on")) << h_.Dump();
  EXPECT_TRUE(h_.Running());
  EXPECT_TRUE(h_.Contains(TimeText(events[0].at))) << "the event list is still shown\n"
                                                   << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

TEST_F(ReloadTest, AHangUpWhileTheFailuresMessageIsUpLetsTheScheduleGoOn) {
  const std::vector<Event> events = WriteSoonSchedule(5, 2, port_.address());
  ASSERT_NO_FATAL_FAILURE(StartOnSchedule());
  Rewrite("1\r\nLamp 1\r\n");
  h_.Send(Ctrl('r'));
  ASSERT_TRUE(h_.WaitForText("Error No.  62")) << h_.Dump();
  h_.HangUp();
  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid(), port_.address()));
  EXPECT_TRUE(h_.Running());
  h_.Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(KilledBy(SIGTERM)));
}

// The editor empties the file, pauses, then writes it: the Reset that came in the pause loads
// the whole new file (its relay's name shows, and the log has its two events).
TEST_F(ReloadTest, AResetDuringAnEditorsSaveLoadsTheWholeFile) {
  WriteQuietSetup(port_.address());
  ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn());
  ASSERT_TRUE(h_.WaitForText("Quiet lamp")) << h_.Dump();
  const std::string whole = "1\r\nEditor lamp\r\n" + TimeTextFromNow(5 * 3600) + " " +
                            TimeTextFromNow(5 * 3600 + 60) + "\r\n";
  std::ofstream(h_.Dir() / "quiet.txt", std::ios::binary | std::ios::trunc).close();
  h_.Send(Ctrl('r'));
  std::this_thread::sleep_for(400ms);  // the editor's pause between emptying and writing
  std::ofstream(h_.Dir() / "quiet.txt", std::ios::binary | std::ios::trunc) << whole;
  EXPECT_TRUE(h_.WaitForText("Editor lamp")) << h_.Dump();
  const std::string log = h_.ReadFile("korvel.log").value_or("");
  EXPECT_NE(log.find("quiet.txt: 2 events"), std::string::npos) << log;
  EXPECT_EQ(log.find("quiet.txt: 0 events"), std::string::npos) << log;
  EXPECT_FALSE(h_.Contains("holds no events")) << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

}  // namespace
}  // namespace korvel::e2e
