#pragma once
// The command line of korvel-check.
#include <iosfwd>
#include <string>
#include <vector>

namespace korvel::check {

struct Environment {
  std::string cwd;  // the directory a relative path is read from
  bool stdoutIsTerminal = false;
  bool noColor = false;  // NO_COLOR is set
};

// Runs korvel-check with the arguments after the program name; returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                   std::ostream& err);

}  // namespace korvel::check
