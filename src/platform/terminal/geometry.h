#pragma once
// Where each part of the window is on the screen: the one place both the painter
// (renderer.h) and the keyboard and mouse handling (window_ui.h) take it from, so a click
// lands on what is drawn there.
//
// Screen layout (80 x 25, the window at the top-left of the terminal):
//   row 0        title bar: control-menu box, caption (and the window's marker), minimize
//                and maximize buttons
//   row 1        menu bar
//   rows 2..23   the 78 x 22 inside area at columns 1..78; a control at (Left, Top) of the
//                window is drawn at screen (1 + Left, 2 + Top); a frame's children are
//                placed one cell in from the frame's border
//   row 24, columns 0 and 79   the window's border
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace korvel {

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;
inline constexpr int kInsideLeft = 1;
inline constexpr int kInsideTop = 2;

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
// The cells a control draws on: its own, and for a frame those of its children too.
Rect DrawnBounds(const Control& c);

// Title bar hot spots.
inline constexpr Rect kControlMenuBox{0, 0, 3, 1};
// Menu bar: the cells of menu i's title (with one blank either side), and its drop-down box.
Rect MenuTitleRect(const std::vector<Menu>& menus, int i);
Rect MenuBoxRect(const std::vector<Menu>& menus, int i);
// The widths of a drop-down box's two columns: the items' texts and their key hints.
struct MenuColumns {
  int textW = 0, hintW = 0;
};
MenuColumns ColumnsOf(const Menu& m);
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
// The byte offset a click on screen cell (x, y) puts the caret at, the box shown as it is
// with the focus (which the click gives it); nullopt outside its text area.
std::optional<size_t> CaretAtCell(const TextBox& t, int x, int y);

// The cells of a list box that hold rows, and whether it shows a scroll bar.
Rect ListRows(const ListBox& l);
bool HasScrollBar(const ListBox& l);
// The scroll bar's column inside the right border: its up arrow on the first row, its down
// arrow on the last. Only where HasScrollBar.
Rect ScrollBarRect(const ListBox& l);
// The screen row of the scroll bar's thumb, on the track between its arrows; -1 when the
// track has no room.
int ScrollThumbRow(const ListBox& l);
// What a click on screen cell (x, y) of a list box lands on.
struct ListBoxHit {
  enum Part { Nothing, LineUp, LineDown, PageUp, PageDown, Row } part = Nothing;
  int row = -1;  // Row: the item clicked
};
ListBoxHit ListBoxHitAt(const ListBox& l, int x, int y);

}  // namespace korvel
