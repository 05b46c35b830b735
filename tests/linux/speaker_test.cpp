// The Linux click: pcspkr, then KDMKTONE, then the bell; stopped through the timer queue.
#include "platform/linux/linux_speaker.h"

#include <errno.h>
#include <linux/input.h>
#include <linux/kd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_system.h"

namespace korvel::test {
namespace {

class FakeTimers : public TimerQueue {
 public:
  struct Pending {
    std::chrono::milliseconds delay;
    std::function<void()> fn;
  };
  std::vector<Pending> pending;
  void CallAfter(std::chrono::milliseconds delay, std::function<void()> fn) override {
    pending.push_back({delay, std::move(fn)});
  }
  void RunAll() {
    auto due = std::move(pending);
    pending.clear();
    for (auto& p : due) p.fn();
  }
};

constexpr const char* kPcspkr = "/fakedev/input/by-path/platform-pcspkr-event-spkr";
constexpr int kTty = 1;

// The tone value of an input event written to the pcspkr device, -1 if it is not one.
int ToneOf(const Call& c) {
  if (c.what != "write" || c.data.size() != sizeof(input_event)) return -1;
  input_event e;
  std::memcpy(&e, c.data.data(), sizeof e);
  if (e.type != EV_SND || e.code != SND_TONE) return -1;
  return e.value;
}

class LinuxSpeakerTest : public ::testing::Test {
 protected:
  FakeSystem sys;
  FakeTimers timers;
};

TEST_F(LinuxSpeakerTest, PcspkrToneIsStoppedByTheTimerQueueAfter55Ms) {
  sys.openResults[kPcspkr] = 4;
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Click();
  ASSERT_EQ(sys.calls.size(), 2u);
  EXPECT_EQ(sys.calls[0], (Call{"open", kPcspkr, 4, 0, {}}));
  EXPECT_EQ(ToneOf(sys.calls[1]), 137);
  ASSERT_EQ(timers.pending.size(), 1u);
  EXPECT_EQ(timers.pending[0].delay, std::chrono::milliseconds(55));
  timers.RunAll();
  EXPECT_EQ(ToneOf(sys.calls.back()), 0);
  EXPECT_EQ(speaker.way(), LinuxSpeaker::Way::Pcspkr);

  // The device stays open for the next click.
  speaker.Click();
  EXPECT_EQ(sys.Count("open"), 1);
  EXPECT_EQ(ToneOf(sys.calls.back()), 137);
}

TEST_F(LinuxSpeakerTest, AnEarlierStopDoesNotCutALaterTone) {
  sys.openResults[kPcspkr] = 4;
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Click();
  auto first = std::move(timers.pending[0].fn);
  timers.pending.clear();
  speaker.Click();
  const size_t calls = sys.calls.size();
  first();  // the first tone's stop comes after the second tone started
  EXPECT_EQ(sys.calls.size(), calls);
  timers.RunAll();
  EXPECT_EQ(ToneOf(sys.calls.back()), 0);
}

TEST_F(LinuxSpeakerTest, SilenceStopsASoundingToneOnly) {
  sys.openResults[kPcspkr] = 4;
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Silence();
  EXPECT_TRUE(sys.calls.empty());
  speaker.Click();
  speaker.Silence();
  EXPECT_EQ(ToneOf(sys.calls.back()), 0);
  const size_t calls = sys.calls.size();
  timers.RunAll();  // the stop that was due finds nothing sounding
  speaker.Silence();
  EXPECT_EQ(sys.calls.size(), calls);
}

TEST_F(LinuxSpeakerTest, ConsoleToneWhenThereIsNoPcspkr) {
  sys.openResults[kPcspkr] = -EACCES;
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Click();
  // 55 ms in the high word, the period of 137 Hz in timer clocks (1193180 / 137) in the low.
  EXPECT_EQ(
      sys.calls.back(),
      (Call{"ioctlv", {}, kTty, static_cast<long>(KDMKTONE), std::to_string((55ul << 16) | 8709)}));
  EXPECT_TRUE(timers.pending.empty());  // the console stops it itself
  EXPECT_EQ(speaker.way(), LinuxSpeaker::Way::ConsoleTone);
  speaker.Silence();
  EXPECT_EQ(sys.calls.back(), (Call{"ioctlv", {}, kTty, static_cast<long>(KDMKTONE), "0"}));
  speaker.Click();
  EXPECT_EQ(sys.Count("open"), 1);  // pcspkr is not tried again
}

TEST_F(LinuxSpeakerTest, BellWhenNeitherToneWorks) {
  sys.ioctlResults[KDMKTONE] = -ENOTTY;  // a terminal emulator, not a virtual console
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Click();
  EXPECT_EQ(sys.calls.back(), (Call{"write", {}, kTty, 0, "\a"}));
  EXPECT_EQ(speaker.way(), LinuxSpeaker::Way::Bell);
  speaker.Click();
  EXPECT_EQ(sys.Count("ioctlv"), 1);
  EXPECT_EQ(sys.Count("write"), 2);
  EXPECT_TRUE(timers.pending.empty());
}

TEST_F(LinuxSpeakerTest, PcspkrThatStopsAcceptingFallsBackToTheConsole) {
  sys.openResults[kPcspkr] = 4;
  sys.writeResult = -ENODEV;
  LinuxSpeaker speaker(sys, timers, kTty);
  speaker.Click();
  EXPECT_EQ(sys.calls.back().what, "ioctlv");
  EXPECT_EQ(sys.Count("close"), 1);
}

}  // namespace
}  // namespace korvel::test
