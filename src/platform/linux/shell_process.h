#pragma once
// The user's shell ($SHELL, else /bin/sh) run as a child process on the terminal.
#include <functional>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace korvel {

class ShellProcess : public CommandInterpreter {
 public:
  // beforeRun leaves the full-screen mode and afterRun restores it; shellPath gives the
  // program to run (from $SHELL when empty).
  ShellProcess(std::function<void()> beforeRun, std::function<void()> afterRun,
               std::string shellPath = {});
  std::optional<std::string> Run() override;

 private:
  std::function<void()> beforeRun_, afterRun_;
  std::string shellPath_;
};

}  // namespace korvel
