// The shell on a real pseudo-terminal: its standard files are the terminal's device, opened
// for itself (blocking) whatever the program's own are; it has the terminal's foreground while
// it runs and gives it back; and no shell stays behind when the program is told to end or the
// terminal hangs up. The program is played by a child on a pty of its own, started as
// `korvel </dev/null >out 2>err` would be.
#include "platform/linux/shell_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/temp_dir.h"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;

// Waits for a condition, looking every few milliseconds; true when it held in time.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// True when process pid has ended (gone, or a zombie nobody has reaped).
bool Gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return stat.empty() ||
         (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

class ShellOnPty : public ::testing::Test {
 protected:
  ~ShellOnPty() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (pid_t p : pidsToKill_) kill(p, SIGKILL);
    if (master_ >= 0) close(master_);
  }

  // A shell script in the scratch directory; $D in it names that directory.
  std::string Script(const std::string& body) {
    std::string text = "#!/bin/sh\nD='" + dir_.path() + "'\n" + body + "\n";
    const std::string path = dir_.Write("shell.sh", text);
    chmod(path.c_str(), 0755);
    return path;
  }

  // Starts the program's stand-in on a new pty, which is its controlling terminal: standard
  // input from /dev/null, output and error to files. It runs a ShellProcess on the pty's
  // device with the script as the shell; `prepare` runs first (signal handlers), `before`
  // and `after` are the process's own hooks. The exit status: 0 when Run returned and the
  // terminal's foreground was the program's again, 2 when Run reported a failure, 3 when the
  // foreground was not given back (a hook may _exit with a status of its own).
  void Start(const std::string& shell, void (*prepare)() = nullptr,
             std::function<void()> before = nullptr, std::function<void()> after = nullptr,
             ShellProcess::RunWhile runWhile = nullptr) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const std::string device = ttyname(0);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(9);
      closefrom(3);  // nothing the test runner left open reaches the shell
      if (prepare) prepare();
      ShellProcess process(std::move(before), std::move(after), device, shell, std::move(runWhile));
      const ShellRun run = process.Run();
      if (!run.ok) {
        std::fprintf(stderr, "%s\n", run.problem.c_str());
        _exit(2);
      }
      const int tty = open(device.c_str(), O_RDWR | O_NOCTTY);
      _exit(tty >= 0 && tcgetpgrp(tty) == getpgrp() ? 0 : 3);
    }
  }

  // The stand-in's exit status once it has ended, or nothing after the timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 5000ms) {
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout))
      return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The number a script wrote to a file of the scratch directory (written whole by a rename).
  pid_t PidFrom(const std::string& name) {
    pid_t pid = 0;
    const bool written = WaitUntil([&] {
      std::ifstream in(dir_ / name);
      return static_cast<bool>(in >> pid) && pid > 0;
    });
    EXPECT_TRUE(written) << name
                         << " never written; stand-in's stderr: " << ReadBytes(dir_ / "err");
    if (written) pidsToKill_.push_back(pid);
    return written ? pid : 0;
  }

  TempDir dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::vector<pid_t> pidsToKill_;
};

// Writes $$ to file $1 of the scratch directory, whole.
constexpr const char* kWritePid =
    "put() { echo \"$2\" > \"$D/$1.tmp\" && mv \"$D/$1.tmp\" \"$D/$1\"; }\n";

