#include "app/command_line.h"

#include <cstdio>
#include <ostream>
#include <string>

#ifndef KORVEL_VERSION
#error "KORVEL_VERSION must name the program's version"
#endif

namespace korvel {
namespace {

const char* const kUsage = "usage: korvel [--help | --version]";

const char* const kHelp =
    "usage: korvel\n"
    "       korvel --help | --version\n"
    "\n"
    "Switches up to eight relays wired to a PC parallel port on a daily schedule, in\n"
    "a window of 80 x 25 characters on this terminal. Start it in the directory of\n"
    "its settings file korvel.ini (created there on the first start); the settings\n"
    "name the port address and the time file.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Keys: F10 or Alt+letter opens the menus, Ctrl+O opens a time file, Ctrl+S the\n"
    "settings, Ctrl+H help, Ctrl+E ends Korvel. If the terminal goes away, Korvel\n"
    "runs on without it until it gets SIGTERM or SIGINT.\n"
    "\n"
    "See korvel(1) and HELP.TXT.\n";

// The argument as one line of plain text: bytes outside printable ASCII as \xNN.
std::string Shown(std::string_view arg) {
  std::string shown;
  for (const char byte : arg) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

// Writes text; a stream that cannot take it (a full disk, a closed pipe) fails the command.
int Print(std::ostream& out, std::ostream& err, std::string_view text) {
  out << text << std::flush;
  if (out) return 0;
  err << "korvel: cannot write to standard output\n";
  return 1;
}

}  // namespace

std::string_view ProgramVersion() { return KORVEL_VERSION; }

std::optional<int> ReadCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") return Print(out, err, kHelp);
  if (argc == 2 && first == "--version")
    return Print(out, err, "korvel " + std::string(ProgramVersion()) + "\n");
  const std::string_view wrong = (first == "--help" || first == "--version") ? argv[2] : first;
  err << "korvel: unexpected argument \"" << Shown(wrong) << "\"; " << kUsage << "\n";
  return kUsageExitStatus;
}

}  // namespace korvel
