#pragma once
// The terminal for the whole run: ncurses started in raw mode (so Ctrl+S, Ctrl+Q, Ctrl+C
// and Ctrl+Z reach the program as keys), keys read as bytes and decoded by KeyDecoder,
// SGR mouse reports on. The terminal is restored on every way out:
//   - normal end and exceptions: the destructor (and an atexit handler);
//   - SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals: restored in the handler with
//     async-signal-safe calls, then the signal's default action ends the program;
//   - SIGTSTP: restored, the program stops; on SIGCONT raw mode comes back and the screen
//     is drawn again;
//   - SIGWINCH: the new size is taken and the screen drawn again.
// Only one Terminal exists at a time.
#include <cstdio>
#include <stdexcept>
#include <string>

namespace korvel {

class Terminal {
 public:
  struct Options {
    int inFd = 0;
    int outFd = 1;
    const char* type = nullptr;  // terminfo name; nullptr for $TERM
    bool handleSignals = true;
  };
  Terminal() : Terminal(Options{}) {}
  explicit Terminal(const Options& options);  // throws std::runtime_error
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // accessors
  bool utf8() const { return utf8_; }
  int inputFd() const { return options_.inFd; }
  // Readable when a signal asks for a redraw or a new size.
  int signalFd() const;
  // The terminal's backspace key (terminfo kbs).
  const std::string& backspaceKey() const { return backspaceKey_; }

  // What the signals asked for since the last call.
  struct Requests {
    bool resize = false, redraw = false;
  };
  Requests TakeRequests();
  // Takes the terminal's present size (after SIGWINCH).
  void ApplySize();

  // Leaves curses mode for a child program that uses the terminal (the shell), and comes
  // back; the caller draws the whole screen again after Resume.
  void Suspend();
  void Resume();
  // Leaves curses mode for good; safe to call more than once.
  void Restore();

  // A function the fatal-signal and stop handlers run before they give the terminal back
  // (the speaker's tone is stopped there). It runs inside a signal handler, so it must be
  // async-signal-safe. nullptr for none.
  static void SetSignalHook(void (*hook)());

 private:
  void EnterSequences();
  Options options_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  void* screen_ = nullptr;  // SCREEN*
  bool utf8_ = false;
  bool active_ = false;
  std::string backspaceKey_;
};

}  // namespace korvel
