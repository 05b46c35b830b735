/*
 * Turns the positions of controls, menus, text and list rows into screen cells, and turns clicked
 * cells back into caret offsets and list items. ScreenRect is the base for controls: text areas,
 * list rows and scroll bars are cut out of its result. For a multi-line box, LayOutText makes the
 * lines, CaretLine finds the caret's line and FirstShownLine derives the scroll from it. CaretCell
 * and CaretAtCell both go through these steps, so drawing and clicking agree. Nothing is stored
 * here; results are computed afresh from the arguments.
 */
#include "platform/terminal/geometry.h"

#include <algorithm>
#include <string_view>

#include "platform/utf8.h"

namespace korvel {

namespace {

int DrawnLengthOf(const std::string& text, size_t start, size_t end) {
  return DrawnLength(std::string_view(text.data() + start, end - start));
}

// Byte offset of character number n of text[start, end) (end when there are fewer).
size_t OffsetOfChar(const std::string& text, size_t start, size_t end, int n) {
  // The view starts at the text's first byte, not at start, so pos stays an offset into the whole
  // text while decoding stops at end.
  std::string_view s(text.data(), end);
  size_t pos = start;
  for (int i = 0; i < n && pos < end; ++i) DecodeUtf8(s, pos);
  return std::min(pos, end);
}

}  // namespace

Rect ScreenRect(const Control& c) {
  int x = kInsideLeft + c.left(), y = kInsideTop + c.top();
  // Each enclosing frame adds its own position plus one cell for its border: a control at Left 3
  // in a frame at Left 10 is at column 1 + 3 + 10 + 1 = 15.
  for (const Frame* f = c.parent(); f; f = f->parent()) {
    x += f->left() + 1;
    y += f->top() + 1;
  }
  return Rect{x, y, c.width(), c.height()};
}

Rect DrawnBounds(const Control& c) {
  Rect r = ScreenRect(c);
  if (c.kind() != ControlKind::Frame) return r;
  for (const Control* child : static_cast<const Frame&>(c).children) {
    const Rect cr = DrawnBounds(*child);
    // The far edges are taken before r.x and r.y move, since the widths still refer to the old
    // origin. Columns 5..14 joined with 3..6 give x1 = 15, x = 3, w = 12.
    const int x1 = std::max(r.x + r.w, cr.x + cr.w), y1 = std::max(r.y + r.h, cr.y + cr.h);
    r.x = std::min(r.x, cr.x);
    r.y = std::min(r.y, cr.y);
    r.w = x1 - r.x;
    r.h = y1 - r.y;
  }
  return r;
}

Rect MenuTitleRect(const std::vector<Menu>& menus, int i) {
  // Text starts are two cells apart beyond the title's length, so neighbouring title cells touch
  // without overlapping: after a 4-character title at 2, the next text is at 8 and its cells start
  // at 7.
  int x = 2;
  for (int k = 0; k < i && k < static_cast<int>(menus.size()); ++k)
    x += DrawnLength(menus[static_cast<size_t>(k)].title) + 2;
  int len =
      i < static_cast<int>(menus.size()) ? DrawnLength(menus[static_cast<size_t>(i)].title) : 0;
  return Rect{x - 1, 1, len + 2, 1};
}

MenuColumns ColumnsOf(const Menu& m) {
  MenuColumns c;
  for (const MenuItem* item : m.items) {
    c.textW = std::max(c.textW, DrawnLength(item->text));
    c.hintW = std::max(c.hintW, DrawnLength(item->hint));
  }
  return c;
}

Rect MenuBoxRect(const std::vector<Menu>& menus, int i) {
  const Menu& m = menus[static_cast<size_t>(i)];
  MenuColumns cols = ColumnsOf(m);
  // Two borders, a blank on either side, and a gap of 3 only when some item has a hint: texts of
  // 10 and hints of 6 give 23.
  int w = 2 + 1 + cols.textW + (cols.hintW > 0 ? 3 + cols.hintW : 0) + 1;
  int h = static_cast<int>(m.items.size()) + 2;
  // A box that would pass the right edge slides left; one wider than the screen starts at column
  // 0.
  int x = std::min(MenuTitleRect(menus, i).x, kScreenWidth - w);
  return Rect{std::max(0, x), 2, w, h};
}

Rect ControlMenuBoxRect() {
  int textW = static_cast<int>(std::char_traits<char>::length(kCloseText));
  return Rect{0, 1, 2 + 1 + textW + 1, 3};
}

std::vector<LineSpan> LayOutText(const std::string& text, int width, bool multiLine) {
  std::vector<LineSpan> lines;
  if (!multiLine) {
    lines.push_back({0, text.size()});
    return lines;
  }
  // At width 0 the cut would fall on the line's own start and the inner loop would never advance.
  width = std::max(1, width);
  size_t paraStart = 0;
  while (true) {
    size_t paraEnd = text.find("\r\n", paraStart);
    size_t end = paraEnd == std::string::npos ? text.size() : paraEnd;
    // Wrap the paragraph [paraStart, end) at blanks.
    size_t lineStart = paraStart;
    while (true) {
      // Byte offsets of the first width + 1 characters.
      size_t pos = lineStart;
      int chars = 0;
      size_t lastBlank = std::string::npos;
      size_t cut = std::string::npos;  // offset of character number `width`
      while (pos < end) {
        if (chars == width) {
          cut = pos;
          // A blank just past the width still counts as a break, so "abc def" at width 3 gives
          // [0,3) and [4,7) with both words whole.
          if (text[pos] == ' ') lastBlank = pos;
          break;
        }
        // A blank that opens the line is no break, as it would produce an empty line.
        if (text[pos] == ' ' && chars > 0) lastBlank = pos;
        std::string_view rest(text.data(), end);
        DecodeUtf8(rest, pos);
        ++chars;
      }
      // The rest fits. Empty text, or text ending in CR LF, also gets an empty line here, so the
      // result always has at least one line.
      if (cut == std::string::npos) {
        lines.push_back({lineStart, end});
        break;
      }
      if (lastBlank != std::string::npos) {
        lines.push_back({lineStart, lastBlank});
        lineStart = lastBlank + 1;  // the blank at the break is not drawn
      } else {
        lines.push_back({lineStart, cut});
        lineStart = cut;
      }
      if (lineStart >= end) break;
    }
    if (paraEnd == std::string::npos) break;
    paraStart = paraEnd + 2;
  }
  return lines;
}

int CaretLine(const std::vector<LineSpan>& lines, size_t caret) {
  int line = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= caret) line = static_cast<int>(i);
  return line;
}

