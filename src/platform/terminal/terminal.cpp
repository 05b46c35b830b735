#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace korvel {

namespace {

// State the signal handlers use: plain data, written before the handlers are installed.
struct SignalState {
  volatile sig_atomic_t active = 0;  // curses mode is on
  int outFd = 1, inFd = 0;
  int pipeRead = -1, pipeWrite = -1;
  termios original{}, program{};
  char leave[256] = {};  // mouse off, attributes off, caret on, leave the alternate screen
  size_t leaveLen = 0;
  char enter[256] = {};  // enter the alternate screen, mouse on
  size_t enterLen = 0;
};
SignalState g;
Terminal* g_terminal = nullptr;
void (*volatile g_hook)() = nullptr;

void RunHook() {
  if (void (*hook)() = g_hook) {
    const int saved = errno;
    hook();
    errno = saved;
  }
}

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

void Append(char* buf, size_t& len, size_t cap, const char* s) {
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (len + n >= cap) return;
  std::memcpy(buf + len, s, n);
  len += n;
}

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: put the terminal back as it was before the program started.
void RestoreFromHandler() {
  if (!g.active) return;
  int saved = errno;
  WriteAll(g.outFd, g.leave, g.leaveLen);
  tcsetattr(g.inFd, TCSADRAIN, &g.original);
  errno = saved;
}

void Notify(char what) {
  if (g.pipeWrite < 0) return;
  int saved = errno;
  ssize_t ignored = write(g.pipeWrite, &what, 1);
  (void)ignored;
  errno = saved;
}

void OnFatal(int sig) {
  RunHook();
  RestoreFromHandler();
  g.active = 0;
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns (or at once for unblocked signals)
}

void OnStop(int) {
  RunHook();
  RestoreFromHandler();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

void OnContinue(int) {
  if (!g.active) return;
  int saved = errno;
  tcsetattr(g.inFd, TCSADRAIN, &g.program);
  WriteAll(g.outFd, g.enter, g.enterLen);
  errno = saved;
  Notify('C');
}

void OnResize(int) { Notify('W'); }

void Install(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() {
  if (g_terminal) g_terminal->Restore();
}

}  // namespace

Terminal::Terminal(const Options& options) : options_(options) {
  if (g_terminal) throw std::runtime_error("the terminal is already in use");
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
  if (!isatty(options_.inFd)) throw std::runtime_error("Korvel must be started in a terminal");
  if (tcgetattr(options_.inFd, &g.original) != 0)
    throw std::runtime_error(std::string("cannot read the terminal settings: ") + std::strerror(errno));

  out_ = options_.outFd == 1 ? stdout : fdopen(dup(options_.outFd), "w");
  in_ = options_.inFd == 0 ? stdin : fdopen(dup(options_.inFd), "r");
  if (!out_ || !in_) throw std::runtime_error("cannot open the terminal");
  SCREEN* s = newterm(options_.type, out_, in_);
  if (!s) throw std::runtime_error("cannot start the terminal (is TERM set to a known terminal type?)");
  screen_ = s;
  set_term(s);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // keys are decoded by KeyDecoder
  meta(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  if (has_colors()) start_color();
  // Raw input as bytes: no flow control, no CR/LF translation, 8 bits.
  termios t{};
  tcgetattr(options_.inFd, &t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(options_.inFd, TCSADRAIN, &t);
  def_prog_mode();
  g.program = t;
  g.inFd = options_.inFd;
  g.outFd = options_.outFd;

  const char* kbs = tigetstr(const_cast<char*>("kbs"));
  if (kbs && kbs != reinterpret_cast<char*>(-1)) backspaceKey_ = kbs;

  g.leaveLen = 0;
  Append(g.leave, g.leaveLen, sizeof g.leave, kMouseOff);
  Append(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("sgr0")));
  Append(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("op")));
  Append(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("cnorm")));
  Append(g.leave, g.leaveLen, sizeof g.leave, tigetstr(const_cast<char*>("rmcup")));
  g.enterLen = 0;
  Append(g.enter, g.enterLen, sizeof g.enter, tigetstr(const_cast<char*>("smcup")));
  Append(g.enter, g.enterLen, sizeof g.enter, kMouseOn);

  g_terminal = this;
  active_ = true;
  g.active = 1;
  EnterSequences();

  if (options_.handleSignals) {
    int fds[2];
    if (pipe(fds) == 0) {
      for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      g.pipeRead = fds[0];
      g.pipeWrite = fds[1];
    }
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      Install(sig, OnFatal, SA_RESETHAND | SA_NODEFER);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    Install(SIGWINCH, OnResize);
    static bool atexitDone = false;
    if (!atexitDone) {
      std::atexit(RestoreAtExit);
      atexitDone = true;
    }
  }
}

void Terminal::EnterSequences() {
  std::fflush(out_);
  WriteAll(options_.outFd, kMouseOn, std::strlen(kMouseOn));
}

Terminal::~Terminal() {
  Restore();
  if (options_.handleSignals) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                    SIGTSTP, SIGCONT, SIGWINCH})
      signal(sig, SIG_DFL);
    if (g.pipeRead >= 0) close(g.pipeRead);
    if (g.pipeWrite >= 0) close(g.pipeWrite);
    g.pipeRead = g.pipeWrite = -1;
  }
  if (screen_) delscreen(static_cast<SCREEN*>(screen_));
  if (out_ && out_ != stdout) std::fclose(out_);
  if (in_ && in_ != stdin) std::fclose(in_);
  g_terminal = nullptr;
}

void Terminal::SetSignalHook(void (*hook)()) { g_hook = hook; }

int Terminal::signalFd() const { return g.pipeRead; }

Terminal::Requests Terminal::TakeRequests() {
  Requests r;
  char buf[64];
  ssize_t n;
  while (g.pipeRead >= 0 && (n = read(g.pipeRead, buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'W') r.resize = true;
      if (buf[i] == 'C') r.redraw = true;
    }
  return r;
}

void Terminal::ApplySize() {
  winsize ws{};
  if (ioctl(options_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
}

void Terminal::Suspend() {
  if (!active_) return;
  std::fflush(out_);
  WriteAll(options_.outFd, kMouseOff, std::strlen(kMouseOff));
  def_prog_mode();
  endwin();
  active_ = false;
  g.active = 0;
}

void Terminal::Resume() {
  if (active_ || !screen_) return;
  reset_prog_mode();
  tcsetattr(options_.inFd, TCSADRAIN, &g.program);
  active_ = true;
  g.active = 1;
  EnterSequences();
  clearok(curscr, TRUE);
  refresh();
  ApplySize();  // the shell may have seen a resize
}

void Terminal::Restore() {
  if (!active_) return;
  std::fflush(out_);
  WriteAll(options_.outFd, kMouseOff, std::strlen(kMouseOff));
  g.active = 0;
  active_ = false;
  endwin();
  std::fflush(out_);
  tcsetattr(options_.inFd, TCSADRAIN, &g.original);
}

}  // namespace korvel
