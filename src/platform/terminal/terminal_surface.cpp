#include "platform/terminal/terminal_surface.h"

#include <algorithm>

#include "platform/utf8.h"

namespace korvel {

namespace {
// PC palette index to terminal colour number (blue and red swap places).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// A gap of unchanged cells this short is cheaper to write again than to jump over.
constexpr int kRewriteGap = 4;
}  // namespace

TerminalSurface::TerminalSurface(const TermCaps& caps, TerminalOutput& out, bool utf8, int width,
                                 int height)
    : caps_(caps), out_(out), utf8_(utf8) {
  SetSize(width, height);
}

void TerminalSurface::SetSize(int width, int height) {
  if (width == width_ && height == height_ && !want_.empty()) return;
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  want_.assign(n, Cell{});
  shown_.assign(n, Cell{});
  changedFrom_.assign(static_cast<size_t>(height_), width_);
  changedTo_.assign(static_cast<size_t>(height_), 0);
  Invalidate();
}

void TerminalSurface::Invalidate() {
  known_.assign(want_.size(), false);
  clear_ = true;
  attr_.reset();
  curX_ = curY_ = -1;
  caretShown_.reset();
}

char32_t TerminalSurface::Shown(char32_t ch, bool utf8) {
  if (utf8 || ch < 0x80) return ch;
  switch (ch) {
    case U'\u2500': return U'-';
    case U'\u2550': return U'=';
    case U'\u2502':
    case U'\u2551': return U'|';
    case U'\u250C':
    case U'\u2510':
    case U'\u2514':
    case U'\u2518':
    case U'\u2554':
    case U'\u2557':
    case U'\u255A':
    case U'\u255D': return U'+';
    case U'\u25B2': return U'^';
    case U'\u25BC': return U'v';
    case U'\u2591': return U'.';
    case U'\u2588': return U'#';
    case U'\u221A': return U'x';
    default: return U'?';
  }
}

void TerminalSurface::Put(int x, int y, const Cell& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Cell& want = want_[Index(x, y)];
  if (want == c) return;
  want = c;
  const size_t row = static_cast<size_t>(y);
  changedFrom_[row] = std::min(changedFrom_[row], x);
  changedTo_[row] = std::max(changedTo_[row], x + 1);
}

void TerminalSurface::PlaceCaret(int x, int y, bool visible) {
  caretX_ = x;
  caretY_ = y;
  caretVisible_ = visible && x >= 0 && y >= 0 && x < width_ && y < height_;
}

TerminalSurface::Attr TerminalSurface::AttrOf(const Cell& c) const {
  Attr a;
  a.reverse = c.reverse;
  if (caps_.colors >= 16) {
    a.fg = kAnsiColour[c.fg & 7] + (c.fg & 8);
    a.bg = kAnsiColour[c.bg & 7] + (c.bg & 8);
  } else if (caps_.colors >= 8) {
    a.fg = kAnsiColour[c.fg & 7];
    a.bg = kAnsiColour[c.bg & 7];
    a.bold = (c.fg & 8) != 0;
  }
  return a;
}

void TerminalSurface::SetAttr(std::string& s, const Attr& a) {
  if (attr_ && *attr_ == a) return;
  // Bold and reverse can only be switched off by resetting everything.
  if (!attr_ || (attr_->bold && !a.bold) || (attr_->reverse && !a.reverse)) {
    s += caps_.sgr0;
    attr_ = Attr{};
  }
  if (a.bold && !attr_->bold) s += caps_.bold;
  if (a.reverse && !attr_->reverse) s += caps_.rev;
  if (a.fg != attr_->fg && a.fg >= 0) s += caps_.Foreground(a.fg);
  if (a.bg != attr_->bg && a.bg >= 0) s += caps_.Background(a.bg);
  attr_ = a;
}

void TerminalSurface::MoveTo(std::string& s, int x, int y) {
  if (curX_ == x && curY_ == y) return;
  if (curY_ == y && curX_ >= 0 && x > curX_ && x - curX_ <= kRewriteGap) {
    // Write the few unchanged cells again when they look as the terminal now draws.
    bool cheap = true;
    for (int i = curX_; i < x && cheap; ++i) {
      const size_t k = Index(i, y);
      cheap = known_[k] && attr_ && AttrOf(shown_[k]) == *attr_ && !Skipped(i, y);
    }
    if (cheap) {
      for (int i = curX_; i < x; ++i) PutChar(s, shown_[Index(i, y)]);
      return;
    }
  }
  s += caps_.Goto(x, y);
  curX_ = x;
  curY_ = y;
}

void TerminalSurface::PutChar(std::string& s, const Cell& c) {
  const char32_t ch = Shown(c.ch, utf8_);
  if (utf8_)
    s += EncodeUtf8(ch);
  else
    s += static_cast<char>(ch);
  ++curX_;
  // In the last column the cursor waits for the next character to wrap; where it goes from
  // there differs between terminals, so it is not known any more.
  if (curX_ >= width_) curX_ = curY_ = -1;
}

// Writing the bottom-right cell scrolls a terminal that wraps at once; that cell is left alone.
bool TerminalSurface::Skipped(int x, int y) const {
  return caps_.autoMargins && !caps_.eatNewline && x == width_ - 1 && y == height_ - 1;
}

void TerminalSurface::Flush() {
  if (out_.Lost()) return;
  // The terminal has not taken the last update yet: wait, unless the whole screen is to be
  // sent again anyway and nothing of that update has gone out.
  if (!out_.Flush() && !(clear_ && out_.DiscardUnstarted())) return;
  std::string s;
  if (clear_) {
    s += caps_.sgr0;
    s += caps_.clear;
    attr_ = Attr{};
    curX_ = curY_ = -1;
    for (size_t i = 0; i < want_.size(); ++i) {
      shown_[i] = Cell{};
      known_[i] = false;
    }
    clear_ = false;
    // Every cell is to be sent.
    std::fill(changedFrom_.begin(), changedFrom_.end(), 0);
    std::fill(changedTo_.begin(), changedTo_.end(), width_);
  }
  // A cell outside the changed columns is one the terminal shows as wanted (or the skipped
  // corner), so the update is the same as from comparing every cell.
  for (int y = 0; y < height_; ++y) {
    const size_t row = static_cast<size_t>(y);
    const int from = changedFrom_[row], to = changedTo_[row];
    changedFrom_[row] = width_;
    changedTo_[row] = 0;
    for (int x = from; x < to; ++x) {
      const size_t i = Index(x, y);
      if (known_[i] && shown_[i] == want_[i]) continue;
      if (Skipped(x, y)) continue;
      const Attr a = AttrOf(want_[i]);
      MoveTo(s, x, y);
      SetAttr(s, a);
      PutChar(s, want_[i]);
      shown_[i] = want_[i];
      known_[i] = true;
    }
  }
  if (caretVisible_) {
    if (!s.empty() || curX_ != caretX_ || curY_ != caretY_) {
      s += caps_.Goto(caretX_, caretY_);
      curX_ = caretX_;
      curY_ = caretY_;
    }
    if (caretShown_ != true) s += caps_.cnorm;
  } else if (caretShown_ != false) {
    s += caps_.civis;
  }
  caretShown_ = caretVisible_;
  if (s.empty()) return;
  out_.Send(s);
  out_.Flush();
}

}  // namespace korvel
