#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/error_text.h"
#include "platform/linux/unique_fd.h"

namespace korvel {

namespace {

// State the signal handlers use: plain data (and the owners of the signal pipe, whose
// descriptors the handlers only read), written before the handlers are installed.
struct SignalState {
  volatile sig_atomic_t active = 0;  // the program's screen is on the terminal
  int fd = -1;
  UniqueFd pipeRead, pipeWrite;
  termios original{}, program{};
  char leave[256] = {};  // mouse and paste off, attributes off, caret on, main screen
  size_t leaveLen = 0;
  char enter[256] = {};  // alternate screen, caret off, mouse and paste on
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

// Mouse: press and release reports (1000) in the SGR form (1006). Bracketed paste (2004).
constexpr const char* kModesOn = "\x1b[?1000h\x1b[?1006h\x1b[?2004h";
constexpr const char* kModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1000l";
// How long the end of the program, and the shell, wait for queued output to go out.
constexpr int kLeaveDrainMs = 1000;

void Append(char* buf, size_t& len, size_t cap, const std::string& s) {
  if (len + s.size() >= cap) return;
  std::copy(s.begin(), s.end(), buf + len);
  len += s.size();
}

// One non-blocking attempt: a terminal that does not take it now does not get it.
void WriteOnce(int fd, const char* s, size_t n) {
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
  WriteOnce(g.fd, g.leave, g.leaveLen);
  tcsetattr(g.fd, TCSANOW, &g.original);
  errno = saved;
}

void Notify(char what) {
  const int fd = g.pipeWrite.get();
  if (fd < 0) return;
  int saved = errno;
  ssize_t ignored = write(fd, &what, 1);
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

// SIGTERM and SIGINT end the program the orderly way: the event loop is told, the running
// command is left and everything is given back by the destructors, so the end can be
// recorded. The hook runs at once (a shell that Korvel waits for is ended by it). A second
// one, if the program has not ended by then, ends it at once.
volatile sig_atomic_t g_terminate = 0;
void OnTerminate(int sig) {
  if (g_terminate) {
    OnFatal(sig);
    return;
  }
  g_terminate = sig;
  RunHook();
  Notify('T');
}

// The terminal hung up (or someone said so): give it back and go on without it.
void OnHangUp(int) {
  RestoreFromHandler();
  g.active = 0;
  Notify('H');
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
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

void OnContinue(int) {
  if (!g.active) return;
  int saved = errno;
  tcsetattr(g.fd, TCSANOW, &g.program);
  WriteOnce(g.fd, g.enter, g.enterLen);
  errno = saved;
  Notify('C');
}

void OnResize(int) { Notify('W'); }

// flags are SA_ bits; SA_RESETHAND is the int's sign bit, so they travel as unsigned.
void Install(int sig, void (*handler)(int), unsigned flags = SA_RESTART) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = static_cast<int>(flags);
  sigaction(sig, &sa, nullptr);
}

bool Ignored(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void RestoreAtExit() {
  if (g_terminal) g_terminal->Restore();
}

// A descriptor of Korvel's own on the terminal of `fd`: a new open file description, so
// O_NONBLOCK on it changes nothing for the shell or the standard descriptors.
int OpenTerminalOf(int fd) {
  if (!isatty(fd)) return -1;
  const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (const char* name = ttyname(fd)) {
    int own = open(name, flags);
    if (own >= 0) return own;
  }
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return open(proc.c_str(), flags);
}

UniqueFd OpenTerminal(int outFd, int inFd) {
  UniqueFd fd(OpenTerminalOf(outFd));
  if (!fd) fd.reset(OpenTerminalOf(inFd));
  if (!fd) fd.reset(open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd && !isatty(fd.get())) fd.reset();
  return fd;
}

constexpr int kSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

}  // namespace

Terminal::Terminal(const Options& options) : options_(options) {
  if (g_terminal) throw std::runtime_error("the terminal is already in use");
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
  // From here a throw closes the descriptor with the member that holds it.
  fd_ = OpenTerminal(options_.outFd, options_.inFd);
  if (!fd_) throw std::runtime_error("Korvel must be started in a terminal");
  const char* device = ttyname(fd_.get());
  devicePath_ = device ? device : "/dev/tty";
  if (tcgetattr(fd_.get(), &g.original) != 0) {
    throw std::runtime_error("cannot read the terminal settings: " + ErrorText(errno));
  }
  int err = 0;
  if (setupterm(const_cast<char*>(options_.type), fd_.get(), &err) != OK) {
    throw std::runtime_error("cannot start the terminal (is TERM set to a known terminal type?)");
  }
  caps_ = TermCaps::FromTerminfo();
  if (const std::optional<std::string> missing = caps_.Missing()) {
    const char* term = options_.type ? options_.type : std::getenv("TERM");
    del_curterm(cur_term);
    cur_term = nullptr;
    throw std::runtime_error(std::string("the terminal type \"") + (term ? term : "") +
                             "\" cannot show Korvel's window: it has no way to " + *missing +
                             ". Set TERM to the type of a terminal that has (xterm, linux, "
                             "vt100, screen, tmux).");
  }
  output_ = TerminalOutput(fd_.get());

  // Raw input as bytes: no flow control, no CR/LF translation, no signals from keys, 8 bits.
  termios t = g.original;
  t.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_.get(), TCSANOW, &t);
  g.program = t;
  g.fd = fd_.get();

  const char* kbs = tigetstr(const_cast<char*>("kbs"));
  if (kbs && kbs != reinterpret_cast<char*>(-1)) backspaceKey_ = kbs;

  enter_ = caps_.smcup + caps_.civis + kModesOn;
  leave_ = std::string(kModesOff) + caps_.sgr0 + caps_.op + caps_.cnorm + caps_.rmcup;
  g.leaveLen = 0;
  Append(g.leave, g.leaveLen, sizeof g.leave, leave_);
  g.enterLen = 0;
  Append(g.enter, g.enterLen, sizeof g.enter, enter_);

  g_terminal = this;
  active_ = true;
  g.active = 1;
  output_.SendKept(enter_);
  output_.Flush();

  if (options_.handleSignals) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      g.pipeRead.reset(fds[0]);
      g.pipeWrite.reset(fds[1]);
    }
    for (int sig : kSignals) Install(sig, OnFatal, SA_RESETHAND | SA_NODEFER);
    g_terminate = 0;
    for (int sig : {SIGTERM, SIGINT}) Install(sig, OnTerminate, SA_RESTART | SA_NODEFER);
    if (!Ignored(SIGHUP)) Install(SIGHUP, OnHangUp);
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

Terminal::~Terminal() {
  Restore();
  if (options_.handleSignals) {
    for (int sig : kSignals) signal(sig, SIG_DFL);
    for (int sig : {SIGTERM, SIGINT}) signal(sig, SIG_DFL);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) signal(sig, SIG_DFL);
    struct sigaction hup {};
    if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == OnHangUp)
      signal(SIGHUP, SIG_DFL);
    g.pipeWrite.reset();
    g.pipeRead.reset();
  }
  g.fd = -1;
  if (cur_term) del_curterm(cur_term);
  cur_term = nullptr;
  fd_.reset();
  g_terminal = nullptr;
}

void Terminal::SetSignalHook(void (*hook)()) { g_hook = hook; }

int Terminal::signalFd() const { return g.pipeRead.get(); }

Terminal::Requests Terminal::TakeRequests() {
  Requests r;
  char buf[64];
  ssize_t n;
  while (g.pipeRead && (n = read(g.pipeRead.get(), buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'W') r.resize = true;
      if (buf[i] == 'C') r.redraw = true;
      if (buf[i] == 'H') r.hangUp = true;
      if (buf[i] == 'T') r.terminate = g_terminate;
    }
  return r;
}

void Terminal::Size(int& width, int& height) const {
  winsize ws{};
  if (!detached_ && ioctl(fd_.get(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
    return;
  }
  width = tigetnum(const_cast<char*>("cols"));
  height = tigetnum(const_cast<char*>("lines"));
  if (width <= 0) width = 80;
  if (height <= 0) height = 25;
}

// Sends the leave sequence after what is queued, waiting at most drainMs, and puts the
// terminal's own settings back.
void Terminal::Leave(int drainMs) {
  g.active = 0;
  active_ = false;
  output_.SendKept(leave_);
  if (!output_.Drain(drainMs)) output_.Discard();
  tcsetattr(fd_.get(), TCSANOW, &g.original);
}

void Terminal::Suspend() {
  if (!active_) return;
  Leave(kLeaveDrainMs);
}

void Terminal::Resume() {
  if (active_ || detached_) return;
  tcsetattr(fd_.get(), TCSANOW, &g.program);
  active_ = true;
  g.active = 1;
  output_.SendKept(enter_);
  output_.Flush();
}

void Terminal::Restore() {
  if (!active_) return;
  Leave(kLeaveDrainMs);
}

void Terminal::Detach() {
  if (detached_) return;
  if (active_ && g.active) Leave(0);  // else the hang-up handler has given it back already
  active_ = false;
  g.active = 0;
  detached_ = true;
  output_.MarkLost();
}

}  // namespace korvel
