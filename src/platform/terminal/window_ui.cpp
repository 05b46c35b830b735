#include "platform/terminal/window_ui.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/terminal/control_keys.h"
#include "platform/terminal/geometry.h"
#include "platform/terminal/keydecoder.h"

namespace korvel {

namespace {

bool IsSpace(const Key& key) { return key.type == Key::Char && key.text == " "; }

// n for the key Fn, 0 for any other key.
int FunctionKeyNumber(Key::Type t) {
  return t >= Key::F1 && t <= Key::F12 ? static_cast<int>(t - Key::F1) + 1 : 0;
}

}  // namespace

WindowUi::WindowUi(WindowView view) : view_(view) {}

Control* WindowUi::Focused() const {
  Control* f = view_.window.focus;
  return f && InSight(*f) ? f : nullptr;
}

const Frame* WindowUi::FrameOver(const Control& c) const {
  const Control* top = &c;
  while (top->parent()) top = top->parent();
  const auto& order = view_.drawOrder;
  auto at = std::find(order.begin(), order.end(), top);
  if (at == order.end()) return nullptr;
  const Rect place = ScreenRect(c);
  for (auto it = at + 1; it != order.end(); ++it)
    if ((*it)->kind() == ControlKind::Frame && (*it)->Shown() && ScreenRect(**it).Overlaps(place))
      return static_cast<const Frame*>(*it);
  return nullptr;
}

bool WindowUi::InSight(const Control& c) const { return c.Shown() && !FrameOver(c); }

void WindowUi::KeepFocusInSight() {
  Control* f = view_.window.focus;
  if (!f || InSight(*f)) return;
  // A frame now drawn over the focus's place (over it, or where it was before it was
  // hidden for the frame) takes the focus; otherwise the focus starts the Tab order again.
  if (const Frame* over = FrameOver(*f))
    for (Control* c : view_.tabOrder)
      if (c->parent() == over && InSight(*c)) {
        view_.window.focus = c;
        return;
      }
  FocusFirst();
}

void WindowUi::FocusFirst() {
  view_.window.focus = nullptr;
  FocusNext(false);
}

void WindowUi::FocusNext(bool backward) {
  if (Control* c = NextInTabOrder(view_.tabOrder, view_.window.focus, backward,
                                  [this](const Control& x) { return InSight(x); }))
    view_.window.focus = c;
}

int WindowUi::ItemCount(int menu) const {
  if (menu == MenuState::kControlMenu) return 1;
  if (menu < 0 || menu >= static_cast<int>(view_.menus.size())) return 0;
  return static_cast<int>(view_.menus[static_cast<size_t>(menu)].items.size());
}

bool WindowUi::ItemEnabled(int menu, int item) const {
  if (item < 0 || item >= ItemCount(menu)) return false;
  if (menu == MenuState::kControlMenu) return true;
  return view_.menus[static_cast<size_t>(menu)].items[static_cast<size_t>(item)]->enabled;
}

void WindowUi::OpenMenu(int index) {
  menu_.open = index;
  menu_.item = -1;
  for (int i = 0; i < ItemCount(index); ++i)
    if (ItemEnabled(index, i)) {
      menu_.item = i;
      break;
    }
}

void WindowUi::CloseMenu() { menu_ = MenuState{}; }

void WindowUi::MoveItem(int step) {
  int n = ItemCount(menu_.open);
  if (n == 0) return;
  int i = menu_.item < 0 ? (step > 0 ? -1 : n) : menu_.item;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (ItemEnabled(menu_.open, i)) {
      menu_.item = i;
      return;
    }
  }
}

void WindowUi::ChooseOpenItem() {
  int menu = menu_.open, item = menu_.item;
  if (!ItemEnabled(menu, item)) return;  // a disabled item cannot be chosen
  CloseMenu();
  if (menu == MenuState::kControlMenu) {
    if (onClose) onClose();
    return;
  }
  view_.menus[static_cast<size_t>(menu)].items[static_cast<size_t>(item)]->Choose();
}

MenuItem* WindowUi::FunctionKeyItem(Key::Type t) const {
  const int n = FunctionKeyNumber(t);
  if (n == 0) return nullptr;
  for (Menu& m : view_.menus)
    for (MenuItem* item : m.items)
      if (item->functionKey == n) return item;
  return nullptr;
}

