#include "platform/terminal/control_keys.h"

#include <algorithm>

namespace korvel {

std::optional<int> ListKeyTarget(Key::Type key, int selected, int count, int page) {
  if (count == 0) return std::nullopt;
  switch (key) {
    case Key::Up: return std::max(0, selected - 1);
    case Key::Down: return std::min(count - 1, selected + 1);
    case Key::PageUp: return std::max(0, selected - page);
    case Key::PageDown: return std::min(count - 1, std::max(selected, 0) + page);
    case Key::Home: return 0;
    case Key::End: return count - 1;
    default: return std::nullopt;
  }
}

bool TextBoxEditKey(TextBox& t, Key::Type key) {
  switch (key) {
    case Key::Backspace: t.Backspace(); return true;
    case Key::Delete: t.Delete(); return true;
    case Key::Left: t.CaretLeft(); return true;
    case Key::Right: t.CaretRight(); return true;
    case Key::Home: t.CaretHome(); return true;
    case Key::End: t.CaretEnd(); return true;
    default: return false;
  }
}

Control* NextInTabOrder(const std::vector<Control*>& order, const Control* current, bool backward,
                        const std::function<bool(const Control&)>& takes) {
  const int n = static_cast<int>(order.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (order[static_cast<size_t>(i)] == current) at = i;
  for (int k = 1; k <= n; ++k) {
    int i;
    if (at < 0)
      i = backward ? n - k : k - 1;
    else
      i = ((at + (backward ? -k : k)) % n + n) % n;
    Control* c = order[static_cast<size_t>(i)];
    if (takes(*c)) return c;
  }
  return nullptr;
}

}  // namespace korvel
