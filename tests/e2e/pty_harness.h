#pragma once
// Runs a program in a pseudo-terminal and reads its screen through libvterm, as a person at
// an 80 x 25 xterm would see it.
//
// The program gets a fresh scratch directory as its working directory, a small pinned
// environment (LANG=C.UTF-8, TERM=xterm-256color, SHELL=/bin/sh, HOME = the scratch
// directory) and, when the tests run as root, the unprivileged user "korvel-e2e", so that
// nothing it does can reach real hardware. Every wait is for a screen condition (or the
// program's end) with a timeout; nothing sleeps for a fixed time.
//
// Prerequisites (a pseudo-terminal, the terminal description, the unprivileged user, the
// program itself) are checked by Prerequisites(); KORVEL_E2E_REQUIRE_PREREQUISITES() turns a
// missing one into a failure under CI=true and into a skip elsewhere.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

namespace korvel::e2e {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{5000};

// ----- Keys as a terminal sends them -----------------------------------------------------
// Plain bytes; Press() below sends cursor and function keys in whatever mode the program
// has put the terminal in (ESC [ A or ESC O A), as a real xterm does.
std::string Ctrl(char letter);  // Ctrl('e') is "\x05"
std::string Alt(char letter);   // Esc prefix, as xterm sends Alt+letter
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";

// clang-format off
enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Enter, Tab, Esc,
                 Backspace, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };
// clang-format on

// ----- Screen -----------------------------------------------------------------------------
struct Colour {
  bool isDefault = true;  // the terminal's default foreground/background
  int index = -1;         // palette index 0..255, or -1 for a direct RGB colour
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Colour&) const = default;
};

struct Cell {
  std::string text;  // UTF-8; " " for an empty cell; "" for the right half of a wide glyph
  Colour fg, bg;     // as set by SGR; reverse video is NOT applied (see reverse)
  bool bold = false;
  bool reverse = false;
  // The colours a viewer sees: fg/bg swapped under reverse video.
  Colour ShownFg() const { return reverse ? bg : fg; }
  Colour ShownBg() const { return reverse ? fg : bg; }
};

struct Position {
  int row = -1, col = -1;
};

// How the program left (or is leaving) the terminal.
struct TerminalState {
  bool altScreen = false;     // the alternate screen is in use
  bool cursorVisible = true;  // DECTCEM
  bool canonical = true;      // the pty's ICANON (line editing) flag
  bool echo = true;           // the pty's ECHO flag
  bool Restored() const { return !altScreen && cursorVisible && canonical && echo; }
};
std::ostream& operator<<(std::ostream& out, const TerminalState& state);

struct ExitStatus {
  bool exited = false;  // normal exit: code is valid
  int code = -1;
  int signal = 0;  // killed by this signal
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
inline ExitStatus ExitedWith(int code) { return {true, code, 0}; }
inline ExitStatus KilledBy(int signal) { return {false, -1, signal}; }

// ----- Prerequisites ----------------------------------------------------------------------
// An empty text when everything the harness needs is there; otherwise what is missing.
// Creates the unprivileged user when running as root and it does not exist yet.
std::string Prerequisites();
// The korvel binary, copied once per test process to a directory the run user can reach.
// Empty, with a reason in *why, when it cannot be staged.
std::filesystem::path StagedKorvel(std::string* why = nullptr);
// The /dev/port stand-in (port_shim.cpp), staged beside the binary for LD_PRELOAD.
std::filesystem::path StagedPortShim(std::string* why = nullptr);
// How many bytes a fresh pty holds for a reader that does not read (the most over a few
// write sizes): what a program can have written before its terminal stopped taking output.
size_t PtyBufferCapacity();
// True when the environment says CI=true.
bool UnderCi();

// Fails (CI=true) or skips (elsewhere) the current test when a prerequisite is missing.
// Use in SetUp() or at the top of a test body.
#define KORVEL_E2E_REQUIRE(missing)                                                          \
  do {                                                                                       \
    const std::string korvel_e2e_missing_ = (missing);                                       \
    if (!korvel_e2e_missing_.empty()) {                                                      \
      if (::korvel::e2e::UnderCi()) {                                                        \
        GTEST_FAIL() << "end-to-end prerequisite missing under CI: " << korvel_e2e_missing_; \
      } else {                                                                               \
        GTEST_SKIP() << "end-to-end prerequisite missing: " << korvel_e2e_missing_;          \
      }                                                                                      \
    }                                                                                        \
  } while (0)
#define KORVEL_E2E_REQUIRE_PREREQUISITES() KORVEL_E2E_REQUIRE(::korvel::e2e::Prerequisites())

// ----- The harness ------------------------------------------------------------------------
class PtyHarness {
 public:
  struct Options {
    std::filesystem::path program;
    std::vector<std::string> args;                         // argv[1..]
    std::vector<std::pair<std::string, std::string>> env;  // added to / replacing the pinned ones
    int rows = 25;
    int cols = 80;
    // Standard input from, and standard output to, a file instead of the terminal (a
    // relative path is taken in the scratch directory; output files are created or
    // truncated, owned by the run user). The pty stays the controlling terminal, /dev/tty.
    std::string stdinFrom;
    std::string stdoutTo;
    // Standard error into a pipe the harness reads (StderrText) instead of the terminal.
    bool stderrToPipe = false;
  };

