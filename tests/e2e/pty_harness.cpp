/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, so that a test
 * can press keys and ask what the screen shows. Start forks the child, as an unprivileged user
 * when the test runs as root, and learns over a pipe whether execve worked. Output reaches the
 * emulator only through ReadOnce, on which the waiting methods are built, so the screen queries
 * show the state of the last read. The emulator's own bytes, for keys, clicks and replies, come
 * back through OnOutput to WriteAll. Two facts steer the waits: eof_ means no more output is
 * expected, status_ means the child has been reaped, and either can come first. Facts about the
 * machine, such as the user, terminal type and staged binary, are worked out once per process.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>

#include "platform/utf8.h"

#ifndef KORVEL_BINARY
#error "KORVEL_BINARY must name the korvel binary"
#endif
#ifndef KORVEL_PORT_SHIM
#error "KORVEL_PORT_SHIM must name the /dev/port stand-in library"
#endif

namespace fs = std::filesystem;

namespace korvel::e2e {
namespace {

constexpr const char* kRunUserName = "korvel-e2e";
// The longest a wait goes without looking at its condition again.
constexpr int kLookAgainMillis = 50;

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  // Rounds up, so that 0.4 ms left counts as 1. Rounded down it would be 0, which the callers take
  // as the deadline having passed.
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads errno at the moment of the call, so it belongs right after the failing call and before any
// close() that could overwrite it.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Who the program runs as: the unprivileged user when we are root, else ourselves.
struct RunUser {
  bool ok = false;
  std::string error;
  bool drop = false;  // change user in the child
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

// Copies the fields out, because getpwnam returns storage that a later lookup may overwrite. A
// failed lookup and an unknown name both give nullopt.
std::optional<RunUser> LookUp(const char* name) {
  struct passwd* pw = getpwnam(name);
  if (!pw) return std::nullopt;
  RunUser user;
  user.ok = true;
  user.uid = pw->pw_uid;
  user.gid = pw->pw_gid;
  user.name = pw->pw_name;
  return user;
}

// Without root the current user is returned with drop false, and nothing is created. As root the
// named user is looked up, created if need be, and returned with drop set. On failure ok stays
// false and error says why.
RunUser FindRunUser() {
  if (geteuid() != 0) {
    RunUser self;
    self.ok = true;
    self.uid = getuid();
    self.gid = getgid();
    // A uid need not have a passwd entry, as in some containers; its number then serves as the
    // name.
    struct passwd* pw = getpwuid(self.uid);
    self.name = pw ? pw->pw_name : std::to_string(self.uid);
    return self;
  }
  auto user = LookUp(kRunUserName);
  if (!user) {
    // Tests run in parallel: one creates the user, the others wait and find it.
    int lock = open("/tmp/korvel-e2e-useradd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Blocks until the process holding the lock closes it. If the lock file could not be opened,
    // the work goes on without a lock.
    if (lock >= 0) flock(lock, LOCK_EX);
    // Looks again under the lock, since another test process may have created the user while this
    // one waited.
    user = LookUp(kRunUserName);
    std::string output;
    if (!user) {
      // The sbin directories are added because useradd often lives there and PATH may lack them.
      // Standard error is merged in so that the reason ends up in the failure message.
      const std::string command =
          std::string(
              "PATH=\"$PATH:/usr/sbin:/sbin\" useradd --system --no-create-home "
              "--home-dir /nonexistent --shell /usr/sbin/nologin --user-group ") +
          kRunUserName + " 2>&1";
      if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
      }
      // This lookup, not the exit status of useradd, decides whether creation worked.
      user = LookUp(kRunUserName);
    }
    // Closing the descriptor releases the lock, so it comes after the last lookup.
    if (lock >= 0) close(lock);
    if (!user) {
      RunUser failed;
      failed.error = std::string("cannot create the unprivileged user ") + kRunUserName +
                     " (useradd, from package passwd): " + output;
      return failed;
    }
  }
  // An account with uid 0 would leave the program running as root after the change of user, so it
  // is refused.
  if (user->uid == 0) {
    user->ok = false;
    user->error = std::string("user ") + kRunUserName + " has uid 0";
    return *user;
  }
  user->drop = true;
  return *user;
}

const RunUser& TheRunUser() {
  // A function-local static: the search, and a possible useradd, happen once per process, and the
  // returned reference stays valid until exit.
  static const RunUser user = FindRunUser();
  return user;
}

// The terminal type: xterm-256color when its description is installed, else xterm.
const std::string& TerminalType() {
  // infocmp exits with 0 only for a description it can find. When neither is found the result is
  // empty, which Prerequisites reports and Start replaces by "xterm".
  static const std::string type = [] {
    for (const char* candidate : {"xterm-256color", "xterm"}) {
      const std::string command = std::string("infocmp ") + candidate + " >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return type;
}

// Tries the real thing by opening a master and closing it again. An empty string means that it
// worked.
std::string PtyProblem() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) return Errno("no pseudo-terminal (posix_openpt)");
  close(fd);
  return "";
}

// The staged copies of the binary and the port stand-in, removed when the test process ends.
struct StagedBinary {
  fs::path dir, binary, shim;
  std::string error, shimError;
  ~StagedBinary() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

StagedBinary& TheStagedBinary() {
  static StagedBinary staged = [] {
    StagedBinary s;
    const fs::path source = KORVEL_BINARY;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      s.error = "the korvel binary " + source.string() + " does not exist";
      return s;
    }
    char templ[] = "/tmp/korvel-e2e-bin-XXXXXX";
    if (!mkdtemp(templ)) {
      s.error = Errno("mkdtemp for the staged binary");
      return s;
    }
    s.dir = templ;
    // mkdtemp makes the directory with mode 0700. Other users need search permission on it, or the
    // unprivileged user could not execute the binary inside.
    chmod(templ, 0755);
    s.binary = s.dir / "korvel";
    if (!fs::copy_file(source, s.binary, ec)) {
      s.error = "cannot copy " + source.string() + ": " + ec.message();
      // A cleared path tells callers of StagedKorvel that there is nothing to run.
      s.binary.clear();
      return s;
    }
    chmod(s.binary.c_str(), 0755);
    const fs::path shimSource = KORVEL_PORT_SHIM;
    s.shim = s.dir / shimSource.filename();
    if (!fs::copy_file(shimSource, s.shim, ec)) {
      s.shimError = "cannot copy the port stand-in " + shimSource.string() + ": " + ec.message();
      s.shim.clear();
    } else {
      chmod(s.shim.c_str(), 0755);
    }
    return s;
  }();
  return staged;
}

// Being the default and being indexed are separate properties in libvterm, so isDefault is filled
// in whichever form the colour has. The background flag chooses which default mark to test.
Colour ToColour(const VTermColor& c, bool background) {
  Colour colour;
  colour.isDefault = background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c);
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    colour.index = c.indexed.idx;
  } else {
    colour.red = c.rgb.red;
    colour.green = c.rgb.green;
    colour.blue = c.rgb.blue;
  }
  return colour;
}

// A status that is neither a normal exit nor a death by signal sets no field, and is printed as
// "unknown end".
ExitStatus Decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

}  // namespace

