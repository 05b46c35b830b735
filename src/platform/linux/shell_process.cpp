#include "platform/linux/shell_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"
#include "platform/monotonic.h"

namespace korvel {
namespace {

// The running shell, for the signal hook: its process group (0 while none runs), Korvel's
// descriptor of the terminal (-1 when there is none), and whether the hook has hung it up.
volatile sig_atomic_t g_group = 0;
volatile sig_atomic_t g_terminalFd = -1;
volatile sig_atomic_t g_hungUp = 0;

// SIGHUP, then SIGCONT for a stopped member, to a process group: what the kernel sends when
// a terminal goes away. Async-signal-safe.
void HangUpGroup(pid_t group) {
  kill(-group, SIGHUP);
  kill(-group, SIGCONT);
}

// The shell's group, and the terminal's foreground group when that is a job the shell
// started (neither the shell's nor Korvel's own). Async-signal-safe.
void HangUpShell(pid_t group, int terminalFd) {
  HangUpGroup(group);
  if (terminalFd < 0) return;
  const pid_t foreground = tcgetpgrp(terminalFd);
  if (foreground > 0 && foreground != group && foreground != getpgrp()) HangUpGroup(foreground);
}

// What the child writes to the report pipe when it cannot run the shell; a successful exec
// closes the pipe with nothing written.
struct ChildFailure {
  int step = 0;
  int error = 0;
};
constexpr int kOpenFailed = 1, kExecFailed = 2;

[[noreturn]] void ChildFails(int reportFd, int step) {
  const ChildFailure f{step, errno};
  ssize_t ignored = write(reportFd, &f, sizeof f);
  (void)ignored;
  _exit(127);
}

// Waits for the shell to end (the child is not reaped here), one wait at a time, so that the
// owner's loop can run between them. A terminal that hangs up (its descriptor polls POLLHUP)
// hangs up the shell; a shell hung up, by that or by the signal hook, is killed with its
// group when it is still there after the grace time.
class ShellWait {
 public:
  ShellWait(pid_t pid, int tty)
      : pid_(pid), tty_(tty), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Waits at most limitMs (negative: as long as it takes) for the shell to end or the
  // terminal to hang up, and acts on what happened.
  void Wait(int limitMs) {
    if (g_hungUp && hungUpAt_ < 0) hungUpAt_ = MonotonicMs();
    int timeout = pidfd_ ? -1 : 100;  // without a pidfd the child is looked at in steps
    if (hungUpAt_ >= 0 && !killed_) {
      const long long left = hungUpAt_ + ShellProcess::kHangUpGraceMs - MonotonicMs();
      if (left <= 0) {
        kill(-pid_, SIGKILL);
        killed_ = true;
        return;
      }
      timeout = Shorter(timeout, static_cast<int>(left));
    }
    timeout = Shorter(timeout, limitMs);
    pollfd fds[2];
    nfds_t count = 0;
    if (pidfd_) fds[count++] = {pidfd_.get(), POLLIN, 0};
    const nfds_t ttyAt = count;
    const bool watchTty = tty_ >= 0 && hungUpAt_ < 0;
    if (watchTty) fds[count++] = {tty_, 0, 0};  // POLLHUP comes without being asked for
    if (poll(fds, count, timeout) > 0 && watchTty &&
        (fds[ttyAt].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      HangUpShell(pid_, tty_);
      hungUpAt_ = MonotonicMs();
    }
  }

 private:
  // The shorter of two timeouts, either of which may be negative (none).
  static int Shorter(int a, int b) { return a < 0 ? b : (b < 0 ? a : std::min(a, b)); }

  pid_t pid_;
  int tty_;
  UniqueFd pidfd_;
  long long hungUpAt_ = -1;
  bool killed_ = false;
};

}  // namespace

ShellProcess::ShellProcess(std::function<void()> beforeRun, std::function<void()> afterRun,
                           std::string terminalDevice, std::string shellPath, RunWhile runWhile)
    : beforeRun_(std::move(beforeRun)),
      afterRun_(std::move(afterRun)),
      runWhile_(std::move(runWhile)),
      terminalDevice_(std::move(terminalDevice)),
      shellPath_(std::move(shellPath)) {}

void ShellProcess::HangUpFromSignal() {
  const pid_t group = g_group;
  if (group <= 0) return;
  // The terminal's stop handler runs with SIGTSTP blocked: Korvel stops, its shell goes on.
  sigset_t blocked;
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTSTP)) return;
  HangUpShell(group, g_terminalFd);
  g_hungUp = 1;
}

