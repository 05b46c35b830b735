// The promise: nothing the network does can make a call of the program's thread wait. Against
// a broker address that refuses (a closed port), one whose connect never completes (a
// listening socket with its backlog full, so SYNs go unanswered), one that takes the TCP
// connection and never answers (a socket that listens and never accepts), and a host name
// whose lookup hangs (a name server that never answers, in a network namespace of its own so
// no query leaves this machine), every method called from the test's thread returns within a
// few milliseconds, measured over thousands of calls while the link tries, and Stop returns
// within its bound.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "broker.h"
#include "network/mqtt_link.h"
#include "platform/iso_time.h"

namespace korvel::mqtt::test {
namespace {

using std::chrono::microseconds;

// The longest any call may be held up. A call that waited on the network would take seconds
// here (a lookup's timeout, a connect's retries, a keepalive); this leaves room for a busy
// machine. What a call is held up is its time less the time the scheduler kept this thread
// waiting for a CPU while it could run (a loaded machine's share, not the call's doing): what
// is left is the call's own work and any time it slept waiting, which is what the promise is
// about. Where the kernel keeps no scheduler statistics it is the call's whole time.
constexpr microseconds kCallBound{20000};

// The time this thread has spent runnable but waiting for a CPU, from the kernel's scheduler
// statistics (/proc/thread-self/schedstat: time on a CPU, time waiting on a run queue, in ns).
class RunQueueWait {
 public:
  RunQueueWait() : fd_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~RunQueueWait() {
    if (fd_ >= 0) close(fd_);
  }
  RunQueueWait(const RunQueueWait&) = delete;
  RunQueueWait& operator=(const RunQueueWait&) = delete;

  // So far; zero where the statistics cannot be read.
  std::chrono::nanoseconds Total() const {
    char buf[128];
    const ssize_t n = fd_ < 0 ? -1 : pread(fd_, buf, sizeof buf - 1, 0);
    if (n <= 0) return std::chrono::nanoseconds(0);
    buf[n] = '\0';
    unsigned long long onCpu = 0, waiting = 0;
    if (std::sscanf(buf, "%llu %llu", &onCpu, &waiting) != 2) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<long long>(waiting));
  }

