// The cost of a day's plan for the largest schedule: eight relays with 21 entries each, every
// entry with a day list and a third of them with sun times (Berlin's, reckoned by the sun's
// own code). Two cases: a plan whose dates' sun times are all new (as at a load), and the
// plan of the next date after the one before (as at the change of date, when the dates around
// it are known already). Prints the median and the slowest of many builds; exits non-zero
// when either median takes more than 1 ms.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calendar/sun.h"
#include "output/clocktime.h"
#include "output/output_state.h"
#include "program/program_state.h"
#include "schedule/day_plan.h"
#include "schedule/schedule_state.h"
#include "settings/settings_state.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class NoClock : public korvel::Clock {
 public:
  korvel::LocalDateTime Now() override { return {2026, 12, 25, 12, 0, 0, 0}; }
};
class NoPort : public korvel::PortAccess {
 public:
  korvel::PortWriteResult Write(uint16_t, uint8_t) override { return {true, {}, {}}; }
  void Forget() override {}
};
class NoSpeaker : public korvel::Speaker {
 public:
  void Click() override {}
  void Silence() override {}
};
class NoBox : public korvel::MessageBox {
 public:
  void ShowMessage(const std::string&) override {}
};
class NoDialog : public korvel::FileDialog {
 public:
  korvel::FileChoice FileOpen(const std::string&, const std::string&) override { return {}; }
};
class NoShell : public korvel::CommandInterpreter {
 public:
  korvel::ShellRun Run() override { return {true, {}}; }
};
class NoDir : public korvel::CurrentDirectory {
 public:
  std::string Get() override { return "/"; }
};
class NoWriter : public korvel::FileWriter {
 public:
  ssize_t Write(int, const void*, size_t size) override { return static_cast<ssize_t>(size); }
};

}  // namespace

int main() {
  using namespace korvel;
  NoClock clock;
  NoPort port;
  NoSpeaker speaker;
  NoBox box;
  NoDialog dialog;
  NoShell shell;
  NoDir dir;
  NoWriter writer;
  Platform platform{clock, port, speaker, box, dialog, shell, dir, writer};
  Form1 form;
  SettingsState settings;
  ScheduleState schedule;
  OutputState output;
  ProgramState s(platform, form, settings, schedule, output);
  const Site berlin{52.52, 13.40, "site.conf"};
  const auto utcPlusOne = [](int64_t) { return 3600; };
  auto calendar = std::make_shared<SunCalendar>(berlin, utcPlusOne);
  s.sunTimes = [&calendar](const LocalDate& d) {
    const SunTimes t = calendar->On(d.year, d.month, d.day);
    return SunTimesOfDay{t.sunrise, t.sunset};
  };
  static const char* const kDays[] = {"Mon..Fri", "Sat Sun", "Fri", "Mon Wed Fri", "Tue..Sat"};
  for (int r = 0; r < kRelays; ++r) {
    for (int k = 0; k < kScheduleEntries; ++k) {
      const int on = (r * 997 + k * 4111) % 86000, off = (on + 1800 + k * 60) % 86400;
      std::string onText = k % 3 == 0
                               ? "SS+00:" + std::string(k < 10 ? "0" : "") + std::to_string(k)
                               : SecondsToTimeText(on);
      std::string offText = k % 3 == 1 ? "SR-00:15" : SecondsToTimeText(off);
      schedule.table[static_cast<size_t>(r)][static_cast<size_t>(k)] =
          onText + " " + kDays[(r + k) % 5] + " " + offText;
    }
    schedule.entryCounts[static_cast<size_t>(r) + 1] = kScheduleEntries;
  }

  size_t events = 0;
  const auto measure = [&](bool fresh) {
    std::vector<double> took;
    for (int i = 0; i < 200; ++i) {
      const LocalDate date{2027, 1 + i / 28 % 12, 1 + i % 28};
      if (fresh) calendar = std::make_shared<SunCalendar>(berlin, utcPlusOne);
      const double start = CpuSeconds();
      const DayPlan plan = PlanOfDay(s, date);
      took.push_back(CpuSeconds() - start);
      events = std::max(events, plan.events.size());
    }
    std::sort(took.begin(), took.end());
    return std::make_pair(took[took.size() / 2], took.back());
  };
  const auto [freshMedian, freshSlowest] = measure(true);
  const auto [nextMedian, nextSlowest] = measure(false);
  std::printf("a day's plan of 8 x 21 entries with day lists and sun times (%zu events at most):\n",
              events);
  std::printf("  with every date's sun times new: median %.0f microseconds, slowest %.0f\n",
              freshMedian * 1e6, freshSlowest * 1e6);
  std::printf("  the next date's, after the one before: median %.0f microseconds, slowest %.0f\n",
              nextMedian * 1e6, nextSlowest * 1e6);
  std::printf("  (200 builds each; target: a median of at most 1000)\n");
  return freshMedian <= 1e-3 && nextMedian <= 1e-3 ? 0 : 2;
}
