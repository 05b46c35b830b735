#pragma once
// A modal box run by the event loop in a nested loop: keys go to the box and timer ticks go
// on while it is open (so the code that opened it can be re-entered by a tick).
#include "platform/keys.h"
#include "platform/terminal/cells.h"

namespace korvel {

class Modal {
 public:
  virtual ~Modal() = default;
  // Draws the box over the window, which has already been drawn into the buffer.
  virtual void Draw(CellBuffer& screen) = 0;
  virtual void OnKey(const Key& key) = 0;
  virtual bool Done() const = 0;
  // Where the caret goes while the box is open; x < 0 hides it.
  virtual void Caret(int& x, int& y) const {
    x = -1;
    y = -1;
  }
};

}  // namespace korvel
