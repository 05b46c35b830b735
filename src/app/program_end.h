#pragma once
// Ending the program from inside a command (the user's cancel of the time-file dialog, the
// Exit commands). Thrown and caught by main, which restores the terminal; tests observe it.
namespace korvel {

struct ProgramEnd {
  int exitCode = 0;
};

[[noreturn]] inline void EndProgram(int exitCode = 0) { throw ProgramEnd{exitCode}; }

}  // namespace korvel
