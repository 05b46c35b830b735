#include "schedule/load_sequence.h"

#include "output/catch_up.h"
#include "output/due_events.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "platform/paths.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "settings/setting_line.h"
#include "settings/settings.h"

namespace korvel {
namespace {

// The please-wait box and the two lines of progress in it.
Frame& PleaseWaitBox(ProgramState& s) { return s.form.Frame4; }

void ShowStatus(ProgramState& s, const char* done, const char* starting) {
  TextBox& progress = s.form.Text5;
  progress.SetText(std::string(done) + "\r\n" + starting);
  if (s.redraw) s.redraw();
}

void ShowEventLists(ProgramState& s, bool shown) {
  s.form.List1.SetVisible(shown);
  s.form.List2.SetVisible(shown);
}

// Timer stopped, lists hidden, please-wait box shown.
void BeginLoad(ProgramState& s) {
  s.form.Timer1.enabled = false;
  ShowEventLists(s, false);
  PleaseWaitBox(s).SetVisible(true);
  if (s.redraw) s.redraw();
}

// The load core: time file, event list, next event, and the send-previous-on-start step.
void LoadCore(ProgramState& s) {
  ShowStatus(s, "settings loaded...", "Loading time file...");
  LoadTimeFile(s);
  ShowStatus(s, "Time file loaded...", "Processing time data...");
  BuildTimeList(s);
  BuildByteList(s);
  const int events = s.form.List1.Count();
  s.platform.log.Write(log_kind::kLoad, s.settingLines[1] + ": " + std::to_string(events) +
                                            (events == 1 ? " event" : " events"));
  ShowStatus(s, "Processing done...", "Finding next time...");
  FindNextEvent(s);
  if (s.form.mnSendp.checked) SendEventBeforeCurrent(s);
  // The displays must show the new list even when the selected row stayed the same.
  ShowSelection(s);
  // The first tick after a load takes its own reading as the start of the timeline.
  StartTimelineAfresh(s);
}

// A reload is the user's way to retry the port: look it up again. A problem that is still
// the same is not said again (the title-bar marker stays while it lasts); another one is.
void RetryPort(ProgramState& s) { s.platform.port.Forget(); }

}  // namespace

void StartUp(ProgramState& s) {
  s.form.window.shown = true;
  s.form.window.state = WindowState::Maximized;
  s.form.Frame1.SetVisible(true);
  s.form.Frame2.SetVisible(true);
  PleaseWaitBox(s).SetVisible(true);
  ShowEventLists(s, false);
  if (s.redraw) s.redraw();
  LoadSettings(s);
  LoadCore(s);
  CatchUpAfterUncleanEnd(s);  // the state of now after a crash, when send-previous did not send
  ShowEventLists(s, true);
  s.form.Timer1.enabled = true;
  PleaseWaitBox(s).SetVisible(false);
}

void ReloadAll(ProgramState& s) {
  BeginLoad(s);
  RetryPort(s);
  LoadSettings(s);
  LoadCore(s);
  ShowEventLists(s, true);
  PleaseWaitBox(s).SetVisible(false);
  s.form.Timer1.enabled = true;
}

void OpenTimeFile(ProgramState& s) {
  FileChoice choice = s.platform.fileDialog.FileOpen("*.TXT", "Open A Time File");
  std::string path = JoinPath(choice.directory, choice.fileName);
  if (!choice.Cancelled() && !SettingLineStorable(path)) {
    // korvel.ini could not keep it: refused, and nothing changes, as after a cancel.
    s.platform.messages.ShowMessage(PathNotStorableMessage(path));
  } else if (!choice.Cancelled()) {
    UseTimeFile(s, path);
    BeginLoad(s);
    RetryPort(s);
    SaveSettings(s);
    LoadCore(s);
    s.form.Timer1.enabled = true;
  }
  PleaseWaitBox(s).SetVisible(false);
  ShowEventLists(s, true);
}

}  // namespace korvel
