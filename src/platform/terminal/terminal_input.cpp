#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvel {

TerminalInput::TerminalInput(Terminal& terminal, MonotonicClock& clock)
    : terminal_(terminal), clock_(clock), decoder_(terminal.backspaceKey(), terminal.utf8()) {}

void TerminalInput::HangUp() {
  if (hungUp_) return;
  hungUp_ = true;
  if (onHangUp) onHangUp();
}

std::vector<Key> TerminalInput::Wait(int timeoutMs) {
  std::vector<Key> keys;
  int timeout = timeoutMs;
  if (decoder_.Pending()) timeout = timeout < 0 ? kEscWaitMs : std::min(timeout, kEscWaitMs);
  pollfd fds[2] = {{terminal_.inputFd(), POLLIN, 0}, {terminal_.signalFd(), POLLIN, 0}};
  int nfds = terminal_.signalFd() >= 0 ? 2 : 1;
  if (hungUp_) {
    fds[0].fd = -1;  // nothing more to read; wait for the deadline only
    if (timeout < 0) timeout = 1000;
  }
  int n = poll(fds, static_cast<nfds_t>(nfds), timeout);
  if (n < 0) {
    if (errno == EINTR) return keys;  // a signal: its note is in the pipe
    throw std::runtime_error("cannot wait for the terminal");
  }
  if (nfds == 2 && (fds[1].revents & POLLIN)) {
    Terminal::Requests r = terminal_.TakeRequests();
    if (r.hangUp) HangUp();
    if (r.terminate && onTerminate) onTerminate(r.terminate);
    if ((r.resize || r.redraw) && !hungUp_) {
      Key k;
      k.type = Key::Resize;
      keys.push_back(k);
    }
  }
  if (!hungUp_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    char buf[4096];
    ssize_t got = read(terminal_.inputFd(), buf, sizeof buf);
    if (got > 0) {
      for (Key& k : decoder_.Feed(std::string_view(buf, static_cast<size_t>(got))))
        keys.push_back(std::move(k));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      HangUp();  // end of input, or EIO after a hang-up
    }
  }
  if (hungUp_) return {};
  // A lone Esc, or a sequence cut short: taken as it stands once the quiet time is over.
  if (!decoder_.Pending()) {
    pendingSinceMs_ = -1;
  } else if (pendingSinceMs_ < 0) {
    pendingSinceMs_ = clock_.NowMs();
  } else if (clock_.NowMs() - pendingSinceMs_ >= kEscWaitMs) {
    for (Key& k : decoder_.Timeout()) keys.push_back(std::move(k));
    pendingSinceMs_ = -1;
  }
  return keys;
}

}  // namespace korvel
