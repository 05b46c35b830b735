#include "platform/terminal/event_loop.h"

#include "platform/scope_guard.h"

namespace korvel {

void EventLoop::RunModal(Modal& box) {
  if (quitting() || headless()) return;
  modals_.push_back(&box);
  ScopeExit pop([this] { modals_.pop_back(); });
  RunNested([&box] { return box.Done(); }, [&box](const Key& key) { box.TakeKey(key); });
}

}  // namespace korvel
