#pragma once
// One-shot callbacks run by the event loop, for work that must happen later without
// blocking (stopping the speaker's tone).
#include <chrono>
#include <functional>

namespace korvel {

class TimerQueue {
 public:
  virtual ~TimerQueue() = default;
  virtual void CallAfter(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

}  // namespace korvel