TEST_F(ShellOnPty, TheShellsStandardFilesAreTheTerminalOpenedForItself) {
  // The shell's own descriptors (/proc/$$), its open flags, its group and the foreground.
  const std::string shell = Script(
      "r=''\n"
      "for n in 0 1 2; do r=\"$r$(readlink /proc/$$/fd/$n) \"; done\n"
      "r=\"$r$(grep '^flags' /proc/$$/fdinfo/0 | cut -f2) $$ $(cut -d' ' -f5,8 /proc/$$/stat)\"\n"
      "printf '%s\\n' \"$r\" > \"$D/record.tmp\"; mv \"$D/record.tmp\" \"$D/record\"");
  Start(shell);
  ASSERT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");

  std::istringstream record(ReadBytes(dir_ / "record"));
  std::vector<std::string> fds(3);
  for (std::string& fd : fds) record >> fd;
  std::string flags;
  long shellPid = 0, group = 0, foreground = 0;
  record >> flags >> shellPid >> group >> foreground;
  ASSERT_TRUE(record) << ReadBytes(dir_ / "record");
  EXPECT_EQ(fds[0].rfind("/dev/pts/", 0), 0u) << fds[0];
  EXPECT_EQ(fds[1], fds[0]);  // not the file the program's standard output goes to
  EXPECT_EQ(fds[2], fds[0]);  // nor its standard error
  EXPECT_EQ(std::stol(flags, nullptr, 8) & O_NONBLOCK, 0) << flags;  // a blocking descriptor
  EXPECT_EQ(group, shellPid);                                        // a process group of its own
  EXPECT_EQ(foreground, group);  // with the terminal's foreground
  EXPECT_EQ(ReadBytes(dir_ / "out"), "");
}

// The terminal's hook at an ending signal, as the program sets it.
void HangUpShellOnTerm() {
  struct sigaction sa {};
  sa.sa_handler = [](int) { ShellProcess::HangUpFromSignal(); };
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
}

TEST_F(ShellOnPty, AnEndingSignalHangsUpTheShellAndWhatItRuns) {
  // A job in the background and a command in the foreground, in the shell's group.
  Start(Script(std::string(kWritePid) + "sleep 1000 & put job $!\nput shell $$\nsleep 1000"),
        &HangUpShellOnTerm);
  const pid_t shell = PidFrom("shell"), job = PidFrom("job");
  ASSERT_GT(shell, 0);
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(WaitUntil([&] { return Gone(shell) && Gone(job); }, 2000ms));
}

TEST_F(ShellOnPty, AJobTheShellPutInTheForegroundIsHungUpToo) {
  // Job control on: the foreground command gets a process group, and the terminal, of its own.
  Start(Script(std::string(kWritePid) + "set -m\nput shell $$\nsh -c '" +
               "echo $$ > \"$0/job.tmp\"; mv \"$0/job.tmp\" \"$0/job\"; exec sleep 1000' \"$D\""),
        &HangUpShellOnTerm);
  const pid_t shell = PidFrom("shell"), job = PidFrom("job");
  ASSERT_GT(job, 0);
  ASSERT_NE(getpgid(job), getpgid(shell));
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_TRUE(WaitUntil([&] { return Gone(shell) && Gone(job); }, 2000ms));
}

TEST_F(ShellOnPty, AShellThatIgnoresTheHangUpIsKilledAfterTheGraceTime) {
  Start(Script(std::string(kWritePid) + "trap '' HUP\nput shell $$\nwhile :; do sleep 1; done"),
        &HangUpShellOnTerm);
  const pid_t shell = PidFrom("shell");
  ASSERT_GT(shell, 0);
  const auto asked = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - asked,
            std::chrono::milliseconds(ShellProcess::kHangUpGraceMs));
  EXPECT_TRUE(WaitUntil([&] { return Gone(shell); }, 2000ms));
}

// The program goes on when its terminal hangs up (SIGHUP does not end it).
void GoOnAfterHangUp() {
  signal(SIGHUP, [](int) {});
}

TEST_F(ShellOnPty, WhenTheTerminalHangsUpTheShellIsHungUpAndTheWaitReturns) {
  // A command that never reads the terminal, so the end of input does not end the shell.
  Start(Script(std::string(kWritePid) + "put shell $$\nsleep 1000"), &GoOnAfterHangUp);
  const pid_t shell = PidFrom("shell");
  ASSERT_GT(shell, 0);
  close(master_);  // the terminal goes away
  master_ = -1;
  // Run returned; the foreground cannot be given back to a terminal that is gone.
  EXPECT_EQ(WaitExit(), 3);
  EXPECT_TRUE(WaitUntil([&] { return Gone(shell); }, 2000ms));
}

