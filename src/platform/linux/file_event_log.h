#pragma once
// The event log as a file: korvel.log in the settings directory, one line appended with a
// single write per happening (no fsync: a line costs the schedule next to nothing). The
// file is opened for each line, so a log that was moved, removed or rotated by another tool
// is simply begun again. At 1 MiB it is renamed to korvel.log.1 (replacing the old one) and
// a new one begun, so it never fills a small disk.
//
// When a line cannot be written (a directory or a pipe in the file's place, no permission,
// a full disk), the problem is said once through onProblem and later lines are tried again
// quietly; nothing is ever raised to the caller.
//
// How the previous run ended is read from the end of the log once, before this run's first
// line is written: korvel.log's last kTailBytes, or korvel.log.1's when korvel.log is missing
// or empty (a run that ended just after the log was rotated). A log that cannot be read (no
// permission, not a regular file) tells a run that did not end in order, with no time.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/event_log.h"

namespace korvel {

class FileEventLog : public EventLog {
 public:
  static constexpr size_t kRotateBytes = 1 << 20;

  // dir: the directory of korvel.ini (empty: nothing is written until SetDirectory). stamp:
  // the local date and time for a line (ISO 8601 with milliseconds and offset); LocalStamp
  // by default.
  explicit FileEventLog(const std::string& dir = {}, std::function<std::string()> stamp = {});
  void SetDirectory(const std::string& dir);

  void Write(std::string_view kind, std::string_view details) override;
  PreviousRun PreviousRunEnd() override;

  // How much of the log's end is read for the previous run's end: far more than a line.
  static constexpr size_t kTailBytes = 16384;

  // The log file's path.
  const std::string& path() const { return path_; }
  // Each line as written (without its line end), also when the file cannot be written.
  std::function<void(const std::string&)> onLine;
  // Said once, the first time a line cannot be written: plain words for the message box.
  std::function<void(const std::string&)> onProblem;

  // The local date and time now, as "2026-12-23T18:00:00.004+01:00".
  static std::string LocalStamp();

 private:
  // Appends the line; the reason when it could not be.
  std::string Append(const std::string& line);
  // Reads how the previous run ended (see PreviousRunEnd), once.
  void ReadPreviousRun();

  std::string path_;
  std::optional<PreviousRun> previous_;
  std::function<std::string()> stamp_;
  bool problemSaid_ = false;
};

}  // namespace korvel
