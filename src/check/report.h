#pragma once
// korvel-check's report on a time file, made of the findings of check.h: plain text of at
// most 80 columns, with colour for a terminal.
#include <string>
#include <vector>

#include "check/check.h"

namespace korvel::check {

// The report on standard output for a file Korvel loads.
std::string FormatReport(const CheckResult& r, bool colour);
// The report on standard error for a file Korvel cannot load.
std::string FormatFailure(const CheckResult& r, bool colour);

// Pieces of the report, for the tests.
std::string FormatTimeline(const CheckResult& r, bool colour);
std::string FormatWarnings(const std::vector<Finding>& findings, bool colour);

}  // namespace korvel::check