// Keeps the low five bits, as a terminal does for Ctrl: 'c' is 0x63 and gives 0x03, and 'C' (0x43)
// gives the same.
std::string Ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }

// Alt is sent as an ESC byte in front of the letter.
std::string Alt(char letter) { return std::string("\x1b") + letter; }

std::ostream& operator<<(std::ostream& out, const TerminalState& s) {
  return out << "{altScreen=" << s.altScreen << " cursorVisible=" << s.cursorVisible
             << " ICANON=" << s.canonical << " ECHO=" << s.echo << "}";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& s) {
  if (s.exited) return out << "exit status " << s.code;
  if (s.signal) return out << "killed by signal " << s.signal << " (" << strsignal(s.signal) << ")";
  return out << "unknown end";
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Collects the problems instead of stopping at the first, joined by "; ". An empty result means
// that the tests can run. As root, asking this may create the unprivileged user.
std::string Prerequisites() {
  std::string missing;
  auto add = [&](const std::string& what) {
    if (what.empty()) return;
    if (!missing.empty()) missing += "; ";
    missing += what;
  };
  add(PtyProblem());
  if (TerminalType().empty())
    add("no terminal description for xterm-256color or xterm (ncurses-base)");
  if (!TheRunUser().ok) add(TheRunUser().error);
  return missing;
}

fs::path StagedKorvel(std::string* why) {
  StagedBinary& staged = TheStagedBinary();
  // Written on success too, so an empty string in *why means that the path is good.
  if (why) *why = staged.error;
  return staged.binary;
}

fs::path StagedPortShim(std::string* why) {
  StagedBinary& staged = TheStagedBinary();
  if (why) *why = staged.error.empty() ? staged.shimError : staged.error;
  return staged.error.empty() ? staged.shim : fs::path();
}

// Measures how many bytes a program can write to a terminal nobody reads. It fills fresh ptys with
// writes of 1, 64, 1024 and 4096 bytes and keeps the largest total; if no pty can be opened the
// result is 0.
size_t PtyBufferCapacity() {
  static const size_t capacity = [] {
    size_t most = 0;
    for (size_t chunk : {1u, 64u, 1024u, 4096u}) {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) continue;
      struct termios modes;
      if (tcgetattr(slave, &modes) == 0) {
        cfmakeraw(&modes);
        tcsetattr(slave, TCSANOW, &modes);
      }
      // Non-blocking, so that the write loop below ends with an error once the pty is full. A
      // blocking write would hang, since nothing reads the master.
      fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
      const std::string bytes(chunk, 'x');
      size_t total = 0;
      ssize_t n;
      while ((n = write(slave, bytes.data(), bytes.size())) > 0) total += static_cast<size_t>(n);
      most = std::max(most, total);
      close(slave);
      close(master);
    }
    return most;
  }();
  return capacity;
}

