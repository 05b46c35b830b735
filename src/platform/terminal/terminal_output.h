#pragma once
// The bytes on their way to the terminal. Nothing here ever waits on the terminal except
// Drain, which waits a bounded time: Send queues, Flush writes what the terminal takes now
// (the descriptor is non-blocking) and keeps the rest for the next Flush. A terminal that
// stops reading, or whose output is suspended, therefore holds back at most what was queued
// before it stopped; the caller stops queueing while bytes wait (see TerminalSurface).
#include <string>
#include <string_view>

namespace korvel {

class TerminalOutput {
 public:
  // fd: a non-blocking descriptor of the terminal; -1 for none (everything is dropped).
  explicit TerminalOutput(int fd = -1) : fd_(fd) {}

  // accessors
  int fd() const { return fd_; }
  // Bytes queued and not yet taken by the terminal.
  bool Pending() const { return !queue_.empty(); }
  size_t queued() const { return queue_.size(); }
  // The terminal has gone (a write failed other than for want of room): nothing more is
  // written.
  bool Lost() const { return lost_; }

  // mutators
  void Send(std::string_view bytes);
  // Writes what the terminal takes now. True when nothing is left waiting.
  bool Flush();
  // Waits at most timeoutMs for the queue to go out. True when it did.
  bool Drain(int timeoutMs);
  // Forgets what waits (the terminal is being given up).
  void Discard() { queue_.clear(); }
  // The terminal is gone for good.
  void MarkLost();

 private:
  int fd_;
  std::string queue_;
  bool lost_ = false;
};

}  // namespace korvel
