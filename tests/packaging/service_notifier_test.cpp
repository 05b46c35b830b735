// What Korvel tells the service manager: READY=1 once the loop turns, WATCHDOG=1 at a quarter
// of the watchdog interval from the loop's own timer (so a loop that stops, stops them), the
// watchdog lifted while the shell holds the loop, and nothing at all when no manager listens.
// The last tests run libsystemd itself against a socket of the test's own.
#include "platform/linux/systemd/service_notifier.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/terminal/event_loop.h"

namespace korvel::test {
namespace {

using std::chrono::microseconds;

struct Sent {
  int64_t at;
  std::string state;
};

struct FakeManager : ServiceManagerClient {
  std::optional<microseconds> watchdog;
  bool listening = true;
  std::vector<Sent> sent;
  const int64_t* now = nullptr;
  std::optional<microseconds> WatchdogInterval() override { return watchdog; }
  bool Notify(const std::string& state) override {
    sent.push_back({*now, state});
    return listening;
  }
  std::vector<int64_t> TimesOf(const std::string& state) const {
    std::vector<int64_t> times;
    for (const Sent& s : sent)
      if (s.state == state) times.push_back(s.at);
    return times;
  }
};

// The event loop with nothing to read: waiting moves the clock on to the next deadline.
struct FakeMonotonic : MonotonicClock {
  int64_t now = 0;
  int64_t NowMs() override { return now; }
};
struct NoInput : InputSource {
  explicit NoInput(FakeMonotonic& c) : clock(c) {}
  FakeMonotonic& clock;
  std::vector<Key> Wait(int timeoutMs) override {
    if (timeoutMs < 0) throw std::runtime_error("the loop would wait for ever");
    clock.now += timeoutMs;
    return {};
  }
};

// The notifier's timer in a real event loop on a fake clock, with things done at given times
// (in ms from the start) by another timer of the same loop, until `stopMs`.
struct LoopFixture {
  FakeMonotonic clock;
  NoInput input{clock};
  EventLoop loop{input, clock};
  FakeManager manager;
  std::optional<ServiceNotifier> notifier;
  std::multimap<int64_t, std::function<void()>> at;
  Timer driver{"driver", 10};

