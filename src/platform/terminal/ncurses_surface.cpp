#include "platform/terminal/ncurses_surface.h"

#include <ncursesw/curses.h>

namespace korvel {

namespace {
// PC palette index to curses colour number (blue and red swap places).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
}  // namespace

NcursesSurface::NcursesSurface(bool utf8) : utf8_(utf8) { Fit(); }

int NcursesSurface::Width() const { return COLS; }
int NcursesSurface::Height() const { return LINES; }

void NcursesSurface::Fit() {
  if (width_ == COLS && height_ == LINES) return;
  width_ = COLS;
  height_ = LINES;
  last_.assign(static_cast<size_t>(width_) * height_, Cell{});
  known_.assign(last_.size(), false);
}

void NcursesSurface::Invalidate() {
  Fit();
  known_.assign(last_.size(), false);
  clearok(curscr, TRUE);
  caretShown_ = !caretVisible_;  // send the caret state again
}

char32_t NcursesSurface::Shown(char32_t ch, bool utf8) {
  if (utf8 || ch < 0x80) return ch;
  switch (ch) {
    case U'\u2500': return U'-';
    case U'\u2550': return U'=';
    case U'\u2502': case U'\u2551': return U'|';
    case U'\u250C': case U'\u2510': case U'\u2514': case U'\u2518':
    case U'\u2554': case U'\u2557': case U'\u255A': case U'\u255D': return U'+';
    case U'\u25B2': return U'^';
    case U'\u25BC': return U'v';
    case U'\u2591': return U'.';
    case U'\u2588': return U'#';
    case U'\u221A': return U'x';
    default: return U'?';
  }
}

short NcursesSurface::PairFor(uint8_t fg, uint8_t bg, bool& bold) {
  bold = false;
  if (!has_colors()) return 0;
  int f = fg & 15, b = bg & 15;
  if (COLORS < 16) {
    bold = f >= 8;
    f &= 7;
    b &= 7;
  }
  auto it = pairs_.find({f, b});
  if (it != pairs_.end()) return it->second;
  if (nextPair_ >= COLOR_PAIRS) return 0;
  short cf = static_cast<short>(kCursesColour[f & 7] + (f >= 8 ? 8 : 0));
  short cb = static_cast<short>(kCursesColour[b & 7] + (b >= 8 ? 8 : 0));
  short n = nextPair_++;
  init_pair(n, cf, cb);
  pairs_[{f, b}] = n;
  return n;
}

void NcursesSurface::Put(int x, int y, const Cell& c) {
  Fit();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  size_t i = static_cast<size_t>(y) * width_ + x;
  if (known_[i] && last_[i] == c) return;
  last_[i] = c;
  known_[i] = true;
  bool bold;
  short pair = PairFor(c.fg, c.bg, bold);
  attr_t attrs = (c.reverse ? A_REVERSE : A_NORMAL) | (bold ? A_BOLD : A_NORMAL);
  // A cell holds one printable character by construction (see CellBuffer); the stand-in
  // keeps a non-UTF-8 terminal free of bytes it would misread.
  wchar_t wch[2] = {static_cast<wchar_t>(Shown(c.ch, utf8_)), L'\0'};
  cchar_t cc;
  setcchar(&cc, wch, attrs, pair, nullptr);
  // The bottom-right cell would scroll some terminals; ncurses handles it with insert mode.
  mvadd_wch(y, x, &cc);
}

void NcursesSurface::PlaceCaret(int x, int y, bool visible) {
  caretX_ = x;
  caretY_ = y;
  caretVisible_ = visible && x >= 0 && y >= 0 && x < width_ && y < height_;
}

void NcursesSurface::Flush() {
  if (caretVisible_ != caretShown_) {
    curs_set(caretVisible_ ? 1 : 0);
    caretShown_ = caretVisible_;
  }
  // With the caret hidden ncurses may leave the cursor where the last change was, which
  // saves sending a move back.
  leaveok(stdscr, caretVisible_ ? FALSE : TRUE);
  if (caretVisible_) move(caretY_, caretX_);
  refresh();
}

}  // namespace korvel
