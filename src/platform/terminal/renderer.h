#pragma once
// Draws the window's control model into a cell buffer. The renderer only reads the model.
//
// Screen layout (80 x 25, the window at the top-left of the terminal):
//   row 0        title bar: control-menu box, caption (and the window's marker), minimize
//                and maximize buttons
//   row 1        menu bar
//   rows 2..23   the 78 x 22 inside area at columns 1..78; a control at (Left, Top) of the
//                window is drawn at screen (1 + Left, 2 + Top); a frame's children are
//                placed one cell in from the frame's border
//   row 24, columns 0 and 79   the window's border
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"
#include "platform/terminal/cells.h"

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

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;
inline constexpr int kInsideLeft = 1;
inline constexpr int kInsideTop = 2;

// Colours: everything on light grey, text black; dimmed text dark grey.
inline constexpr uint8_t kFg = kBlack;
inline constexpr uint8_t kBg = kLightGrey;
inline constexpr uint8_t kDimFg = kDarkGrey;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  bool Overlaps(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Screen position of a control's top-left cell, through its frames.
Rect ScreenRect(const Control& c);

// Title bar hot spots.
inline constexpr Rect kControlMenuBox{0, 0, 3, 1};
// Menu bar: the cells of menu i's title (with one blank either side), and its drop-down box.
Rect MenuTitleRect(const std::vector<Menu>& menus, int i);
Rect MenuBoxRect(const std::vector<Menu>& menus, int i);
// The single item of the control-menu box's menu.
inline constexpr const char* kCloseText = "Close";
Rect ControlMenuBoxRect();

// A text box's text split into the lines it is drawn on: byte ranges of the text. A CR LF
// pair starts a line in a multi-line box, which also wraps words at its width; a single-line
// box is one line.
struct LineSpan {
  size_t start, end;
};
std::vector<LineSpan> LayOutText(const std::string& text, int width, bool multiLine);
// The line of `lines` that holds the caret: the last one that starts at or before it.
int CaretLine(const std::vector<LineSpan>& lines, size_t caret);
// The first line a multi-line box `rows` lines high shows: with the focus it scrolls so that
// the caret's line is shown (on its last row when the caret is further down); without the
// focus it shows the text from its first line.
int FirstShownLine(const std::vector<LineSpan>& lines, size_t caret, int rows, bool focused);
// The area of a text box that holds text.
Rect TextArea(const TextBox& t);
// Where a text box's caret is drawn, on screen.
void CaretCell(const TextBox& t, bool focused, int& x, int& y);
// First character shown of a single-line box (it scrolls so that the caret stays visible).
int FirstShownChar(const TextBox& t, bool focused);
// The cells of a list box that hold rows, and whether it shows a scroll bar.
Rect ListRows(const ListBox& l);
bool HasScrollBar(const ListBox& l);

// Box drawing in the buffer: single or double line.
void DrawBox(CellBuffer& b, Rect r, bool doubleLine = false, uint8_t fg = kFg, uint8_t bg = kBg);

// The whole window, then the open menu (if any) on top.
void RenderWindow(const WindowView& view, const MenuState& menu, CellBuffer& b);
// The same, drawn again only in one area: the cells outside it are left as they are, and
// only what overlaps it is drawn.
void RenderWindowArea(const WindowView& view, const MenuState& menu, CellBuffer& b, Rect area);
// The cells a control draws on: its own, and for a frame those of its children too.
Rect DrawnBounds(const Control& c);

// The notice shown instead of the window on a terminal that is too small.
void RenderTooSmall(CellBuffer& b);
inline constexpr const char* kTooSmallNotice =
    "Korvel needs a terminal of at least 80 x 25. Make it larger, or press Ctrl+E to end "
    "Korvel. The schedule runs on meanwhile.";

}  // namespace korvel