 private:
  int fd_;
};

// How long `call` held this thread up (see kCallBound), and its whole time in *wall.
template <typename Call>
microseconds HeldUp(const RunQueueWait& queue, Call&& call, microseconds* wall) {
  const std::chrono::nanoseconds queuedBefore = queue.Total();
  const Clock::time_point before = Clock::now();
  call();
  const auto took = Clock::now() - before;
  const auto queued = queue.Total() - queuedBefore;
  *wall = std::chrono::duration_cast<microseconds>(took);
  return std::chrono::duration_cast<microseconds>(std::max<Clock::duration>(
      took - std::min<Clock::duration>(queued, took), Clock::duration::zero()));
}
constexpr milliseconds kTrying{1500};  // how long the calls are made while the link tries

struct Timing {
  microseconds worst{0};      // held up (see kCallBound)
  microseconds worstWall{0};  // the longest call's whole time, for the report
  long calls = 0;
  microseconds start{0};
  microseconds stop{0};
  bool connected = false;
};

MqttConfig Unreachable(const std::string& host, int port) {
  MqttConfig c;
  c.host = host;
  c.port = port;
  c.site = "promise";
  c.clientId = "korvel-promise";
  c.user = "korvel";
  c.password = "pw";
  c.commands = true;
  return c;
}

// Starts a link, calls every method of it from this thread for `during`, then stops it,
// timing each call. `whileTrying` runs once in the middle (to look at what the link does).
Timing Hammer(const MqttConfig& config, milliseconds during,
              const std::function<void()>& whileTrying = {}) {
  Timing t;
  const RunQueueWait queue;
  auto time = [&](auto&& call) {
    microseconds wall{0};
    t.worst = std::max(t.worst, HeldUp(queue, call, &wall));
    t.worstWall = std::max(t.worstWall, wall);
    ++t.calls;
  };
  LinkOptions options;
  options.version = "1.0";
  std::unique_ptr<MqttLink> link;
  microseconds startWall{0};
  t.start = HeldUp(
      queue, [&] { link = MqttLink::Start(config, options); }, &startWall);
  if (!link) return t;

  const Clock::time_point end = Clock::now() + during;
  bool looked = false;
  for (int i = 0; Clock::now() < end; ++i) {
    time([&] { link->PublishRelays(static_cast<uint8_t>(i)); });
    time([&] { link->PublishPort(i % 2 ? "" : "no permission"); });
    time([&] { link->PublishNext(korvel::IsoLocalText(2026, 12, 23, 18, i % 60, 0, 60)); });
    time([&] { link->PublishLast("18:00:00", i % 256); });
    time([&] { link->PublishEvent("line " + std::to_string(i)); });
    if (i % 50 == 0)
      time([&] { link->PublishNames({"a" + std::to_string(i), "b", "", "", "", "", "", ""}); });
    time([&] { link->TakeCommands(); });
    time([&] { link->TakeNotes(); });
    time([&] { t.connected = t.connected || link->connected(); });
    if (!looked && whileTrying && Clock::now() > end - during / 2) {
      whileTrying();
      looked = true;
    }
    std::this_thread::sleep_for(microseconds(200));  // a program does other work between calls
  }
  const Clock::time_point stopping = Clock::now();
  link->Stop();
  t.stop = std::chrono::duration_cast<microseconds>(Clock::now() - stopping);
  return t;
}

void ExpectPromiseKept(const Timing& t) {
  EXPECT_GT(t.calls, 1000);
  EXPECT_LT(t.worst, kCallBound) << "over " << t.calls << " calls";
  EXPECT_LT(t.start, kCallBound);
  EXPECT_LT(t.stop, milliseconds(1200));  // Stop waits at most 1 s
  EXPECT_FALSE(t.connected);
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_in a = Loopback(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  return fd;
}

void Report(const char* what, const Timing& t) {
  std::printf(
      "%s: %ld calls, worst held up %ld us (worst whole call %ld us), Start %ld us, "
      "Stop %ld us\n",
      what, t.calls, static_cast<long>(t.worst.count()), static_cast<long>(t.worstWall.count()),
      static_cast<long>(t.start.count()), static_cast<long>(t.stop.count()));
  ::testing::Test::RecordProperty("worst_call_us", static_cast<int>(t.worst.count()));
  ::testing::Test::RecordProperty("stop_us", static_cast<int>(t.stop.count()));
}

TEST(LinkPromise, AClosedPortNeverMakesACallWait) {
  const int port = FreePort();
  const Timing t = Hammer(Unreachable("127.0.0.1", port), kTrying);
  Report("closed port", t);
  ExpectPromiseKept(t);
}

TEST(LinkPromise, AClosedPortIsSaidOnce) {
  const int port = FreePort();
  auto link = MqttLink::Start(Unreachable("127.0.0.1", port), {});
  std::vector<std::string> notes;
  // The first attempt and the retry a second later.
  WaitUntil(
      [&] {
        for (std::string& n : link->TakeNotes()) notes.push_back(std::move(n));
        return !notes.empty();
      },
      milliseconds(5000));
  EXPECT_FALSE(WaitUntil([&] { return !link->TakeNotes().empty(); }, milliseconds(1500)));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "cannot connect to the MQTT broker 127.0.0.1:" + std::to_string(port) +
                          ": Connection refused; trying again");
}

TEST(LinkPromise, AConnectThatNeverCompletesNeverMakesACallWait) {
  // A listener whose accept queue is full: the kernel answers no further SYN.
  const int listener = LoopbackListener(0);
  ASSERT_GE(listener, 0);
  const int port = PortOf(listener);
  int fillers[3];
  for (int& f : fillers) f = ConnectTo(port);
  const Timing t = Hammer(Unreachable("127.0.0.1", port), kTrying);
  Report("connect never completes", t);
  ExpectPromiseKept(t);
  for (int f : fillers) close(f);
  close(listener);
}

TEST(LinkPromise, ABrokerThatTakesTheConnectionAndNeverAnswersNeverMakesACallWait) {
  const int listener = LoopbackListener(16);  // listens; never accepts, never reads, never answers
  ASSERT_GE(listener, 0);
  bool reached = false;
  const Timing t = Hammer(Unreachable("127.0.0.1", PortOf(listener)), kTrying, [&] {
    pollfd p{listener, POLLIN, 0};
    reached = poll(&p, 1, 0) == 1;  // the link's connection waits in the accept queue
  });
  Report("never answers", t);
  ExpectPromiseKept(t);
  EXPECT_TRUE(reached) << "the link never connected to the silent listener";
  close(listener);
}

// ----- A name lookup that hangs -----

std::string SetUpHangingResolver(const std::string& dir, int* dnsSocket) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    // Not root: a user namespace of our own, where we are root, if the kernel lets us.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
      return std::string("unshare: ") + std::strerror(errno);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Nothing mounted here may reach the machine's own mount namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mount private: ") + std::strerror(errno);
  {
    std::ofstream(dir + "/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:3 attempts:2\n";
    std::ofstream(dir + "/nsswitch.conf") << "hosts: files dns\n";
    std::ofstream(dir + "/hosts") << "127.0.0.1 localhost\n";
    std::filesystem::create_directory(dir + "/empty");
  }
  // Only this resolver: no nscd, no resolved, no other name service may answer for it.
  const std::pair<std::string, std::string> binds[] = {
      {dir + "/resolv.conf", "/etc/resolv.conf"},
      {dir + "/nsswitch.conf", "/etc/nsswitch.conf"},
      {dir + "/hosts", "/etc/hosts"},
  };
  for (const auto& [from, to] : binds)
    if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "bind " + to + ": " + std::strerror(errno);
  for (const char* d : {"/run/nscd", "/var/run/nscd", "/run/systemd/resolve"})
    if (std::filesystem::is_directory(d))
      mount((dir + "/empty").c_str(), d, nullptr, MS_BIND, nullptr);

  // The new namespace's loopback, up, with a name server that reads and never answers.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
  if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0)
    return std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
  ifr.ifr_flags |= IFF_UP;
  if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0)
    return std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(53);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    return std::string("bind port 53: ") + std::strerror(errno);
  *dnsSocket = s;
  return {};
}

