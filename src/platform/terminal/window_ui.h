#pragma once
// Keyboard and mouse on the window: focus and the Tab order, the menus and their shortcut
// keys, and the keys each kind of control takes (by the rules of control_keys.h). Acts on the
// control model only; commands run through the controls' and menu items' handlers.
#include <functional>

#include "platform/keys.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/renderer.h"

namespace korvel {

class WindowUi {
 public:
  explicit WindowUi(WindowView view);

  // accessors
  const WindowView& view() const { return view_; }
  const MenuState& menu() const { return menu_; }
  // The focused control, if the user can see it (InSight).
  Control* Focused() const;
  // The visible frame drawn over c's place on the screen (later in the draw order than c or
  // c's frame, and overlapping c), or nullptr.
  const Frame* FrameOver(const Control& c) const;
  // c is shown and no frame is drawn over it: the only controls that take the focus.
  bool InSight(const Control& c) const;

  // mutators
  // Gives the focus to the first control of the Tab order in sight.
  void FocusFirst();
  void Focus(Control* c) { view_.window.focus = c; }
  // Tab / Shift+Tab: the next control of the Tab order in sight.
  void FocusNext(bool backward = false);
  // The focus never rests where the user cannot see it. A focus that a frame has come over
  // (over the control, or over its place while it is hidden) goes to that frame's first
  // control of the Tab order; a hidden one, with nothing over its place, to the first
  // control of the Tab order in sight. Run after every key (a command may have changed what
  // is shown).
  void KeepFocusInSight();
  void OpenMenu(int index);  // MenuState::kControlMenu for the control-menu box
  void CloseMenu();

  // event handlers
  // A Paste goes into the focused text box only (see OnKey), never to menus or shortcuts.
  // A function key that a menu item names (F1: Help) chooses it, a menu open or not.
  // Byte 8 as the terminal's backspace key (Key::Backspace with letter 'H') is Backspace in
  // the focused text box and Ctrl+H everywhere else.
  void OnKey(const Key& key);

  // inquiries
  void Draw(CellBuffer& b) const { RenderWindow(view_, menu_, b); }
  // The terminal caret: on the focused text box, hidden otherwise (x < 0).
  void Caret(int& x, int& y) const;

  // Closing the window from its control-menu box.
  std::function<void()> onClose;

 private:
  void HandleKey(const Key& key);
  void OnMenuKey(const Key& key);
  void OnMenuClick(int x, int y);
  void OnClick(int x, int y);
  void OnControlKey(Control& c, const Key& key);
  bool RunShortcut(char letter);
  void OpenMenuByLetter(char letter);
  // The menu item the function key t chooses (MenuItem::functionKey), or nullptr.
  MenuItem* FunctionKeyItem(Key::Type t) const;
  void ChooseOpenItem();
  void MoveItem(int step);
  int ItemCount(int menu) const;
  bool ItemEnabled(int menu, int item) const;
  Control* HitTest(int x, int y) const;

  WindowView view_;
  MenuState menu_;
};

}  // namespace korvel
