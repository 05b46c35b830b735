#pragma once
// The event loop of the terminal program: the terminal-independent loop (platform/event_loop.h)
// with the stack of modal boxes open on the screen, which the display draws over the window.
#include <vector>

#include "platform/event_loop.h"
#include "platform/terminal/modal.h"

namespace korvel {

class EventLoop : public EventLoopCore {
 public:
  using EventLoopCore::EventLoopCore;

  // Runs a nested loop until the box is done (or the program quits); the box is on the stack
  // meanwhile. Returns at once when headless or quitting.
  void RunModal(Modal& box);

  // The boxes open now, innermost last.
  const std::vector<Modal*>& modals() const { return modals_; }

 private:
  std::vector<Modal*> modals_;
};

}  // namespace korvel