// ----- PtyHarness ---------------------------------------------------------------------------

PtyHarness::PtyHarness() {
  // A constructor failure is only kept in error_; Start checks it and returns false.
  char templ[] = "/tmp/korvel-e2e-XXXXXX";
  if (!mkdtemp(templ)) {
    error_ = Errno("mkdtemp for the scratch directory");
    return;
  }
  dir_ = templ;
  const RunUser& user = TheRunUser();
  // The child enters this directory after changing user, so that user has to own it.
  if (user.ok && user.drop && chown(templ, user.uid, user.gid) != 0) {
    error_ = Errno("chown of the scratch directory");
  }
  chmod(templ, 0700);
}

// The directory belongs to the caller: it is neither given to the run user here nor removed by the
// destructor.
PtyHarness::PtyHarness(const fs::path& sharedDir) : dir_(sharedDir), ownsDir_(false) {}

// The child is killed and reaped with a blocking wait before the directory goes, so that it cannot
// write there during the removal and leaves no zombie.
PtyHarness::~PtyHarness() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (stderr_ >= 0) close(stderr_);
  if (vt_) vterm_free(vt_);
  std::error_code ignored;
  if (ownsDir_ && !dir_.empty()) fs::remove_all(dir_, ignored);
}

void PtyHarness::WriteFile(const std::string& name, std::string_view content) const {
  const fs::path path = dir_ / name;
  {
    // The inner block closes the stream before the date is set. A later flush would renew the
    // modification time.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // Dated an hour back, as files a user wrote before starting the program are: a load takes
  // a time file at once only when it has not changed for a while (a scenario that edits a
  // file while the program runs writes it by itself).
  std::error_code ignored;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1), ignored);
  const RunUser& user = TheRunUser();
  // Files are created by the test process, so as root they have to be handed over before the
  // program can rewrite them.
  if (user.ok && user.drop && chown(path.c_str(), user.uid, user.gid) != 0) {
    ADD_FAILURE() << Errno("chown " + path.string());
  }
}

