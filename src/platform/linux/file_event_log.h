#pragma once
// The event log as a file: korvel.log in the settings directory, one line appended with a
// single write per happening (no fsync: a line costs the schedule next to nothing). The
// file is opened for each line, so a log that was moved, removed or rotated by another tool
// is simply begun again. At 1 MiB it is renamed to korvel.log.1 (replacing the old one) and
// a new one begun, so it never fills a small disk.
//
// The network's lines (NETWORK, REMOTE, and the SEND lines of remote commands) have a budget
// of their own, so that whatever the network does it cannot push the schedule's history (START,
// LOAD, SEND, CLOCK, END, ...) out of the log: when the file reaches 1 MiB and less than half of
// it is the schedule's own lines, it is not rotated but compacted in place (a new file renamed
// over it): every line of the schedule's stays, and of the network's only the newest 64 KiB,
// with one NETWORK line saying how many were left out. Only the schedule's own lines (half a
// MiB of them or more) ever rotate the log. Each line's details are cut to kMaxDetails bytes.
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
#include <string_view>

#include "platform/event_log.h"
#include "platform/linux/files.h"

namespace korvel {

class FileEventLog : public EventLog {
 public:
  static constexpr size_t kRotateBytes = 1 << 20;
  // The most bytes of details one line keeps; longer details are cut and end in "...".
  static constexpr size_t kMaxDetails = 1024;
  // The network's lines a compaction keeps (the newest ones).
  static constexpr size_t kKeptNetworkBytes = size_t{64} * 1024;

  // Whether a line of the log (as written, without its line end) is one of the network's.
  static bool IsNetworkLine(std::string_view line);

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
  // Appends the line.
  FileWrite Append(const std::string& line);
  // Reads how the previous run ended (see PreviousRunEnd), once.
  void ReadPreviousRun();
  // At kRotateBytes: compacts the file in place when the network's lines fill more than half
  // of it, else renames it to korvel.log.1.
  FileWrite Rotate();

  std::string path_;
  std::optional<PreviousRun> previous_;
  std::function<std::string()> stamp_;
  bool problemSaid_ = false;
};

}  // namespace korvel
