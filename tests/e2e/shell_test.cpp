// The shell of Ctrl+L in the real program: interactive on the terminal even when Korvel's own
// standard error is not the terminal, and never left behind: SIGTERM ends Korvel and the shell
// with what it runs, and a terminal that hangs up ends the shell while Korvel goes on.
#include <signal.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

class ShellTest : public KorvelTest {
 protected:
  // Korvel with SHELL=/bin/sh; stderrElsewhere: its standard error into a pipe, as
  // `korvel 2>file`.
  void StartWithShell(bool stderrElsewhere) {
    WriteQuietSetup();
    PtyHarness::Options options;
    options.program = binary_;
    options.env = {{"SHELL", "/bin/sh"}};
    options.stderrToPipe = stderrElsewhere;
    ASSERT_TRUE(h_.Start(options)) << h_.Error();
    ASSERT_TRUE(WindowShown());
  }
  // Ctrl+L, then the shell's prompt on the screen.
  ::testing::AssertionResult ShellPrompt() {
    h_.Send(Ctrl('l'));
    if (h_.WaitFor(
            [&] { return !h_.Contains("Send Next") && (h_.Contains("$ ") || h_.Contains("# ")); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no shell prompt\n" << h_.Dump();
  }
  // The number a command of the shell wrote to a file of the scratch directory.
  long PidFrom(const std::string& name) {
    long pid = 0;
    h_.WaitFor([&] {
      const std::string text = h_.ReadFile(name).value_or("");
      return !text.empty() && text.back() == '\n' && (pid = std::stol(text)) > 0;
    });
    return pid;
  }
  // True once process pid has ended (gone, or a zombie nobody reaps).
  static bool Gone(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return stat.empty() ||
           (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
  }
  void TearDown() override {
    for (long pid : {shell_, job_})
      if (pid > 0 && !Gone(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
  }

  long shell_ = 0, job_ = 0;
};

TEST_F(ShellTest, TheShellIsInteractiveOnTheTerminalWhenKorvelsStderrIsNot) {
  ASSERT_NO_FATAL_FAILURE(StartWithShell(true));
  ASSERT_TRUE(ShellPrompt());
  h_.Type("readlink /proc/$$/fd/2 | sed 's/^/err=/'\r");
  ASSERT_TRUE(h_.WaitForText("err=/dev/pts/")) << h_.Dump();
  h_.Type("echo shell-$((6*7)) >&2\r");
  ASSERT_TRUE(h_.WaitForText("shell-42")) << h_.Dump();
  h_.Type("exit\r");
  EXPECT_TRUE(WindowShown());
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
  EXPECT_EQ(h_.StderrText().find("shell-42"), std::string::npos);
}

TEST_F(ShellTest, SigtermWhileTheShellRunsLeavesNoShellAndNoJobBehind) {
  ASSERT_NO_FATAL_FAILURE(StartWithShell(false));
  ASSERT_TRUE(ShellPrompt());
  // A command in the foreground, in a process group of its own (the shell's job control).
  h_.Type("echo $$ > shell.pid; sh -c 'echo $$ > job.pid; exec sleep 1000'\r");
  shell_ = PidFrom("shell.pid");
  job_ = PidFrom("job.pid");
  ASSERT_GT(shell_, 0) << h_.Dump();
  ASSERT_GT(job_, 0) << h_.Dump();
  h_.Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(KilledBy(SIGTERM)));  // after giving everything back
  EXPECT_TRUE(h_.WaitFor([&] { return Gone(shell_) && Gone(job_); }))
      << "shell " << (Gone(shell_) ? "gone" : "left") << ", job " << (Gone(job_) ? "gone" : "left");
  EXPECT_TRUE(TerminalRestored());
}

TEST_F(ShellTest, AHangUpWhileTheShellRunsEndsTheShellAndKorvelGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartWithShell(false));
  ASSERT_TRUE(ShellPrompt());
  // The shell becomes a command that never reads the terminal, so no end of input ends it.
  h_.Type("echo $$ > shell.pid; exec sleep 1000\r");
  shell_ = PidFrom("shell.pid");
  ASSERT_GT(shell_, 0) << h_.Dump();
  h_.HangUp();
  EXPECT_TRUE(h_.WaitFor([&] { return Gone(shell_); })) << "the shell is still there";
  EXPECT_TRUE(h_.Running()) << "Korvel ended with its terminal";
  h_.Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(KilledBy(SIGTERM)));
}

// The schedule does not wait for the shell: events that fall due while it has the terminal are
// written in their second, nothing is drawn over the shell, and the window comes back whole.
TEST_F(ShellTest, EventsAreWrittenOnTimeWhileTheShellHasTheTerminal) {
  ReservedPortAddress port;
  ASSERT_NE(port.address(), 0) << "no free port address to reserve";
  const std::vector<Event> events = WriteSoonSchedule(5, 2, port.address());
  PtyHarness::Options options;
  options.env = {{"SHELL", "/bin/sh"}};
  ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn(options));
  ASSERT_TRUE(ShellPrompt());
  ASSERT_LT(time(nullptr), events.front().at) << "the shell came after the first event";
  h_.Type("echo in-the-shell\r");
  ASSERT_TRUE(h_.WaitForText("in-the-shell")) << h_.Dump();
  WaitForWrites(events);
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid(), port.address()));
  EXPECT_FALSE(h_.Contains("Send Next")) << "the window was drawn over the shell\n" << h_.Dump();
  h_.Type("exit\r");
  EXPECT_TRUE(WindowShown());
  EXPECT_TRUE(h_.WaitForText(TimeText(events.back().at))) << "Last Time Sent\n" << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

}  // namespace
}  // namespace korvel::e2e
