#pragma once
// The surface on a real terminal, through ncurses (wide-character build). Keeps the frame
// it last sent and hands ncurses only the cells that changed. Line-drawing and other
// non-ASCII characters become ASCII when the terminal's locale is not UTF-8. Colours come
// from the 16-colour palette; with only 8 colours the bright ones are drawn bold.
#include <map>
#include <utility>
#include <vector>

#include "platform/terminal/cells.h"

namespace korvel {

class NcursesSurface : public Surface {
 public:
  // ncurses must be started (see Terminal) before the surface is used.
  explicit NcursesSurface(bool utf8);

  int Width() const override;
  int Height() const override;
  void Put(int x, int y, const Cell& c) override;
  void PlaceCaret(int x, int y, bool visible) override;
  void Flush() override;

  // Forgets what the terminal shows, so the next frame is sent whole (after a resize, a
  // stop and continue, or the shell).
  void Invalidate();

  // The character sent for a cell: itself, or its ASCII stand-in.
  static char32_t Shown(char32_t ch, bool utf8);

 private:
  short PairFor(uint8_t fg, uint8_t bg, bool& bold);
  void Fit();

  bool utf8_;
  int width_ = 0, height_ = 0;
  std::vector<Cell> last_;
  std::vector<bool> known_;
  std::map<std::pair<int, int>, short> pairs_;
  short nextPair_ = 1;
  int caretX_ = -1, caretY_ = -1;
  bool caretVisible_ = false, caretShown_ = true;
};

}  // namespace korvel