// nullopt means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> PtyHarness::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns true only once execve has succeeded in the child, so a true result means that the
// program itself is running. On false, error_ holds the reason. A harness starts one program at
// most.
bool PtyHarness::Start(const Options& options) {
  if (!error_.empty()) return false;
  if (pid_ > 0) {
    error_ = "Start called twice";
    return false;
  }
  const RunUser& user = TheRunUser();
  if (!user.ok) {
    error_ = user.error;
    return false;
  }
  rows_ = options.rows;
  cols_ = options.cols;

  // Everything the child needs is built before fork.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", dir_.string()},
      {"LANG", "C.UTF-8"},
      {"TERM", TerminalType().empty() ? "xterm" : TerminalType()},
      {"SHELL", "/bin/sh"},
      {"USER", user.name},
      {"LOGNAME", user.name},
  };
  // The child does not inherit the test's environment: apart from these four variables it gets the
  // fixed values above. Entries from options.env come last and override both.
  for (const char* passed : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(passed)) env[passed] = value;
  }
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp, and argv below, point into the strings of these vectors, which therefore must not change
  // or go away before execve.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = options.program.string();
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = dir_.string();

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    error_ = Errno("openpty");
    return false;
  }
  // Keeps the master out of other programs the test process starts. A copy held there would keep
  // the terminal alive after HangUp.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (const char* name = ptsname(master_)) slaveName_ = name;
  // A group of -1 leaves the group as it is. Owning the terminal lets the program open it again by
  // name or through /dev/tty after the change of user.
  if (user.drop && fchown(slave, user.uid, static_cast<gid_t>(-1)) != 0) {
    error_ = Errno("fchown of the pty");
    close(slave);
    return false;
  }
  fchmod(slave, 0620);

  int report[2];
  // Carries the result of the start. Both ends close on exec, so a successful execve gives the
  // parent end of file, while a failed step sends two ints first.
  if (pipe2(report, O_CLOEXEC) != 0) {
    error_ = Errno("pipe2");
    close(slave);
    return false;
  }
  int errPipe[2] = {-1, -1};
  if (options.stderrToPipe && pipe2(errPipe, O_CLOEXEC) != 0) {
    error_ = Errno("pipe2 for standard error");
    close(slave);
    close(report[0]);
    close(report[1]);
    return false;
  }
  const std::string stdinFrom = options.stdinFrom, stdoutTo = options.stdoutTo;

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // The emulator keeps this pointer for its callbacks, so the harness has to stay at the same
  // address while vt_ lives.
  vterm_output_set_callback(vt_, &PtyHarness::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm stores the pointer to the table, not a copy. The fourth slot is the
  // one for terminal properties.
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, &PtyHarness::OnSetTermProp, nullptr, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // libvterm keeps an alternate buffer only when asked. Without it a switch to the alternate
  // screen would not reach OnSetTermProp.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  altScreen_ = false;
  cursorVisible_ = true;

  pid_ = fork();
  if (pid_ < 0) {
    error_ = Errno("fork");
    close(slave);
    close(report[0]);
    close(report[1]);
    for (int fd : errPipe) {
      if (fd >= 0) close(fd);
    }
    return false;
  }
  if (pid_ == 0) {
    // Child: only async-signal-safe calls from here on.
    auto fail = [&](int step) {
      // The step number is an index into the steps table the parent uses, so the two have to be
      // changed together.
      int message[2] = {step, errno};
      ssize_t ignored = write(report[1], message, sizeof message);
      (void)ignored;
      _exit(127);
    };
    close(report[0]);
    close(master_);
    // A new session has no controlling terminal, and its leader may acquire one. TIOCSCTTY on the
    // next line depends on that.
    if (setsid() < 0) fail(1);
    if (ioctl(slave, TIOCSCTTY, 0) != 0) fail(2);
    if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) fail(3);
    // If the test process ran with a standard descriptor closed, slave may itself be 0, 1 or 2,
    // and closing it would undo the dup2 above.
    if (slave > 2) close(slave);
    // Comes after the terminal was put on descriptor 2, so the pipe replaces it. The copy made by
    // dup2 stays open across execve although the original is close-on-exec.
    if (errPipe[1] >= 0 && dup2(errPipe[1], 2) < 0) fail(3);
    // A blocked signal mask and ignored signals survive execve. Both are reset so that the program
    // starts the same way whatever the test runner has set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (user.drop) {
      // The order matters: groups and gid go first, because after setuid the process no longer has
      // the right to change them.
      if (setgroups(0, nullptr) != 0) fail(4);
      if (setgid(user.gid) != 0) fail(5);
      if (setuid(user.uid) != 0) fail(6);
      if (getuid() == 0 || geteuid() == 0) fail(7);
    }
    // Entered, like the redirection files opened below, with the rights of the run user and not
    // those of root.
    if (chdir(dir.c_str()) != 0) fail(8);
    if (!stdinFrom.empty()) {
      const int in = open(stdinFrom.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) fail(10);
      if (in > 2) close(in);
    }
    if (!stdoutTo.empty()) {
      const int out = open(stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) fail(11);
      if (out > 2) close(out);
    }
    execve(argv[0], argv.data(), envp.data());
    fail(9);
  }

  // While the parent holds the slave, reading the master would not report that the program's side
  // is closed; while it holds report[1], the read below would not see end of file.
  close(slave);
  close(report[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  stderr_ = errPipe[0];
  // Non-blocking, so that StderrText can take what is there and return while the program still
  // runs.
  if (stderr_ >= 0) fcntl(stderr_, F_SETFL, fcntl(stderr_, F_GETFL) | O_NONBLOCK);
  int message[2] = {0, 0};
  ssize_t got;
  do {
    got = read(report[0], message, sizeof message);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // A whole message means a failed step: {8, ENOENT} becomes "failed at chdir: No such file or
  // directory". End of file gives 0 bytes and means that execve worked.
  if (got == static_cast<ssize_t>(sizeof message)) {
    // clang-format off
    static const char* const steps[] = {
        "", "setsid", "TIOCSCTTY", "dup2", "setgroups", "setgid", "setuid", "dropping root",
        "chdir", "execve", "opening standard input", "opening standard output"};
    // clang-format on
    error_ = std::string("starting ") + program + " failed at " + steps[message[0]] + ": " +
             std::strerror(message[1]);
    // The child exits right after writing its message, so this blocking wait is short.
    Reap(true);
    return false;
  }
  // A pidfd becomes readable when the process ends, which lets one poll watch output and exit
  // together. On a kernel without it this is -1, and ReadOnce looks at the child by itself.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

int PtyHarness::OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyHarness*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) {
    self->altScreen_ = value->boolean != 0;
    // Stays set after the program leaves the alternate screen, unlike altScreen_, which follows
    // the current state.
    if (self->altScreen_) self->everAltScreen_ = true;
  } else if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = value->boolean != 0;
  }
  return 1;
}