// Alt+letter: the menu whose title begins with the letter (Alt+Space: the control menu).
// Menus with the same first letter ("Settings", "Send") are reached in turn, from the one
// open now.
void WindowUi::OpenMenuByLetter(char letter) {
  if (letter == ' ') {
    OpenMenu(MenuState::kControlMenu);
    return;
  }
  const int count = static_cast<int>(view_.menus.size());
  const int start = menu_.open < 0 ? -1 : menu_.open;
  for (int k = 1; k <= count; ++k) {
    const int i = ((start + k) % count + count) % count;
    const std::string& t = view_.menus[static_cast<size_t>(i)].title;
    if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == letter) {
      OpenMenu(i);
      return;
    }
  }
}

bool WindowUi::RunShortcut(char letter) {
  for (Menu& m : view_.menus)
    for (MenuItem* item : m.items)
      if (item->shortcut != 0 && item->shortcut == letter) {
        item->Choose();  // does nothing while the item is disabled
        return true;
      }
  return false;
}

void WindowUi::OnKey(const Key& key) {
  HandleKey(key);
  KeepFocusInSight();  // the command the key ran may have hidden or covered the focus
}

void WindowUi::HandleKey(const Key& key) {
  if (key.type == Key::Mouse) {
    if (menu_.IsOpen())
      OnMenuClick(key.x, key.y);
    else
      OnClick(key.x, key.y);
    return;
  }
  if (key.type == Key::Resize || key.type == Key::None) return;
  if (key.type == Key::Paste) {
    // Pasted text goes into the focused text box, its printable characters only, as if
    // typed there; it never runs a shortcut or presses anything. Anywhere else: ignored.
    Control* c = Focused();
    if (!menu_.IsOpen() && c && c->kind() == ControlKind::TextBox)
      static_cast<TextBox*>(c)->Insert(WithoutControlBytes(key.text));
    return;
  }
  if (key.type == Key::Backspace && key.letter == 'H') {
    // Byte 8 from a terminal whose backspace key sends it: Backspace in the focused text
    // box, Ctrl+H (Help) everywhere else.
    Control* c = Focused();
    if (menu_.IsOpen() || !c || c->kind() != ControlKind::TextBox) {
      Key ctrl = key;
      ctrl.type = Key::Ctrl;
      HandleKey(ctrl);
      return;
    }
  }
  if (MenuItem* item = FunctionKeyItem(key.type)) {
    CloseMenu();
    item->Choose();  // does nothing while the item is disabled
    return;
  }
  if (menu_.IsOpen()) {
    OnMenuKey(key);
    return;
  }
  switch (key.type) {
    case Key::F10:
      if (!view_.menus.empty()) OpenMenu(0);
      return;
    case Key::Alt: OpenMenuByLetter(key.letter); return;
    case Key::Ctrl: RunShortcut(key.letter); return;
    case Key::Tab: FocusNext(false); return;
    case Key::BackTab: FocusNext(true); return;
    default: break;
  }
  if (Control* c = Focused()) OnControlKey(*c, key);
}

void WindowUi::OnMenuKey(const Key& key) {
  int count = static_cast<int>(view_.menus.size());
  switch (key.type) {
    case Key::Esc:
    case Key::F10: CloseMenu(); return;
    case Key::Left:
    case Key::Right: {
      // The control-menu box's menu sits left of the first menu.
      int pos = menu_.open == MenuState::kControlMenu ? 0 : menu_.open + 1;
      pos = ((pos + (key.type == Key::Right ? 1 : -1)) % (count + 1) + count + 1) % (count + 1);
      OpenMenu(pos == 0 ? MenuState::kControlMenu : pos - 1);
      return;
    }
    case Key::Up: MoveItem(-1); return;
    case Key::Down: MoveItem(1); return;
    case Key::Home:
      menu_.item = -1;
      MoveItem(1);
      return;
    case Key::End:
      menu_.item = -1;
      MoveItem(-1);
      return;
    case Key::Enter: ChooseOpenItem(); return;
    case Key::Alt: OpenMenuByLetter(key.letter); return;
    case Key::Ctrl:
      CloseMenu();
      RunShortcut(key.letter);
      return;
    default: return;
  }
}

