#pragma once
// An in-memory screen for tests: keeps what was last flushed, cell by cell.
#include <string>

#include "platform/terminal/cells.h"

namespace korvel {

class MemoryScreen : public Surface {
 public:
  explicit MemoryScreen(int width = 80, int height = 25)
      : pending_(width, height), shown_(width, height) {}

  int Width() const override { return pending_.width(); }
  int Height() const override { return pending_.height(); }
  void Put(int x, int y, const Cell& c) override { pending_.At(x, y) = c; }
  void PlaceCaret(int x, int y, bool visible) override { pendingCaret_ = {x, y, visible}; }
  void Flush() override {
    shown_ = pending_;
    caret_ = pendingCaret_;
    ++flushes_;
  }

  // What the screen shows since the last flush.
  const CellBuffer& cells() const { return shown_; }
  Cell At(int x, int y) const { return shown_.Get(x, y); }
  std::string Row(int y) const { return shown_.Row(y); }
  struct Caret {
    int x = -1, y = -1;
    bool visible = false;
  };
  Caret caret() const { return caret_; }
  int flushes() const { return flushes_; }
  // A terminal of another size (as after a resize).
  void Resize(int width, int height) {
    pending_ = CellBuffer(width, height);
    shown_ = CellBuffer(width, height);
  }

 private:
  CellBuffer pending_, shown_;
  Caret pendingCaret_, caret_;
  int flushes_ = 0;
};

}  // namespace korvel
