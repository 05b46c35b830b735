#include "platform/terminal/terminal_app.h"

#include "platform/scope_guard.h"

namespace korvel {

namespace {
TerminalSurface MakeSurface(Terminal& t) {
  int w = 0, h = 0;
  t.Size(w, h);
  return TerminalSurface(t.caps(), t.output(), t.utf8(), w, h);
}
}  // namespace

TerminalApp::TerminalApp(WindowView view)
    : surface_(MakeSurface(terminal_)),
      input_(terminal_, clock_),
      loop_(input_, clock_),
      ui_(view),
      display_(surface_),
      messages_(loop_) {
  loop_.onKey = [this](const Key& k) { ui_.OnKey(k); };
  loop_.takeKey = [this](const Key& k) { return TakeWhileTooSmall(k); };
  loop_.onResize = [this] { Resized(); };
  loop_.afterEvent = [this] { AfterEvent(); };
  input_.onHangUp = [this] { TerminalLost(); };
  input_.onTerminate = [this](int sig) {
    if (onTerminate)
      onTerminate(sig);
    else
      loop_.Quit();
  };
}

// While the terminal is too small the window is hidden behind a notice: nothing may work
// it blind. The notice names the one key that still does something, Ctrl+E, which ends the
// program as closing the window does.
bool TerminalApp::TakeWhileTooSmall(const Key& k) {
  if (surface_.Width() >= kScreenWidth && surface_.Height() >= kScreenHeight) return false;
  if (k.type == Key::Ctrl && k.letter == 'E' && ui_.onClose) ui_.onClose();
  return true;
}

void TerminalApp::Resized() {
  int w = 0, h = 0;
  terminal_.Size(w, h);
  surface_.SetSize(w, h);
  surface_.Invalidate();
  display_.Invalidate();
}

// The schedule runs on; only the screen is gone. Boxes open now end as if their default
// were chosen, and new ones return at once, since nobody can answer them.
void TerminalApp::TerminalLost() {
  terminal_.Detach();
  loop_.SetHeadless();
  if (onTerminalLost) onTerminalLost();
}

TerminalApp::~TerminalApp() { terminal_.Restore(); }

void TerminalApp::AfterEvent() {
  // While the loop reads no keys (a child program has the terminal, or a command waits) no
  // box is opened: what the program keeps for after a command waits until it has returned.
  if (afterEvent && !loop_.inputPaused()) {
    ReentryGuard guard(inHook_);  // a hook that runs a box does not run the hook again
    if (guard.entered()) afterEvent();
  }
  Redraw();
}

void TerminalApp::Redraw() {
  // Nothing is drawn while the screen is a child program's (the shell).
  if (loop_.quitting() || !terminal_.attached() || !terminal_.active()) return;
  display_.Show(ui_, loop_.modals());
}

void TerminalApp::Resume() {
  terminal_.Resume();
  Resized();  // the shell may have seen a resize
  Redraw();
}

}  // namespace korvel
