/*
 * Paints the program's window, its controls and an open menu into a CellBuffer. RenderWindowArea
 * clips to an area and paints from back to front: background, title bar, border, menu bar,
 * controls, then the menu, since whatever comes later overwrites what is there. DrawControl picks
 * the routine for each control, and DrawFrame calls it again for the frame's children. Each
 * control's routine blanks its own rectangle first, as it may lie on top of another control. No
 * state is kept here between calls.
 */
#include "platform/terminal/renderer.h"

#include <algorithm>

#include "platform/utf8.h"

namespace korvel {

namespace {

// Line-drawing characters (the terminal's surface draws them as it can on a terminal that
// is not UTF-8).
constexpr char32_t kH = U'\u2500', kV = U'\u2502', kTL = U'\u250C', kTR = U'\u2510',
                   kBL = U'\u2514', kBR = U'\u2518';
constexpr char32_t kDH = U'\u2550', kDV = U'\u2551', kDTL = U'\u2554', kDTR = U'\u2557',
                   kDBL = U'\u255A', kDBR = U'\u255D';
constexpr char32_t kArrowUp = U'\u25B2', kArrowDown = U'\u25BC', kShade = U'\u2591',
                   kBlock = U'\u2588', kCheckMark = U'\u221A';

void Put(CellBuffer& b, int x, int y, char32_t ch, uint8_t fg = kFg, bool reverse = false) {
  b.At(x, y) = Cell{ch, fg, kBg, reverse};
}

void Blank(CellBuffer& b, Rect r, bool reverse = false) {
  b.Fill(r.x, r.y, r.w, r.h, Cell{U' ', kFg, kBg, reverse});
}

// Draws characters [firstChar, ...) of text[start, end) from (x, y), at most width cells.
void DrawSpan(CellBuffer& b, int x, int y, const std::string& text, size_t start, size_t end,
              int firstChar, int width, bool reverse) {
  // start and end are byte offsets but firstChar counts characters; decoding the skipped ones
  // keeps the cut between two characters. A firstChar past the end leaves nothing to draw.
  std::string_view s(text.data() + start, end - start);
  size_t pos = 0;
  for (int skipped = 0; pos < s.size() && skipped < firstChar; ++skipped) DecodeUtf8(s, pos);
  b.Text(x, y, s.substr(pos), kFg, kBg, width, reverse);
}

bool IsFocused(const WindowView& v, const Control& c) { return v.window.focus == &c; }

void DrawLabel(CellBuffer& b, const Label& l) {
  Rect r = ScreenRect(l);
  Blank(b, r);
  // A caption that fills the label or is wider starts at the left edge whatever its alignment. In
  // 10 columns, 5 characters start at offset 2 when centred and at 5 when aligned right.
  int len = DrawnLength(l.caption);
  int offset = 0;
  if (len < r.w) {
    if (l.align == Align::Center) offset = (r.w - len) / 2;
    if (l.align == Align::Right) offset = r.w - len;
  }
  b.Text(r.x + offset, r.y, l.caption, kFg, kBg, r.w);
}

void DrawTextBox(CellBuffer& b, const TextBox& t, bool focused) {
  Rect r = ScreenRect(t);
  Blank(b, r);
  if (t.border()) {
    // A full border needs a row above and below the text, so a box of fewer than 3 rows gets
    // brackets at the ends of its first row instead.
    if (r.h >= 3) {
      DrawBox(b, r);
    } else {
      Put(b, r.x, r.y, U'[');
      Put(b, r.x + r.w - 1, r.y, U']');
    }
  }
  Rect area = TextArea(t);
  if (area.w <= 0 || area.h <= 0) return;
  if (focused) Blank(b, area, true);
  std::vector<LineSpan> lines = LayOutText(t.text(), area.w, t.multiLine());
  if (!t.multiLine()) {
    // Taking lines[0] relies on LayOutText giving at least one line, even for empty text.
    DrawSpan(b, area.x, area.y, t.text(), lines[0].start, lines[0].end, FirstShownChar(t, focused),
             area.w, focused);
    return;
  }
  const int first = FirstShownLine(lines, t.caret(), area.h, focused);
  for (int row = 0; row < area.h && first + row < static_cast<int>(lines.size()); ++row) {
    const LineSpan& s = lines[static_cast<size_t>(first) + static_cast<size_t>(row)];
    DrawSpan(b, area.x, area.y + row, t.text(), s.start, s.end, 0, area.w, focused);
  }
}

void DrawCheckBox(CellBuffer& b, const CheckBox& c, bool focused) {
  Rect r = ScreenRect(c);
  Blank(b, r);
  char32_t mark = c.value == CheckBox::kChecked ? U'X' : c.value == CheckBox::kGrayed ? U'#' : U' ';
  const char32_t box[3] = {U'[', mark, U']'};
  for (int i = 0; i < 3 && i < r.w; ++i) Put(b, r.x + i, r.y, box[i], kFg, focused);
  if (r.w > 4) b.Text(r.x + 4, r.y, c.caption, kFg, kBg, r.w - 4);
}

void DrawButton(CellBuffer& b, const Button& btn, bool focused) {
  Rect r = ScreenRect(btn);
  Blank(b, r);
  int len = DrawnLength(btn.caption);
  if (r.h >= 3) {
    DrawBox(b, r, focused);
    int inner = r.w - 2;
    // The middle row, or the lower of the two middle ones: 1 row down for a height of 3, 2 for a
    // height of 4. Across, a caption of 4 in a button 10 wide has inner 8 and offset 2, so it
    // starts 3 columns from the left edge.
    int y = r.y + r.h / 2;
    if (focused) Blank(b, Rect{r.x + 1, y, inner, 1}, true);
    int offset = len < inner ? (inner - len) / 2 : 0;
    b.Text(r.x + 1 + offset, y, btn.caption, kFg, kBg, inner, focused);
  } else {
    DrawButtonLine(b, r, btn.caption, focused, U'<', U'>');
  }
}

void DrawListBox(CellBuffer& b, const ListBox& l, bool focused) {
  Rect r = ScreenRect(l);
  Blank(b, r);
  DrawBox(b, r, focused);
  Rect rows = ListRows(l);
  for (int row = 0; row < rows.h; ++row) {
    int index = l.topIndex() + row;
    if (index >= l.Count()) break;
    bool selected = index == l.selected();
    if (selected) Blank(b, Rect{rows.x, rows.y + row, rows.w, 1}, true);
    b.Text(rows.x, rows.y + row, l.items()[static_cast<size_t>(index)], kFg, kBg, rows.w, selected);
  }
  if (HasScrollBar(l)) {
    Rect bar = ScrollBarRect(l);
    int top = bar.y, bottom = bar.y + bar.h - 1;
    Put(b, bar.x, top, kArrowUp);
    Put(b, bar.x, bottom, kArrowDown);
    for (int y = top + 1; y < bottom; ++y) Put(b, bar.x, y, kShade);
    // Comes after the shading, which it replaces in one cell; a negative row means no thumb is
    // shown.
    if (int thumb = ScrollThumbRow(l); thumb >= 0) Put(b, bar.x, thumb, kBlock);
  }
}

// Declared ahead because DrawFrame and DrawControl call each other, which lets a frame hold
// frames.
void DrawControl(const WindowView& v, CellBuffer& b, const Control& c);

// The children must come after Blank and DrawBox, which would erase them. The caption overwrites
// the top border but is held to r.w - 2 columns, which keeps the corners.
void DrawFrame(const WindowView& v, CellBuffer& b, const Frame& f) {
  Rect r = ScreenRect(f);
  Blank(b, r);
  DrawBox(b, r);
  if (!f.caption.empty()) b.Text(r.x + 1, r.y, f.caption, kFg, kBg, r.w - 2);
  for (const Control* child : f.children)
    if (child->visible()) DrawControl(v, b, *child);
}

// The casts hold only while kind() names the control's real class; a new kind needs its own case
// to be drawn.
void DrawControl(const WindowView& v, CellBuffer& b, const Control& c) {
  bool focused = IsFocused(v, c);
  switch (c.kind()) {
    case ControlKind::Label: DrawLabel(b, static_cast<const Label&>(c)); break;
    case ControlKind::TextBox: DrawTextBox(b, static_cast<const TextBox&>(c), focused); break;
    case ControlKind::CheckBox: DrawCheckBox(b, static_cast<const CheckBox&>(c), focused); break;
    case ControlKind::Button: DrawButton(b, static_cast<const Button&>(c), focused); break;
    case ControlKind::ListBox: DrawListBox(b, static_cast<const ListBox&>(c), focused); break;
    case ControlKind::Frame: DrawFrame(v, b, static_cast<const Frame&>(c)); break;
  }
}

// Inside the border, the first column is for the check mark, the text runs from the second up to
// hintX, and the hint from there up to the right border. A disabled item is dimmed but still takes
// the highlight.
void DrawMenuRow(CellBuffer& b, Rect box, int row, const std::string& text, const std::string& hint,
                 int hintX, bool checked, bool enabled, bool highlighted) {
  int y = box.y + 1 + row;
  uint8_t fg = enabled ? kFg : kDimFg;
  b.Fill(box.x + 1, y, box.w - 2, 1, Cell{U' ', fg, kBg, highlighted});
  if (checked) Put(b, box.x + 1, y, kCheckMark, fg, highlighted);
  b.Text(box.x + 2, y, text, fg, kBg, hintX - (box.x + 2), highlighted);
  if (!hint.empty()) b.Text(hintX, y, hint, fg, kBg, box.x + box.w - 1 - hintX, highlighted);
}

void DrawOpenMenu(const WindowView& v, const MenuState& state, CellBuffer& b) {
  if (state.open == MenuState::kControlMenu) {
    Put(b, 0, 0, U'[', kFg, true);
    Put(b, 1, 0, U'-', kFg, true);
    Put(b, 2, 0, U']', kFg, true);
    Rect box = ControlMenuBoxRect();
    Blank(b, box);
    DrawBox(b, box);
    // With no hint, the right border's column serves as hintX, which leaves the text the rest of
    // the row.
    DrawMenuRow(b, box, 0, kCloseText, "", box.x + box.w - 1, false, true, state.item == 0);
    return;
  }
  if (state.open < 0 || state.open >= static_cast<int>(v.menus.size())) return;
  const Menu& m = v.menus[static_cast<size_t>(state.open)];
  Rect title = MenuTitleRect(v.menus, state.open);
  b.Fill(title.x, title.y, title.w, 1, Cell{U' ', kFg, kBg, true});
  b.Text(title.x + 1, title.y, m.title, kFg, kBg, title.w - 1, true);
  Rect box = MenuBoxRect(v.menus, state.open);
  Blank(b, box);
  DrawBox(b, box);
  MenuColumns cols = ColumnsOf(m);
  // The hint starts 3 columns past the textW columns kept for the text: with box.x 10 and textW 8,
  // texts begin at column 12 and hints at 23.
  int hintX = box.x + 2 + cols.textW + 3;
  for (size_t i = 0; i < m.items.size(); ++i) {
    const MenuItem& item = *m.items[i];
    DrawMenuRow(b, box, static_cast<int>(i), item.text, item.hint, hintX, item.checked,
                item.enabled, state.item == static_cast<int>(i));
  }
}

}  // namespace

// Draws only the outline and leaves the inside as it is, so callers blank it first. A rectangle
// under 2 in either direction draws nothing; one of 2 by 2 is corners alone.
void DrawBox(CellBuffer& b, Rect r, bool doubleLine, uint8_t fg, uint8_t bg) {
  if (r.w < 2 || r.h < 2) return;
  char32_t h = doubleLine ? kDH : kH, v = doubleLine ? kDV : kV;
  for (int x = r.x + 1; x < r.x + r.w - 1; ++x) {
    b.At(x, r.y) = Cell{h, fg, bg, false};
    b.At(x, r.y + r.h - 1) = Cell{h, fg, bg, false};
  }
  for (int y = r.y + 1; y < r.y + r.h - 1; ++y) {
    b.At(r.x, y) = Cell{v, fg, bg, false};
    b.At(r.x + r.w - 1, y) = Cell{v, fg, bg, false};
  }
  b.At(r.x, r.y) = Cell{doubleLine ? kDTL : kTL, fg, bg, false};
  b.At(r.x + r.w - 1, r.y) = Cell{doubleLine ? kDTR : kTR, fg, bg, false};
  b.At(r.x, r.y + r.h - 1) = Cell{doubleLine ? kDBL : kBL, fg, bg, false};
  b.At(r.x + r.w - 1, r.y + r.h - 1) = Cell{doubleLine ? kDBR : kBR, fg, bg, false};
}

// Uses only the first row of r, whatever its height. A caption too long to centre starts right
// after the opening character.
void DrawButtonLine(CellBuffer& b, Rect r, std::string_view caption, bool focused, char32_t open,
                    char32_t close) {
  Blank(b, Rect{r.x, r.y, r.w, 1}, focused);
  Put(b, r.x, r.y, open, kFg, focused);
  Put(b, r.x + r.w - 1, r.y, close, kFg, focused);
  int inner = r.w - 2;
  int len = DrawnLength(caption);
  int offset = len < inner ? (inner - len) / 2 : 0;
  b.Text(r.x + 1 + offset, r.y, caption, kFg, kBg, inner, focused);
}

void RenderWindow(const WindowView& v, const MenuState& menu, CellBuffer& b) {
  RenderWindowArea(v, menu, b, Rect{0, 0, b.width(), b.height()});
}

// Everything is drawn through the clip, so the cells outside the area stay as they are;
// what cannot reach the area is not drawn at all.
void RenderWindowArea(const WindowView& v, const MenuState& menu, CellBuffer& b, Rect area) {
  b.SetClip(area.x, area.y, area.w, area.h);
  Blank(b, Rect{0, 0, b.width(), b.height()});
  // Title bar.
  if (area.Overlaps(Rect{0, 0, kScreenWidth, 1})) {
    b.Text(0, 0, "[-]", kFg, kBg);
    int captionLen = DrawnLength(v.window.caption);
    // Column 3 stays blank after "[-]", so a long caption starts at 4. Text ends before column 73,
    // which stays blank in front of the buttons at 74.
    int captionX = std::max(4, (kScreenWidth - captionLen) / 2);
    int used = b.Text(captionX, 0, v.window.caption, kFg, kBg, 73 - captionX);
    // used counts the columns taken from captionX on. With captionX 30 and a caption of 10, the
    // marker goes to column 41; if it is 3 long, used becomes 14 and the link marker goes to 45.
    if (!v.window.marker.empty() && captionX + used + 1 < 73)
      used +=
          1 + b.Text(captionX + used + 1, 0, v.window.marker, kFg, kBg, 73 - (captionX + used + 1));
    if (!v.window.linkMarker.empty() && captionX + used + 1 < 73)
      b.Text(captionX + used + 1, 0, v.window.linkMarker, kFg, kBg, 73 - (captionX + used + 1));
    b.Text(74, 0, "[\u25BC][\u25B2]", kFg, kBg);
  }
  // Border.
  for (int y = std::max(1, area.y); y < std::min(kScreenHeight - 1, area.y + area.h); ++y) {
    Put(b, 0, y, kV);
    Put(b, kScreenWidth - 1, y, kV);
  }
  if (area.Overlaps(Rect{0, kScreenHeight - 1, kScreenWidth, 1})) {
    Put(b, 0, kScreenHeight - 1, kBL);
    for (int x = 1; x < kScreenWidth - 1; ++x) Put(b, x, kScreenHeight - 1, kH);
    Put(b, kScreenWidth - 1, kScreenHeight - 1, kBR);
  }
  // Menu bar.
  if (area.Overlaps(Rect{0, 1, kScreenWidth, 1}))
    for (size_t i = 0; i < v.menus.size(); ++i) {
      Rect t = MenuTitleRect(v.menus, static_cast<int>(i));
      b.Text(t.x + 1, t.y, v.menus[i].title, kFg, kBg);
    }
  // Controls, bottom first; a frame draws its children.
  for (const Control* c : v.drawOrder)
    if (c->visible() && area.Overlaps(DrawnBounds(*c))) DrawControl(v, b, *c);
  // Last, so that an open menu covers the controls. It is not tested against the area and relies
  // on the clip alone.
  DrawOpenMenu(v, menu, b);
  // A clip left set would also cut whatever is drawn into the buffer next, such as a modal box
  // over the window.
  b.ClearClip();
}

void RenderTooSmall(CellBuffer& b) {
  Blank(b, Rect{0, 0, b.width(), b.height()});
  // At least 1 column, so the layout is never asked for a width of zero. The spans are byte
  // offsets into kTooSmallNotice and fill one row each from the top.
  std::vector<LineSpan> lines = LayOutText(kTooSmallNotice, std::max(1, b.width()), true);
  for (size_t i = 0; i < lines.size(); ++i)
    b.Text(0, static_cast<int>(i),
           std::string_view(kTooSmallNotice + lines[i].start, lines[i].end - lines[i].start), kFg,
           kBg, b.width());
}

}  // namespace korvel
