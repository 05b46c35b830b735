#include "platform/terminal/cells.h"

#include <algorithm>

#include "platform/utf8.h"

namespace korvel {

CellBuffer::CellBuffer(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      clipX1_(width_),
      clipY1_(height_),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

void CellBuffer::SetClip(int x, int y, int w, int h) {
  clipX0_ = std::clamp(x, 0, width_);
  clipY0_ = std::clamp(y, 0, height_);
  clipX1_ = std::clamp(x + std::max(0, w), clipX0_, width_);
  clipY1_ = std::clamp(y + std::max(0, h), clipY0_, height_);
}

Cell& CellBuffer::At(int x, int y) {
  if (x < clipX0_ || y < clipY0_ || x >= clipX1_ || y >= clipY1_) {
    blank_ = Cell{};  // writes to a cell off the buffer land here and are forgotten
    return blank_;
  }
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

Cell CellBuffer::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Cell{};
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void CellBuffer::Fill(int x, int y, int w, int h, Cell c) {
  const int x0 = std::max(clipX0_, x), x1 = std::min(clipX1_, x + w);
  const int y0 = std::max(clipY0_, y), y1 = std::min(clipY1_, y + h);
  if (x0 >= x1 || y0 >= y1) return;
  if (!DrawableInOneCell(c.ch)) c.ch = kPlaceholder;
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) At(i, j) = c;
}

int CellBuffer::Text(int x, int y, std::string_view utf8, uint8_t fg, uint8_t bg, int maxWidth,
                     bool reverse) {
  int used = 0;
  size_t pos = 0;
  while (pos < utf8.size() && used < maxWidth) {
    char32_t c = NextDrawable(utf8, pos);
    At(x + used, y) = Cell{c, fg, bg, reverse};
    ++used;
  }
  return used;
}

std::string CellBuffer::Row(int y) const {
  std::string s;
  for (int x = 0; x < width_; ++x) s += EncodeUtf8(Get(x, y).ch);
  return s;
}

}  // namespace korvel