// Waits up to `bound` for input on fd and reads what is there; false when none came.
bool ReadSome(int fd, milliseconds bound) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(bound.count())) != 1) return false;
  char buf[4096];
  return read(fd, buf, sizeof buf) > 0;
}

// The wait between attempts, seen from a stand-in broker (MQTT 5) that refuses the login
// twice, then accepts a connection and closes it: after the refusals the link waits 1 s, then
// 2 s; after the connection that was accepted, 1 s again.
TEST(LinkRetry, RefusalsBackOffAndAnAcceptedConnectionStartsOver) {
  const int listener = LoopbackListener(4);
  ASSERT_GE(listener, 0);
  // CONNACK (MQTT 5): flags 0, the reason code, no properties.
  const unsigned char notAuthorised[] = {0x20, 0x03, 0x00, 0x87, 0x00};
  const unsigned char accepted[] = {0x20, 0x03, 0x00, 0x00, 0x00};
  std::vector<Clock::time_point> attempts;
  Clock::time_point closed{};
  std::thread broker([&] {
    for (int i = 0; i < 4; ++i) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) return;
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      attempts.push_back(Clock::now());
      if (i < 3 && ReadSome(fd, milliseconds(2000))) {  // the CONNECT
        const unsigned char* answer = i < 2 ? notAuthorised : accepted;
        if (write(fd, answer, 5) != 5) {
        }
        if (i == 2)
          while (ReadSome(fd, milliseconds(200))) {  // its subscriptions and first messages
          }
        shutdown(fd, SHUT_WR);
        ReadSome(fd, milliseconds(500));  // the link closes its end
        if (i == 2) closed = Clock::now();
      }
      close(fd);
    }
  });
  MqttConfig config = Unreachable("127.0.0.1", PortOf(listener));
  auto link = MqttLink::Start(config, LinkOptions{});
  ASSERT_NE(link, nullptr);
  broker.join();
  link->Stop(milliseconds(0));
  close(listener);
  ASSERT_EQ(attempts.size(), 4u);
  const auto gap = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<milliseconds>(b - a).count();
  };
  const long afterFirst = gap(attempts[0], attempts[1]),
             afterSecond = gap(attempts[1], attempts[2]), afterAccepted = gap(closed, attempts[3]);
  std::printf("waits: %ld ms, %ld ms after refusals; %ld ms after the accepted connection\n",
              afterFirst, afterSecond, afterAccepted);
  EXPECT_GE(afterFirst, 900);
  EXPECT_LT(afterFirst, 1800);
  EXPECT_GE(afterSecond, 1900);  // it grew
  EXPECT_LT(afterSecond, 2800);
  EXPECT_GE(afterAccepted, 900);
  EXPECT_LT(afterAccepted, 1800);  // 1 s again, not the 4 s that came next
}

