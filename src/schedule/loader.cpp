#include "schedule/loader.h"

#include <string>

#include "program/program_end.h"
#include "schedule/schedule_state.h"
#include "schedule/timefile.h"
#include "settings/setting_line.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "textio/failure.h"
#include "textio/textio.h"

namespace korvel {

namespace {

const std::string kCrLf = "\r\n";

// Tells the user why the time file failed and asks for another one. Returns true with the
// chosen path stored as setting line 1, shown in Text8 and Label1 and saved. A cancel ends the
// program (kEnd) or returns false (kKeep). The file is already closed here (it is read whole
// and closed before anything is made of it).
bool AskForTimeFile(ProgramState& s, int failureNumber, OnCancel onCancel) {
  s.platform.messages.ShowMessage(" TIME File not found or TIME file read error, " + kCrLf +
                                  " Please select a TIME file if error persists " + kCrLf +
                                  " the file may be incorrectly formatted See HELP.TXT  " + kCrLf +
                                  "  " + kCrLf + " Error No.  " + std::to_string(failureNumber));
  std::string path;
  for (;;) {
    FileChoice choice = s.platform.fileDialog.FileOpen("*.TXT;*.TIM", "Open A Time File");
    if (choice.Cancelled()) {
      if (onCancel == OnCancel::kKeep) return false;
      s.platform.messages.ShowMessage(" User push cancel select a Time File next time");
      EndProgram(0, "no time file was chosen");
    }
    path = JoinPath(choice.directory, choice.fileName);
    if (SettingLineStorable(path)) break;
    s.platform.messages.ShowMessage(PathNotStorableMessage(path));  // and ask again
  }
  UseTimeFile(s, path);
  SaveSettings(s);
  return true;
}

}  // namespace

void UseTimeFile(ProgramState& s, const std::string& path) {
  Label& timeFileCaption = s.form.Label1;
  TextBox& timeFileSetting = s.form.Text8;  // the settings panel's line
  timeFileCaption.caption = path;
  s.timeFileLine() = path;
  timeFileSetting.SetText(path);
}

TimeFileContents ReadTimeFile(ProgramState& s, LoadObserver* observer) {
  TimeFileContents read;
  read.path = s.timeFileLine();
  s.form.Label1.caption = read.path;
  const std::string cwd = s.platform.cwd.Get();
  read.stillChanging = !WaitUntilSettled(read.path, cwd, s.platform.idle);
  read.bytes = ReadTimeFileBytes(read.path, cwd, [observer](int n) {
    if (observer) observer->BytesRead(n);
  });
  if (observer) observer->FileRead(read.bytes);
  // Every load starts from an empty table and empty counts, so a row this file does not fill
  // never keeps the count of an earlier file (which would make the builder read empty
  // entries); the names it does not set stay as they are.
  for (int r = 0; r < kRelays; ++r) read.names[static_cast<size_t>(r)] = s.form.relaycap[r].text();
  ReadScheduleItems(read.schedule, read.names, read.bytes, observer);
  return read;
}

// Every failure while the file is opened or read goes to AskForTimeFile. With a file chosen
// the load starts again from the beginning with that file: after a failed open that is the
// same as trying the open again; after a failure part-way through the file it reads the new
// file from a clean table rather than retrying a read that cannot succeed.
std::optional<TimeFileContents> ReadTimeFileAsking(ProgramState& s, LoadObserver* observer,
                                                   OnCancel onCancel,
                                                   const std::function<void()>& beforeAsking) {
  for (;;) {
    try {
      return ReadTimeFile(s, observer);
    } catch (const RuntimeError& e) {
      if (observer) observer->LoadFailed(static_cast<FailureNumber>(e.number()));
      s.platform.log.Write(log_kind::kLoad, s.timeFileLine() + ": not loaded: error " +
                                                std::to_string(e.number()) + " (" + e.what() + ")");
      if (beforeAsking) beforeAsking();
      if (!AskForTimeFile(s, e.number(), onCancel)) return std::nullopt;
    }
  }
}

void PutTimeFileInPlace(ProgramState& s, TimeFileContents contents) {
  s.events.clear();
  s.form.List1.Clear();
  s.form.List2.Clear();
  s.schedule = std::move(contents.schedule);
  s.form.Label1.caption = contents.path;
  for (int r = 0; r < kRelays; ++r) {
    s.form.relaycap[r].SetText(std::move(contents.names[static_cast<size_t>(r)]));
    s.form.chk[BoxOfRelay(r)].caption = s.form.relaycap[r].text();
  }
}

void LoadTimeFile(ProgramState& s, LoadObserver* observer) {
  PutTimeFileInPlace(s, *ReadTimeFileAsking(s, observer, OnCancel::kEnd));
}

// Every item is reported before the loader acts on it, so an observer has the item that made
// a load fail before it hears of the failure.
void ReadScheduleItems(ScheduleState& sch, std::array<std::string, kRelays>& names,
                       std::string_view bytes, LoadObserver* observer) {
  int currentRow = 0;
  int pendingRelay = 0;
  int entryCounter = 0;

  ItemReader in(bytes);
  size_t begin = 0;  // where the item last read began
  const auto report = [&](const std::string& item, ItemRole role, int row, int index) {
    if (observer) observer->ItemRead({role, item, begin, in.position(), row, index});
  };
  while (!in.AtEnd()) {
    begin = in.position();
    std::string item = in.ReadItem();
    if (item.size() == 1) {
      // A relay number item: the block before it is finished, this one starts. Its value
      // is that of one character: a digit gives 0 to 9, anything else 0.
      report(item, ItemRole::kRelayNumber, pendingRelay, 0);
      currentRow = pendingRelay;
      pendingRelay = static_cast<int>(TextToNumber(item));
      begin = in.position();
      std::string name = in.ReadItem();
      report(name, ItemRole::kName, currentRow, 0);
      if (currentRow < 0 || currentRow >= kRelays) {
        throw RuntimeError(kNoNameBox, "Control array element does not exist");
      }
      names[static_cast<size_t>(currentRow)] = std::move(name);
      begin = in.position();
      item = in.ReadItem();  // handled as an entry below, dropped when it is not one
      if (item.size() < 2) report(item, ItemRole::kSkipped, currentRow, 0);
      if (entryCounter > 0) sch.entryCounts[static_cast<size_t>(currentRow)] = entryCounter;
      entryCounter = 0;
    } else if (item.empty()) {
      report(item, ItemRole::kEmpty, currentRow, 0);
      pendingRelay = 0;
    }
    if (item.size() >= 2) {
      // currentRow is 0 to 7 here: a larger row has failed at its name above.
      report(item, ItemRole::kEntry, currentRow, entryCounter);
      if (entryCounter >= kScheduleEntries) {
        throw RuntimeError(kSubscriptOutOfRange, "Subscript out of range");
      }
      sch.table[static_cast<size_t>(currentRow)][static_cast<size_t>(entryCounter)] =
          std::move(item);
      ++entryCounter;
    }
  }
  sch.entryCounts[static_cast<size_t>(currentRow) + 1] = entryCounter;
}

}  // namespace korvel
