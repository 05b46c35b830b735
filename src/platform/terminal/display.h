#pragma once
// Puts the window, the open menu and any modal boxes on a surface: renders a whole frame
// into a cell buffer and hands every cell to the surface, which sends only what changed.
// A surface smaller than 80 x 25 gets a notice instead of the window.
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/modal.h"
#include "platform/terminal/window_ui.h"

namespace korvel {

class Display {
 public:
  explicit Display(Surface& surface) : surface_(surface) {}
  void Show(const WindowUi& ui, const std::vector<Modal*>& modals);
  // The frame last shown.
  const CellBuffer& frame() const { return frame_; }

 private:
  Surface& surface_;
  CellBuffer frame_{kScreenWidth, kScreenHeight};
};

}  // namespace korvel
