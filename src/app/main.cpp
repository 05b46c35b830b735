// Korvel's entry point: the platform on Linux and the terminal, the program state, the
// wiring, the start-up load sequence and the event loop until the program ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/wiring/commands.h"
#include "app/wiring/remote_bridge.h"
#include "app/wiring/wiring.h"
#include "calendar/site.h"
#include "calendar/sun.h"
#include "check/review.h"
#include "output/output_state.h"
#include "platform/linux/directory_lock.h"
#include "platform/linux/file_event_log.h"
#include "platform/linux/files.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_cwd.h"
#include "platform/linux/linux_port.h"
#include "platform/linux/linux_speaker.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/shell_process.h"
#include "platform/linux/systemd/service_notifier.h"
#include "platform/linux/utc_offset.h"
#include "platform/paths.h"
#include "platform/scope_guard.h"
#include "platform/terminal/file_dialog.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_app.h"
#include "program/program_end.h"
#include "program/program_state.h"
#include "schedule/load_sequence.h"
#include "schedule/schedule_state.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_state.h"
#include "textio/failure.h"

namespace korvel {
namespace {

// The terminal's signal hook, run when a signal ends (or stops) the program: no tone keeps
// sounding, and no shell of Korvel's stays behind on the terminal. Async-signal-safe.
void OnEndingSignal() {
  LinuxSpeaker::SilenceFromSignal();
  ShellProcess::HangUpFromSignal();
}

// Reads where the site is (site.conf beside korvel.ini, else the time zone's reference point)
// and gives the program its sun times from there. The first time a plan needs one, the log
// says where they are for, or why there are none (and the window says what is wrong with a
// site.conf); a schedule without sun times never hears of the site.
void UseSite(ProgramState& s, const std::string& directory) {
  const SiteLoad load = LoadSite(directory);
  auto said = std::make_shared<bool>(false);
  std::shared_ptr<SunCalendar> calendar;
  if (load.site) calendar = std::make_shared<SunCalendar>(*load.site, LocalUtcOffsetAt);
  s.sunTimes = [&s, load, said, calendar](const LocalDate& d) {
    if (!*said) {
      *said = true;
      if (!load.said.empty()) s.platform.log.Write(log_kind::kLoad, load.said);
      if (!load.site) {
        s.platform.log.Write(log_kind::kLoad, load.problem);
        s.deferredMessages.push_back(load.problem);
      }
    }
    if (!calendar) return SunTimesOfDay{};
    const SunTimes t = calendar->On(d.year, d.month, d.day);
    return SunTimesOfDay{t.sunrise, t.sunset};
  };
}

int RunKorvel() {
  LinuxSystem system;
  LinuxClock clock;
  LinuxPort port(system);
  LinuxCurrentDirectory cwd;
  FileEventLog log;  // begun once the directory is this Korvel's

  // One Korvel per settings directory, settled before the terminal or the port is touched.
  // Holding the directory's lock, this Korvel removes what saves killed midway left there.
  const std::string settingsFile = SettingsFileIn(cwd.Get());
  const std::string directory = ParentPath(settingsFile);
  const DirectoryClaim claim =
      ClaimDirectory(directory, [&] { RemoveSaveLeftovers(directory, BaseName(settingsFile)); });
  if (claim.lock.refused()) {
    std::fprintf(stderr, "%s\n", claim.problem.c_str());
    return 1;
  }
  log.SetDirectory(directory);

  // The window first, then the terminal that draws it, then the services that need the
  // terminal, and the program state over all of them.
  Form1 form;
  TerminalApp app(WindowView{form.window, form.menus, form.drawOrder, form.tabOrder});
  LinuxSpeaker speaker(system, app.timers(), app.terminal().inputFd());
  TerminalFileDialog dialog([&app](Modal& box) { app.loop().RunModal(box); },
                            [&cwd] { return cwd.Get(); });
  // Tells systemd that Korvel runs and feeds its watchdog from the event loop.
  SystemdClient serviceManager;
  ServiceNotifier notifier(serviceManager);
  // The shell opens the terminal's device for itself, whatever Korvel's standard files are.
  // While it runs the loop goes on without the terminal (schedule, port, log, watchdog, the
  // network link); the window is drawn again when the shell ends.
  ShellProcess shell(
      [&app] { app.Suspend(); }, [&app] { app.Resume(); }, app.terminal().devicePath(), {},
      [&app](const std::function<bool()>& ended, const std::function<void(int)>& wait) {
        app.loop().RunWithoutInput(ended, wait);
      });
  LinuxFileWriter fileWriter;
  SteadyClock steadyClock;
  LoopIdleWait idle(app.loop(), steadyClock);
  Platform platform{clock,      port, speaker, app.messages(), dialog, shell, cwd,
                    fileWriter, log,  idle};
  SettingsState settingsState;
  ScheduleState scheduleState;
  OutputState outputState;
  ProgramState state(platform, form, settingsState, scheduleState, outputState);
  state.reviewTimeFile = check::ReviewTimeFile;
  log.onProblem = [&state](const std::string& text) { state.deferredMessages.push_back(text); };
  ScopeExit quiet(
      [&speaker] { speaker.Silence(); });  // no tone outlives the program, however it ends
  // A fatal signal ends the program without the destructors: its handler stops the tone, and
  // an ending signal hangs up a shell that runs.
  Terminal::SetSignalHook(&OnEndingSignal);

  // The optional network link (mqtt.conf beside korvel.ini), read at start and on Reset.
  RemoteBridge remote(state, JoinPath(directory, "mqtt.conf"),
                      [](const mqtt::MqttConfig& config, const auto& names) {
                        return StartMqttLink(config, names, std::string(ProgramVersion()));
                      });
  WireForm(state, &remote);
  log.onLine = [&remote](const std::string& line) { remote.Event(line); };
  ScopeExit unhook([&log] { log.onLine = nullptr; });  // no line reaches the link once it is gone
  log.Write(log_kind::kStart, "Korvel " + std::string(ProgramVersion()) + ", PID " +
                                  std::to_string(getpid()) + ", directory " + directory);
  app.loop().AddTimer(remote.timer);
  app.loop().AddTimer(form.Timer1);
  app.loop().AddTimer(notifier.timer);
  WireEnding(state, {app.ui().onClose, app.afterEvent, app.onTerminate});
  state.redraw = [&app] { app.Redraw(); };
  app.onTerminalLost = [&log] {
    log.Write(log_kind::kTerminal,
              "lost (hang-up or end of input); the schedule goes on without "
              "a screen until Korvel is stopped (kill " +
                  std::to_string(getpid()) + ")");
  };

  state.readSite = [&state, directory] { UseSite(state, directory); };
  try {
    StartUp(state);
    remote.Load();
    ShowDeferredMessages(state);
    app.ui().FocusFirst();
    app.Redraw();
    app.Run();
  } catch (const ProgramEnd& end) {
    log.Write(log_kind::kEnd, end.how);
    throw;
  } catch (const RuntimeError& e) {
    log.Write(log_kind::kEnd,
              std::string("failure: ") + e.what() + " (error " + std::to_string(e.number()) + ")");
    throw;
  } catch (const std::exception& e) {
    log.Write(log_kind::kEnd, std::string("failure: ") + e.what());
    throw;
  }
  log.Write(log_kind::kEnd, "Exit");
  return 0;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  // --help and --version end here, before the terminal, korvel.ini or the port is touched.
  if (const auto status = korvel::ReadCommandLine(argc, argv, std::cout, std::cerr)) return *status;
  // The terminal is restored when RunKorvel's objects are gone, before anything is printed.
  try {
    return korvel::RunKorvel();
  } catch (const korvel::ProgramEnd& end) {
    if (end.signal) {
      // Everything is given back by now; the end is still told as the signal's.
      std::signal(end.signal, SIG_DFL);
      std::raise(end.signal);
    }
    return end.exitCode;
  } catch (const korvel::RuntimeError& e) {
    std::fprintf(stderr, "korvel: %s (error %d)\n", e.what(), e.number());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel: %s\n", e.what());
  }
  return 1;
}