  explicit LoopFixture(std::optional<microseconds> watchdog, bool listening = true) {
    manager.watchdog = watchdog;
    manager.listening = listening;
    manager.now = &clock.now;
    notifier.emplace(manager, [this] { return clock.now; });
    loop.AddTimer(notifier->timer);
  }
  void Run(int64_t stopMs) {
    driver.enabled = true;
    driver.onTick = [this, stopMs] {
      while (!at.empty() && at.begin()->first <= clock.now) {
        auto fn = std::move(at.begin()->second);
        at.erase(at.begin());
        fn();
      }
      if (clock.now >= stopMs) loop.Quit();
    };
    loop.AddTimer(driver);
    loop.Run();
  }
};

TEST(ServiceNotifierTest, ReadyOnceWhenTheLoopTurnsAndNothingMoreWithoutAWatchdog) {
  LoopFixture f(std::nullopt);
  EXPECT_TRUE(f.manager.sent.empty()) << "nothing is said before the loop runs";
  f.Run(5000);
  ASSERT_EQ(f.manager.sent.size(), 1u);
  EXPECT_EQ(f.manager.sent[0].state, "READY=1");
  EXPECT_EQ(f.manager.sent[0].at, ServiceNotifier::kTickMs);
  EXPECT_TRUE(f.notifier->ready());
  EXPECT_FALSE(f.notifier->timer.enabled) << "the timer stops when there is nothing more to say";
}

TEST(ServiceNotifierTest, NoManagerListeningStopsTheTimerAfterOneTry) {
  LoopFixture f(microseconds(2'000'000), /*listening=*/false);
  f.Run(5000);
  ASSERT_EQ(f.manager.sent.size(), 1u);
  EXPECT_EQ(f.manager.sent[0].state, "READY=1");
  EXPECT_FALSE(f.notifier->ready());
  EXPECT_FALSE(f.notifier->timer.enabled);
}

// Reports come at least every quarter of the interval (and one tick), never twice in one
// quarter, for intervals longer and shorter than the 300 ms tick.
TEST(ServiceNotifierTest, WatchdogReportsEveryQuarterOfTheInterval) {
  for (int64_t intervalMs : {30'000, 2'000, 1'000, 400}) {
    SCOPED_TRACE(intervalMs);
    LoopFixture f(microseconds(intervalMs * 1000));
    f.Run(4 * intervalMs + 1000);
    ASSERT_FALSE(f.manager.sent.empty());
    EXPECT_EQ(f.manager.sent[0].state, "READY=1");
    EXPECT_LE(f.manager.sent[0].at, ServiceNotifier::kTickMs);
    const std::vector<int64_t> reports = f.manager.TimesOf("WATCHDOG=1");
    ASSERT_GE(reports.size(), 8u) << "no steady reports";
    EXPECT_EQ(reports.size() + 1, f.manager.sent.size()) << "nothing but READY=1 and WATCHDOG=1";
    int64_t last = f.manager.sent[0].at;
    for (int64_t report : reports) {
      EXPECT_GE(report - last, intervalMs / 4) << "at " << report;
      EXPECT_LT(report - last, intervalMs / 2) << "at " << report;
      last = report;
    }
  }
}

// A command that does not return for 5 s (the loop stuck) leaves a gap longer than the 2 s
// watchdog, which the service manager takes as a stall and restarts the program on. The
// reports go on once the loop turns again.
TEST(ServiceNotifierTest, ALoopThatStopsStopsTheReports) {
  LoopFixture f(microseconds(2'000'000));
  f.at.emplace(3000, [&] { f.clock.now += 5000; });
  f.Run(12'000);
  const std::vector<int64_t> reports = f.manager.TimesOf("WATCHDOG=1");
  int64_t longest = 0;
  int after = 0;
  for (size_t i = 1; i < reports.size(); ++i) {
    longest = std::max(longest, reports[i] - reports[i - 1]);
    if (reports[i] > 8000) ++after;
  }
  EXPECT_GE(longest, 5000);
  EXPECT_GE(after, 6) << "reports resume after the stall";
}

// libsystemd itself, against a datagram socket of the test's own named by NOTIFY_SOCKET.
class SystemdClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    socketPath_ = dir_.File("notify");
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath_.size(), sizeof addr.sun_path);
    socketPath_.copy(addr.sun_path, socketPath_.size());
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (fd_ >= 0) close(fd_);
  }
  std::string Received() {
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n < 0 ? std::string("(nothing)") : std::string(buffer, static_cast<size_t>(n));
  }

  TempDir dir_;
  std::string socketPath_;
  int fd_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SystemdClientTest, NotifiesTheManagersSocketAndSaysWhenNoneIsNamed) {
  SystemdClient client;
  EXPECT_FALSE(client.Notify("READY=1")) << "no NOTIFY_SOCKET: nobody took it";
  setenv("NOTIFY_SOCKET", socketPath_.c_str(), 1);
  EXPECT_TRUE(client.Notify("READY=1"));
  EXPECT_EQ(Received(), "READY=1");
  EXPECT_TRUE(client.Notify("WATCHDOG=1"));
  EXPECT_EQ(Received(), "WATCHDOG=1");
  setenv("NOTIFY_SOCKET", dir_.File("nobody-here").c_str(), 1);
  EXPECT_FALSE(client.Notify("WATCHDOG=1")) << "a socket that is not there";
}

// The watchdog is this process's only when WATCHDOG_PID is absent or names it; the tmux unit
// drops WATCHDOG_PID, which names the tmux client that systemd started.
TEST_F(SystemdClientTest, TheWatchdogIntervalIsThisProcesssOnly) {
  SystemdClient client;
  EXPECT_FALSE(client.WatchdogInterval().has_value());
  setenv("WATCHDOG_USEC", "1500000", 1);
  EXPECT_EQ(client.WatchdogInterval(), microseconds(1'500'000));
  setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
  EXPECT_EQ(client.WatchdogInterval(), microseconds(1'500'000));
  setenv("WATCHDOG_PID", std::to_string(getppid()).c_str(), 1);
  EXPECT_FALSE(client.WatchdogInterval().has_value());
  unsetenv("WATCHDOG_PID");
  setenv("WATCHDOG_USEC", "0", 1);
  EXPECT_FALSE(client.WatchdogInterval().has_value());
}

}  // namespace
}  // namespace korvel::test
