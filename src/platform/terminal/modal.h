#pragma once
// A modal box run by the event loop in a nested loop: keys go to the box and timer ticks go
// on while it is open (so the code that opened it can be re-entered by a tick).
//
// A box looks different only after a key (the event loop gives it each through TakeKey), so
// a display may keep what it drew of a box until the box takes a key or another box opens.
#include <cstdint>

#include "platform/keys.h"
#include "platform/terminal/cells.h"

namespace korvel {

class Modal {
 public:
  Modal() : serial_(++lastSerial_) {}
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

  // Gives the box a key, and counts it.
  void TakeKey(const Key& key) {
    ++keysTaken_;
    OnKey(key);
  }
  // Tells this box from every other box made, and how many keys it has taken: while both
  // stay the same, so does the box's look.
  uint64_t serial() const { return serial_; }
  uint64_t keysTaken() const { return keysTaken_; }

 private:
  inline static uint64_t lastSerial_ = 0;
  uint64_t serial_;
  uint64_t keysTaken_ = 0;
};

}  // namespace korvel
