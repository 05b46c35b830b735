// A stand-in for /dev/port, preloaded (LD_PRELOAD) into the program by the end-to-end tests
// that watch the port.
//
// - An open of exactly "/dev/port" (open, open64, openat, openat64 and their _2 forms) opens
//   port-writes.log in the working directory instead (for appending, created when missing);
//   the caller's O_CLOEXEC is kept.
// - A pwrite (pwrite, pwrite64) to that file writes no byte at the offset: it appends one line
//   per byte, "<CLOCK_REALTIME seconds>.<milliseconds> <pid> <address> <byte>", decimal, and
//   reports the bytes as written.
// - opendir of /proc/sys/dev/parport fails with ENOENT, so the program's parallel-port lookup
//   finds no ppdev device and goes on to /dev/port, even on a machine with a real port.
// - With KORVEL_E2E_CLOCK_SHIFT set (whole seconds), the system's clock (CLOCK_REALTIME, as
//   clock_gettime, gettimeofday and time give it) reads that much later in the program, and
//   in the port-writes.log lines too, so a test can run the program across a chosen local
//   midnight. The clocks that never go back are not shifted.
// Every other call goes straight to the next definition (the C library, or the sanitizer
// runtime's interceptor in a sanitizer build). The library is built without sanitizers, so it
// can be preloaded into both builds (a GCC AddressSanitizer program then needs
// ASAN_OPTIONS=verify_asan_link_order=0, as the runtime no longer comes first).
// The wrappers below define open and friends themselves; fortified inline versions would clash.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char* kPortPath = "/dev/port";
constexpr const char* kParportRoot = "/proc/sys/dev/parport";
constexpr const char* kLogName = "port-writes.log";

// The stand-in file, once opened: pwrite recognises it by device and inode, so a descriptor
// closed and reused for another file is never mistaken for it.
bool g_haveStandIn = false;
dev_t g_standInDev = 0;
ino_t g_standInIno = 0;

// The next definition of a function, looked up once (a plain pointer, no guard of a
// function-local static, so the library needs nothing beyond the C library).
template <typename Function>
Function Next(Function& cached, const char* name) {
  if (!cached) cached = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return cached;
}

using OpenFn = int (*)(const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using OpenatFn = int (*)(int, const char*, int, ...);
using Openat2Fn = int (*)(int, const char*, int);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using OpendirFn = DIR* (*)(const char*);

OpenFn g_open = nullptr, g_open64 = nullptr;
Open2Fn g_open_2 = nullptr, g_open64_2 = nullptr;
OpenatFn g_openat = nullptr, g_openat64 = nullptr;
Openat2Fn g_openat_2 = nullptr, g_openat64_2 = nullptr;
PwriteFn g_pwrite = nullptr;
Pwrite64Fn g_pwrite64 = nullptr;
OpendirFn g_opendir = nullptr;
using ClockGettimeFn = int (*)(clockid_t, struct timespec*);
ClockGettimeFn g_clock_gettime = nullptr;

// The shift of the system's clock, read once.
long long g_shift = 0;
bool g_shiftRead = false;
long long Shift() {
  if (!g_shiftRead) {
    const char* text = getenv("KORVEL_E2E_CLOCK_SHIFT");
    g_shift = text ? atoll(text) : 0;
    g_shiftRead = true;
  }
  return g_shift;
}

bool NeedsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

bool IsPort(const char* path) { return path && strcmp(path, kPortPath) == 0; }

int OpenStandIn(int flags) {
  char path[4096];
  if (!getcwd(path, sizeof path - sizeof "/port-writes.log")) return -1;
  strcat(path, "/");
  strcat(path, kLogName);
  const int fd =
      Next(g_open, "open")(path, O_WRONLY | O_CREAT | O_APPEND | (flags & O_CLOEXEC), 0644);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    g_standInDev = st.st_dev;
    g_standInIno = st.st_ino;
    g_haveStandIn = true;
  }
  return fd;
}

bool IsStandIn(int fd) {
  if (!g_haveStandIn) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == g_standInDev && st.st_ino == g_standInIno;
}

ssize_t RecordWrites(int fd, const void* data, size_t size, off_t offset) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    char line[96];
    const int n =
        snprintf(line, sizeof line, "%lld.%03ld %d %lld %u\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000000L, static_cast<int>(getpid()),
                 static_cast<long long>(offset) + static_cast<long long>(i),
                 static_cast<unsigned>(bytes[i]));
    // One write of a whole line to a file opened for appending: lines of two processes
    // never interleave.
    if (n <= 0 || write(fd, line, static_cast<size_t>(n)) != n) return -1;
  }
  return static_cast<ssize_t>(size);
}

int ModeArgument(int flags, va_list args) { return NeedsMode(flags) ? va_arg(args, int) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_open, "open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_open64, "open64")(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_open_2, "__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_open64_2, "__open64_2")(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_openat, "openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_openat64, "openat64")(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) {
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_openat_2, "__openat_2")(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
  if (IsPort(path)) return OpenStandIn(flags);
  return Next(g_openat64_2, "__openat64_2")(dirfd, path, flags);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (IsStandIn(fd)) return RecordWrites(fd, data, size, offset);
  return Next(g_pwrite, "pwrite")(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (IsStandIn(fd)) return RecordWrites(fd, data, size, static_cast<off_t>(offset));
  return Next(g_pwrite64, "pwrite64")(fd, data, size, offset);
}

int clock_gettime(clockid_t id, struct timespec* ts) {
  const int result = Next(g_clock_gettime, "clock_gettime")(id, ts);
  if (result == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) ts->tv_sec += Shift();
  return result;
}

int gettimeofday(struct timeval* tv, void*) {
  struct timespec now;
  const int result = clock_gettime(CLOCK_REALTIME, &now);
  if (result == 0) {
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = now.tv_nsec / 1000;
  }
  return result;
}

time_t time(time_t* out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (out) *out = now.tv_sec;
  return now.tv_sec;
}

DIR* opendir(const char* path) {
  if (strcmp(path, kParportRoot) == 0) {
    errno = ENOENT;
    return nullptr;
  }
  return Next(g_opendir, "opendir")(path);
}

}  // extern "C"
