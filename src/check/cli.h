#pragma once
// The command line of korvel-check.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "program/event_list.h"

namespace korvel::check {

struct Environment {
  std::string cwd;  // the directory a relative path is read from
  bool stdoutIsTerminal = false;
  bool noColor = false;  // NO_COLOR is set
  LocalDate today;       // the local date, whose plan is shown unless another is asked for
  // The sun's times at the site for a date, and the site in words; unset: none known.
  std::function<SunTimesOfDay(const LocalDate&)> sun;
  std::string site;         // where the sun's times are for, in words
  std::string siteProblem;  // why there is no site, when there is none
};

// Runs korvel-check with the arguments after the program name; returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                   std::ostream& err);

}  // namespace korvel::check
