#include "platform/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <ctime>

#include "platform/monotonic.h"
#include "platform/scope_guard.h"

namespace korvel {

int64_t SteadyClock::NowMs() { return MonotonicMs(); }

void EventLoopCore::AddTimer(Timer& timer) { timers_.push_back(TimerSlot{&timer}); }

void EventLoopCore::CallAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  callbacks_.push_back(
      Callback{clock_.NowMs() + std::max<int64_t>(0, delay.count()), nextOrder_++, std::move(fn)});
}

void EventLoopCore::After() {
  if (afterEvent) afterEvent();
}

void EventLoopCore::Run() {
  After();
  while (!quit_) Step(nullptr);
}

void EventLoopCore::RunNested(const std::function<bool()>& done,
                              const std::function<void(const Key&)>& boxKey) {
  if (quit_ || headless_ || inputPaused_ > 0) return;
  After();
  // A box open when the terminal goes ends as if its default were chosen: nobody can answer
  // it any more, and the code that opened it must go on (a load waiting for a choice).
  while (!quit_ && !headless_ && !done()) Step(&boxKey);
}

void EventLoopCore::RunWithoutInput(const std::function<bool()>& done,
                                    const std::function<void(int timeoutMs)>& wait) {
  ++inputPaused_;
  ScopeExit resume([this] { --inputPaused_; });
  while (!quit_ && !done()) {
    if (!RunDue()) wait(NextTimeout());
  }
}

int EventLoopCore::NextTimeout() {
  const int64_t now = clock_.NowMs();
  int64_t deadline = -1;
  for (const TimerSlot& s : timers_)
    if (s.running && (deadline < 0 || s.due < deadline)) deadline = s.due;
  for (const Callback& c : callbacks_)
    if (deadline < 0 || c.due < deadline) deadline = c.due;
  return deadline < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(deadline - now, 0, 1 << 30));
}

void EventLoopCore::SyncTimers(int64_t now) {
  for (TimerSlot& s : timers_) {
    if (s.timer->enabled && !s.running) {
      s.running = true;
      s.due = now + std::max(1, s.timer->intervalMs);
    } else if (!s.timer->enabled) {
      s.running = false;
    }
  }
}

// Runs one thing that is due: a callback, else a tick. Returns false when nothing was due.
bool EventLoopCore::RunDue() {
  int64_t now = clock_.NowMs();
  SyncTimers(now);
  auto cb = std::min_element(callbacks_.begin(), callbacks_.end(),
                             [](const Callback& a, const Callback& b) {
                               return a.due != b.due ? a.due < b.due : a.order < b.order;
                             });
  if (cb != callbacks_.end() && cb->due <= now) {
    std::function<void()> fn = std::move(cb->fn);
    callbacks_.erase(cb);
    fn();
    After();
    return true;
  }
  for (size_t i = 0; i < timers_.size(); ++i) {
    TimerSlot& s = timers_[i];
    if (!s.running || s.due > now) continue;
    // Schedule the next tick before this one runs (a nested loop inside it may tick again).
    // Ticks missed while something ran are dropped: the next one is a whole interval away.
    int interval = std::max(1, s.timer->intervalMs);
    s.due += interval;
    if (s.due <= now) s.due = now + interval;
    Timer* t = s.timer;
    if (t->onTick) t->onTick();
    After();
    return true;
  }
  return false;
}

void EventLoopCore::Step(const std::function<void(const Key&)>* boxKey) {
  if (RunDue()) return;
  if (keys_.empty()) {
    for (Key& k : input_.Wait(NextTimeout())) keys_.push_back(std::move(k));
    if (keys_.empty()) return;
  }
  Key key = std::move(keys_.front());
  keys_.pop_front();
  if (key.type == Key::Resize) {
    if (onResize) onResize();
  } else if (takeKey && takeKey(key)) {
    // taken before the window or a box saw it
  } else if (boxKey) {
    (*boxKey)(key);
  } else if (onKey) {
    onKey(key);
  }
  After();
}

void LoopIdleWait::Wait(int ms) {
  const int64_t end = clock_.NowMs() + ms;
  loop_.RunWithoutInput([this, end] { return clock_.NowMs() >= end; },
                        [this, end](int timeoutMs) {
                          const int left =
                              static_cast<int>(std::max<int64_t>(0, end - clock_.NowMs()));
                          poll(nullptr, 0, timeoutMs < 0 ? left : std::min(timeoutMs, left));
                        });
}

}  // namespace korvel
