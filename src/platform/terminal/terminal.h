#pragma once
// The terminal for the whole run. Korvel opens a descriptor of its own on the terminal
// (standard output's, else standard input's, else the controlling terminal /dev/tty), so
// that it can be non-blocking without touching the file status flags that the shell and
// the standard descriptors share, and so that `nohup korvel` and `korvel </dev/null` work.
// Raw mode (so Ctrl+S, Ctrl+Q, Ctrl+C and Ctrl+Z reach the program as keys), terminfo for
// the output strings, SGR mouse reports and bracketed paste on. Nothing here waits on the
// terminal: termios changes take effect at once (never "after the output drains", which a
// stalled terminal never does) and output goes through TerminalOutput.
//
// The terminal is restored on every way out:
//   - normal end and exceptions: the destructor (and an atexit handler);
//   - SIGTERM and SIGINT: a request to end (TakeRequests), which the program follows by
//     leaving the event loop; a second one ends the program at once, as SIGQUIT and the
//     crash signals do: restored in the handler with async-signal-safe calls, then the
//     signal's default action ends the program;
//   - SIGTSTP: restored, the program stops; on SIGCONT raw mode comes back and the screen
//     is drawn again;
//   - SIGWINCH: the new size is taken and the screen drawn again.
// SIGHUP, an end of input or a failed read or write means the terminal has gone: the
// terminal is given back as far as it can be and the program goes on without it (see
// Detach). A SIGHUP that the parent set to be ignored stays ignored.
// Only one Terminal exists at a time.
#include <stdexcept>
#include <string>

#include "platform/linux/unique_fd.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_output.h"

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
  // Throws std::runtime_error when the terminal cannot be set up (no terminal, its settings
  // unreadable, a type without what the window needs): without it there is nothing to run,
  // and main prints the words on stderr.
  explicit Terminal(const Options& options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // accessors
  bool utf8() const { return utf8_; }
  // Korvel's own descriptor of the terminal (read and write, non-blocking).
  int inputFd() const { return fd_.get(); }
  // The terminal's device, for a child that needs descriptors of its own on it (the shell).
  const std::string& devicePath() const { return devicePath_; }
  // Readable when a signal asks for a redraw, a new size, or says the terminal hung up.
  int signalFd() const;
  // The terminal's backspace key (terminfo kbs).
  const std::string& backspaceKey() const { return backspaceKey_; }
  const TermCaps& caps() const { return caps_; }
  TerminalOutput& output() { return output_; }
  // False once the terminal has gone.
  bool attached() const { return !detached_; }
  // False while the screen is left to a child program (Suspend) and once it has gone.
  bool active() const { return active_; }

  // What the signals asked for since the last call.
  struct Requests {
    bool resize = false, redraw = false, hangUp = false;
    int terminate = 0;  // SIGTERM or SIGINT asked the program to end
  };
  Requests TakeRequests();
  // The terminal's present size in cells (80 x 25 when it cannot be told).
  void Size(int& width, int& height) const;

  // Leaves the screen for a child program that uses the terminal (the shell), and comes
  // back; the caller draws the whole screen again after Resume.
  void Suspend();
  void Resume();
  // Gives the terminal back for good; safe to call more than once.
  void Restore();
  // The terminal has gone (hang-up): gives back what can be given back without waiting and
  // writes nothing more to it.
  void Detach();

  // A function the fatal-signal and stop handlers run before they give the terminal back
  // (the speaker's tone is stopped there). It runs inside a signal handler, so it must be
  // async-signal-safe. nullptr for none.
  static void SetSignalHook(void (*hook)());

 private:
  void Leave(int drainMs);
  Options options_;
  UniqueFd fd_;
  TermCaps caps_;
  TerminalOutput output_;
  bool utf8_ = false;
  bool active_ = false;
  bool detached_ = false;
  std::string backspaceKey_;
  std::string devicePath_;
  std::string enter_, leave_;
};

}  // namespace korvel