void PtyHarness::OnOutput(const char* bytes, size_t len, void* user) {
  // The emulator's answers to queries and the keys of Press() go to the program.
  static_cast<PtyHarness*>(user)->WriteAll(std::string_view(bytes, len));
}

// Repeats after partial writes until everything is sent. Bytes are dropped silently once the
// master is closed or the write fails.
void PtyHarness::WriteAll(std::string_view bytes) {
  if (master_ < 0) return;
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p = {master_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;  // the program has gone (EIO)
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtyHarness::Send(std::string_view bytes) { WriteAll(bytes); }

void PtyHarness::Press(Key key) {
  if (!vt_) return;
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::Up: k = VTERM_KEY_UP; break;
    case Key::Down: k = VTERM_KEY_DOWN; break;
    case Key::Left: k = VTERM_KEY_LEFT; break;
    case Key::Right: k = VTERM_KEY_RIGHT; break;
    case Key::Home: k = VTERM_KEY_HOME; break;
    case Key::End: k = VTERM_KEY_END; break;
    case Key::PageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: k = VTERM_KEY_PAGEDOWN; break;
    case Key::Enter: k = VTERM_KEY_ENTER; break;
    case Key::Tab: k = VTERM_KEY_TAB; break;
    case Key::Esc: k = VTERM_KEY_ESCAPE; break;
    case Key::Backspace: k = VTERM_KEY_BACKSPACE; break;
    default:
      // Function keys are mapped by distance from F1: F5 is 4 further on and gives function key 5.
      // This needs the F values of Key to be consecutive.
      k = static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::F1) + 1));
      break;
  }
  // The emulator chooses the bytes, since they depend on modes the program has set: Up is ESC [ A
  // normally and ESC O A in application cursor mode.
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
}

