// The whole program headless with a port that cannot be written: Reset and Open look the port
// up again, but a problem that is still the same is not said again; another reason is said,
// and the title-bar marker stays for as long as the port cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring/wiring.h"
#include "reliability/headless.h"

namespace korvel::test {
namespace {

constexpr char kMarker[] = "[port unavailable]";
const std::string kNoGroup =
    "Korvel cannot write to the parallel port at address 888 (0x378): add your user to the "
    "group lp, log in again and press Reset.";
const std::string kHeld =
    "Korvel cannot write to the parallel port at address 888 (0x378): another Korvel (PID 4242) "
    "uses that port.";

class PortResetTest : public ::testing::Test {
 protected:
  PortResetTest() {
    h.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00"}), "yes");
    h.p.port.failing[888] = kNoGroup;
    h.Start({2026, 6, 15, 20, 0, 0, 0});
    Shown();  // the start-up send's message
  }

  // The messages the event loop shows after the command that queued them.
  std::vector<std::string> Shown() {
    h.p.messages.shown.clear();
    ShowDeferredMessages(h.p.state);
    return h.p.messages.shown;
  }
  void Reset() { h.p.form.Command1.Click(); }
  void Open() {
    h.p.fileDialog.answers.push_back({"SCHEDULE.TXT", h.dir.path()});
    h.p.form.mnOpen.onChoose();
  }

  HeadlessProgram h;
};

TEST_F(PortResetTest, TheSameProblemIsSaidOnceInARunAndTheMarkerStays) {
  EXPECT_EQ(h.p.form.window.marker, kMarker);
  for (int i = 0; i < 3; ++i) {
    Reset();
    EXPECT_TRUE(Shown().empty()) << "Reset " << i;
    Open();
    EXPECT_TRUE(Shown().empty()) << "Open " << i;
    EXPECT_EQ(h.p.form.window.marker, kMarker);
  }
  EXPECT_EQ(h.p.port.forgets, 6);  // every reload looked the port up again
  EXPECT_TRUE(h.p.port.writes.empty());
}

TEST_F(PortResetTest, AnotherReasonIsSaidAndTheMarkerGoesOnlyWhenAByteGetsThrough) {
  h.p.port.failing[888] = kHeld;
  Reset();
  EXPECT_EQ(Shown(), std::vector<std::string>{kHeld});
  Reset();
  EXPECT_TRUE(Shown().empty());

  h.p.port.failing.clear();
  Reset();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(h.p.form.window.marker, "");
  EXPECT_EQ(h.p.port.writes.size(), 1u);

  // The first reason again: the marker comes back, the message does not.
  h.p.port.failing[888] = kNoGroup;
  Reset();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(h.p.form.window.marker, kMarker);
}

// The box of a port problem is open (nobody at the terminal) when a tick sends the next event
// and the byte gets through: the box closes by itself and the marker goes. A box that is not
// about the port stays.
TEST_F(PortResetTest, AnOpenPortMessageClosesWhenATickInsideItReachesThePort) {
  h.p.messages.withdrawnAtClose.clear();  // the start-up send's box
  h.p.port.failing[888] = kHeld;
  Reset();  // the on-start send fails for another reason: said after the command
  h.p.messages.whileOpen = [this](const std::string&) {
    h.p.port.failing.clear();       // the other Korvel ended
    h.p.clock.Set(23, 29, 59, 60);  // reads 23:30:00: the off event
    h.Tick();
  };
  EXPECT_EQ(Shown(), std::vector<std::string>{kHeld});
  EXPECT_EQ(h.p.messages.withdrawnAtClose, std::vector<bool>{true});
  EXPECT_EQ(h.p.form.window.marker, "");
  EXPECT_EQ(h.p.port.writes, (std::vector<PortWrite>{{888, 0}}));

  h.p.messages.withdrawnAtClose.clear();
  h.p.state.deferredMessages.push_back("Some other message.");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Some other message."});
  EXPECT_TRUE(h.p.messages.withdrawnAtClose.empty());  // shown as a plain box
}

TEST_F(PortResetTest, AnotherAddressIsSaidOnItsOwn) {
  h.p.port.failing[956] = "Korvel cannot write to the parallel port at address 956 (0x3bc).";
  h.p.form.Text3.SetText("956");
  h.p.form.Command3.Click();  // Save
  Reset();
  EXPECT_EQ(Shown(), std::vector<std::string>{h.p.port.failing[956]});
  h.p.form.Text3.SetText("888");
  h.p.form.Command3.Click();
  Reset();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(h.p.form.window.marker, kMarker);
}

}  // namespace
}  // namespace korvel::test
