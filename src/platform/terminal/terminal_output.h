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
  // Queues a screen update: one that is superseded before any of it went out may be
  // dropped (DiscardUnstarted).
  void Send(std::string_view bytes);
  // Queues bytes that must reach the terminal (the modes and screen switches); everything
  // queued so far is kept with them.
  void SendKept(std::string_view bytes);
  // Writes what the terminal takes now. True when nothing is left waiting.
  bool Flush();
  // Waits at most timeoutMs for the queue to go out. True when it did.
  bool Drain(int timeoutMs);
  // Forgets what waits (the terminal is being given up).
  void Discard() {
    queue_.clear();
    keep_ = 0;
    started_ = false;
  }
  // Forgets the screen updates that wait if none of them has begun to go out (so no
  // sequence is cut in two). True when nothing waits afterwards.
  bool DiscardUnstarted() {
    if (!started_) queue_.resize(keep_);
    return queue_.empty();
  }
  // The terminal is gone for good.
  void MarkLost();

 private:
  int fd_;
  std::string queue_;
  size_t keep_ = 0;       // bytes at the front that DiscardUnstarted keeps
  bool started_ = false;  // part of a screen update after them has been written
  bool lost_ = false;
};

}  // namespace korvel