void WindowUi::OnMenuClick(int x, int y) {
  if (menu_.open == MenuState::kControlMenu) {
    Rect box = ControlMenuBoxRect();
    if (y == box.y + 1 && x > box.x && x < box.x + box.w - 1) {
      menu_.item = 0;
      ChooseOpenItem();
      return;
    }
  } else if (menu_.open >= 0) {
    Rect box = MenuBoxRect(view_.menus, menu_.open);
    if (box.Contains(x, y)) {
      int row = y - box.y - 1;
      if (x > box.x && x < box.x + box.w - 1 && ItemEnabled(menu_.open, row)) {
        menu_.item = row;
        ChooseOpenItem();
      }
      return;  // a click on the border or a disabled item leaves the menu open
    }
  }
  // A click on a title switches menus (or closes the one open); anywhere else closes.
  int was = menu_.open;
  CloseMenu();
  if (kControlMenuBox.Contains(x, y) && was != MenuState::kControlMenu) {
    OpenMenu(MenuState::kControlMenu);
    return;
  }
  for (int i = 0; i < static_cast<int>(view_.menus.size()); ++i)
    if (MenuTitleRect(view_.menus, i).Contains(x, y) && i != was) OpenMenu(i);
}

Control* WindowUi::HitTest(int x, int y) const {
  for (auto it = view_.drawOrder.rbegin(); it != view_.drawOrder.rend(); ++it) {
    Control* c = *it;
    if (!c->visible() || !ScreenRect(*c).Contains(x, y)) continue;
    if (c->kind() == ControlKind::Frame) {
      const auto& children = static_cast<Frame*>(c)->children;
      for (auto ch = children.rbegin(); ch != children.rend(); ++ch)
        if ((*ch)->visible() && ScreenRect(**ch).Contains(x, y)) return *ch;
    }
    return c;  // a frame takes clicks on its own cells: it is drawn above what it covers
  }
  return nullptr;
}

void WindowUi::OnClick(int x, int y) {
  if (kControlMenuBox.Contains(x, y)) {
    OpenMenu(MenuState::kControlMenu);
    return;
  }
  for (int i = 0; i < static_cast<int>(view_.menus.size()); ++i)
    if (MenuTitleRect(view_.menus, i).Contains(x, y)) {
      OpenMenu(i);
      return;
    }
  Control* c = HitTest(x, y);
  if (!c) return;
  switch (c->kind()) {
    case ControlKind::Button:
      Focus(c);
      static_cast<Button*>(c)->Click();
      return;
    case ControlKind::CheckBox:
      Focus(c);
      static_cast<CheckBox*>(c)->Click();
      return;
    case ControlKind::ListBox: {
      auto* l = static_cast<ListBox*>(c);
      Focus(c);
      const ListBoxHit hit = ListBoxHitAt(*l, x, y);
      const int page = l->VisibleRows();
      switch (hit.part) {
        case ListBoxHit::LineUp: l->ScrollTo(l->topIndex() - 1); break;
        case ListBoxHit::LineDown: l->ScrollTo(l->topIndex() + 1); break;
        case ListBoxHit::PageUp: l->ScrollTo(l->topIndex() - page); break;
        case ListBoxHit::PageDown: l->ScrollTo(l->topIndex() + page); break;
        case ListBoxHit::Row: l->SetSelected(hit.row); break;
        case ListBoxHit::Nothing: break;
      }
      return;
    }
    case ControlKind::TextBox: {
      auto* t = static_cast<TextBox*>(c);
      Focus(c);
      if (const std::optional<size_t> at = CaretAtCell(*t, x, y)) t->SetCaret(*at);
      return;
    }
    default: return;
  }
}

void WindowUi::OnControlKey(Control& c, const Key& key) {
  switch (c.kind()) {
    case ControlKind::Button:
      if (key.type == Key::Enter || IsSpace(key)) static_cast<Button&>(c).Click();
      return;
    case ControlKind::CheckBox:
      if (IsSpace(key)) static_cast<CheckBox&>(c).Click();
      return;
    case ControlKind::ListBox: {
      auto& l = static_cast<ListBox&>(c);
      // SetSelected runs the click handling when the row changes.
      if (const std::optional<int> to =
              ListKeyTarget(key.type, l.selected(), l.Count(), l.VisibleRows()))
        l.SetSelected(*to);
      return;
    }
    case ControlKind::TextBox: {
      auto& t = static_cast<TextBox&>(c);
      if (key.type == Key::Char)
        t.Insert(key.text);
      else if (key.type == Key::Enter && t.multiLine())
        t.Insert("\r\n");
      else
        TextBoxEditKey(t, key.type);
      return;
    }
    default: return;
  }
}

void WindowUi::Caret(int& x, int& y) const {
  x = y = -1;
  Control* c = Focused();
  if (menu_.IsOpen() || !c || c->kind() != ControlKind::TextBox) return;
  CaretCell(static_cast<const TextBox&>(*c), true, x, y);
}

}  // namespace korvel
