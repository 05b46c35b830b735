/*
 * Gives MQTT tests a real mosquitto broker on loopback, run as a child process, plus the peers and
 * certificates they need around it. A broker is started with a freshly written password file and
 * configuration on ports found free; its output is appended to a log in the same scratch
 * directory. A subscriber gathers messages on the library's network thread and hands them to the
 * test thread under a mutex and condition variable. The proxy stands between a client and the
 * broker and refuses MQTT 5 connects, while the certificate helper drives the openssl command
 * line. Waits are bounded by polling or timeouts.
 */
#include "broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace korvel::mqtt::test {
namespace {

// Adds the sbin directories because daemons are often installed there while an ordinary user's
// PATH leaves them out. Entries in PATH come first, so a local build wins. Empty entries are
// skipped, and an empty result means not found.
std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in a = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The library's initialisation must come before its other calls and is not meant to run
// concurrently, so call_once lets several subscribers share it from any thread.
void LibraryReady() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Empty when both programs are found, so callers can use the text itself as the reason to skip or
// fail. With both absent it begins "mosquitto, mosquitto_passwd not installed".
std::string BrokerMissing() {
  std::string missing;
  for (const char* program : {"mosquitto", "mosquitto_passwd"})
    if (FindProgram(program).empty()) missing += std::string(missing.empty() ? "" : ", ") + program;
  if (missing.empty()) return {};
  return missing + " not installed (Debian package mosquitto; scripts/install-deps)";
}

// Runs argv[0], looked up by FindProgram, and blocks until it ends, with its output appended to
// log. The result is the exit status, 127 when the exec fails, and -1 when the program is not
// found, fork fails or a signal ended it. An empty argv throws from at().
int RunProgram(const std::vector<std::string>& argv, const std::string& log) {
  const std::string program = FindProgram(argv.at(0));
  if (program.empty()) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Both descriptors are close-on-exec, but the copies dup2 makes are not, so the new program
    // keeps just the standard ones.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding to port 0 makes the kernel pick an unused port. The socket is closed before returning,
// so the number is a hint and not a reservation: another process may take it first, which is why
// Broker::Start retries. Returns 0 on failure.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  const int port = PortOf(fd);
  close(fd);
  return port;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The caller owns the returned descriptor and learns the port through PortOf; -1 means failure,
// with nothing left open.
int LoopbackListener(int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// The condition is tried before the clock, so even a zero timeout gives it one look. It is not
// called again once it has returned true, which lets callers pass conditions with side effects,
// such as a waitpid that reaps the child.
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// ----- Broker -----

bool Broker::Start(const TlsFiles* tls) {
  const std::string passwd = dir_ / "passwd";
  if (RunProgram({"mosquitto_passwd", "-c", "-b", passwd, kUser, kPassword}, dir_ / "broker.log") !=
      0)
    return false;
  // A port found free may be taken before the broker binds it: then try others.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    tlsPort_ = tls ? FreePort() : 0;
    // The first probe's socket is already closed when the second runs, so the kernel may give the
    // same port twice; such a pair uses up an attempt.
    if (port_ == 0 || (tls && (tlsPort_ == 0 || tlsPort_ == port_))) continue;
    std::ofstream conf(dir_ / "mosquitto.conf", std::ios::trunc);
    conf << "per_listener_settings false\n"
         << "allow_anonymous false\n"
         << "password_file " << passwd << "\n"
         << "persistence false\n"
         << "log_dest stderr\n"
         << "log_type error\nlog_type warning\nlog_type notice\n"
         << extraConfig;
    // As root, mosquitto would switch to the user mosquitto, which cannot read these files.
    if (geteuid() == 0) conf << "user root\n";
    // Options after a listener line can belong to that listener, so the general settings and
    // extraConfig are written before it.
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (tls) {
      conf << "listener " << tlsPort_ << " 127.0.0.1\n"
           << "cafile " << tls->cafile << "\n"
           << "certfile " << tls->certfile << "\n"
           << "keyfile " << tls->keyfile << "\n";
    }
    // Closing flushes the text to disk; the broker opens the file by name as soon as Launch starts
    // it.
    conf.close();
    if (Launch()) return true;
  }
  return false;
}

// Starts the broker from the configuration already on disk and returns true once every configured
// port accepts a connection. Needs port_, tlsPort_ and the file as Start left them.
bool Broker::Launch() {
  const std::string program = FindProgram("mosquitto");
  if (program.empty()) return false;
  const std::string log = dir_ / "broker.log", conf = dir_ / "mosquitto.conf";
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(program.c_str(), program.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The wait also ends early if the child dies, for example because a port was taken. The child is
  // checked before the ports, since another program holding the port would accept too. Clearing
  // pid_ there tells the two outcomes apart below, and keeps Stop from signalling a process that
  // has been reaped.
  const bool up = WaitUntil(
      [&] {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;  // it ended: look no further
        }
        return Accepts(port_) && (tlsPort_ == 0 || Accepts(tlsPort_));
      },
      milliseconds(10000));
  if (up && pid_ > 0) return true;
  Stop();
  return false;
}

// Asks with SIGTERM, waits up to five seconds, then kills and reaps. The guard makes repeated
// calls harmless and matters for kill as well: a pid of 0 or -1 would address a whole group of
// processes.
void Broker::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  const bool gone =
      WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, milliseconds(5000));
  if (!gone) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// Uses the same file and ports, so clients can reconnect to the address they already have. Start
// must have written the configuration first.
bool Broker::Restart() {
  Stop();
  return Launch();
}

// Covers the whole life of the broker, since mosquitto_passwd, failed attempts and restarts all
// append to the same file.
std::string Broker::Log() const { return Slurp(dir_ / "broker.log"); }

// Describes the plain listener, not the TLS one, and is meaningful only after Start has chosen
// port_.
MqttConfig Broker::LinkConfig(const std::string& site, bool commands) const {
  MqttConfig c;
  c.host = "127.0.0.1";
  c.port = port_;
  c.site = site;
  c.clientId = "korvel-" + site;
  c.user = kUser;
  c.password = kPassword;
  c.commands = commands;
  return c;
}

// ----- Subscriber -----

Subscriber::Subscriber(int port, const std::vector<std::string>& filters) : filters_(filters) {
  LibraryReady();
  // Passing this as user data is how the static callbacks find their object. They are set before
  // connecting, so no answer can arrive without a handler.
  mosq_ = mosquitto_new(nullptr, true, this);
  if (!mosq_) return;
  mosquitto_username_pw_set(mosq_, Broker::kUser, Broker::kPassword);
  mosquitto_connect_callback_set(mosq_, &Subscriber::OnConnect);
  mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
  mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
  if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return;
  if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) return;
  // Returns to the test only when every filter is acknowledged, so a message published afterwards
  // cannot be missed for want of a subscription. A refused connect ends the wait at once instead
  // of using up the ten seconds. The count is compared with >= because a reconnect subscribes
  // again and adds to it.
  std::unique_lock<std::mutex> lock(m_);
  ok_ = cv_.wait_for(lock, std::chrono::seconds(10), [&] {
    return connectFailed_ || subscribed_ >= static_cast<int>(filters_.size());
  }) && !connectFailed_;
}

