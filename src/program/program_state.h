#pragma once
// The program state: everything kept at program level for the whole run, the window, and
// the platform services. Procedures take it by reference. Each subsystem's own state lives in
// that subsystem's folder (settings/settings_state.h, schedule/schedule_state.h,
// output/output_state.h); the program state refers to it, and whoever makes the program
// state (main, the tests) owns it.
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cwd.h"
#include "platform/event_log.h"
#include "platform/file_writer.h"
#include "platform/filedialog.h"
#include "platform/idle_wait.h"
#include "platform/messagebox.h"
#include "platform/port.h"
#include "platform/shell.h"
#include "platform/speaker.h"
#include "program/event_list.h"
#include "program/form1.h"

namespace korvel {

struct SettingsState;
struct ScheduleState;
struct OutputState;

struct Platform {
  Clock& clock;
  PortAccess& port;
  Speaker& speaker;
  MessageBox& messages;
  FileDialog& fileDialog;
  CommandInterpreter& shell;
  CurrentDirectory& cwd;
  FileWriter& fileWriter;     // the writes of a save (tests fill the disk)
  EventLog& log = NoLog();    // the program's history (korvel.log)
  IdleWait& idle = NoWait();  // a wait inside a command while the schedule goes on
};

constexpr int kSettingLines = 13;

struct ProgramState {
  // The window is made before the program state, since the terminal that draws it is made
  // before the services that need the terminal.
  ProgramState(Platform& p, Form1& f, SettingsState& settingsState, ScheduleState& scheduleState,
               OutputState& outputState)
      : platform(p),
        form(f),
        settings(settingsState),
        schedule(scheduleState),
        output(outputState) {}
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  Platform& platform;
  Form1& form;

  std::array<std::string, kSettingLines> settingLines{};
  // The three lines the program reads, by their place in korvel.ini; the others are carried.
  std::string& portAddressLine() { return settingLines[0]; }   // the port's I/O address
  std::string& timeFileLine() { return settingLines[1]; }      // the time file's path
  std::string& sendPreviousLine() { return settingLines[2]; }  // "yes": send previous on start
  // The schedule's events of today (the day's plan), shown by List1 and List2, and the first
  // event of tomorrow's plan, which is next once today's last event has been sent.
  EventList events;
  std::optional<ScheduledEvent> tomorrowsFirst;
  SettingsState& settings;
  ScheduleState& schedule;
  OutputState& output;

  // Messages to show once the running command has returned (never from inside a send,
  // since ticks run inside a modal box and would send again).
  std::deque<std::string> deferredMessages;

  // Draws the window at once, from inside a long command (the please-wait box during a
  // load); the event loop sets it, tests may leave it empty.
  std::function<void()> redraw;

  // What a time file probably does not say as its writer meant (a cut entry, a block without
  // entries), one line of plain words each, for the bytes a load put in place; the program
  // sets it (korvel-check's findings), tests may leave it empty.
  std::function<std::vector<std::string>(std::string_view timeFileBytes)> reviewTimeFile;

  // The sun's times at the site on a local date, for entries that follow the sun; the program
  // sets it from the site's position, tests may (without it, no sun time is known).
  std::function<SunTimesOfDay(const LocalDate& date)> sunTimes;
  // Reads where the site is again (site.conf, else the time zone's reference point) and sets
  // sunTimes from it; the load sequence runs it at start and at each Reset, with the settings.
  std::function<void()> readSite;
};

}  // namespace korvel
