#pragma once
// The words of each finding: what Korvel makes of the line, and what to write instead.
#include <string>
#include <vector>

#include "check/findings.h"

namespace korvel::check {

struct Warning {
  int line = 0;
  WarningKind kind{};
  std::string text;  // what Korvel makes of the line
  std::string fix;   // what to write instead
};

Warning WarningOf(const Finding& finding);
std::vector<Warning> WarningsOf(const std::vector<Finding>& findings);

}  // namespace korvel::check