ShellRun ShellProcess::Run() {
  std::string shell = shellPath_;
  if (shell.empty()) {
    const char* env = std::getenv("SHELL");
    shell = (env && *env) ? env : "/bin/sh";
  }

  // The child reports a failed open or exec through a pipe that closes on a successful exec.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return {false, "The shell could not be started (" + ErrorText(errno) + ")."};
  UniqueFd reportRead(report[0]), reportWrite(report[1]);

  // Korvel's own descriptor of the terminal, to hand the foreground to the shell and take it
  // back, and to see the terminal hang up. The shell opens the device for itself; without a
  // device it keeps Korvel's standard files, and standard input stands for the terminal.
  const std::string& device = terminalDevice_;
  UniqueFd ttyOwner(!device.empty()
                        ? open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                        : (isatty(0) ? fcntl(0, F_DUPFD_CLOEXEC, 3) : -1));
  const int tty = ttyOwner.get();
  const bool foreground = tty >= 0 && tcgetpgrp(tty) == getpgrp();

  if (beforeRun_) beforeRun_();
  // Signals wait while the child is made, so none reaches it with Korvel's handlers; then
  // SIGTTOU stays blocked, so Korvel may give the foreground away and take it back.
  sigset_t all, oldMask, noTtou;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &oldMask);
  noTtou = oldMask;
  sigaddset(&noTtou, SIGTTOU);

  const pid_t pid = fork();
  if (pid == 0) {
    // The child never returns from here (it runs the shell or _exits), so no owner's
    // destructor runs in it.
    reportRead.reset();
    setpgid(0, 0);
    int fd = -1;
    if (!device.empty()) {
      fd = open(device.c_str(), O_RDWR | O_NOCTTY);  // blocking, and the shell's alone
      if (fd < 0) ChildFails(reportWrite.get(), kOpenFailed);
    }
    if (foreground) tcsetpgrp(fd >= 0 ? fd : tty, getpid());  // SIGTTOU is blocked
    if (fd >= 0) {
      for (int target = 0; target < 3; ++target)
        if (dup2(fd, target) < 0) ChildFails(reportWrite.get(), kOpenFailed);
      if (fd > 2) close(fd);
    }
    for (int sig :
         {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCONT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every descriptor the program holds for the port is close-on-exec, and the caller has
    // given up any port-I/O permission before it runs the shell.
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    ChildFails(reportWrite.get(), kExecFailed);
  }
  const int forkError = errno;
  sigprocmask(SIG_SETMASK, &noTtou, nullptr);

  ShellRun run{true, {}};
  const auto fail = [&run](std::string problem) { run = {false, std::move(problem)}; };
  std::exception_ptr escaped;
  if (pid < 0) {
    fail("The shell " + shell + " could not be started (" + ErrorText(forkError) + ").");
  } else {
    setpgid(pid, pid);
    if (foreground) tcsetpgrp(tty, pid);
    g_terminalFd = tty;
    g_hungUp = 0;
    g_group = pid;
    reportWrite.reset();
    ChildFailure childFailure;
    ssize_t n;
    do n = read(reportRead.get(), &childFailure, sizeof childFailure);
    while (n < 0 && errno == EINTR);
    ShellWait shellWait(pid, tty);
    if (runWhile_) {
      try {
        runWhile_([&shellWait] { return shellWait.Ended(); },
                  [&shellWait](int timeoutMs) { shellWait.Wait(timeoutMs); });
      } catch (...) {
        // The program is ending from inside its loop: the shell ends with it, and the
        // terminal is given back before the end goes on.
        escaped = std::current_exception();
        HangUpShell(pid, tty);
        g_hungUp = 1;
      }
    }
    while (!shellWait.Ended()) shellWait.Wait(-1);  // also after a loop that quit
    g_group = 0;  // before the reaping, after which the number may be another process's
    g_terminalFd = -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (foreground) tcsetpgrp(tty, getpgrp());
    if (n == static_cast<ssize_t>(sizeof childFailure)) {
      if (childFailure.step == kOpenFailed)
        fail("The shell could not be started: the terminal " + device + " could not be opened (" +
             ErrorText(childFailure.error) + ").");
      else
        fail("The shell " + shell + " could not be started (" + ErrorText(childFailure.error) +
             "). Set SHELL to a shell that exists, or leave it unset for /bin/sh.");
    }
  }
  reportRead.reset();
  reportWrite.reset();
  ttyOwner.reset();
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  if (afterRun_) afterRun_();
  if (escaped) std::rethrow_exception(escaped);
  return run;
}

}  // namespace korvel