Subscriber::~Subscriber() {
  if (!mosq_) return;
  // The disconnect lets the network thread finish, and loop_stop joins it without force. Only then
  // may the handle and this object go, as the callbacks use both.
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void Subscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto* s = static_cast<Subscriber*>(self);
  if (rc != 0) {
    std::lock_guard<std::mutex> lock(s->m_);
    s->connectFailed_ = true;
    s->cv_.notify_all();
    return;
  }
  // Subscribing here rather than in the constructor renews the filters after a reconnect, which a
  // clean session would otherwise lose. Reading filters_ needs no lock, because it is set before
  // the network thread starts.
  for (const std::string& f : s->filters_) mosquitto_subscribe(mosq, nullptr, f.c_str(), 1);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* s = static_cast<Subscriber*>(self);
  std::lock_guard<std::mutex> lock(s->m_);
  ++s->subscribed_;
  s->cv_.notify_all();
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
  auto* s = static_cast<Subscriber*>(self);
  // The library frees its message after the callback, so topic and payload are copied. An empty
  // payload may come as a null pointer and becomes an empty string. The time is taken before
  // locking, so waiting for the mutex does not shift it.
  Message msg;
  msg.topic = m->topic;
  msg.payload.assign(static_cast<const char*>(m->payload),
                     m->payload ? static_cast<size_t>(m->payloadlen) : 0);
  msg.retained = m->retain;
  msg.at = Clock::now();
  std::lock_guard<std::mutex> lock(s->m_);
  s->messages_.push_back(std::move(msg));
  s->cv_.notify_all();
}

void Subscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
  mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                    1, retain);
}

std::vector<Message> Subscriber::Messages() const {
  std::lock_guard<std::mutex> lock(m_);
  return messages_;
}

std::vector<Message> Subscriber::On(const std::string& topic) const {
  std::vector<Message> out;
  // Filters the copy Messages() returns, and that call takes m_ itself, so this must not be called
  // with the lock held.
  for (const Message& m : Messages())
    if (m.topic == topic) out.push_back(m);
  return out;
}

// Looks through everything received so far, so a message that came before the call counts. skip
// passes over the first messages on the topic whatever their payload: with "on", "off", "on"
// received, waiting for "on" with skip 1 finds the third. got is filled only on success.
bool Subscriber::WaitFor(const std::string& topic, const std::string& payload, milliseconds timeout,
                         Message* got, size_t skip) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const Message& m : messages_) {
      if (m.topic != topic) continue;
      if (seen++ < skip) continue;
      if (m.payload == payload) {
        if (got) *got = m;
        return true;
      }
    }
    return false;
  });
}

// Counts from the subscriber's start, not from this call, and includes retained messages.
bool Subscriber::WaitForCount(const std::string& topic, size_t count, milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const Message& m : messages_) n += m.topic == topic;
    return n >= count;
  });
}

// ----- Mqtt311Proxy -----

