#pragma once
// The click on Linux: a 137 Hz tone for 55 ms (one tick of the PC's system timer) through the
// first that works of the pcspkr input device, KDMKTONE on a Linux virtual console, and the
// terminal bell. Nothing here waits: the pcspkr tone is stopped by a callback of the event
// loop's timer queue, KDMKTONE stops by itself.
#include "platform/linux/linux_system.h"
#include "platform/linux/unique_fd.h"
#include "platform/speaker.h"
#include "platform/timerqueue.h"

namespace korvel {

class LinuxSpeaker : public Speaker {
 public:
  // ttyFd: the terminal the program runs on (a virtual console for KDMKTONE; the bell is
  // written there too).
  LinuxSpeaker(LinuxSystem& system, TimerQueue& timers, int ttyFd);
  ~LinuxSpeaker() override;
  LinuxSpeaker(const LinuxSpeaker&) = delete;
  LinuxSpeaker& operator=(const LinuxSpeaker&) = delete;

  void Click() override;
  void Silence() override;
  // Stops a sounding pcspkr tone from inside a signal handler (a fatal signal would otherwise
  // leave it sounding after the program has gone): async-signal-safe, one write of the stop
  // event through the system of the speaker that started the tone.
  static void SilenceFromSignal();

  enum class Way { Pcspkr, ConsoleTone, Bell };
  Way way() const { return way_; }  // the way in use now; for tests

  static constexpr int kToneHz = 137;
  static constexpr int kToneMs = 55;

 private:
  bool PcspkrTone(int hz);
  bool ConsoleTone(unsigned ms);

  LinuxSystem& system_;
  TimerQueue& timers_;
  int ttyFd_;
  UniqueFd pcspkrFd_;  // closed through system_
  bool pcspkrTried_ = false;
  Way way_ = Way::Pcspkr;
  bool sounding_ = false;
  unsigned generation_ = 0;
};

}  // namespace korvel
