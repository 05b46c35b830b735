#include "platform/linux/shell_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace korvel {

ShellProcess::ShellProcess(std::function<void()> beforeRun, std::function<void()> afterRun,
                           std::string shellPath)
    : beforeRun_(std::move(beforeRun)), afterRun_(std::move(afterRun)), shellPath_(std::move(shellPath)) {}

std::optional<std::string> ShellProcess::Run() {
  std::string shell = shellPath_;
  if (shell.empty()) {
    const char* env = std::getenv("SHELL");
    shell = (env && *env) ? env : "/bin/sh";
  }

  // The child reports a failed exec through a pipe that closes on a successful one.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return "The shell could not be started (" + std::string(strerror(errno)) + ").";

  if (beforeRun_) beforeRun_();
  // Like system(): the shell gets the keyboard's signals, the waiting program does not.
  struct sigaction ignore {}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCONT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every descriptor the program holds for the port is close-on-exec, and the caller has
    // given up any port-I/O permission before it runs the shell.
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    int e = errno;
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }

  std::optional<std::string> failure;
  if (pid < 0) {
    failure = "The shell " + shell + " could not be started (" + strerror(errno) + ").";
  } else {
    close(report[1]);
    report[1] = -1;
    int childErrno = 0;
    ssize_t n;
    do n = read(report[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof childErrno))
      failure = "The shell " + shell + " could not be started (" + strerror(childErrno) +
                "). Set SHELL to a shell that exists, or leave it unset for /bin/sh.";
  }
  close(report[0]);
  if (report[1] >= 0) close(report[1]);

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (afterRun_) afterRun_();
  return failure;
}

}  // namespace korvel
