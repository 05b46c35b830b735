#pragma once
// Ending the program from inside a command (the user's cancel of the time-file dialog, the
// Exit commands). Thrown and caught by main, which restores the terminal; tests observe it.
namespace korvel {

struct ProgramEnd {
  int exitCode = 0;
  const char* how = "Exit";  // for the event log
  int signal = 0;            // the signal that asked for the end, if one did
};

[[noreturn]] inline void EndProgram(int exitCode = 0, const char* how = "Exit") {
  throw ProgramEnd{exitCode, how, 0};
}

}  // namespace korvel