  // Creates the scratch directory (owned by the run user). Check Error() if Start fails.
  PtyHarness();
  // Runs its program in another harness's scratch directory, which it leaves in place.
  explicit PtyHarness(const std::filesystem::path& sharedDir);
  // Kills a program still running (SIGKILL), reaps it and removes the scratch directory.
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Accessors
  const std::filesystem::path& Dir() const { return dir_; }
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !status_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // Files in the scratch directory, owned by the run user; WriteFile dates its file an hour
  // back.
  void WriteFile(const std::string& name, std::string_view content) const;
  std::optional<std::string> ReadFile(const std::string& name) const;

  // Starts the program. False (with Error()) when the pty, fork or exec fails.
  bool Start(const Options& options);

  // Input
  void Send(std::string_view bytes);
  void Press(Key key);
  void Type(std::string_view utf8Text) { Send(utf8Text); }
  // A left click at a cell (0-based), reported in whatever mouse mode the program has
  // switched on; nothing is sent when it has switched none on, as with a real terminal.
  void Click(int row, int col);
  void Click(Position at) { Click(at.row, at.col); }

  // Screen: rows as UTF-8 text (right halves of wide glyphs left out), cells with colours.
  std::string Row(int row) const;
  std::vector<std::string> Screen() const;
  std::string ScreenText() const;  // all rows joined by '\n'
  std::string Dump() const;        // the screen in a frame, for failure messages
  Cell CellAt(int row, int col) const;
  Position Cursor() const;
  // The first position of text on the screen (by row), or nullopt.
  std::optional<Position> Find(std::string_view text) const;
  // Every position of text, by row then column. Columns count cells (wide glyphs count one).
  std::vector<Position> FindAll(std::string_view text) const;
  bool Contains(std::string_view text) const { return Find(text).has_value(); }

  // Waiting. Each reads the program's output while it waits; true when the condition held
  // before the timeout. When the program ends, the output it left is read and the condition
  // is checked once more.
  bool WaitFor(const std::function<bool()>& condition, Millis timeout = kDefaultTimeout);
  bool WaitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  bool WaitForTextGone(std::string_view text, Millis timeout = kDefaultTimeout);
  // Reads whatever output is available within `timeout` without waiting for anything
  // in particular (returns early when the program ends).
  void Pump(Millis timeout);
  // Reads until the program has sent nothing for `quiet` (a screen update is complete), or
  // until `timeout`; true when it went quiet (or ended) in time.
  bool WaitQuiet(Millis quiet = Millis(100), Millis timeout = kDefaultTimeout);

  // Output flow. While reading is stopped, the waits above take none of the program's output
  // (it piles up in the pty until the program's writes would block); they look at their
  // condition every few milliseconds and at the program's end. BytesRead counts every byte
  // taken from the program since Start.
  void StopReading() { readingStopped_ = true; }
  void ResumeReading() { readingStopped_ = false; }
  uint64_t BytesRead() const { return bytesRead_; }
  // Every byte taken from the program since Start, as it came.
  const std::string& Output() const { return output_; }
  // tcflow(TCOOFF / TCOON) on the terminal's side of the pty, as a terminal's flow control
  // (Ctrl+S, hardware handshake) does: while suspended, the program's terminal writes take
  // nothing. False (with Error()) when the terminal cannot be reached.
  bool SuspendOutput();
  bool ResumeOutput();
  // Closes the terminal's side for good, as a dropped connection does: the program's
  // terminal hangs up (SIGHUP to it, EIO/end of input on the pty). The program may go on
  // running; Signal, Running and WaitExit still work, the screen keeps what it last showed.
  void HangUp();
  bool HungUp() const { return hungUp_; }
  // What the program has written to standard error (Options::stderrToPipe) up to now.
  std::string StderrText();

  // Control
  void Resize(int rows, int cols);  // TIOCSWINSZ (the kernel sends SIGWINCH) and the emulator
  void Signal(int signal);
  // Waits for the program to end, reading its last output. nullopt on timeout.
  std::optional<ExitStatus> WaitExit(Millis timeout = kDefaultTimeout);

  // Terminal state now (while running) or as the program left it (after WaitExit).
  TerminalState Terminal() const;
  // Whether the program switched to the alternate screen at any time.
  bool EverUsedAltScreen() const { return everAltScreen_; }

 private:
  enum class Read { Data, Quiet, Ended };
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static void OnOutput(const char* bytes, size_t len, void* user);
  void WriteAll(std::string_view bytes);
  // Waits up to `timeout` for output (or the program's end) and feeds what came to the
  // emulator. Ended: no more output will come and the program has ended.
  Read ReadOnce(Millis timeout);
  // Reads until the pty is quiet for `quiet` or ends.
  void Drain(Millis quiet);
  void Reap(bool block);

  // Opens the terminal's side of the pty (not as the controlling terminal); -1 on failure.
  int OpenSlave();

  std::filesystem::path dir_;
  bool ownsDir_ = true;
  std::string error_;
  int master_ = -1;
  std::string slaveName_;
  int stderr_ = -1;  // read end of the standard-error pipe
  std::string stderrText_;
  bool readingStopped_ = false;
  bool hungUp_ = false;
  uint64_t bytesRead_ = 0;
  std::string output_;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  bool eof_ = false;
  bool slaveAbsent_ = false;  // the last read found no holder of the terminal's side
  int rows_ = 25, cols_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool altScreen_ = false;
  bool everAltScreen_ = false;
  bool cursorVisible_ = true;
};

}  // namespace korvel::e2e
