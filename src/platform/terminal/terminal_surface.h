#pragma once
// The surface on a real terminal. Keeps what the terminal shows (every byte queued is
// delivered, so that is known exactly) and sends only the cells that changed, with the
// fewest cursor moves and attribute changes it can: attributes carry over from one update
// to the next instead of being reset after each.
//
// The terminal may stop reading at any time. While earlier output still waits, Flush sends
// nothing new: the newest frame just waits in the surface, and once the terminal has taken
// what was queued, the next Flush brings it up to date in one update. No backlog builds up,
// and Flush never waits.
//
// Line-drawing and other non-ASCII characters become ASCII when the terminal's locale is
// not UTF-8. Colours come from the 16-colour palette; with only 8 colours the bright ones are
// drawn bold.
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_output.h"

namespace korvel {

class TerminalSurface : public Surface {
 public:
  TerminalSurface(const TermCaps& caps, TerminalOutput& out, bool utf8, int width, int height);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Put(int x, int y, const Cell& c) override;
  void PlaceCaret(int x, int y, bool visible) override;
  void Flush() override;

  // The terminal's size changed.
  void SetSize(int width, int height);
  // Forgets what the terminal shows, so the next update clears it and sends the whole frame
  // (after a resize, a stop and continue, or the shell).
  void Invalidate();

  // The character sent for a cell: itself, or its ASCII stand-in.
  static char32_t Shown(char32_t ch, bool utf8);

 private:
  struct Attr {
    int fg = -1, bg = -1;  // terminal colour numbers; -1 for the terminal's default
    bool bold = false, reverse = false;
    bool operator==(const Attr&) const = default;
  };
  Attr AttrOf(const Cell& c) const;
  void SetAttr(std::string& s, const Attr& a);
  void MoveTo(std::string& s, int x, int y);
  void PutChar(std::string& s, const Cell& c);
  bool Skipped(int x, int y) const;
  // The place of the cell at (x, y), on the screen, in want_, shown_ and known_.
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  const TermCaps& caps_;
  TerminalOutput& out_;
  bool utf8_;
  int width_ = 0, height_ = 0;
  std::vector<Cell> want_, shown_;
  std::vector<bool> known_;
  // Per row, the columns [from, to) that hold every cell Put changed since the last update
  // (from == width: none). Only these are compared with what the terminal shows.
  std::vector<int> changedFrom_, changedTo_;
  bool clear_ = true;          // the next update starts with a clear screen
  std::optional<Attr> attr_;   // the terminal's attributes now, when known
  int curX_ = -1, curY_ = -1;  // the terminal's cursor, when known
  int caretX_ = -1, caretY_ = -1;
  bool caretVisible_ = false;
  std::optional<bool> caretShown_;  // what the terminal was told last
};

}  // namespace korvel
