#pragma once
// Korvel's command line: --help and --version print their text and end the program before it
// touches the terminal, korvel.ini or the port; no argument runs the program; anything else is
// refused with a one-line usage message.
#include <iosfwd>
#include <optional>
#include <string_view>

namespace korvel {

// The exit status of a command line that is wrong.
constexpr int kUsageExitStatus = 2;

// The program's version, as the build names it ("1.0").
std::string_view ProgramVersion();

// Reads argv[1..argc-1]. Returns nothing when the program is to run; otherwise the exit status,
// with the text written to out (help, version) or err (the usage message).
std::optional<int> ReadCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err);

}  // namespace korvel
