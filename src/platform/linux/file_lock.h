#pragma once
// A lock that this process holds on a small file, so that one Korvel at a time runs in a
// settings directory or on a port address. It is a classic POSIX record lock over the whole
// file (fcntl F_SETLK, F_WRLCK): the kernel drops it when the process ends, however it ends
// (kill -9 leaves no stale lock), and F_GETLK names the process that holds it. While held, the
// file holds the holder's PID as text, for people; the program never reads it back.
//
// A POSIX lock is dropped as soon as the process closes any descriptor of the file, so no
// other part of the program may open a lock file. It is opened here once, close-on-exec (a
// shell started from Korvel does not inherit the descriptor), and closed only when the lock
// is released. Taking the lock never waits.
#include <sys/types.h>

#include <string>

#include "platform/linux/unique_fd.h"

namespace korvel {

class FileLock {
 public:
  enum class State {
    kUnavailable,  // the file could not be made or locked (error() says why); nothing held
    kHeld,         // this process holds the lock
    kRefused,      // another process holds it (holder())
  };

  // Takes the lock on the file at path, making the file with `mode` (umask not applied) when
  // it is missing. A symbolic link or anything but a regular file at path is not used. When
  // the file exists but may not be written, it is only looked at: refused when another process
  // holds it, otherwise unavailable.
  static FileLock Take(const std::string& path, mode_t mode);

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  bool refused() const { return state_ == State::kRefused; }
  // When refused: the PID of the holder; 0 when the kernel cannot name it here (a process of
  // another PID namespace).
  pid_t holder() const { return holder_; }
  // When unavailable: the errno of the step that failed.
  int error() const { return error_; }

  // Gives the lock up (closing the file); the state becomes unavailable.
  void Release();

 private:
  UniqueFd fd_;
  State state_ = State::kUnavailable;
  pid_t holder_ = 0;
  int error_ = 0;
};

}  // namespace korvel
