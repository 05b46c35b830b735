// The harness itself, driven with small /bin/sh programs, so that a fault in the harness
// (a key sent in the wrong mode, a lost last line, a restored terminal that is not) shows
// up here and not as a puzzling failure of a Korvel scenario.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pty_harness.h"

namespace korvel::e2e {
namespace {

using namespace std::chrono_literals;

// Runs short /bin/sh scripts on a pty through PtyHarness and compares what the harness reports
// with what the script is bound to do. A test prepares files if it needs them, starts a script,
// waits for a text that marks a known point, and then sends keys, signals or a new size. Scripts
// that must stay alive end in a read or a loop, so that the test decides when they finish. Results
// come back as screen text, as the exit status or, where the screen cannot serve, as files in the
// harness's directory.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override { KORVEL_E2E_REQUIRE_PREREQUISITES(); }

  // Starts /bin/sh -c script in the harness.
  void StartShell(PtyHarness& h, const std::string& script,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyHarness::Options options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    options.env = std::move(env);
    // A fatal assertion in a helper returns from the helper alone: after a failed start the
    // failure is recorded, but the calling test runs on to its next check.
    ASSERT_TRUE(h.Start(options)) << h.Error();
  }
};

TEST_F(HarnessTest, ReadsTextAndColoursOfTheScreen) {
  PtyHarness h;
  // The octal bytes are the UTF-8 forms of the two corner glyphs. Row 1 becomes RED in columns
  // 0-2, REV in 4-6 and the corners around K in 8-10; the final read keeps the shell alive while
  // the cells are examined.
  StartShell(h,
             "printf 'hello\\n\\033[31;47mRED\\033[0m \\033[7mREV\\033[0m "
             "\\342\\224\\214K\\342\\224\\220'; "
             "read x");
  // This is the last text printed, so once it is there the earlier text and colours have been
  // processed too.
  ASSERT_TRUE(h.WaitForText("┌K┐")) << h.Dump();
  EXPECT_EQ(h.Row(0).substr(0, 5), "hello");
  EXPECT_EQ(static_cast<int>(h.Row(1).size()), 80 + 2 * 2);  // two 3-byte glyphs in 80 cells
  auto red = h.Find("RED");
  ASSERT_TRUE(red);
  EXPECT_EQ(red->row, 1);
  EXPECT_EQ(red->col, 0);
  Cell r = h.CellAt(1, 0);
  EXPECT_EQ(r.text, "R");
  // SGR 31 and 47 select palette entries 1 and 7: the last digit is the colour index.
  EXPECT_EQ(r.fg.index, 1);
  EXPECT_FALSE(r.fg.isDefault);
  EXPECT_EQ(r.bg.index, 7);
  Cell plain = h.CellAt(1, 3);
  EXPECT_TRUE(plain.fg.isDefault);
  EXPECT_TRUE(plain.bg.isDefault);
  Cell rev = h.CellAt(1, 4);
  EXPECT_TRUE(rev.reverse);
  // Reverse video leaves the stored colours as they were and sets a flag; the swap shows up in
  // ShownBg.
  EXPECT_EQ(rev.ShownBg(), rev.fg);
  EXPECT_EQ(h.Find("K┐")->col, 9);  // columns count glyphs, not bytes
  // Enter sends a carriage return, which the terminal's input mode turns into the newline that
  // read waits for. A complete line makes read, and so the shell, end with 0.
  h.Send("\r");
  auto status = h.WaitExit();
  ASSERT_TRUE(status) << h.Dump();
  EXPECT_EQ(*status, ExitedWith(0));
}

TEST_F(HarnessTest, ReportsTheExitStatusAndTheLastOutput) {
  struct Case {
    const char* script;
    ExitStatus expected;
  };
  // In the second script $$ is the shell's own pid, so it dies by a signal and has no exit code.
  // Both scripts end right after printing, which leaves their output to be collected around the
  // time of exit.
  for (const Case& c : {Case{"echo last words; exit 3", ExitedWith(3)},
                        Case{"echo last words; kill -KILL $$", KilledBy(SIGKILL)}}) {
    PtyHarness h;
    StartShell(h, c.script);
    auto status = h.WaitExit();
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(*status, c.expected) << c.script;
    EXPECT_TRUE(h.Contains("last words")) << c.script << "\n" << h.Dump();
  }
}

TEST_F(HarnessTest, WaitingEndsAtTheTimeoutOrWhenTheProgramEnds) {
  {
    PtyHarness h;
    StartShell(h, "echo started; read x");
    const auto start = std::chrono::steady_clock::now();
    // The program is alive but silent, so nothing except the timeout can end this wait; the steady
    // clock keeps the measurement free of clock changes.
    EXPECT_FALSE(h.WaitForText("never shown", 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(h.Running());
    EXPECT_FALSE(h.WaitExit(100ms).has_value());
  }
  {
    PtyHarness h;
    StartShell(h, "echo bye");
    const auto start = std::chrono::steady_clock::now();
    // The shell ends at once, so the wait has to notice that and give up early. The 2 s bound lies
    // far enough below the 5 s timeout to tell the two apart.
    EXPECT_FALSE(h.WaitForText("never shown", 5000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_TRUE(h.Contains("bye"));
  }
}

TEST_F(HarnessTest, WaitQuietReturnsOnceAnUpdateIsComplete) {
  PtyHarness h;
  StartShell(h, "printf 'first '; printf 'burst\\n'; sleep 0.5; echo second; read x");
  ASSERT_TRUE(h.WaitForText("first"));
  // The arguments are the quiet time and the overall limit. Both are shorter than the script's 0.5
  // s pause, so the wait can finish between the burst and the second line.
  EXPECT_TRUE(h.WaitQuiet(100ms, 400ms));
  EXPECT_TRUE(h.Contains("first burst")) << h.Dump();
  EXPECT_FALSE(h.Contains("second")) << h.Dump();
  EXPECT_FALSE(h.WaitQuiet(1000ms, 800ms));  // "second" comes within the quiet time
  EXPECT_TRUE(h.Contains("second")) << h.Dump();
}

// Press() sends what an xterm sends in the mode the program chose (DECCKM), and Ctrl()
// gives the control byte.
TEST_F(HarnessTest, SendsKeysAsTheTerminalWould) {
  struct Case {
    const char* setup;
    Key key;
    const char* bytes;  // as od -An -tx1 prints them
  };
  const Case cases[] = {
      {"true", Key::Up, "1b 5b 41"},
      {"printf '\\033[?1h'", Key::Up, "1b 4f 41"},
      {"true", Key::F10, "1b 5b 32 31 7e"},
      {"true", Key::Esc, "1b"},
  };
  for (const Case& c : cases) {
    PtyHarness h;
    // A list of n bytes is 3n - 1 characters long, so (length + 1) / 3 gives n, and one more is
    // added for the Ctrl+E byte. "1b 5b 41" has 8 characters: 9 / 3 + 1 = 4 bytes for head to
    // read.
    const std::string count = std::to_string((std::string(c.bytes).size() + 1) / 3 + 1);
    // Raw mode is set before "ready" is printed, so keys sent after that text reach head at once,
    // unedited and without echo. head stops after exactly count bytes, which lets the pipeline
    // finish and print its line.
    StartShell(h, std::string(c.setup) + "; stty raw -echo; echo ready; head -c " + count +
                      " | od -An -tx1 | tr -s ' ' | sed 's/^ //; s/^/got /'; stty sane");
    ASSERT_TRUE(h.WaitForText("ready")) << h.Dump();
    h.Press(c.key);
    // The extra byte guards the length of the key sequence: with too few bytes head keeps waiting
    // and no "got" line appears, with too many 05 no longer stands in its expected place.
    h.Send(Ctrl('e'));
    ASSERT_TRUE(h.WaitForText("got ")) << h.Dump();
    EXPECT_TRUE(h.Contains(std::string("got ") + c.bytes + " 05")) << c.bytes << "\n" << h.Dump();
    ASSERT_TRUE(h.WaitExit());
  }
}

TEST_F(HarnessTest, ResizeReachesTheProgramAndTheEmulator) {
  PtyHarness h;
  // stty size prints rows, then columns. A shell runs its trap after the current foreground
  // command ends, so the loop sleeps in short steps to answer WINCH quickly.
  StartShell(h,
             "trap 'echo \"size $(stty size)\"' WINCH; echo \"size $(stty size)\"; "
             "while :; do sleep 0.02; done");
  ASSERT_TRUE(h.WaitForText("size 25 80")) << h.Dump();
  h.Resize(20, 70);
  ASSERT_TRUE(h.WaitForText("size 20 70")) << h.Dump();
  EXPECT_EQ(h.Screen().size(), 20u);
  // Row returns bytes, which equal columns here because the script prints ASCII only.
  EXPECT_EQ(h.Row(0).size(), 70u);
  h.Resize(25, 80);
  ASSERT_TRUE(h.WaitForText("size 25 80", 2000ms)) << h.Dump();
}

TEST_F(HarnessTest, SignalsReachTheProgram) {
  {
    PtyHarness h;
    // Exit code 7 comes from the trap alone, so it tells a handled signal from a shell that was
    // simply killed.
    StartShell(h, "trap 'echo got TERM; exit 7' TERM; echo ready; while :; do sleep 0.02; done");
    ASSERT_TRUE(h.WaitForText("ready")) << h.Dump();
    h.Signal(SIGTERM);
    auto status = h.WaitExit();
    ASSERT_TRUE(status) << h.Dump();
    EXPECT_EQ(*status, ExitedWith(7));
    EXPECT_TRUE(h.Contains("got TERM")) << h.Dump();
  }
  {
    PtyHarness h;
    // exec puts sleep in the shell's place under the same pid, so the signal hits sleep itself.
    // Neither program handles SIGTERM, so there is no need to wait for a ready text first.
    StartShell(h, "exec sleep 30");
    h.Signal(SIGTERM);
    auto status = h.WaitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, KilledBy(SIGTERM));
  }
}

// The restored-terminal check sees the alternate screen, the cursor and the pty modes, and
// it fails for a program that leaves any of them behind.
TEST_F(HarnessTest, TellsWhetherTheTerminalWasRestored) {
  struct Case {
    const char* name;
    const char* leave;  // what the program does before it ends
    bool restored;
  };
  // Each failing row leaves out or reverses one step of the full clean-up, so each shows that one
  // leftover is enough for the check to fail.
  const Case cases[] = {
      {"restores everything", "printf '\\033[?25h\\033[?1049l'; stty sane", true},
      {"stays on the alternate screen", "printf '\\033[?25h'; stty sane", false},
      {"leaves the cursor hidden", "printf '\\033[?1049l\\033[?25l'; stty sane", false},
      {"leaves raw mode", "printf '\\033[?25h\\033[?1049l'", false},
  };
  for (const Case& c : cases) {
    PtyHarness h;
    // The first text goes to the primary screen before the switch, so whether it is visible tells
    // which screen is shown. head then holds the program in its full-screen state until one byte
    // arrives.
    StartShell(h, std::string("echo primary text; printf '\\033[?1049h\\033[?25l'; stty raw -echo; "
                              "echo inside; head -c 1 >/dev/null; ") +
                      c.leave);
    ASSERT_TRUE(h.WaitForText("inside")) << c.name << "\n" << h.Dump();
    EXPECT_FALSE(h.Contains("primary text")) << c.name;
    TerminalState during = h.Terminal();
    EXPECT_TRUE(during.altScreen) << c.name;
    EXPECT_FALSE(during.cursorVisible) << c.name;
    EXPECT_FALSE(during.canonical) << c.name;
    EXPECT_FALSE(during.echo) << c.name;
    // In raw mode a single byte is delivered without a newline, so this is enough to let head
    // finish and the clean-up run.
    h.Send("x");
    auto status = h.WaitExit();
    ASSERT_TRUE(status) << c.name;
    EXPECT_TRUE(h.EverUsedAltScreen()) << c.name;
    // The state is read after the program has ended, since what it leaves behind is what counts.
    EXPECT_EQ(h.Terminal().Restored(), c.restored) << c.name << ": " << h.Terminal();
    if (c.restored) {
      EXPECT_TRUE(h.Contains("primary text")) << c.name << "\n" << h.Dump();
    }
  }
}

TEST_F(HarnessTest, RunsUnprivilegedInAFreshDirectoryWithThePinnedEnvironment) {
  PtyHarness h;
  PtyHarness other;
  EXPECT_NE(h.Dir(), other.Dir());
  // Written before the start, so that the listing and cat find it. The script lists the directory
  // before it creates out.txt, so in.txt is the one name expected.
  h.WriteFile("in.txt", "from the test\n");
  StartShell(h,
             "echo \"uid $(id -u) groups $(id -G)\"; echo \"cwd $(pwd)\"; "
             "echo \"env $LANG $TERM $SHELL $EXTRA\"; echo \"files $(ls -A | tr '\\n' ' ')\"; "
             "cat in.txt; echo written > out.txt",
             {{"EXTRA", "extra-value"}, {"SHELL", "/bin/dash"}});
  ASSERT_TRUE(h.WaitExit()) << h.Dump();
  const std::string screen = h.ScreenText();
  // Started as root, the harness runs the program as the korvel-e2e user; otherwise the program
  // keeps the user of the test.
  if (geteuid() == 0) {
    struct passwd* pw = getpwnam("korvel-e2e");
    ASSERT_NE(pw, nullptr);
    ASSERT_NE(pw->pw_uid, 0u);
    // setgroups(0) leaves the user's own group only.
    EXPECT_TRUE(h.Contains("uid " + std::to_string(pw->pw_uid) + " groups " +
                           std::to_string(pw->pw_gid) + " "))
        << screen;
    EXPECT_FALSE(h.Contains("uid 0 ")) << screen;
  } else {
    // The blank after the number keeps uid 100 from matching a printed 1000.
    EXPECT_TRUE(h.Contains("uid " + std::to_string(getuid()) + " ")) << screen;
  }
  EXPECT_TRUE(h.Contains("cwd " + h.Dir().string())) << screen;
  const std::string term = h.Contains("xterm-256color") ? "xterm-256color" : "xterm";
  EXPECT_TRUE(h.Contains("env C.UTF-8 " + term + " /bin/dash extra-value")) << screen;
  EXPECT_TRUE(h.Contains("files in.txt ")) << screen;
  EXPECT_TRUE(h.Contains("from the test")) << screen;
  EXPECT_EQ(h.ReadFile("out.txt"), "written\n");
}

// While reading is stopped the program's output waits in the pty and the program's writes
// block once it is full; BytesRead counts what comes when reading resumes.
TEST_F(HarnessTest, StoppedReadingHoldsTheOutputBackUntilResumed) {
  PtyHarness h;
  // done.txt is written after the whole 100000 bytes have gone to the pty, so its absence shows
  // that the writer is still blocked.
  StartShell(h,
             "echo ready; read x; head -c 100000 /dev/zero | tr '\\0' x; echo written > done.txt; "
             "echo; echo end");
  ASSERT_TRUE(h.WaitForText("ready")) << h.Dump();
  // Output still on its way after "ready" must be counted before the starting value is taken, or
  // it would look like reading during the stop.
  ASSERT_TRUE(h.WaitQuiet());
  const uint64_t before = h.BytesRead();
  h.StopReading();
  h.Send("\r");
  EXPECT_FALSE(h.WaitFor([&] { return h.ReadFile("done.txt").has_value(); }, 500ms))
      << "the writer did not block on a pty that is not read";
  EXPECT_EQ(h.BytesRead(), before);
  EXPECT_TRUE(h.Running());
  h.ResumeReading();
  ASSERT_TRUE(h.WaitExit()) << h.Dump();
  EXPECT_TRUE(h.ReadFile("done.txt").has_value());
  // A lower bound, because line ends and the closing text are counted as well.
  EXPECT_GE(h.BytesRead() - before, 100000u);
  EXPECT_TRUE(h.Contains("end")) << h.Dump();
}

// Suspended output (TCOOFF) holds the program's writes until TCOON, as a terminal's XOFF does.
TEST_F(HarnessTest, SuspendedOutputComesWhenResumed) {
  PtyHarness h;
  StartShell(h, "echo ready; read x; echo after-resume; read y");
  ASSERT_TRUE(h.WaitForText("ready")) << h.Dump();
  ASSERT_TRUE(h.SuspendOutput()) << h.Error();
  // Suspending holds back output only: the shell still receives this line and goes on to its echo,
  // which must stay unseen until the resume.
  h.Send("\r");
  EXPECT_FALSE(h.WaitForText("after-resume", 500ms)) << h.Dump();
  ASSERT_TRUE(h.ResumeOutput()) << h.Error();
  EXPECT_TRUE(h.WaitForText("after-resume")) << h.Dump();
  h.Send("\r");
  EXPECT_TRUE(h.WaitExit()) << h.Dump();
}

// HangUp closes the pty: the program gets SIGHUP, may run on, and can still be signalled.
TEST_F(HarnessTest, HangUpSendsSighupAndTheProgramMayRunOn) {
  PtyHarness h;
  // The trap reports through a file because the screen is out of reach once the pty is closed.
  // Having a trap also replaces the default action of SIGHUP, which would end the shell.
  StartShell(h, "trap 'echo hup > hup.txt' HUP; echo ready; while :; do sleep 0.02; done");
  ASSERT_TRUE(h.WaitForText("ready")) << h.Dump();
  h.HangUp();
  EXPECT_TRUE(h.HungUp());
  EXPECT_TRUE(h.WaitFor([&] { return h.ReadFile("hup.txt").has_value(); })) << "no SIGHUP";
  EXPECT_TRUE(h.Running());
  h.Signal(SIGTERM);
  const auto status = h.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, KilledBy(SIGTERM));
}

// Standard input and output from and to files and standard error into a pipe, the pty still
// the controlling terminal; a second harness runs in the first one's directory and leaves it.
TEST_F(HarnessTest, RedirectsTheStandardFilesAndSharesADirectory) {
  PtyHarness h;
  h.WriteFile("in.txt", "from a file\n");
  PtyHarness::Options options;
  options.program = "/bin/sh";
  // /dev/tty opens the controlling terminal whatever the standard files point to, so the two tty
  // tests can report on the screen while output goes to a file.
  options.args = {"-c",
                  "cat; echo to-stderr >&2; [ -t 0 ] || echo stdin-not-a-tty >/dev/tty; "
                  "[ -t 1 ] || echo stdout-not-a-tty >/dev/tty"};
  options.stdinFrom = "in.txt";
  options.stdoutTo = "out.txt";
  options.stderrToPipe = true;
  ASSERT_TRUE(h.Start(options)) << h.Error();
  const auto status = h.WaitExit();
  ASSERT_TRUE(status) << h.Dump();
  EXPECT_EQ(*status, ExitedWith(0));
  EXPECT_EQ(h.ReadFile("out.txt"), "from a file\n");
  EXPECT_EQ(h.StderrText(), "to-stderr\n");
  EXPECT_TRUE(h.Contains("stdin-not-a-tty")) << h.Dump();
  EXPECT_TRUE(h.Contains("stdout-not-a-tty")) << h.Dump();
  {
    // Built on an existing directory, this harness only borrows it. The inner block destroys it
    // before the check below, while the first harness still needs its files.
    PtyHarness second(h.Dir());
    StartShell(second, "cat out.txt");
    ASSERT_TRUE(second.WaitExit()) << second.Dump();
    EXPECT_TRUE(second.Contains("from a file")) << second.Dump();
  }
  EXPECT_TRUE(h.ReadFile("out.txt").has_value())
      << "the second harness removed the shared directory";
}

TEST_F(HarnessTest, StartFailsWithAReasonForAMissingProgram) {
  PtyHarness h;
  PtyHarness::Options options;
  // A path inside the harness's own new directory cannot exist by chance.
  options.program = h.Dir() / "no-such-program";
  EXPECT_FALSE(h.Start(options));
  EXPECT_NE(h.Error().find("execve"), std::string::npos) << h.Error();
  EXPECT_FALSE(h.Running());
}

}  // namespace
}  // namespace korvel::e2e
