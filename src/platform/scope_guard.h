#pragma once
// Scope guards: the one way of undoing something however a scope is left (a return or a
// throw), and of keeping a path from being entered again from inside itself.
#include <utility>

namespace korvel {

// Calls its function when it goes out of scope: ScopeExit quiet([&] { speaker.Silence(); });
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { f_(); }

 private:
  F f_;
};

// Marks a path as running for the guard's lifetime, so a nested call of the same path (a
// tick inside a modal box, a hook that draws) sees it and stays out:
//   ReentryGuard guard(showing_);
//   if (!guard.entered()) return;
// Only the guard that entered clears the mark.
class ReentryGuard {
 public:
  explicit ReentryGuard(bool& running) : running_(running), entered_(!running) { running_ = true; }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;
  ~ReentryGuard() {
    if (entered_) running_ = false;
  }
  bool entered() const { return entered_; }

 private:
  bool& running_;
  bool entered_;
};

}  // namespace korvel
