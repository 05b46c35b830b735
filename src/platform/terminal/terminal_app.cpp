#include "platform/terminal/terminal_app.h"

namespace korvel {

TerminalApp::TerminalApp(WindowView view)
    : surface_(terminal_.utf8()),
      input_(terminal_),
      loop_(input_, clock_),
      ui_(view),
      display_(surface_),
      messages_(loop_) {
  loop_.onKey = [this](const Key& k) { ui_.OnKey(k); };
  loop_.onResize = [this] { surface_.Invalidate(); };
  loop_.afterEvent = [this] { AfterEvent(); };
  input_.onHangUp = [this] { loop_.Quit(); };
}

TerminalApp::~TerminalApp() { terminal_.Restore(); }

void TerminalApp::AfterEvent() {
  if (afterEvent && !inHook_) {
    inHook_ = true;
    struct Reset {
      bool& b;
      ~Reset() { b = false; }
    } reset{inHook_};
    afterEvent();
  }
  Redraw();
}

void TerminalApp::Redraw() {
  if (loop_.quitting()) return;
  display_.Show(ui_, loop_.modals());
}

void TerminalApp::Resume() {
  terminal_.Resume();
  surface_.Invalidate();
  Redraw();
}

}  // namespace korvel
