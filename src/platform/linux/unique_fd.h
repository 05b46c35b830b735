#pragma once
// Owners of a file descriptor and of a directory stream: each closes what it holds when it
// goes out of scope (also on a throw), and can be moved but not copied.
//
// A descriptor opened through an interface that tests replace (LinuxSystem, whose fake hands
// out made-up numbers) is closed through that interface: give its FdCloser, so that a fake's
// number never reaches close(2).
#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <utility>

namespace korvel {

// What closes a descriptor: 0, or -errno.
class FdCloser {
 public:
  virtual int Close(int fd) = 0;

 protected:
  ~FdCloser() = default;
};

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(int fd, FdCloser& closer) : fd_(fd), closer_(&closer) {}
  UniqueFd(UniqueFd&& other) noexcept
      : fd_(other.release()), closer_(std::exchange(other.closer_, nullptr)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      closer_ = std::exchange(other.closer_, nullptr);
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and holds fd instead (closed the same way).
  void reset(int fd = -1) {
    if (fd_ >= 0) CloseFd(fd_);
    fd_ = fd;
  }
  // Closes now and says how it went: 0, or -errno (a close can report a failed write).
  int close() {
    if (fd_ < 0) return 0;
    return CloseFd(std::exchange(fd_, -1));
  }

 private:
  int CloseFd(int fd) const {
    if (closer_ != nullptr) return closer_->Close(fd);
    return ::close(fd) < 0 ? -errno : 0;
  }

  int fd_ = -1;
  FdCloser* closer_ = nullptr;
};

class UniqueDir {
 public:
  UniqueDir() = default;
  explicit UniqueDir(DIR* dir) : dir_(dir) {}
  UniqueDir(UniqueDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  UniqueDir& operator=(UniqueDir&& other) noexcept {
    if (this != &other) {
      reset();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;
  ~UniqueDir() { reset(); }

  DIR* get() const { return dir_; }
  explicit operator bool() const { return dir_ != nullptr; }
  void reset() {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

}  // namespace korvel
