#pragma once
// The user's command interpreter, run interactively until the user leaves it.
#include <optional>
#include <string>

namespace korvel {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs the shell and waits for it. Returns a message in plain words when it could not be
  // started, nothing otherwise.
  virtual std::optional<std::string> Run() = 0;
};

}  // namespace korvel