void PtyHarness::Click(int row, int col) {
  if (!vt_) return;
  // The button events carry no position of their own; libvterm uses the last one moved to. It
  // produces bytes only if the program has turned mouse reporting on.
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
}

// One poll and at most one read. Data means that output was taken, Ended that nothing more is to
// be waited for, and Quiet the rest, which includes an early wake by a signal or the child's exit.
// Quiet therefore does not prove that the full timeout went by.
PtyHarness::Read PtyHarness::ReadOnce(Millis timeout) {
  if (eof_ && status_) return Read::Ended;
  struct pollfd fds[2];
  nfds_t count = 0;
  int masterSlot = -1, pidSlot = -1;
  if (!eof_ && master_ >= 0 && !readingStopped_ && !slaveAbsent_) {
    masterSlot = static_cast<int>(count);
    fds[count++] = {master_, POLLIN, 0};
  }
  if (!status_ && pidfd_ >= 0) {
    pidSlot = static_cast<int>(count);
    fds[count++] = {pidfd_, POLLIN, 0};
  }
  int wait = static_cast<int>(timeout.count());
  if (count == 0 || (masterSlot < 0 && pidSlot < 0)) {
    // No pidfd (old kernel) and no more output: look at the child in short steps.
    Reap(false);
    if (status_) return Read::Ended;
    wait = std::min(wait, 10);
  }
  if (slaveAbsent_) {
    // The master was left out of this round, because its hang-up state would make poll return at
    // once and the loop spin. Clearing the flag puts it back in the next call, 10 ms later at
    // most.
    wait = std::min(wait, 10);
    slaveAbsent_ = false;
  }
  int ready = poll(count ? fds : nullptr, count, wait);
  if (ready < 0) return errno == EINTR ? Read::Quiet : Read::Ended;
  Read result = Read::Quiet;
  // Any event counts, not just POLLIN: a hang-up has to reach read() as well, whose error is
  // handled below.
  if (masterSlot >= 0 && fds[masterSlot].revents) {
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      bytesRead_ += static_cast<uint64_t>(n);
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      vterm_screen_flush_damage(screen_);
      result = Read::Data;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // EIO: no process holds the terminal's side just now. Once the program has ended
      // nothing more comes; while it runs it may open its terminal again (/dev/tty after
      // its standard files were redirected), so the master is looked at again shortly.
      Reap(false);
      // Without a pidfd the first such read counts as the end of output, even if the child has not
      // been reaped yet.
      if (status_ || pidfd_ < 0) {
        eof_ = true;
      } else {
        slaveAbsent_ = true;
      }
    }
  }
  // Only status_ is set here. eof_ stays as it is, so output the program left in the pty can still
  // be read by later calls.
  if (pidSlot >= 0 && fds[pidSlot].revents) Reap(false);
  if (eof_ && !status_ && pidfd_ < 0) Reap(false);
  if (result == Read::Quiet && eof_ && status_) return Read::Ended;
  return result;
}

// The limit applies to each gap, not to the whole: it goes on as long as data keeps arriving
// within quiet of the last read.
void PtyHarness::Drain(Millis quiet) {
  while (ReadOnce(quiet) == Read::Data) {
  }
}

// Reads for the whole time even when nothing arrives; only the end of the program cuts it short.
void PtyHarness::Pump(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (MillisLeft(deadline) > 0) {
    if (ReadOnce(Millis(MillisLeft(deadline))) == Read::Ended) return;
  }
}

bool PtyHarness::WaitQuiet(Millis quiet, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const int left = MillisLeft(deadline);
    if (left == 0) return false;
    const Read r = ReadOnce(Millis(std::min<long>(quiet.count(), left)));
    if (r == Read::Ended) return true;
    // A poll shortened by the deadline does not prove quiet. With quiet 200 and 120 left it waits
    // 120 ms at most, this test fails, and the loop goes on to the timeout.
    if (r == Read::Quiet && left >= quiet.count()) return true;
    if (status_ && !eof_) {
      Drain(Millis(50));
      return true;
    }
  }
}

