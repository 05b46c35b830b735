#pragma once
// The user's shell ($SHELL, else /bin/sh) run as a child process on the terminal.
//
// The shell opens the terminal's device afresh (a blocking descriptor of its own, never
// Korvel's non-blocking one) as its standard input, output and error, whatever Korvel's own
// standard files are, so it is interactive even when Korvel runs as `korvel 2>file`. It runs
// in a process group of its own, which is given the terminal's foreground while it runs (so
// the keyboard's signals go to it) and which Korvel takes back afterwards.
//
// No shell outlives Korvel on the terminal: HangUpFromSignal, run from the terminal's signal
// hook when Korvel is asked to end, hangs up the shell's process group (SIGHUP, then SIGCONT
// for a stopped one) and the terminal's foreground group if that is a job of the shell. When
// the terminal hangs up while the shell runs, the shell's group is hung up the same way. Once
// a shell has been hung up, Korvel waits for it at most kHangUpGraceMs and then kills its
// group (SIGKILL), so the wait always returns and the schedule goes on.
#include <functional>
#include <string>

#include "platform/shell.h"

namespace korvel {

class ShellProcess : public CommandInterpreter {
 public:
  // While the shell runs, the owner's loop goes on (the schedule never waits for the shell):
  // it runs until ended() is true, waiting through wait(timeoutMs), which returns by the
  // loop's own deadline (negative: none) or sooner, when the shell may have ended.
  using RunWhile = std::function<void(const std::function<bool()>& ended,
                                      const std::function<void(int timeoutMs)>& wait)>;

  // beforeRun leaves the full-screen mode and afterRun restores it; runWhile runs the owner's
  // loop while the shell runs (empty: Run waits for the shell by itself). terminalDevice is the
  // terminal's device (Terminal::devicePath(), "/dev/pts/3"); empty: the shell keeps Korvel's
  // own standard files, and standard input, when it is a terminal, is the one given to the
  // shell. shellPath gives the program to run (from $SHELL when empty).
  ShellProcess(std::function<void()> beforeRun, std::function<void()> afterRun,
               std::string terminalDevice = {}, std::string shellPath = {}, RunWhile runWhile = {});
  ShellRun Run() override;

  // How long a hung-up shell is waited for before its group is killed.
  static constexpr int kHangUpGraceMs = 1000;

  // Hangs up the running shell, if any (see above). Async-signal-safe, for the terminal's
  // signal hook; does nothing when no shell runs, and nothing from inside the stop handler
  // (SIGTSTP blocked there): stopping Korvel does not end its shell.
  static void HangUpFromSignal();

 private:
  std::function<void()> beforeRun_, afterRun_;
  RunWhile runWhile_;
  std::string terminalDevice_;
  std::string shellPath_;
};

}  // namespace korvel
