#pragma once
// The window on the real terminal: the terminal itself, the surface, keyboard and mouse
// input, the event loop, the message box, and drawing after every event. The program
// supplies its window as a WindowView and wires its commands to the controls.
//
// When the terminal goes (hang-up, end of input), the program goes on without a screen:
// the loop keeps its timers, nothing is drawn, and message boxes are not shown.
#include <functional>
#include <memory>

#include "platform/messagebox.h"
#include "platform/terminal/display.h"
#include "platform/terminal/event_loop.h"
#include "platform/terminal/message_box.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_surface.h"
#include "platform/terminal/window_ui.h"
#include "platform/timerqueue.h"

namespace korvel {

class TerminalApp {
 public:
  explicit TerminalApp(WindowView view);  // takes over the terminal; throws on failure
  ~TerminalApp();

  // accessors
  EventLoop& loop() { return loop_; }
  WindowUi& ui() { return ui_; }
  Terminal& terminal() { return terminal_; }
  MessageBox& messages() { return messages_; }
  TimerQueue& timers() { return loop_; }

  // mutators
  // Runs until Quit; the screen is drawn after every key, tick and callback.
  void Run() { loop_.Run(); }
  void Quit() { loop_.Quit(); }
  // Draws the screen now (from inside a long command).
  void Redraw();
  // Around a child program that takes the terminal (the shell).
  void Suspend() { terminal_.Suspend(); }
  void Resume();
  // Gives the terminal back (its own settings, the normal screen) before the program ends
  // (also done by the destructor).
  void Restore() { terminal_.Restore(); }

  // Runs after each handled event, before the screen is drawn (the program shows messages
  // kept for after a command here). Not re-entered when it opens a box itself.
  std::function<void()> afterEvent;
  // SIGTERM or SIGINT (the number) asked the program to end; the owner ends it (it may
  // throw to leave the running command). Unset: the loop quits.
  std::function<void(int)> onTerminate;
  // The terminal has gone; the program goes on without a screen.
  std::function<void()> onTerminalLost;

 private:
  void AfterEvent();
  void Resized();
  bool TakeWhileTooSmall(const Key& k);
  void TerminalLost();

  Terminal terminal_;
  TerminalSurface surface_;
  SteadyClock clock_;  // before input_ and loop_, which keep a reference to it
  TerminalInput input_;
  EventLoop loop_;
  WindowUi ui_;
  Display display_;
  TerminalMessageBox messages_;
  bool inHook_ = false;
};

}  // namespace korvel
