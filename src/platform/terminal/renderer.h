#pragma once
// Draws the window's control model into a cell buffer. The renderer only reads the model.
//
// Where things are on the screen is in geometry.h, shared with the input side; the painter
// only paints.
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/geometry.h"

namespace korvel {

// What the renderer and the keyboard/mouse handling need of a window; the program's form
// fills it from its own members.
struct WindowView {
  Window& window;
  std::vector<Menu>& menus;
  std::vector<Control*>& drawOrder;  // controls on the window, bottom first
  std::vector<Control*>& tabOrder;
};

// Which menu is open, if any. The control-menu box's menu has index kControlMenu.
struct MenuState {
  static constexpr int kControlMenu = -2;
  int open = -1;  // -1: none
  int item = -1;  // highlighted item of the open menu
  bool IsOpen() const { return open != -1; }
};

// Colours: everything on light grey, text black; dimmed text dark grey.
inline constexpr uint8_t kFg = kBlack;
inline constexpr uint8_t kBg = kLightGrey;
inline constexpr uint8_t kDimFg = kDarkGrey;

// Box drawing in the buffer: single or double line.
void DrawBox(CellBuffer& b, Rect r, bool doubleLine = false, uint8_t fg = kFg, uint8_t bg = kBg);

// A button one row high on the first row of r: between its two bracket characters, its
// caption centred; all in reverse while it has the focus.
void DrawButtonLine(CellBuffer& b, Rect r, std::string_view caption, bool focused, char32_t open,
                    char32_t close);

// The whole window, then the open menu (if any) on top.
void RenderWindow(const WindowView& view, const MenuState& menu, CellBuffer& b);
// The same, drawn again only in one area: the cells outside it are left as they are, and
// only what overlaps it is drawn.
void RenderWindowArea(const WindowView& view, const MenuState& menu, CellBuffer& b, Rect area);

// The notice shown instead of the window on a terminal that is too small.
void RenderTooSmall(CellBuffer& b);
inline constexpr const char* kTooSmallNotice =
    "Korvel needs a terminal of at least 80 x 25. Make it larger, or press Ctrl+E to end "
    "Korvel. The schedule runs on meanwhile.";

}  // namespace korvel