// The program's loop while the shell runs: it looks at the shell between waits that each end
// by the loop's deadline (50 ms), and writes how many waits it had when the shell ended.
void LoopIn(const std::string& dir, const std::function<bool()>& ended,
            const std::function<void(int)>& wait) {
  int waits = 0;
  while (!ended()) {
    const auto before = std::chrono::steady_clock::now();
    wait(50);
    if (std::chrono::steady_clock::now() - before > 1s) _exit(8);  // a wait past the deadline
    ++waits;
  }
  std::ofstream(dir + "/waits") << waits << "\n";
}

TEST_F(ShellOnPty, TheProgramsLoopRunsWhileTheShellRuns) {
  const std::string dir = dir_.path();
  Start(Script("sleep 0.5"), nullptr, nullptr, nullptr,
        [dir](const std::function<bool()>& ended, const std::function<void(int)>& wait) {
          LoopIn(dir, ended, wait);
        });
  EXPECT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");
  int waits = 0;
  std::ifstream(dir_ / "waits") >> waits;
  // Half a second of shell in waits of at most 50 ms; the shell's end ends the loop at once.
  EXPECT_GE(waits, 8);
  EXPECT_LE(waits, 40);
}

TEST_F(ShellOnPty, WhenTheTerminalHangsUpWhileTheLoopRunsTheShellIsHungUpAndTheLoopEnds) {
  const std::string dir = dir_.path();
  Start(Script(std::string(kWritePid) + "put shell $$\nsleep 1000"), &GoOnAfterHangUp, nullptr,
        nullptr, [dir](const std::function<bool()>& ended, const std::function<void(int)>& wait) {
          LoopIn(dir, ended, wait);
        });
  const pid_t shell = PidFrom("shell");
  ASSERT_GT(shell, 0);
  close(master_);
  master_ = -1;
  EXPECT_EQ(WaitExit(), 3);
  EXPECT_TRUE(WaitUntil([&] { return Gone(shell); }, 2000ms));
  EXPECT_TRUE(std::ifstream(dir_ / "waits").good());
}

TEST_F(ShellOnPty, RunCallsTheHooksAroundTheShellAndWaitsForItWhateverItsStatus) {
  // The shell sees the screen already left, ends with a status that is not 0 (a shell's own
  // business, not a failure to run it), and Run returns only once it has ended and is reaped.
  const std::string done = dir_ / "done";
  Start(
      Script("[ -e \"$D/before\" ] && [ ! -e \"$D/after\" ] && : > \"$D/done\"\nexit 7"), nullptr,
      [this] { close(open((dir_ / "before").c_str(), O_WRONLY | O_CREAT, 0644)); },
      [this, done] {
        if (access(done.c_str(), F_OK) != 0) _exit(5);  // the shell did not run between
        if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) _exit(6);  // not reaped
        close(open((dir_ / "after").c_str(), O_WRONLY | O_CREAT, 0644));
      });
  EXPECT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");
  EXPECT_EQ(access(done.c_str(), F_OK), 0);
}

// The program's ignored and blocked signals, which the shell must not inherit.
void IgnoreAndBlockSignals() {
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN})
    signal(sig, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGWINCH, SIGCHLD, SIGUSR1}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