Mqtt311Proxy::Mqtt311Proxy(int brokerPort) : brokerPort_(brokerPort) {
  listenFd_ = LoopbackListener(8);
  if (listenFd_ < 0 || (port_ = PortOf(listenFd_)) == 0) return;
  thread_ = std::thread([this] { Serve(); });
}

Mqtt311Proxy::~Mqtt311Proxy() {
  // The accepting thread is joined first, so no connection can be added to passes_ after the swap.
  // The listening socket is closed last because Serve polls it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::vector<std::thread> passes;
  {
    std::lock_guard<std::mutex> lock(m_);
    passes.swap(passes_);
  }
  for (std::thread& t : passes) t.join();
  if (listenFd_ >= 0) close(listenFd_);
}

void Mqtt311Proxy::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The short timeout bounds how long the destructor waits for stop_ to be noticed.
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(m_);
    // Pass takes over the client descriptor and closes it on each of its paths. Finished threads
    // stay in the list until the destructor joins them.
    passes_.emplace_back([this, client] { Pass(client); });
  }
}

void Mqtt311Proxy::Pass(int client) {
  // Reads the connect packet's start: fixed header, remaining length, protocol name, level.
  std::string head;
  const auto readMore = [&](size_t want) {
    while (head.size() < want && !stop_) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      // Never reads beyond what was asked for, so head holds exactly the bytes taken from the
      // socket. The rest of the packet stays there for the relay loop.
      const ssize_t n = read(client, buf, std::min(sizeof buf, want - head.size()));
      if (n <= 0) return false;
      head.append(buf, static_cast<size_t>(n));
    }
    return head.size() >= want;
  };
  bool ok = readMore(2);
  size_t at = 1;  // the remaining length's bytes: each but the last has its top bit set
  while (ok && (static_cast<unsigned char>(head[at]) & 0x80)) {
    ++at;
    // The remaining length takes at most four bytes, at indexes 1 to 4, so a fifth is malformed
    // and drops the client.
    ok = at < 5 && readMore(at + 1);
  }
  ++at;  // the protocol name's length
  ok = ok && readMore(at + 2);
  const size_t nameLength = ok ? (static_cast<size_t>(static_cast<unsigned char>(head[at])) << 8 |
                                  static_cast<unsigned char>(head[at + 1]))
                               : 0;
  ok = ok && readMore(at + 2 + nameLength + 1);
  if (!ok) {
    close(client);
    return;
  }
  // For a 3.1.1 connect with a one-byte length, the name's length is at 2 and 3, "MQTT" at 4 to 7,
  // and the level at 8, which is 2 + 2 + 4.
  const int level = static_cast<unsigned char>(head[at + 2 + nameLength]);
  if (level == 5) {
    const unsigned char connack[] = {0x20, 0x02, 0x00, 0x01};  // unacceptable protocol level
    if (write(client, connack, sizeof connack) < 0) {
    }
    ++refusedV5_;
    close(client);
    return;
  }
  const int broker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(brokerPort_);
  // The bytes already consumed must reach the broker before relaying starts, or it would see a
  // packet without its beginning.
  if (broker < 0 || connect(broker, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      write(broker, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
    if (broker >= 0) close(broker);
    close(client);
    return;
  }
  while (!stop_) {
    pollfd fds[2] = {{client, POLLIN, 0}, {broker, POLLIN, 0}};
    if (poll(fds, 2, 50) <= 0) continue;
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      // A hang-up or error is also handled by reading, which then reports the end. Either side
      // ending, or a short write, closes both connections, so each peer sees the other go away.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      done = n <= 0 || write(fds[1 - i].fd, buf, static_cast<size_t>(n)) != n;
    }
    if (done) break;
  }
  close(broker);
  close(client);
}

// ----- TestPki -----

bool TestPki::MakeCa(const std::string& name) {
  // clang-format off
  return RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", Path(name + ".key"),
                     "-out", Path(name + ".crt"), "-days", "2", "-subj", "/CN=Korvel test CA " + name,
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"},
                    Path("openssl.log")) == 0;
  // clang-format on
}

bool TestPki::MakeServer(const std::string& name, const std::string& ca,
                         const std::string& altNames) {
  {
    // The inner scope closes the file before openssl reads it. The extensions go to the signing
    // step because x509 does not copy them from a request by default.
    std::ofstream ext(Path(name + ".ext"), std::ios::trunc);
    ext << "subjectAltName=" << altNames << "\nbasicConstraints=CA:FALSE\n"
        << "extendedKeyUsage=serverAuth\n";
  }
  if (RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", Path(name + ".key"), "-out", Path(name + ".csr"), "-subj",
                  "/CN=Korvel test broker"},
                 Path("openssl.log")) != 0)
    return false;
  return RunProgram({"openssl", "x509", "-req", "-in", Path(name + ".csr"), "-CA",
                     Path(ca + ".crt"), "-CAkey", Path(ca + ".key"), "-CAcreateserial", "-out",
                     Path(name + ".crt"), "-days", "2", "-extfile", Path(name + ".ext")},
                    Path("openssl.log")) == 0;
}

std::string TestPki::Log() const { return Slurp(Path("openssl.log")); }

}  // namespace korvel::mqtt::test
