#pragma once
// Keys from the terminal: waits on the terminal and the signal pipe with poll, reads bytes
// and decodes them. A lone Esc is reported after a short quiet time, measured on the clock
// the owner passes in (the event loop's).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/terminal/event_loop.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/terminal.h"

namespace korvel {

class TerminalInput : public InputSource {
 public:
  static constexpr int kEscWaitMs = 25;
  TerminalInput(Terminal& terminal, MonotonicClock& clock);
  // A Resize key stands for a new size or a request to draw everything again; the owner
  // then calls the surface's Invalidate and redraws.
  std::vector<Key> Wait(int timeoutMs) override;
  // The terminal went away (SIGHUP, end of input, a failed read): called once; from then on
  // Wait only waits for its deadline.
  std::function<void()> onHangUp;
  // SIGTERM or SIGINT (the number) asked the program to end.
  std::function<void(int)> onTerminate;

 private:
  void HangUp();
  Terminal& terminal_;
  MonotonicClock& clock_;
  KeyDecoder decoder_;
  bool hungUp_ = false;
  int64_t pendingSinceMs_ = -1;  // when the decoder began to wait for more of a sequence
};

}  // namespace korvel
