#pragma once
// A LinuxSystem whose device calls are scripted and recorded. The /proc root is a real
// temporary directory (so the directory reading is the real one); the /dev root is only a
// name, since every open is answered from the script. The lock root is a directory that does
// not exist (the port is used without its lock) unless a test gives it a real one.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/linux_system.h"

namespace korvel::test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/korvel-linux-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  void WriteFile(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / relative);
  }

 private:
  std::string path_;
};

struct Call {
  std::string what;   // "open", "close", "ioctl", "pwrite", "write", "ioperm", "outb"
  std::string path;   // open
  long a = 0, b = 0;  // fd / request / offset / value, as the call has them
  std::string data;   // bytes written
  friend bool operator==(const Call& x, const Call& y) {
    return x.what == y.what && x.path == y.path && x.a == y.a && x.b == y.b && x.data == y.data;
  }
};

class FakeSystem : public LinuxSystem {
 public:
  std::string procRoot = "/nonexistent";
  std::string devRoot = "/fakedev";
  std::string lockRoot = "/nonexistent";
  std::map<std::string, int> openResults;             // path -> fd or -errno (default -ENOENT)
  std::map<unsigned long, int> ioctlResults;          // request -> result (default 0)
  int pwriteResult = 1;                               // bytes written or -errno
  std::map<unsigned long, unsigned char> ioctlReads;  // request -> the byte it reads (PPRDATA)
  int preadResult = -ENOSYS;                          // bytes read (of preadByte) or -errno
  unsigned char preadByte = 0;
  int writeResult = -1;  // -1: write everything
  bool hasIoperm = true;
  int iopermResult = 0;
  std::vector<Call> calls;
  std::vector<int> bounds;  // the bound of every IoctlWithin, in milliseconds
  int64_t nowMs = 0;        // the monotonic clock, set by the test

  std::string ProcParportRoot() override { return procRoot; }
  std::string DevRoot() override { return devRoot; }
  std::string LockRoot() override { return lockRoot; }

  int Open(const std::string& path, int) override {
    auto it = openResults.find(path);
    const int r = it == openResults.end() ? -ENOENT : it->second;
    calls.push_back({"open", path, r, 0, {}});
    return r;
  }
  int Close(int fd) override {
    calls.push_back({"close", {}, fd, 0, {}});
    return 0;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::string data;
    if (arg) data.assign(static_cast<const char*>(arg), 1);
    calls.push_back({"ioctl", {}, fd, static_cast<long>(request), data});
    if (auto read = ioctlReads.find(request); read != ioctlReads.end() && arg)
      *static_cast<unsigned char*>(arg) = read->second;
    auto it = ioctlResults.find(request);
    return it == ioctlResults.end() ? 0 : it->second;
  }
  // Recorded as an ioctl, with its bound beside.
  int IoctlWithin(int fd, unsigned long request, void* arg, int milliseconds) override {
    bounds.push_back(milliseconds);
    return Ioctl(fd, request, arg);
  }
  int IoctlValue(int fd, unsigned long request, unsigned long arg) override {
    calls.push_back({"ioctlv", {}, fd, static_cast<long>(request), std::to_string(arg)});
    auto it = ioctlResults.find(request);
    return it == ioctlResults.end() ? 0 : it->second;
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    calls.push_back({"write", {}, fd, 0, std::string(static_cast<const char*>(data), size)});
    return writeResult == -1 ? static_cast<ssize_t>(size) : writeResult;
  }
  ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) override {
    calls.push_back({"pwrite",
                     {},
                     fd,
                     static_cast<long>(offset),
                     std::string(static_cast<const char*>(data), size)});
    return pwriteResult;
  }
  ssize_t Pread(int fd, void* data, size_t size, off_t offset) override {
    calls.push_back({"pread", {}, fd, static_cast<long>(offset), {}});
    if (preadResult > 0 && size > 0) *static_cast<unsigned char*>(data) = preadByte;
    return preadResult;
  }
  bool HasIoperm() override { return hasIoperm; }
  int Ioperm(unsigned long from, unsigned long count, int on) override {
    calls.push_back({"ioperm",
                     {},
                     static_cast<long>(from),
                     static_cast<long>(count * 10 + static_cast<unsigned long>(on)),
                     {}});
    return iopermResult;
  }
  void Outb(uint8_t value, uint16_t port) override {
    calls.push_back({"outb", {}, port, value, {}});
  }
  int64_t MonotonicMs() override { return nowMs; }

  int Count(const std::string& what) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }
};

}  // namespace korvel::test
