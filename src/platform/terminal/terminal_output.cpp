#include "platform/terminal/terminal_output.h"
#include "platform/monotonic.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace korvel {

void TerminalOutput::Send(std::string_view bytes) {
  if (lost_ || fd_ < 0) return;
  queue_.append(bytes);
}

void TerminalOutput::SendKept(std::string_view bytes) {
  Send(bytes);
  keep_ = queue_.size();
}

void TerminalOutput::MarkLost() {
  lost_ = true;
  Discard();
}

bool TerminalOutput::Flush() {
  size_t done = 0;
  while (done < queue_.size() && !lost_) {
    ssize_t n = write(fd_, queue_.data() + done, queue_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      MarkLost();  // EIO after a hang-up, or a descriptor that is no terminal any more
      return true;
    }
  }
  queue_.erase(0, done);
  if (done > keep_) started_ = true;
  keep_ = done < keep_ ? keep_ - done : 0;
  if (queue_.empty()) started_ = false;
  return queue_.empty();
}

bool TerminalOutput::Drain(int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  while (!Flush()) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace korvel
