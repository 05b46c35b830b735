#include "platform/terminal/display.h"

#include <algorithm>

namespace korvel {

namespace {
// More changed areas than this in one frame: the whole frame is drawn instead.
constexpr size_t kMostAreas = 8;

// The text a control shows, or nullptr (a list box: its items count in its revision).
const std::string* TextOf(const Control& c) {
  switch (c.kind()) {
    case ControlKind::Label: return &static_cast<const Label&>(c).caption;
    case ControlKind::TextBox: return &static_cast<const TextBox&>(c).text();
    case ControlKind::CheckBox: return &static_cast<const CheckBox&>(c).caption;
    case ControlKind::Button: return &static_cast<const Button&>(c).caption;
    case ControlKind::Frame: return &static_cast<const Frame&>(c).caption;
    case ControlKind::ListBox: return nullptr;
  }
  return nullptr;
}

int ValueOf(const Control& c) {
  if (c.kind() == ControlKind::CheckBox) return static_cast<const CheckBox&>(c).value;
  if (c.kind() == ControlKind::Label) return static_cast<int>(static_cast<const Label&>(c).align);
  return 0;
}
}  // namespace

// Everything the renderer reads of a control, besides its place and whether it is drawn.
bool WindowLook::Same(const ControlLook& look, const Control& c, bool focused) {
  if (look.focused != focused || look.value != ValueOf(c)) return false;
  if (const std::string* text = TextOf(c); text && *text != look.text) return false;
  if (c.kind() == ControlKind::TextBox && static_cast<const TextBox&>(c).caret() != look.caret)
    return false;
  if (c.kind() == ControlKind::ListBox) {
    const auto& l = static_cast<const ListBox&>(c);
    if (l.revision() != look.items || l.selected() != look.selected || l.topIndex() != look.top)
      return false;
  }
  return true;
}

void WindowLook::Keep(ControlLook& look, const Control& c, bool focused) {
  look.focused = focused;
  look.value = ValueOf(c);
  if (const std::string* text = TextOf(c)) look.text = *text;
  if (c.kind() == ControlKind::TextBox) look.caret = static_cast<const TextBox&>(c).caret();
  if (c.kind() == ControlKind::ListBox) {
    const auto& l = static_cast<const ListBox&>(c);
    look.items = l.revision();
    look.selected = l.selected();
    look.top = l.topIndex();
  }
}

bool WindowLook::Visit(const WindowView& v, const Control& c, bool drawn, size_t& index,
                       std::vector<Rect>& areas) {
  bool sameSet = true;
  if (index == controls_.size()) controls_.emplace_back();
  ControlLook& look = controls_[index++];
  if (look.control != &c) {
    look = ControlLook{};
    look.control = &c;
    sameSet = false;
  }
  drawn = drawn && c.visible();
  if (drawn || look.drawn) {
    const bool focused = v.window.focus == &c;
    const Rect rect = drawn ? ScreenRect(c) : look.rect;
    if (drawn != look.drawn || rect != look.rect || !Same(look, c, focused)) {
      if (look.drawn) areas.push_back(look.rect);
      if (drawn && !(look.drawn && rect == look.rect)) areas.push_back(rect);
      Keep(look, c, focused);
      look.rect = rect;
      look.drawn = drawn;
    }
  }
  if (c.kind() == ControlKind::Frame)
    for (const Control* child : static_cast<const Frame&>(c).children)
      sameSet = Visit(v, *child, drawn, index, areas) && sameSet;
  return sameSet;
}

bool WindowLook::Update(const WindowUi& ui, std::vector<Rect>& areas) {
  const WindowView& v = ui.view();
  const MenuState& menu = ui.menu();
  bool whole = !known_ || menu.IsOpen() || menu.open != menu_.open || menu.item != menu_.item;
  menu_ = menu;
  if (v.window.caption != caption_ || v.window.marker != marker_ ||
      v.window.linkMarker != linkMarker_) {
    caption_ = v.window.caption;
    marker_ = v.window.marker;
    linkMarker_ = v.window.linkMarker;
    whole = true;
  }
  if (menuTitles_.size() != v.menus.size()) {
    menuTitles_.resize(v.menus.size());
    whole = true;
  }
  for (size_t i = 0; i < v.menus.size(); ++i)
    if (v.menus[i].title != menuTitles_[i]) {
      menuTitles_[i] = v.menus[i].title;
      whole = true;
    }
  size_t index = 0;
  for (const Control* c : v.drawOrder) whole = !Visit(v, *c, true, index, areas) || whole;
  if (index != controls_.size()) {
    controls_.resize(index);
    whole = true;
  }
  known_ = true;
  return !whole && areas.size() <= kMostAreas;
}

void Display::PutArea(Rect r) {
  const int x1 = std::min(frame_.width(), r.x + r.w), y1 = std::min(frame_.height(), r.y + r.h);
  for (int y = std::max(0, r.y); y < y1; ++y)
    for (int x = std::max(0, r.x); x < x1; ++x) surface_.Put(x, y, frame_.Get(x, y));
}

void Display::Show(const WindowUi& ui, const std::vector<Modal*>& modals) {
  const int w = surface_.Width(), h = surface_.Height();
  if (frame_.width() != w || frame_.height() != h) {
    frame_ = CellBuffer(w, h);
    whole_ = true;
  }
  const Rect all{0, 0, w, h};
  int cx = -1, cy = -1;
  if (w < kScreenWidth || h < kScreenHeight) {
    // The notice is the same for one size: drawn once.
    if (whole_ || !notice_) {
      RenderTooSmall(frame_);
      PutArea(all);
    }
    notice_ = true;
    boxes_.clear();
    look_.Forget();
  } else {
    areas_.clear();
    bool sameBoxes = boxes_.size() == modals.size();
    for (size_t i = 0; i < modals.size() && sameBoxes; ++i)
      sameBoxes = boxes_[i] == std::pair{modals[i]->serial(), modals[i]->keysTaken()};
    if (!sameBoxes) {
      boxes_.clear();
      for (const Modal* m : modals) boxes_.emplace_back(m->serial(), m->keysTaken());
    }
    const bool changesOnly = look_.Update(ui, areas_) && !whole_ && !notice_ && sameBoxes;
    if (changesOnly) {
      for (const Rect& r : areas_) {
        RenderWindowArea(ui.view(), ui.menu(), frame_, r);
        if (!modals.empty()) {
          frame_.SetClip(r.x, r.y, r.w, r.h);
          for (Modal* m : modals) m->Draw(frame_);
          frame_.ClearClip();
        }
        PutArea(r);
      }
    } else {
      ui.Draw(frame_);
      for (Modal* m : modals) m->Draw(frame_);
      PutArea(all);
    }
    if (modals.empty())
      ui.Caret(cx, cy);
    else
      modals.back()->Caret(cx, cy);
    notice_ = false;
  }
  whole_ = false;
  surface_.PlaceCaret(cx, cy, cx >= 0);
  surface_.Flush();
}

}  // namespace korvel
