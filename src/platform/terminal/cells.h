#pragma once
// A screen as a grid of character cells, and the tiny surface interface that the terminal's
// surface (TerminalSurface, on terminfo) and the in-memory test screen both implement.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// The standard 16-colour text palette.
// clang-format off
enum Colour : uint8_t {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
  kLightGrey = 7, kDarkGrey = 8, kBrightBlue = 9, kBrightGreen = 10, kBrightCyan = 11,
  kBrightRed = 12, kBrightMagenta = 13, kYellow = 14, kWhite = 15,
};
// clang-format on

struct Cell {
  char32_t ch = U' ';  // one printable character (never a control character)
  uint8_t fg = kBlack;
  uint8_t bg = kLightGrey;
  bool reverse = false;  // drawn with fg and bg swapped (focus and selection)
  friend bool operator==(const Cell& a, const Cell& b) {
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.reverse == b.reverse;
  }
};

class CellBuffer {
 public:
  CellBuffer(int width = 80, int height = 25);
  int width() const { return width_; }
  int height() const { return height_; }
  // Out-of-range cells, and cells outside the clip, are ignored on write; out-of-range
  // cells read as a blank.
  Cell& At(int x, int y);
  Cell Get(int x, int y) const;
  void Fill(int x, int y, int w, int h, Cell c);
  // Draws UTF-8 text from (x, y), at most maxWidth cells (cut, never wrapped); control
  // characters and invalid UTF-8 are drawn as visible placeholders. Returns cells used.
  int Text(int x, int y, std::string_view utf8, uint8_t fg, uint8_t bg, int maxWidth = 1 << 30,
           bool reverse = false);
  // Row y as UTF-8 text (for tests).
  std::string Row(int y) const;
  // Limits writes to the w x h cells from (x, y) until ClearClip (to draw one area again).
  void SetClip(int x, int y, int w, int h);
  void ClearClip() { SetClip(0, 0, width_, height_); }

 private:
  int width_, height_;
  int clipX0_ = 0, clipY0_ = 0, clipX1_, clipY1_;  // writable: [x0, x1) x [y0, y1)
  std::vector<Cell> cells_;
  Cell blank_;
};

// A place to show cells: write a cell, place the caret, flush.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void Put(int x, int y, const Cell& c) = 0;
  virtual void PlaceCaret(int x, int y, bool visible) = 0;
  virtual void Flush() = 0;
};

}  // namespace korvel
