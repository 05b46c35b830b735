#pragma once
// Korvel's own load, build and next-event procedures run on a program state of small
// stand-ins: a clock that reads a fixed time, a port that records the bytes written, a
// message box that records its texts and a file dialog that cancels. Nothing here writes a
// file or reaches a device.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/output_state.h"
#include "platform/linux/files.h"
#include "program/program_state.h"
#include "schedule/loader.h"
#include "schedule/schedule_state.h"
#include "settings/settings_state.h"
#include "textio/failure.h"

namespace korvel::check {

class FixedClock : public Clock {
 public:
  LocalDateTime now{2000, 1, 1, 0, 0, 0, 0};
  LocalDateTime Now() override { return now; }
  void SetSeconds(int32_t seconds);
};

class RecordingPort : public PortAccess {
 public:
  std::vector<uint8_t> values;
  PortWriteResult Write(uint16_t, uint8_t value) override {
    values.push_back(value);
    return {true, {}, {}};
  }
  void Forget() override {}
};

class SilentSpeaker : public Speaker {
 public:
  void Click() override {}
  void Silence() override {}
};

class RecordingMessages : public MessageBox {
 public:
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

class CancellingDialog : public FileDialog {
 public:
  FileChoice FileOpen(const std::string&, const std::string&) override { return {}; }
};

class NoShell : public CommandInterpreter {
 public:
  ShellRun Run() override { return {false, "no command interpreter here"}; }
};

class FixedDirectory : public CurrentDirectory {
 public:
  explicit FixedDirectory(std::string path) : path_(std::move(path)) {}
  std::string Get() override { return path_; }

 private:
  std::string path_;
};

// What the loader said when it could not use the file: the first message it showed (the
// one with the failure number) and the failure it reported.
struct LoadFailure {
  std::string message;
  FailureNumber number{};
};

// What came of a load: ok when the loader used the file, else its failure.
struct SessionLoad {
  bool ok = false;
  LoadFailure failure;  // when !ok
};

// The state Korvel would reach from one time file.
struct EventRow {
  std::string time;      // List1 item
  std::string byteText;  // List2 item
  int byte = 0;          // the value of the byte text
};

// What Korvel does when it loads the schedule at one time of day.
struct AtResult {
  bool anyDue = false;              // some event can come due
  int current = 0;                  // the current event index FindNextEvent leaves
  std::string currentTime;          // its time text
  std::optional<int> previousByte;  // the byte the send-previous-on-start step writes
  std::string previousTime;         // "Last Time Sent" after that step
  std::string countdown;            // "Time to go" after the first tick
  std::string nextTime;             // "Next Time" after the first tick
  std::vector<int> tickBytes;       // bytes the first tick itself sends (an event due that second)
};

class Session {
 public:
  // path: the time file as the user gave it; cwd: the directory a relative path is read from.
  Session(std::string path, std::string cwd);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // LoadTimeFile, then BuildTimeList and BuildByteList. Not ok when the loader gave up (it
  // asked for another file and the stand-in dialog cancelled). The loader reports what it
  // reads to the observer, if one is given.
  SessionLoad Load(LoadObserver* observer = nullptr);

  ProgramState& state() { return state_; }
  // The local date the clock reads (the day whose plan a load builds).
  void SetDate(const LocalDate& date);
  std::vector<EventRow> Events() const;

  // The load's next-event search, the send-previous-on-start step and the first tick, at the
  // given seconds after midnight (0 to 86399).
  AtResult At(int32_t seconds);
  // The byte the relays have when Korvel synchronises at that time (the send-previous step):
  // the byte of the event in force then; 0 when no event can come due.
  int StateAt(int32_t seconds);

 private:
  FixedClock clock_;
  RecordingPort port_;
  SilentSpeaker speaker_;
  RecordingMessages messages_;
  CancellingDialog dialog_;
  NoShell shell_;
  FixedDirectory cwd_;
  LinuxFileWriter fileWriter_;  // a load that asks for another file saves korvel.ini
  Platform platform_;
  Form1 form_;
  SettingsState settings_;
  ScheduleState schedule_;
  OutputState output_;
  ProgramState state_;
};

}  // namespace korvel::check
