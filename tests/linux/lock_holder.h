#pragma once
// Another process that holds a FileLock, as a second Korvel would: a forked child takes the
// lock, says whether it got it, and then waits until it is killed. Killed with SIGKILL and
// reaped by Kill() or the destructor, so the kernel drops its lock as it does for a Korvel
// killed with kill -9.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/file_lock.h"

namespace korvel::test {

class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      FileLock lock = FileLock::Take(path, 0644);
      const char held = lock.held() ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the child got the lock.
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

  // kill -9, and the child reaped: its lock is gone when this returns.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// Whether another process could take the lock at path now: a forked child tries (and lets go).
inline bool AnotherProcessCanTake(const std::string& path, pid_t* holder = nullptr) {
  int report[2];
  if (pipe(report) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    FileLock lock = FileLock::Take(path, 0644);
    const pid_t result = lock.held() ? 0 : lock.refused() ? lock.holder() : -1;
    if (write(report[1], &result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  close(report[1]);
  pid_t result = -1;
  const bool got = read(report[0], &result, sizeof result) == sizeof result;
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (holder) *holder = got ? result : -1;
  return got && result == 0;
}

}  // namespace korvel::test