// Sets status_ once and does nothing after that: a reaped pid may be given to another process.
// Without block, a child still running leaves status_ empty.
void PtyHarness::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = Decode(status);
}

// The condition is tested before the first read and again after each one, so one that already
// holds succeeds even with a timeout of 0. When the program ends, the condition is tested a last
// time and decides the result.
bool PtyHarness::WaitFor(const std::function<bool()>& condition, Millis timeout) {
  if (!vt_) return false;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    const int left = MillisLeft(deadline);
    if (left == 0) return false;
    // Conditions on files (or on a program whose output is not read) change without
    // output: look again after a short while.
    if (ReadOnce(Millis(std::min(left, kLookAgainMillis))) == Read::Ended) return condition();
    if (status_ && !eof_) {
      // The program has ended but something it started still holds the terminal: take
      // what is there and stop waiting.
      Drain(Millis(50));
      return condition();
    }
  }
}

bool PtyHarness::WaitForText(std::string_view text, Millis timeout) {
  return WaitFor([&] { return Contains(text); }, timeout);
}

bool PtyHarness::WaitForTextGone(std::string_view text, Millis timeout) {
  // Also true at once when the text has not appeared yet, so a test about its removal has to wait
  // for the text first.
  return WaitFor([&] { return !Contains(text); }, timeout);
}

std::optional<ExitStatus> PtyHarness::WaitExit(Millis timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    const int left = MillisLeft(deadline);
    if (left == 0) return std::nullopt;
    // Reads output while waiting. Otherwise the pty could fill up and block the program in a write
    // before it gets to exit.
    ReadOnce(Millis(left));
  }
  // The last output may still be on its way through the pty.
  const auto drainDeadline = Clock::now() + Millis(500);
  // Stops at the first gap of up to 50 ms and after 500 ms in all, so a leftover process holding
  // the terminal cannot keep it here.
  while (!eof_ && MillisLeft(drainDeadline) > 0) {
    if (ReadOnce(Millis(std::min(50, MillisLeft(drainDeadline)))) != Read::Data) break;
  }
  return status_;
}

void PtyHarness::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the kernel does. TIOCSWINSZ sends SIGWINCH to the foreground
  // process group, and the redraw that follows should meet an emulator of the new size.
  if (vt_) vterm_set_size(vt_, rows, cols);
  if (master_ >= 0) {
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }
}

int PtyHarness::OpenSlave() {
  if (slaveName_.empty()) {
    error_ = "no terminal side of the pty known";
    return -1;
  }
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal. The
  // caller closes the descriptor.
  const int fd = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) error_ = Errno("open " + slaveName_);
  return fd;
}

bool PtyHarness::SuspendOutput() {
  const int fd = OpenSlave();
  if (fd < 0) return false;
  // Stops output on the terminal itself, as Ctrl+S does, so it stays stopped after this descriptor
  // is closed, until ResumeOutput.
  const bool done = tcflow(fd, TCOOFF) == 0;
  if (!done) error_ = Errno("tcflow(TCOOFF)");
  close(fd);
  return done;
}

bool PtyHarness::ResumeOutput() {
  const int fd = OpenSlave();
  if (fd < 0) return false;
  const bool done = tcflow(fd, TCOON) == 0;
  if (!done) error_ = Errno("tcflow(TCOON)");
  close(fd);
  return done;
}

// Closing the master hangs up the terminal, and the kernel sends SIGHUP to the session. With eof_
// set, ReadOnce waits only for the exit; the emulator keeps the last screen.
void PtyHarness::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  eof_ = true;
  hungUp_ = true;
}

std::string PtyHarness::StderrText() {
  while (stderr_ >= 0) {
    char buffer[4096];
    const ssize_t n = read(stderr_, buffer, sizeof buffer);
    if (n > 0) {
      stderrText_.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // 0 bytes means that all writers have closed the pipe. Other errors, such as EAGAIN, leave
      // it open for the next call, and the text gathered so far is returned either way.
      if (n == 0) {
        close(stderr_);
        stderr_ = -1;
      }
      break;
    }
  }
  return stderrText_;
}

