#include "platform/linux/file_event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"
#include "platform/paths.h"

namespace korvel {

FileEventLog::FileEventLog(const std::string& dir, std::function<std::string()> stamp)
    : stamp_(stamp ? std::move(stamp) : std::function<std::string()>(&FileEventLog::LocalStamp)) {
  SetDirectory(dir);
}

void FileEventLog::SetDirectory(const std::string& dir) {
  path_ = dir.empty() ? std::string() : JoinPath(dir, "korvel.log");
}

std::string FileEventLog::LocalStamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const int offset = static_cast<int>(local.tm_gmtoff / 60);  // minutes east of UTC
  const int away = offset < 0 ? -offset : offset;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), offset < 0 ? '-' : '+',
                away / 60 % 100, away % 60);
  return buf;
}

void FileEventLog::Write(std::string_view kind, std::string_view details) {
  if (path_.empty()) return;
  const std::string line = stamp_() + " " + std::string(kind) + " " + LogText(details);
  if (onLine) onLine(line);
  const std::string problem = Append(line + "\n");
  if (problem.empty() || problemSaid_) return;
  problemSaid_ = true;
  if (onProblem)
    onProblem("Korvel cannot write its event log " + LogText(path_) + " (" + problem +
              "). The schedule goes on; events are not recorded until the log can be "
              "written again.");
}

std::string FileEventLog::Append(const std::string& line) {
  // O_NONBLOCK: a pipe in the log's place fails at once instead of waiting for a reader.
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  UniqueFd fd(open(path_.c_str(), flags, 0644));
  if (!fd && (errno == ENXIO || errno == EISDIR)) return "it is not a regular file";
  if (!fd) return ErrorText(errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "it is not a regular file";
  if (static_cast<size_t>(st.st_size) + line.size() > kRotateBytes) {
    fd.reset();
    if (rename(path_.c_str(), (path_ + ".1").c_str()) != 0) return ErrorText(errno);
    fd.reset(open(path_.c_str(), flags | O_EXCL, 0644));
    if (!fd) return ErrorText(errno);
  }
  const ssize_t n = write(fd.get(), line.data(), line.size());
  const int e = errno;
  fd.reset();
  if (n < 0) return ErrorText(e);
  if (static_cast<size_t>(n) != line.size()) return "the disk is full";
  return {};
}

}  // namespace korvel