TEST_F(ShellOnPty, TheShellStartsWithNoSignalIgnoredOrBlockedAndNoDescriptorOfTheProgram) {
  // The listing is made by a child of the shell that redirects its own output, so the
  // shell's descriptors at that moment are what it was started with (and the script it reads).
  // The signal masks are read by the shell itself, with builtins: a shell blocks every signal
  // for a moment while it starts a child, which a child reading them would see.
  Start(Script("while read -r key value; do case $key in SigBlk:|SigIgn:) echo \"$key $value\";; "
               "esac; done < /proc/$$/status > \"$D/signals\"\n"
               "sh -c 'ls -l /proc/$1/fd > \"$2\"' list $$ \"$D/fds\""),
        &IgnoreAndBlockSignals);
  ASSERT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");
  std::istringstream signals(ReadBytes(dir_ / "signals"));
  std::string name, blocked, ignored;
  signals >> name >> blocked >> name >> ignored;
  ASSERT_TRUE(signals) << ReadBytes(dir_ / "signals");
  EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u) << "blocked: " << blocked;
  const unsigned long long ignoredMask = std::stoull(ignored, nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN})
    EXPECT_EQ(ignoredMask & (1ull << (sig - 1)), 0u) << strsignal(sig) << " still ignored";
  // Standard input, output and error on the terminal; any other descriptor is the script.
  std::istringstream fds(ReadBytes(dir_ / "fds"));
  std::string line;
  int standard = 0;
  while (std::getline(fds, line)) {
    if (line.find(" -> ") == std::string::npos) continue;  // ls's "total" line
    const std::string fd = line.substr(0, line.find(" ->"));
    const std::string number = fd.substr(fd.rfind(' ') + 1);
    const std::string target = line.substr(line.find("-> ") + 3);
    if (number == "0" || number == "1" || number == "2") {
      EXPECT_EQ(target.rfind("/dev/pts/", 0), 0u) << line;
      ++standard;
    } else {
      EXPECT_EQ(target, dir_ / "shell.sh") << "a descriptor the shell should not have: " << line;
    }
  }
  EXPECT_EQ(standard, 3) << ReadBytes(dir_ / "fds");
}

// The shell from $SHELL when none is given; with SHELL empty or unset, /bin/sh.
std::string g_shellVariable;
void SetShellVariable() { setenv("SHELL", g_shellVariable.c_str(), 1); }

TEST_F(ShellOnPty, WithoutAPathTheShellComesFromTheEnvironment) {
  g_shellVariable = Script(": > \"$D/ran\"");
  Start("", &SetShellVariable);
  EXPECT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");
  EXPECT_EQ(access((dir_ / "ran").c_str(), F_OK), 0);
}

TEST_F(ShellOnPty, WithSHELLEmptyTheShellIsBinSh) {
  g_shellVariable = "";
  Start("", &SetShellVariable);
  // An interactive /bin/sh on the terminal: it takes what is typed there.
  const std::string command = "echo $0 > '" + dir_.path() + "/ran'; exit\r";
  ASSERT_EQ(write(master_, command.data(), command.size()), static_cast<ssize_t>(command.size()));
  EXPECT_EQ(WaitExit(), 0) << ReadBytes(dir_ / "err");
  EXPECT_EQ(ReadBytes(dir_ / "ran"), "/bin/sh\n");
}

TEST(ShellProcess, AShellThatCannotBeRunIsSaidAndTheScreenComesBack) {
  TempDir dir;
  const std::string notExecutable = dir.Write("plain.txt", "echo hello\n");
  struct Case {
    std::string shell;
    int error;
  } cases[] = {
      {dir / "missing-shell", ENOENT},
      {notExecutable, EACCES},
      {dir.path(), EACCES},  // a directory
  };
  for (const Case& c : cases) {
    int before = 0, after = 0;
    ShellProcess shell([&] { ++before; }, [&] { ++after; }, "", c.shell);
    const ShellRun run = shell.Run();
    ASSERT_FALSE(run.ok) << c.shell;
    EXPECT_EQ(run.problem,
              "The shell " + c.shell + " could not be started (" + strerror(c.error) +
                  "). Set SHELL to a shell that exists, or leave it unset for /bin/sh.");
    EXPECT_EQ(before, 1) << c.shell;
    EXPECT_EQ(after, 1) << c.shell;
  }
}

TEST(ShellProcess, ATerminalThatCannotBeOpenedIsSaidAndTheScreenComesBack) {
  int before = 0, after = 0;
  ShellProcess shell([&] { ++before; }, [&] { ++after; }, "/nonexistent/pts/7", "/bin/sh");
  const ShellRun run = shell.Run();
  ASSERT_FALSE(run.ok);
  EXPECT_NE(run.problem.find("the terminal /nonexistent/pts/7 could not be opened"),
            std::string::npos)
      << run.problem;
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace korvel::test
