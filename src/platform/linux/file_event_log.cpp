#include "platform/linux/file_event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/iso_time.h"
#include "platform/linux/error_text.h"
#include "platform/linux/files.h"
#include "platform/linux/unique_fd.h"
#include "platform/paths.h"

namespace korvel {

FileEventLog::FileEventLog(const std::string& dir, std::function<std::string()> stamp)
    : stamp_(stamp ? std::move(stamp) : std::function<std::string()>(&FileEventLog::LocalStamp)) {
  SetDirectory(dir);
}

void FileEventLog::SetDirectory(const std::string& dir) {
  path_ = dir.empty() ? std::string() : JoinPath(dir, "korvel.log");
  previous_.reset();
}

namespace {

FileWrite Written() { return {true, {}}; }
FileWrite NotWritten(std::string problem) { return {false, std::move(problem)}; }

// The last `bytes` of a log file (file.bytes), or why it cannot be read.
struct Tail {
  FileRead file;
  bool cut = false;  // the bytes begin inside the file
};

Tail ReadTail(const std::string& path, size_t bytes) {
  Tail tail;
  const auto unreadable = [&tail](std::string problem) {
    tail.file = {FileRead::kUnreadable, {}, std::move(problem)};
    return tail;
  };
  // O_NONBLOCK: a pipe in the log's place is not waited on.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno == ENOENT) return tail;  // kMissing
  if (!fd) return unreadable(ErrorText(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return unreadable("it is not a regular file");
  const auto size = static_cast<size_t>(st.st_size);
  const size_t from = size > bytes ? size - bytes : 0;
  tail.cut = from > 0;
  std::string& text = tail.file.bytes;
  text.resize(size - from);
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n =
        pread(fd.get(), text.data() + got, text.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(ErrorText(errno));
    if (n == 0) break;  // shorter than fstat said (cut meanwhile)
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  tail.file.outcome = FileRead::kRead;
  return tail;
}

}  // namespace

void FileEventLog::ReadPreviousRun() {
  if (previous_) return;
  previous_ = PreviousRun{};
  if (path_.empty()) return;
  for (const std::string& path : {path_, path_ + ".1"}) {
    const Tail tail = ReadTail(path, kTailBytes);
    if (tail.file.outcome == FileRead::kUnreadable) {
      previous_->end = PreviousRun::End::NotOrderly;
      previous_->how = LogText(BaseName(path)) + " cannot be read (" + tail.file.problem + ")";
      return;
    }
    if (tail.file.outcome == FileRead::kMissing) continue;
    PreviousRun run = PreviousRunFromTail(tail.file.bytes, tail.cut);
    if (run.end == PreviousRun::End::None) continue;  // empty: the end is in the older file
    if (!run.lastLine && path == path_) {
      // Nothing of korvel.log can be read: the time, if any, is korvel.log.1's last line.
      const Tail older = ReadTail(path_ + ".1", kTailBytes);
      if (older.file.outcome == FileRead::kRead)
        run.lastLine = PreviousRunFromTail(older.file.bytes, older.cut).lastLine;
    }
    *previous_ = std::move(run);
    return;
  }
}

PreviousRun FileEventLog::PreviousRunEnd() {
  ReadPreviousRun();
  return *previous_;
}

std::string FileEventLog::LocalStamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return IsoLocalText(local, static_cast<int>(ts.tv_nsec / 1000000));
}

bool FileEventLog::IsNetworkLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view rest = line.substr(first + 1);
  const size_t second = rest.find(' ');
  const std::string_view kind = rest.substr(0, second);
  if (kind == log_kind::kNetwork || kind == log_kind::kRemote) return true;
  // A send that a command from the network asked for ("SEND remote byte 5", "SEND
  // remote-resync ...").
  return kind == log_kind::kSend && second != std::string_view::npos &&
         rest.substr(second + 1).rfind("remote", 0) == 0;
}

void FileEventLog::Write(std::string_view kind, std::string_view details) {
  if (path_.empty()) return;
  ReadPreviousRun();  // before this run's first line
  const bool cut = details.size() > kMaxDetails;
  std::string shown = LogText(details.substr(0, kMaxDetails));
  if (cut) shown += "...";
  const std::string line = stamp_() + " " + std::string(kind) + " " + shown;
  if (onLine) onLine(line);
  const FileWrite appended = Append(line + "\n");
  if (appended.ok || problemSaid_) return;
  problemSaid_ = true;
  if (onProblem)
    onProblem("Korvel cannot write its event log " + LogText(path_) + " (" + appended.problem +
              "). The schedule goes on; events are not recorded until the log can be "
              "written again.");
}

FileWrite FileEventLog::Append(const std::string& line) {
  // O_NONBLOCK: a pipe in the log's place fails at once instead of waiting for a reader.
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  UniqueFd fd(open(path_.c_str(), flags, 0644));
  if (!fd && (errno == ENXIO || errno == EISDIR)) return NotWritten("it is not a regular file");
  if (!fd) return NotWritten(ErrorText(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return NotWritten("it is not a regular file");
  if (static_cast<size_t>(st.st_size) + line.size() > kRotateBytes) {
    fd.reset();
    if (FileWrite rotated = Rotate(); !rotated.ok) return rotated;
    fd.reset(open(path_.c_str(), flags, 0644));
    if (!fd) return NotWritten(ErrorText(errno));
  }
  const ssize_t n = write(fd.get(), line.data(), line.size());
  const int e = errno;
  fd.reset();
  if (n < 0) return NotWritten(ErrorText(e));
  if (static_cast<size_t>(n) != line.size()) return NotWritten("the disk is full");
  return Written();
}

FileWrite FileEventLog::Rotate() {
  const auto plainRotation = [this]() -> FileWrite {
    if (rename(path_.c_str(), (path_ + ".1").c_str()) != 0) return NotWritten(ErrorText(errno));
    return Written();
  };
  // A file much larger than the limit was not written by this log alone: rotate it whole.
  const SmallFileRead read = ReadSmallRegularFile(path_, 2 * kRotateBytes);
  if (!read.ok()) return plainRotation();

  // The lines, each with its end, and which are the network's.
  struct Line {
    std::string_view text;
    bool network;
  };
  std::vector<Line> lines;
  size_t scheduleBytes = 0;
  const std::string_view all = read.bytes;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    const size_t next = end == std::string_view::npos ? all.size() : end + 1;
    const std::string_view text = all.substr(at, next - at);
    const bool network = IsNetworkLine(text.substr(0, text.find('\n')));
    if (!network) scheduleBytes += text.size();
    lines.push_back({text, network});
    at = next;
  }
  if (scheduleBytes >= kRotateBytes / 2) return plainRotation();

  // Keep every line of the schedule's and the newest network lines that fit the budget.
  std::vector<bool> keep(lines.size(), true);
  size_t kept = 0, leftOut = 0, leftOutBytes = 0;
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].network) continue;
    if (kept + lines[i].text.size() <= kKeptNetworkBytes) {
      kept += lines[i].text.size();
    } else {
      keep[i] = false;
      ++leftOut;
      leftOutBytes += lines[i].text.size();
    }
  }
  std::string compacted;
  compacted.reserve(scheduleBytes + kept + 200);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!keep[i]) continue;
    compacted += lines[i].text;
    if (compacted.back() != '\n') compacted += '\n';
  }
  compacted += stamp_() + " " + std::string(log_kind::kNetwork) + " " + std::to_string(leftOut) +
               " older network lines (" + std::to_string(leftOutBytes) +
               " bytes) left out of the log so that the schedule's history stays\n";

  // A new file renamed over the old one: a failure leaves the old one whole.
  const std::string temporary = path_ + ".compact";
  unlink(temporary.c_str());
  UniqueFd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    read.mode & 07777));
  if (!out) return plainRotation();
  const ssize_t n = write(out.get(), compacted.data(), compacted.size());
  out.reset();
  if (n < 0 || static_cast<size_t>(n) != compacted.size() ||
      rename(temporary.c_str(), path_.c_str()) != 0) {
    unlink(temporary.c_str());
    return plainRotation();
  }
  return Written();
}

}  // namespace korvel
