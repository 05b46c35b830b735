#pragma once
// The user's command interpreter, run interactively until the user leaves it.
#include <string>

namespace korvel {

// What came of a run: ok when the shell ran (however it ended); else why it could not be
// started, in plain words that name what to do.
struct ShellRun {
  bool ok = false;
  std::string problem;
};

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs the shell and waits for it.
  virtual ShellRun Run() = 0;
};

}  // namespace korvel