int FirstShownLine(const std::vector<LineSpan>& lines, size_t caret, int rows, bool focused) {
  return focused ? std::max(0, CaretLine(lines, caret) - rows + 1) : 0;
}

Rect TextArea(const TextBox& t) {
  Rect r = ScreenRect(t);
  if (!t.border()) return r;
  // Below three rows a border takes only the side cells, so one row remains for text.
  if (r.h >= 3) return Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  return Rect{r.x + 1, r.y, r.w - 2, 1};
}

int FirstShownChar(const TextBox& t, bool focused) {
  if (!focused || t.multiLine()) return 0;
  Rect area = TextArea(t);
  int caretChars = DrawnLengthOf(t.text(), 0, t.caret());
  // One cell is kept for a caret standing after the last character: width 10 and 12 characters
  // before the caret start at 3, putting the caret in the last cell.
  return std::max(0, caretChars - (area.w - 1));
}

void CaretCell(const TextBox& t, bool focused, int& x, int& y) {
  Rect area = TextArea(t);
  if (area.w <= 0) {
    x = y = -1;
    return;
  }
  if (!t.multiLine()) {
    int caretChars = DrawnLengthOf(t.text(), 0, t.caret());
    x = area.x + caretChars - FirstShownChar(t, focused);
    y = area.y;
    return;
  }
  std::vector<LineSpan> lines = LayOutText(t.text(), area.w, true);
  int line = CaretLine(lines, t.caret());
  const LineSpan& s = lines[static_cast<size_t>(line)];
  // A caret just after the undrawn blank at a break lies past the line's end, so it is held to
  // s.end; the column is then held inside the area for a full line.
  int col = DrawnLengthOf(t.text(), s.start, std::min(t.caret(), s.end));
  int first = FirstShownLine(lines, t.caret(), area.h, focused);
  x = area.x + std::min(col, area.w - 1);
  y = area.y + line - first;
}

std::optional<size_t> CaretAtCell(const TextBox& t, int x, int y) {
  Rect area = TextArea(t);
  if (!area.Contains(x, y)) return std::nullopt;
  const std::string& text = t.text();
  if (!t.multiLine()) {
    int n = FirstShownChar(t, true) + (x - area.x);
    return OffsetOfChar(text, 0, text.size(), n);
  }
  std::vector<LineSpan> lines = LayOutText(text, area.w, true);
  int first = FirstShownLine(lines, t.caret(), area.h, true);
  // A click below the last line counts as one on the last line.
  int target = std::min(first + (y - area.y), static_cast<int>(lines.size()) - 1);
  const LineSpan& s = lines[static_cast<size_t>(target)];
  return OffsetOfChar(text, s.start, s.end, x - area.x);
}

bool HasScrollBar(const ListBox& l) { return l.Count() > l.VisibleRows() && l.height() >= 4; }

Rect ListRows(const ListBox& l) {
  Rect r = ScreenRect(l);
  return Rect{r.x + 1, r.y + 1, r.w - 2 - (HasScrollBar(l) ? 1 : 0), std::max(0, r.h - 2)};
}

Rect ScrollBarRect(const ListBox& l) {
  Rect r = ScreenRect(l);
  return Rect{r.x + r.w - 2, r.y + 1, 1, r.h - 2};
}

int ScrollThumbRow(const ListBox& l) {
  Rect bar = ScrollBarRect(l);
  int top = bar.y, bottom = bar.y + bar.h - 1;
  int track = bottom - top - 1;
  if (track <= 0) return -1;
  // At least 1, because the next line divides by it. With a track of 8 and a range of 20, topIndex
  // 10 gives 10 * 7 / 20 = 3 and topIndex 20 gives 7, the track's last cell.
  int range = std::max(1, l.Count() - l.VisibleRows());
  int thumb = std::min(track - 1, l.topIndex() * (track - 1) / range);
  return top + 1 + thumb;
}

ListBoxHit ListBoxHitAt(const ListBox& l, int x, int y) {
  Rect r = ScreenRect(l);
  Rect bar = ScrollBarRect(l);
  if (HasScrollBar(l) && bar.Contains(x, y)) {
    if (y == bar.y) return {ListBoxHit::LineUp};
    if (y == bar.y + bar.h - 1) return {ListBoxHit::LineDown};
    // The box's middle row decides the paging direction, not the thumb's position.
    return {y < r.y + r.h / 2 ? ListBoxHit::PageUp : ListBoxHit::PageDown};
  }
  Rect rows = ListRows(l);
  if (rows.Contains(x, y)) {
    int index = l.topIndex() + (y - rows.y);
    if (index < l.Count()) return {ListBoxHit::Row, index};
  }
  return {};
}

}  // namespace korvel