TEST(LinkPromise, AHostNameWhoseLookupHangsNeverMakesACallWait) {
  korvel::test::TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    FILE* out = fdopen(pipeFds[1], "w");
    int dns = -1;
    const std::string problem = SetUpHangingResolver(dir.path(), &dns);
    if (!problem.empty()) {
      std::fprintf(out, "skip %s\n", problem.c_str());
      std::fclose(out);
      _exit(0);
    }
    bool asked = false;
    const Timing t = Hammer(Unreachable("broker.korvel-test.invalid", 1883), kTrying, [&] {
      pollfd p{dns, POLLIN, 0};
      asked = poll(&p, 1, 0) == 1;  // the lookup's query is here, and has no answer
    });
    std::fprintf(out, "ran %ld %ld %ld %ld %d %d %ld\n", t.calls,
                 static_cast<long>(t.worst.count()), static_cast<long>(t.start.count()),
                 static_cast<long>(t.stop.count()), t.connected ? 1 : 0, asked ? 1 : 0,
                 static_cast<long>(t.worstWall.count()));
    std::fclose(out);
    _exit(0);  // the link's thread may still be inside the lookup
  }
  close(pipeFds[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << result;
  if (result.rfind("skip ", 0) == 0) {
    KORVEL_REQUIRE("a network namespace of the test's own: " + result.substr(5));
  }
  Timing t;
  long worst = 0, start = 0, stop = 0, worstWall = 0;
  int connected = 0, asked = 0;
  ASSERT_EQ(std::sscanf(result.c_str(), "ran %ld %ld %ld %ld %d %d %ld", &t.calls, &worst, &start,
                        &stop, &connected, &asked, &worstWall),
            7)
      << result;
  t.worstWall = microseconds(worstWall);
  t.worst = microseconds(worst);
  t.start = microseconds(start);
  t.stop = microseconds(stop);
  t.connected = connected;
  Report("lookup hangs", t);
  ExpectPromiseKept(t);
  EXPECT_TRUE(asked) << "the link's lookup never reached the silent name server";
  // Stop was called while the thread sat in the lookup: it gave up waiting at its bound.
  EXPECT_GE(t.stop, milliseconds(950));
}

}  // namespace
}  // namespace korvel::mqtt::test
