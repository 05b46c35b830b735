#pragma once
// Puts the window, the open menu and any modal boxes on a surface: renders the frame into a
// cell buffer and hands the cells to the surface, which sends only what changed.
// A surface smaller than 80 x 25 gets a notice instead of the window.
//
// A frame draws again only what changed since the last one: Display keeps what each control
// looked like when it was drawn (WindowLook), and draws again only the places of the
// controls that changed, with everything that overlaps them. The whole frame is drawn
// when that cannot be known or is not worth it: the first time, after Invalidate or a
// change of size, while a menu is open and when it closes, when a box opens, closes or takes
// a key (see Modal), when the title bar, the menu bar or the set of controls changed. Boxes
// that stay as they are are drawn again over the places that changed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/modal.h"
#include "platform/terminal/window_ui.h"

namespace korvel {

// What the window looked like when it was last drawn, as far as the renderer reads it.
class WindowLook {
 public:
  // Compares the window with the look kept and keeps the window's look instead. Returns
  // false when the whole window is to be drawn; else the areas that changed are in `areas`
  // (none when nothing did).
  bool Update(const WindowUi& ui, std::vector<Rect>& areas);
  // Forgets the look, so the next Update asks for the whole window.
  void Forget() { controls_.clear(), known_ = false; }

 private:
  struct ControlLook {
    const Control* control = nullptr;
    bool drawn = false;  // visible, in a visible frame
    Rect rect;
    bool focused = false;
    std::string text;  // the caption or text
    size_t caret = 0;
    int value = 0;  // a check box's value, a label's alignment
    uint64_t items = 0;
    int selected = 0, top = 0;
  };
  static bool Same(const ControlLook& look, const Control& c, bool focused);
  static void Keep(ControlLook& look, const Control& c, bool focused);
  // Visits the controls as the renderer draws them; false when the set of controls changed.
  bool Visit(const WindowView& v, const Control& c, bool drawn, size_t& index,
             std::vector<Rect>& areas);

  bool known_ = false;
  MenuState menu_;
  std::string caption_, marker_, linkMarker_;
  std::vector<std::string> menuTitles_;
  std::vector<ControlLook> controls_;
};

class Display {
 public:
  explicit Display(Surface& surface) : surface_(surface) {}
  void Show(const WindowUi& ui, const std::vector<Modal*>& modals);
  // The surface no longer shows what this display gave it (it was reset or resized): the
  // next Show draws and hands over everything.
  void Invalidate() { whole_ = true; }
  // The frame last shown.
  const CellBuffer& frame() const { return frame_; }

 private:
  void PutArea(Rect r);

  Surface& surface_;
  CellBuffer frame_{kScreenWidth, kScreenHeight};
  WindowLook look_;
  std::vector<Rect> areas_;
  // The boxes the last frame showed: serial and keys taken of each (see Modal).
  std::vector<std::pair<uint64_t, uint64_t>> boxes_;
  bool whole_ = true;    // draw the whole frame next
  bool notice_ = false;  // the last frame was the notice of a terminal too small
};

}  // namespace korvel
