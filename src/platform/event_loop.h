#pragma once
// The event loop: one thread; it waits for terminal input and the next timer deadline, runs
// one command at a time to its end, and runs modal boxes in a nested loop.
//
// Timers: a registered Timer ticks every intervalMs while it is enabled. Ticks that fall due
// while a command (or a tick) runs are not queued: at most one tick is raised once it has
// returned, and the next follows a whole interval later.
//
// Nested loops: RunNested runs a loop inside a handler in which keys go to one receiver (a
// modal box) while timer ticks and one-shot callbacks go on. A tick handler can therefore run
// while code that opened the box is waiting for it to close, and can even be re-entered if it
// opens a box itself. The terminal's boxes and how they are drawn are in
// platform/terminal/event_loop.h; nothing here knows the terminal.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/controls.h"
#include "platform/idle_wait.h"
#include "platform/keys.h"
#include "platform/timerqueue.h"

namespace korvel {

// Where keys come from: the terminal, or a script in tests.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Waits at most timeoutMs (negative: without limit) and returns the keys that arrived,
  // none when the time ran out.
  virtual std::vector<Key> Wait(int timeoutMs) = 0;
};

// Milliseconds on a clock that never goes back.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowMs() = 0;
};

class SteadyClock : public MonotonicClock {
 public:
  int64_t NowMs() override;
};

class EventLoopCore : public TimerQueue {
 public:
  EventLoopCore(InputSource& input, MonotonicClock& clock) : input_(input), clock_(clock) {}

  // mutators
  void AddTimer(Timer& timer);
  void CallAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
  // Runs until Quit.
  void Run();
  // Runs a nested loop, giving the keys to boxKey, until done() is true, the program quits or
  // nobody can answer any more (headless): the box's owner then takes its default (OK for a
  // message, Cancel for a dialog). Returns at once when quitting or headless.
  void RunNested(const std::function<bool()>& done, const std::function<void(const Key&)>& boxKey);
  // Runs timers and callbacks without reading any input, until done() is true or the program
  // quits: a child program has the terminal (the shell), and the schedule goes on meanwhile.
  // wait(timeoutMs) waits until the next deadline (negative: none is due) or until something
  // that may make done() true happens, whichever comes first. Boxes cannot be opened
  // meanwhile (RunNested returns at once), since their keys would be the child's.
  void RunWithoutInput(const std::function<bool()>& done,
                       const std::function<void(int timeoutMs)>& wait);
  void Quit() { quit_ = true; }
  // Nobody can answer a box any more (the terminal has gone): boxes open now end as if
  // their default were chosen, RunNested returns at once for new ones.
  void SetHeadless() { headless_ = true; }

  // inquiries
  bool quitting() const { return quit_; }
  bool headless() const { return headless_; }
  // True while RunWithoutInput runs: the terminal is a child program's.
  bool inputPaused() const { return inputPaused_ > 0; }

  // event handlers, set by the owner
  // Sees every key but Resize first, box open or not; returns true when it took the key.
  std::function<bool(const Key&)> takeKey;
  std::function<void(const Key&)> onKey;  // keys for the window while no box is open
  std::function<void()> onResize;         // the terminal changed size or came back
  std::function<void()> afterEvent;       // after each handled key, tick or callback

 private:
  // One event; keys go to boxKey when it is given, else to the window.
  void Step(const std::function<void(const Key&)>* boxKey);
  bool RunDue();
  void SyncTimers(int64_t now);
  // Milliseconds until the next timer or callback is due; negative when nothing is.
  int NextTimeout();
  void After();

  struct TimerSlot {
    Timer* timer;
    bool running = false;
    int64_t due = 0;
  };
  struct Callback {
    int64_t due;
    uint64_t order;
    std::function<void()> fn;
  };

  InputSource& input_;
  MonotonicClock& clock_;
  std::vector<TimerSlot> timers_;
  std::vector<Callback> callbacks_;
  uint64_t nextOrder_ = 0;
  std::deque<Key> keys_;
  bool quit_ = false;
  bool headless_ = false;
  int inputPaused_ = 0;
};

// A wait inside a command on this loop: its timers and callbacks run meanwhile, no key is
// read (the keys wait for the command to return).
class LoopIdleWait : public IdleWait {
 public:
  LoopIdleWait(EventLoopCore& loop, MonotonicClock& clock) : loop_(loop), clock_(clock) {}
  int64_t NowMs() override { return clock_.NowMs(); }
  void Wait(int ms) override;

 private:
  EventLoopCore& loop_;
  MonotonicClock& clock_;
};

}  // namespace korvel
