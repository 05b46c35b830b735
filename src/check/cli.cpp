/*
 * Turns the arguments into a time file, a date and an optional time of day, runs Check on them and
 * prints the report or the load failure. Arguments are taken from left to right, and the first
 * wrong one ends the run with a message on err before the file is looked at. ParseDate vets the
 * dates of both --date and the dated form of --at; they set the same variable, so the later one on
 * the line wins.
 */
#include "check/cli.h"

#include <optional>
#include <ostream>

#include "check/check.h"
#include "check/report.h"
#include "check/shown_text.h"
#include "check/time_text.h"

namespace korvel::check {

namespace {

// Returned for a wrong command line; CheckResult::Status gives the same 2 for a load failure, and
// kHelp promises one status for both, so the two must stay equal.
constexpr int kCannotLoad = 2;

const char* const kUsage =
    "usage: korvel-check FILE [--date YYYY-MM-DD] [--at [YYYY-MM-DDT]hh:mm[:ss]]\n";

// The usage line is repeated from kUsage, so a change to the options has to be made in both texts.
const char* const kHelp =
    "usage: korvel-check FILE [--date YYYY-MM-DD] [--at [YYYY-MM-DDT]hh:mm[:ss]]\n"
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
    "For a file with days of the week or sun times, the event list is the plan of\n"
    "one date: today's, the date of --date, or that of --at; the sun's times are\n"
    "reckoned for site.conf in the current directory, else for the reference\n"
    "point of the time zone.\n"
    "\n"
    "Exit status: 0 no warnings, 1 warnings, 2 Korvel cannot load the file (the\n"
    "message and error number Korvel would show go to standard error) or the\n"
    "command line is wrong.\n"
    "\n"
    "Colour is used only when standard output is a terminal and NO_COLOR is not\n"
    "set. See korvel-check(1) and HELP.TXT.\n";

// A date YYYY-MM-DD of the calendar.
std::optional<LocalDate> ParseDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const LocalDate d{number(0, 4), number(5, 2), number(8, 2)};
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before the day because it indexes kDays. February passes here with 29
  // days, and the leap year test below settles that case.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > kDays[d.month - 1]) return std::nullopt;
  // 1900 divides by 4 and by 100 but not by 400, so 1900-02-29 is refused; 2000 divides by 400, so
  // 2000-02-29 is taken.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  if (d.month == 2 && d.day == 29 && !leap) return std::nullopt;
  return d;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                   std::ostream& err) {
  std::optional<std::string> file;
  std::optional<int32_t> at;
  LocalDate date = env.today;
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
      // The next argument is the value whatever it looks like, so an option that follows --at
      // directly is read as the time.
      atText = args[++i];
    } else if (a.rfind("--at=", 0) == 0) {
      atText = a.substr(5);
    }
    std::optional<std::string> dateText;
    if (a == "--date") {
      if (i + 1 >= args.size()) {
        err << "korvel-check: --date needs a date, YYYY-MM-DD\n" << kUsage;
        return kCannotLoad;
      }
      dateText = args[++i];
    } else if (a.rfind("--date=", 0) == 0) {
      dateText = a.substr(7);
    }
    if (dateText) {
      const std::optional<LocalDate> d = ParseDate(*dateText);
      if (!d) {
        err << "korvel-check: --date takes a date YYYY-MM-DD, not \"" << Printable(*dateText)
            << "\"\n";
        return kCannotLoad;
      }
      date = *d;
      continue;
    }
    if (atText && atText->size() > 11 && (*atText)[10] == 'T') {
      // A date and a time: 2027-06-21T21:00 or 2027-06-21T21:00:00.
      const std::optional<LocalDate> d = ParseDate(atText->substr(0, 10));
      std::string time = atText->substr(11);
      // For 2027-06-21T21:00 the text from position 11 is 21:00, five characters, which becomes
      // 21:00:00. Only this time is left in atText for the step below, which sets at.
      if (time.size() == 5) time += ":00";
      if (!d || !ParseTimeOfDay(time)) {
        err << "korvel-check: --at takes hh:mm:ss or YYYY-MM-DDThh:mm[:ss], not \""
            << Printable(*atText) << "\"\n";
        return kCannotLoad;
      }
      date = *d;
      atText = time;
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
    // A lone - is taken as a file name. No argument ends the options, so a file whose name begins
    // with a dash has to be given with a path, such as ./-x.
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
  const CheckResult r =
      Check(*file, env.cwd, at, {}, CheckDay{date, env.sun, env.sun ? env.site : env.siteProblem});
  // A run that reaches Check writes to one stream only: a failed load leaves out empty, and
  // warnings go to out with the report.
  if (r.failure) {
    err << FormatFailure(r, false);  // colour is for a terminal on standard output only
  } else {
    out << FormatReport(r, colour);
  }
  return r.Status();
}

}  // namespace korvel::check
