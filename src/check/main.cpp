// korvel-check: reads a time file as Korvel does and tells what Korvel will do with it.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "calendar/site.h"
#include "calendar/sun.h"
#include "check/cli.h"
#include "platform/linux/utc_offset.h"

int main(int argc, char** argv) {
  korvel::check::Environment env;
  std::vector<char> buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  env.cwd = buffer[0] == '/' ? buffer.data() : "/";
  env.stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  env.noColor = std::getenv("NO_COLOR") != nullptr;
  const time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local))
    env.today = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  // The sun's times for the site of the current directory's site.conf, else the time zone's.
  const korvel::SiteLoad site = korvel::LoadSite(env.cwd);
  if (site.site) {
    env.site = site.said;
    auto calendar = std::make_shared<korvel::SunCalendar>(*site.site, korvel::LocalUtcOffsetAt);
    env.sun = [calendar](const korvel::LocalDate& d) {
      const korvel::SunTimes t = calendar->On(d.year, d.month, d.day);
      return korvel::SunTimesOfDay{t.sunrise, t.sunset};
    };
  } else {
    env.siteProblem = site.problem;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return korvel::check::RunCommandLine(args, env, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "korvel-check: " << e.what() << "\n";
    return 2;
  }
}
