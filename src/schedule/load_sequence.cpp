#include "schedule/load_sequence.h"

#include <optional>
#include <string>
#include <vector>

#include "output/catch_up.h"
#include "output/due_events.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "platform/paths.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "schedule/timefile.h"
#include "settings/setting_line.h"
#include "settings/settings.h"

namespace korvel {
namespace {

const std::string kCrLf = "\r\n";

// The please-wait box and the two lines of progress in it.
Frame& PleaseWaitBox(ProgramState& s) { return s.form.Frame4; }

void ShowStatus(ProgramState& s, const char* done, const char* starting) {
  TextBox& progress = s.form.Text5;
  progress.SetText(std::string(done) + kCrLf + starting);
  if (s.redraw) s.redraw();
}

void ShowEventLists(ProgramState& s, bool shown) {
  s.form.List1.SetVisible(shown);
  s.form.List2.SetVisible(shown);
}

// The please-wait box over the event lists while a file is read, or the lists again.
void ShowReading(ProgramState& s, bool reading) {
  ShowEventLists(s, !reading);
  PleaseWaitBox(s).SetVisible(reading);
  if (s.redraw) s.redraw();
}

// Said in the log and, once the command has returned, in the window.
void Tell(ProgramState& s, const std::string& logLine, const std::string& message) {
  s.platform.log.Write(log_kind::kLoad, logLine);
  s.deferredMessages.push_back(message);
}

// What may make the schedule just read other than its writer meant: a file that never held
// still, and what the review finds in it. Said once the list is built (with its size).
struct Doubts {
  bool stillChanging = false;
  std::vector<std::string> findings;
};

Doubts DoubtsAbout(ProgramState& s, const TimeFileContents& read) {
  Doubts d;
  d.stillChanging = read.stillChanging;
  if (s.reviewTimeFile) d.findings = s.reviewTimeFile(read.bytes);
  return d;
}

void SayDoubts(ProgramState& s, const std::string& path, int events, const Doubts& d) {
  if (d.stillChanging) {
    Tell(s,
         path + ": still changing after " + std::to_string(kMostSettleMs / 1000) +
             " s; loaded as it stood",
         "The time file " + path + " was still being changed after " +
             std::to_string(kMostSettleMs / 1000) +
             " seconds. Korvel loaded it as it stood; press Reset once it has been saved.");
  }
  if (events == 0) {
    Tell(s, path + ": no events: nothing will be switched",
         "The time file " + path +
             " holds no events: nothing will be switched. If it should, look at it "
             "(korvel-check shows what Korvel reads) and press Reset.");
  } else if (!d.findings.empty()) {
    std::string message = "The time file " + path +
                          " was loaded, but it may not say what was meant (korvel-check shows "
                          "the details):";
    for (const std::string& f : d.findings) {
      s.platform.log.Write(log_kind::kLoad, path + ": warning: " + f);
      message += kCrLf + f;
    }
    s.deferredMessages.push_back(message);
  }
}

// Timer stopped, lists hidden, please-wait box shown.
void BeginLoad(ProgramState& s) {
  s.form.Timer1.enabled = false;
  ShowReading(s, true);
}

// The rest of the load core once the time file has been read: the schedule in place, the
// event list, the next event, and the send-previous-on-start step.
void StartSchedule(ProgramState& s, TimeFileContents read) {
  const std::string path = read.path;
  const Doubts doubts = DoubtsAbout(s, read);
  PutTimeFileInPlace(s, std::move(read));
  ShowStatus(s, "Time file loaded...", "Processing time data...");
  BuildTimeList(s);
  BuildByteList(s);
  const int events = static_cast<int>(s.events.size());
  s.platform.log.Write(log_kind::kLoad,
                       path + ": " + std::to_string(events) + (events == 1 ? " event" : " events"));
  SayDoubts(s, path, events, doubts);
  ShowStatus(s, "Processing done...", "Finding next time...");
  FindNextEvent(s);
  if (s.form.mnSendp.checked) SendEventBeforeCurrent(s);
  // The displays must show the new list even when the selected row stayed the same.
  ShowSelection(s);
  // The first tick after a load takes its own reading as the start of the timeline.
  StartTimelineAfresh(s);
}

// Reset and Open: the new time file is read aside while the schedule in place goes on being
// sent and shown (through the settle wait, the failure's message and the file dialog); it is
// put in place only once it has been read. A cancel of the choice of another file keeps the
// schedule in place. runningPath: the file the schedule in place came from.
void ReplaceSchedule(ProgramState& s, const std::string& runningPath) {
  ShowStatus(s, "settings loaded...", "Loading time file...");
  ShowReading(s, true);
  std::optional<TimeFileContents> read =
      ReadTimeFileAsking(s, nullptr, OnCancel::kKeep, [&s, &runningPath] {
        s.form.Label1.caption = runningPath;
        ShowReading(s, false);
      });
  if (!read) {
    s.form.Label1.caption = runningPath;
    ShowReading(s, false);
    Tell(s, s.timeFileLine() + ": not loaded; the schedule of " + runningPath + " goes on",
         "No other time file was chosen: the schedule of " + runningPath + " goes on.");
    return;
  }
  // The schedule in place is brought up to this moment before it goes: an event due in this
  // second that no tick has compared yet is sent now, since the new list starts after it.
  TimerTick(s);
  BeginLoad(s);
  StartSchedule(s, std::move(*read));
  ShowReading(s, false);
  s.form.Timer1.enabled = true;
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
  if (s.readSite) s.readSite();
  ShowStatus(s, "settings loaded...", "Loading time file...");
  StartSchedule(s, *ReadTimeFileAsking(s, nullptr, OnCancel::kEnd));
  CatchUpAfterUncleanEnd(s);  // the state of now after a crash, when send-previous did not send
  ShowEventLists(s, true);
  s.form.Timer1.enabled = true;
  PleaseWaitBox(s).SetVisible(false);
}

void ReloadAll(ProgramState& s) {
  const std::string runningPath = s.form.Label1.caption;
  RetryPort(s);
  LoadSettings(s);
  if (s.readSite) s.readSite();
  ReplaceSchedule(s, runningPath);
}

void OpenTimeFile(ProgramState& s) {
  FileChoice choice = s.platform.fileDialog.FileOpen("*.TXT", "Open A Time File");
  std::string path = JoinPath(choice.directory, choice.fileName);
  if (!choice.Cancelled() && !SettingLineStorable(path)) {
    // korvel.ini could not keep it: refused, and nothing changes, as after a cancel.
    s.platform.messages.ShowMessage(PathNotStorableMessage(path));
  } else if (!choice.Cancelled()) {
    const std::string runningPath = s.form.Label1.caption;
    UseTimeFile(s, path);
    RetryPort(s);
    SaveSettings(s);
    ReplaceSchedule(s, runningPath);
  }
  PleaseWaitBox(s).SetVisible(false);
  ShowEventLists(s, true);
}

}  // namespace korvel