void PtyHarness::Signal(int signal) {
  // Not sent after the child was reaped, because its pid may belong to another process by then.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

TerminalState PtyHarness::Terminal() const {
  TerminalState state;
  state.altScreen = altScreen_;
  state.cursorVisible = cursorVisible_;
  struct termios modes = {};
  // On Linux, asking the master gives the modes of the program's side. They are current, whereas
  // the alternate screen and cursor flags are as of the last output read.
  if (master_ >= 0 && tcgetattr(master_, &modes) == 0) {
    state.canonical = (modes.c_lflag & ICANON) != 0;
    state.echo = (modes.c_lflag & ECHO) != 0;
  } else {
    state.canonical = state.echo = false;  // unknown counts as not restored
  }
  return state;
}

// ----- Screen ----------------------------------------------------------------------------

Cell PtyHarness::CellAt(int row, int col) const {
  Cell cell;
  // A position outside the screen, or a harness not started, gives a default cell with empty text.
  if (!screen_ || row < 0 || col < 0 || row >= rows_ || col >= cols_) return cell;
  VTermScreenCell raw;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &raw)) return cell;
  // 0 marks a cell with nothing written, shown as a space. The value -1 marks the right half of a
  // wide character, whose text stays empty because the left half holds it.
  if (raw.chars[0] == 0) {
    cell.text = " ";
  } else if (raw.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i)
      cell.text += EncodeUtf8(raw.chars[i]);
  }
  cell.fg = ToColour(raw.fg, false);
  cell.bg = ToColour(raw.bg, true);
  cell.bold = raw.attrs.bold;
  cell.reverse = raw.attrs.reverse;
  return cell;
}

std::string PtyHarness::Row(int row) const {
  std::string text;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell raw;
    if (!screen_ || !vterm_screen_get_cell(screen_, VTermPos{row, col}, &raw)) break;
    if (raw.chars[0] == 0) {
      text += ' ';
    } else if (raw.chars[0] != static_cast<uint32_t>(-1)) {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i)
        text += EncodeUtf8(raw.chars[i]);
      // Skips the cells a wide character covers: one of width 2 at column 4 moves col to 5, and
      // the loop goes on at 6. Blank cells at the end of the row are kept as spaces.
      if (raw.width > 1) col += raw.width - 1;
    }
  }
  return text;
}

std::vector<std::string> PtyHarness::Screen() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  return rows;
}

std::string PtyHarness::ScreenText() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) {
    if (r) text += '\n';
    text += Row(r);
  }
  return text;
}

std::string PtyHarness::Dump() const {
  std::ostringstream out;
  out << "screen " << cols_ << " x " << rows_ << ", cursor at row " << Cursor().row << " col "
      << Cursor().col << ", terminal " << Terminal();
  if (status_) out << ", " << *status_;
  out << "\n+" << std::string(static_cast<size_t>(cols_), '-') << "+\n";
  for (int r = 0; r < rows_; ++r) out << "|" << Row(r) << "|\n";
  out << "+" << std::string(static_cast<size_t>(cols_), '-') << "+\n";
  return out.str();
}

Position PtyHarness::Cursor() const {
  if (!vt_) return {};
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

// Searches row by row, so text that wraps onto the next row is not found. An empty text gives no
// matches.
std::vector<Position> PtyHarness::FindAll(std::string_view text) const {
  std::vector<Position> found;
  if (text.empty()) return found;
  for (int r = 0; r < rows_; ++r) {
    const std::string row = Row(r);
    // Goes on one byte after each match, so overlapping ones count: "aa" is found twice in "aaa".
    for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) {
      // Column: the code points before the match.
      int col = 0;
      for (size_t i = 0; i < at; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. In "é=x" the "=" is
        // at byte 2, which gives column 1.
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
      }
      found.push_back({r, col});
    }
  }
  return found;
}

// The first match in reading order: the topmost row, and the leftmost in it.
std::optional<Position> PtyHarness::Find(std::string_view text) const {
  auto all = FindAll(text);
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace korvel::e2e
