#include "platform/linux/linux_speaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>

#include <signal.h>

#include <chrono>
#include <cstring>

namespace korvel {
namespace {

// The 8254 timer's input clock, for the KDMKTONE period.
constexpr unsigned long kTimerClockHz = 1193180;

// The pcspkr device while a tone sounds, for SilenceFromSignal (-1: none sounding).
volatile sig_atomic_t g_toneFd = -1;
LinuxSystem* volatile g_toneSystem = nullptr;

}  // namespace

LinuxSpeaker::LinuxSpeaker(LinuxSystem& system, TimerQueue& timers, int ttyFd)
    : system_(system), timers_(timers), ttyFd_(ttyFd) {}

LinuxSpeaker::~LinuxSpeaker() {
  Silence();
  g_toneFd = -1;
  // pcspkrFd_ closes itself, after the tone is stopped.
}

bool LinuxSpeaker::PcspkrTone(int hz) {
  if (!pcspkrFd_) {
    if (pcspkrTried_) return false;
    pcspkrTried_ = true;
    const int fd =
        system_.Open(system_.DevRoot() + "/input/by-path/platform-pcspkr-event-spkr", O_WRONLY);
    if (fd < 0) return false;
    pcspkrFd_ = UniqueFd(fd, system_);
  }
  input_event event;
  std::memset(&event, 0, sizeof event);
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hz;
  if (system_.Write(pcspkrFd_.get(), &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
    g_toneSystem = &system_;
    g_toneFd = hz != 0 ? pcspkrFd_.get() : -1;
    return true;
  }
  g_toneFd = -1;
  pcspkrFd_.reset();
  return false;
}

bool LinuxSpeaker::ConsoleTone(unsigned ms) {
  // The low 16 bits are the period in timer clocks, the high 16 bits the length in ms; the
  // console stops the tone itself. 0 stops a tone that is sounding.
  const unsigned long arg =
      ms == 0 ? 0 : (static_cast<unsigned long>(ms) << 16) | (kTimerClockHz / kToneHz);
  return system_.IoctlValue(ttyFd_, KDMKTONE, arg) == 0;
}

void LinuxSpeaker::Click() {
  if (way_ == Way::Pcspkr) {
    if (PcspkrTone(kToneHz)) {
      sounding_ = true;
      const unsigned generation = ++generation_;
      timers_.CallAfter(std::chrono::milliseconds(kToneMs), [this, generation] {
        // A later click has its own stop.
        if (generation == generation_ && sounding_ && way_ == Way::Pcspkr) {
          PcspkrTone(0);
          sounding_ = false;
        }
      });
      return;
    }
    way_ = Way::ConsoleTone;
  }
  if (way_ == Way::ConsoleTone) {
    if (ConsoleTone(kToneMs)) {
      sounding_ = true;
      return;
    }
    way_ = Way::Bell;
  }
  system_.Write(ttyFd_, "\a", 1);
}

void LinuxSpeaker::SilenceFromSignal() {
  const int fd = g_toneFd;
  LinuxSystem* system = g_toneSystem;
  if (fd < 0 || !system) return;
  g_toneFd = -1;
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = 0;
  system->Write(fd, &event, sizeof event);
}

void LinuxSpeaker::Silence() {
  if (!sounding_) return;
  if (way_ == Way::Pcspkr) PcspkrTone(0);
  if (way_ == Way::ConsoleTone) ConsoleTone(0);
  sounding_ = false;
}

}  // namespace korvel
