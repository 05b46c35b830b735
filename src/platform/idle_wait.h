#pragma once
// A wait inside a command while the program goes on: the event loop runs its timers (the
// schedule is sent meanwhile) and reads no key, so no other command starts before this one
// has returned. Measured on a clock that never goes back.
#include <cstdint>

namespace korvel {

class IdleWait {
 public:
  virtual ~IdleWait() = default;
  // Milliseconds on a clock that never goes back.
  virtual int64_t NowMs() = 0;
  // Lets the program run for about ms milliseconds.
  virtual void Wait(int ms) = 0;
};

// Waits for nothing: its clock moves by the waits alone, at once (korvel-check, tests that do
// not look at waits).
class NoIdleWait : public IdleWait {
 public:
  int64_t NowMs() override { return now_; }
  void Wait(int ms) override { now_ += ms; }

 private:
  int64_t now_ = 0;
};
// One NoIdleWait for whoever has no loop to run.
IdleWait& NoWait();

}  // namespace korvel
