#include "platform/terminal/display.h"

namespace korvel {

void Display::Show(const WindowUi& ui, const std::vector<Modal*>& modals) {
  int w = surface_.Width(), h = surface_.Height();
  if (frame_.width() != w || frame_.height() != h) frame_ = CellBuffer(w, h);
  int cx = -1, cy = -1;
  if (w < kScreenWidth || h < kScreenHeight) {
    RenderTooSmall(frame_);
  } else {
    ui.Draw(frame_);
    if (modals.empty()) {
      ui.Caret(cx, cy);
    } else {
      for (Modal* m : modals) m->Draw(frame_);
      modals.back()->Caret(cx, cy);
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) surface_.Put(x, y, frame_.Get(x, y));
  surface_.PlaceCaret(cx, cy, cx >= 0);
  surface_.Flush();
}

}  // namespace korvel
