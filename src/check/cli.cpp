#include "check/cli.h"

#include <optional>
#include <ostream>

#include "check/check.h"
#include "check/report.h"
#include "check/shown_text.h"
#include "check/time_text.h"

namespace korvel::check {

namespace {

constexpr int kCannotLoad = 2;

const char* const kUsage = "usage: korvel-check FILE [--at hh:mm:ss]\n";

const char* const kHelp =
    "usage: korvel-check FILE [--at hh:mm:ss]\n"
    "       korvel-check --help | --version\n"
    "\n"
    "Reads a Korvel time file with Korvel's own loader and builder and prints, in\n"
    "this order:\n"
    "  1. the relays as loaded: number, the name as the window shows it (17\n"
    "     characters), and the on and off time of every entry;\n"
    "  2. the event list: time, byte and the relay states (# on, . off,\n"
    "     relay 1 first);\n"
    "  3. a day timeline, one row per relay that switches: 48 cells, one for each\n"
    "     half hour, # where the relay is on at the start of that half hour, with\n"
    "     hour marks above (| every three hours, + the hours between);\n"
    "  4. with --at: the event Korvel makes current when it loads the schedule at\n"
    "     that time, the byte the Send Previous on Start option writes, and the\n"
    "     countdown (Time to go) the first tick shows;\n"
    "  5. warnings, each with its line number and a short fix.\n"
    "\n"
    "Exit status: 0 no warnings, 1 warnings, 2 Korvel cannot load the file (the\n"
    "message and error number Korvel would show go to standard error) or the\n"
    "command line is wrong.\n"
    "\n"
    "Colour is used only when standard output is a terminal and NO_COLOR is not\n"
    "set. See korvel-check(1) and HELP.TXT.\n";

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                   std::ostream& err) {
  std::optional<std::string> file;
  std::optional<int32_t> at;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    }
    if (a == "--version") {
      out << "korvel-check 1.0\n";
      return 0;
    }
    std::optional<std::string> atText;
    if (a == "--at") {
      if (i + 1 >= args.size()) {
        err << "korvel-check: --at needs a time, hh:mm:ss\n" << kUsage;
        return kCannotLoad;
      }
      atText = args[++i];
    } else if (a.rfind("--at=", 0) == 0) {
      atText = a.substr(5);
    }
    if (atText) {
      at = ParseTimeOfDay(*atText);
      if (!at) {
        err << "korvel-check: --at takes a time of day hh:mm:ss from 00:00:00 to 23:59:59, "
               "not \""
            << Printable(*atText) << "\"\n";
        return kCannotLoad;
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-' && a != "-") {
      err << "korvel-check: unknown option " << Printable(a) << "\n" << kUsage;
      return kCannotLoad;
    }
    if (file) {
      err << "korvel-check: one time file at a time\n" << kUsage;
      return kCannotLoad;
    }
    file = a;
  }
  if (!file) {
    err << kUsage;
    return kCannotLoad;
  }

  const bool colour = env.stdoutIsTerminal && !env.noColor;
  const CheckResult r = Check(*file, env.cwd, at);
  if (r.failure) {
    err << FormatFailure(r, false);  // colour is for a terminal on standard output only
  } else {
    out << FormatReport(r, colour);
  }
  return r.Status();
}

}  // namespace korvel::check
