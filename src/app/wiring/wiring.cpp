#include "app/wiring/wiring.h"

#include <csignal>

#include "app/wiring/commands.h"
#include "app/wiring/remote_bridge.h"
#include "output/manual.h"
#include "output/next_event.h"
#include "output/port_output.h"
#include "output/sending.h"
#include "platform/scope_guard.h"
#include "program/program_end.h"
#include "schedule/day_plan.h"
#include "schedule/load_sequence.h"
#include "settings/panel.h"
#include "settings/settings.h"

namespace korvel {

void WireForm(ProgramState& s, RemoteBridge* remote) {
  Form1& f = s.form;
  auto run = [&s](void (*command)(ProgramState&)) { return [&s, command] { command(s); }; };
  const auto reset = [&s, remote] {
    ReloadAll(s);
    if (remote) remote->Load();
  };

  f.mnOpen.onChoose = run(OpenTimeFile);
  f.mnShell.onChoose = run(ShellToDos);
  f.mnExit.onChoose = [&s] { ExitProgram(s); };
  f.mnSendp.onChoose = run(ToggleSendPreviousOnStart);
  f.mnOptions.onChoose = run(ShowSettingsPanel);
  f.mnSendn.onChoose = run(SendEvent);
  f.mnSendpp.onChoose = run(SendPrevious);
  f.mnReset.onChoose = reset;
  f.mnHhelp.onChoose = run(ShowHelp);
  f.mnAbout.onChoose = run(ShowAbout);
  // mnSave and mnSaveAs stay disabled and have no command.

  // A new day brings its own plan before the tick looks at the clock.
  f.Timer1.onTick = [&s] {
    FollowTheDate(s);
    TimerTick(s);
  };
  f.List1.onClick = run(List1Click);
  f.List2.onClick = run(List2Click);
  f.Command5.onClick = run(SendFromNextOutput);
  f.Command7.onClick = run(SendEvent);
  f.Command8.onClick = run(SendPrevious);
  f.Command4.onClick = run(SetNext);
  f.Command6.onClick = run(SendManualByte);
  f.Command1.onClick = reset;
  f.Command10.onClick = run(ShowHelp);
  f.Command9.onClick = [&s] { ExitAtOnce(s); };
  f.Command3.onClick = run(SaveSettings);
  f.Command2.onClick = run(HideSettingsPanel);
}

void WireEnding(ProgramState& s, const ProgramHooks& hooks) {
  hooks.onClose = [&s] { ExitProgram(s); };
  hooks.afterEvent = [&s] { ShowDeferredMessages(s); };
  hooks.onTerminate = [](int sig) {
    throw ProgramEnd{0, sig == SIGINT ? "SIGINT" : "SIGTERM", sig};
  };
}

void ShowDeferredMessages(ProgramState& s) {
  static thread_local bool showing = false;
  ReentryGuard guard(showing);
  if (!guard.entered()) return;  // the outer call shows what a nested tick adds
  while (!s.deferredMessages.empty()) {
    std::string text = s.deferredMessages.front();
    s.deferredMessages.pop_front();
    // A port problem's box closes by itself once a byte reaches the port again (a tick
    // inside the box may write it).
    if (PortMessageStands(s, text))
      s.platform.messages.ShowMessageUntil(text,
                                           [&s, text] { return !PortMessageStands(s, text); });
    else
      s.platform.messages.ShowMessage(text);
  }
}

}  // namespace korvel
