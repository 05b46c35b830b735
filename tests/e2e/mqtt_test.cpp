// The network link end to end: the real korvel in a pty with mqtt.conf beside korvel.ini, a real
// mosquitto on 127.0.0.1 (tests/network/broker.h) and a subscriber that records what Korvel
// publishes; every port write seen with its time through the /dev/port stand-in.
//
// Birth, discovery and the last will; the states, last, next and the event line after a
// scheduled send; remote commands off and on (as the manual Send, retained ones refused, a
// burst cut to one, each logged); Home Assistant's online; the broker stopped and started while
// events fall due; a broker address that refuses and one that never answers; a bad mqtt.conf.
//
// Without mosquitto the scenarios are skipped, except under CI=true, where they fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker.h"
#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using namespace std::chrono_literals;
using mqtt::test::Broker;
using mqtt::test::Message;
using mqtt::test::Subscriber;
using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

constexpr Millis kNet{10000};  // how long anything on the network may take before a test fails

// ----- Times -------------------------------------------------------------------------------

// A moment as local ISO 8601 with its offset from UTC: 2026-12-23T18:00:00+01:00.
std::string IsoLocal(time_t at) {
  struct tm local;
  localtime_r(&at, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  const long away = std::labs(offset);
  char zone[40];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', away / 60, away % 60);
  return std::string(text) + zone;
}

// ----- Schedules ---------------------------------------------------------------------------

// One line of a time file: relay `relay` (named `name`) on at `on`, off at `off`.
struct Entry {
  int relay;
  std::string name;
  time_t on, off;
};

// A port write the schedule owes: the second it is due, and the byte.
using Due = Event;

// Relay n's payload for a byte on the port.
std::string StatePayload(int byte, int n) { return (byte >> (n - 1)) & 1 ? "ON" : "OFF"; }

// A socket on 127.0.0.1 that takes TCP connections into its queue and never accepts or reads
// one: a broker that never answers.
class SilentListener {
 public:
  SilentListener() : fd_(mqtt::test::LoopbackListener(8)) {
    if (fd_ >= 0) port_ = mqtt::test::PortOf(fd_);
  }
  ~SilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }  // 0 when the socket could not be made
  // Whether a connection waits in the queue (the listening socket reads as ready).
  bool ConnectionWaiting() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// ----- The fixture -------------------------------------------------------------------------

class MqttTest : public KorvelTest {
 protected:
  static constexpr const char* kDiscovery = "homeassistant/device/korvel_e2e/config";

  void SetUp() override {
    KorvelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    KORVEL_E2E_REQUIRE(mqtt::test::BrokerMissing());
    ASSERT_NE(port_.address(), 0) << "no free port address to reserve";
    ASSERT_TRUE(broker_.Start()) << broker_.Log();
  }

  // Topics of the site "e2e".
  static std::string Topic(const std::string& rest) { return "korvel/e2e/" + rest; }
  static std::string State(int n) { return Topic("relay/" + std::to_string(n) + "/state"); }
  static std::string SetTopic(int n) { return Topic("relay/" + std::to_string(n) + "/set"); }

  // mqtt.conf for a broker at host:port, as the test user with a password file of mode 0600.
  void WriteMqttConf(int port, bool commands, const std::string& host = "127.0.0.1") {
    h_.WriteFile("broker.pw", std::string(Broker::kPassword) + "\n");
    ASSERT_EQ(chmod((h_.Dir() / "broker.pw").c_str(), 0600), 0);
    h_.WriteFile("mqtt.conf",
                 "# the broker of the test\nhost = " + host + "\nport = " + std::to_string(port) +
                     "\nsite = e2e\nuser = " + Broker::kUser +
                     "\npassword_file = broker.pw\ncommands = " + (commands ? "on" : "off") + "\n");
  }

  // The time file of `entries` (relays 1, 2, ... in order, a relay's entries together) and
  // korvel.ini naming it and the reserved port; with sendAtStart, the start sends the state
  // the schedule gives now.
  void WriteSchedule(const std::vector<Entry>& entries, bool sendAtStart) {
    std::string file;
    int relay = 0;
    for (const Entry& e : entries) {
      if (e.relay != relay) {
        relay = e.relay;
        file += std::to_string(relay) + "\r\n" + e.name + "\r\n";
      }
      file += TimeText(e.on) + " " + TimeText(e.off) + "\r\n";
    }
    h_.WriteFile("times.txt", file);
    h_.WriteFile("korvel.ini", " " + std::to_string(port_.address()) + "\r\n" +
                                   (h_.Dir() / "times.txt").string() + "\r\n" +
                                   (sendAtStart ? "yes" : "no") + "\r\n");
  }

  // Events `offsets` seconds from now (at most 16, a second or more apart): relay k switches
  // on at event 2k-2 and off at event 2k-1 (an odd last one stays on for hours, until
  // sequenceStart_ + 6 h), so the port shows 1 << (k-1), then 0. Nothing is sent at the start.
  std::vector<Due> WriteSequence(const std::vector<int>& offsets) {
    const time_t now = sequenceStart_ = NowWithinOneDay(offsets.back() + 5);
    std::vector<Entry> entries;
    std::vector<Due> due;
    for (size_t i = 0; i < offsets.size(); i += 2) {
      const int relay = static_cast<int>(i / 2) + 1;
      const time_t on = now + offsets[i];
      const time_t off = i + 1 < offsets.size() ? now + offsets[i + 1] : now + 6 * 3600;
      entries.push_back({relay, "Lamp " + std::to_string(relay), on, off});
      due.push_back({on, 1 << (relay - 1)});
      if (i + 1 < offsets.size()) due.push_back({off, 0});
    }
    WriteSchedule(entries, false);
    return due;
  }

  // A subscriber to everything of the site and to the discovery messages.
  std::unique_ptr<Subscriber> Watch() {
    const std::vector<std::string> filters = {Topic("#"), "homeassistant/device/#"};
    auto s = std::make_unique<Subscriber>(broker_.port(), filters);
    EXPECT_TRUE(s->ok()) << broker_.Log();
    return s;
  }

  // Korvel started with the port stand-in, its window shown.
  void StartWithPort() { StartWithPortStandIn(); }

  // Waits for a condition, reading the program's output while it runs.
  bool Until(const std::function<bool()>& done, Millis timeout = kNet) {
    if (h_.Running()) return h_.WaitFor(done, timeout);
    return mqtt::test::WaitUntil(done, timeout);
  }

  // ----- What the subscriber got -----

  // The index (among the messages on `topic`) of the first one with `payload` from index
  // `from` on, or nullopt.
  static std::optional<size_t> IndexOn(const Subscriber& s, const std::string& topic,
                                       const std::string& payload, size_t from = 0) {
    const std::vector<Message> on = s.On(topic);
    for (size_t i = from; i < on.size(); ++i)
      if (on[i].payload == payload) return i;
    return std::nullopt;
  }
  static std::optional<std::string> Latest(const Subscriber& s, const std::string& topic) {
    const std::vector<Message> on = s.On(topic);
    if (on.empty()) return std::nullopt;
    return on.back().payload;
  }
  // Whether the latest state of every relay is that of `byte`.
  static bool StatesShow(const Subscriber& s, int byte) {
    for (int n = 1; n <= 8; ++n)
      if (Latest(s, State(n)) != StatePayload(byte, n)) return false;
    return true;
  }
  // Every message so far, for a failure message.
  std::string Listing(const Subscriber& s) const {
    std::ostringstream out;
    for (const Message& m : s.Messages())
      out << "\n  " << m.topic << (m.retained ? " (retained)" : "") << ": "
          << m.payload.substr(0, 120);
    return out.str();
  }
  // Waits for `payload` on `topic`, from the `from`-th message on that topic on.
  ::testing::AssertionResult Arrives(const Subscriber& s, const std::string& topic,
                                     const std::string& payload, size_t from = 0,
                                     Millis timeout = kNet) {
    if (Until([&] { return IndexOn(s, topic, payload, from).has_value(); }, timeout))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no \"" << payload << "\" on " << topic << "; the subscriber got:" << Listing(s)
           << "\nbroker log:\n"
           << broker_.Log();
  }

  // ----- korvel.log and the port -----

  // The lines of korvel.log of one kind (SEND, REMOTE, NETWORK, ...), whole.
  std::vector<std::string> LogLines(const std::string& kind) const {
    std::vector<std::string> lines;
    std::istringstream in(h_.ReadFile("korvel.log").value_or(""));
    for (std::string line; std::getline(in, line);) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos && line.compare(blank + 1, kind.size() + 1, kind + " ") == 0)
        lines.push_back(line);
    }
    return lines;
  }
  // What a line says after its time stamp and kind.
  static std::string Details(const std::string& line) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    return second == std::string::npos ? std::string() : line.substr(second + 1);
  }
  std::vector<std::string> LogDetails(const std::string& kind) const {
    std::vector<std::string> details;
    for (const std::string& line : LogLines(kind)) details.push_back(Details(line));
    return details;
  }

  // The bytes written to the port so far; a write by another process or to another address
  // fails the test.
  std::vector<int> Bytes() const {
    std::vector<int> bytes;
    for (const PortWrite& w : PortWrites()) {
      EXPECT_EQ(w.pid, h_.Pid());
      EXPECT_EQ(w.address, port_.address());
      bytes.push_back(w.value);
    }
    return bytes;
  }

  // The port writes are exactly `due`, in order, by this Korvel at its port, each written
  // between `early` and `late` seconds after its own second.
  ::testing::AssertionResult WrittenOnTime(const std::vector<Due>& due, double early,
                                           double late) const {
    return KorvelTest::WrittenOnTime(due, h_.Pid(), port_.address(), early, late);
  }

  ReservedPortAddress port_;
  Broker broker_;
  time_t sequenceStart_ = 0;  // "now" of the last WriteSequence
};

// How many times `needle` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// ----- Birth, discovery, and offline however Korvel ends -------------------------------

enum class End { Killed, CtrlE, Sigterm };
struct EndCase {
  End end;
  const char* name;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndTest : public MqttTest, public ::testing::WithParamInterface<EndCase> {};

// After the start: online (retained), then the discovery message (the eight relays as binary
// sensors with the names the window shows, availability on status), then the states of the
// byte the start wrote, the port and the next event, and on `event` the start's own log lines
// (its load and its send, written before mqtt.conf was read). However Korvel ends, offline
// follows: as the last will after kill -9, as Korvel's own goodbye and a clean disconnect
// after Ctrl+E and SIGTERM, with the states of the last byte written and the END line of
// korvel.log before it; a subscriber that comes later finds offline retained.
TEST_P(EndTest, OnlineAndDiscoveryAtTheStartOfflineAtTheEnd) {
  const time_t now = NowWithinOneDay(0);
  // Porch lamp is on now (its only off time is hours away); the pump is off.
  WriteSchedule({{1, "Porch lamp", now + 6 * 3600, now + 5 * 3600},
                 {2, "Pump", now + 6 * 3600 + 60, now + 7 * 3600}},
                true);
  WriteMqttConf(broker_.port(), false);
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(Arrives(*sub, Topic("status"), "online"));
  ASSERT_TRUE(Until([&] {
    return StatesShow(*sub, 1) && Latest(*sub, Topic("next")).has_value() &&
           Latest(*sub, Topic("port")).has_value();
  })) << Listing(*sub);
  EXPECT_EQ(Bytes(), std::vector<int>{1});

  const std::vector<Message> all = sub->Messages();
  auto first = [&](const std::string& topic) {
    return std::find_if(all.begin(), all.end(),
                        [&](const Message& m) { return m.topic == topic; }) -
           all.begin();
  };
  EXPECT_LT(first(Topic("status")), first(kDiscovery)) << Listing(*sub);
  for (int n = 1; n <= 8; ++n) EXPECT_LT(first(kDiscovery), first(State(n))) << n << Listing(*sub);
  ASSERT_EQ(sub->On(kDiscovery).size(), 1u) << Listing(*sub);
  const std::string discovery = sub->On(kDiscovery)[0].payload;
  EXPECT_EQ(Occurrences(discovery, "\"p\":\"binary_sensor\""), 8u) << discovery;
  EXPECT_EQ(Occurrences(discovery, "\"p\":\"switch\""), 0u) << discovery;
  EXPECT_EQ(Occurrences(discovery, "command_topic"), 0u) << discovery;
  EXPECT_NE(discovery.find("\"name\":\"Porch lamp\""), std::string::npos) << discovery;
  EXPECT_NE(discovery.find("\"name\":\"Pump\""), std::string::npos) << discovery;
  EXPECT_NE(discovery.find("\"availability_topic\":\"korvel/e2e/status\""), std::string::npos)
      << discovery;
  EXPECT_NE(discovery.find("\"state_topic\":\"korvel/e2e/relay/8/state\""), std::string::npos)
      << discovery;
  EXPECT_EQ(Latest(*sub, Topic("port")), "ok");
  EXPECT_EQ(Latest(*sub, Topic("next")), IsoLocal(now + 5 * 3600));
  // The event lines of the start (START, its load and its send, written before mqtt.conf was
  // read) and of the link, as korvel.log has them.
  std::vector<std::string> startLines;
  {
    std::istringstream in(h_.ReadFile("korvel.log").value_or(""));
    for (std::string line; std::getline(in, line);) {
      startLines.push_back(line);
      if (line.find(" NETWORK link to ") != std::string::npos) break;
    }
  }
  ASSERT_EQ(startLines.size(), 4u) << h_.ReadFile("korvel.log").value_or("");
  EXPECT_NE(startLines[0].find(" START Korvel "), std::string::npos) << startLines[0];
  EXPECT_NE(startLines[2].find(" SEND on-load "), std::string::npos) << startLines[2];
  ASSERT_TRUE(Until([&] { return sub->On(Topic("event")).size() >= 4; })) << Listing(*sub);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sub->On(Topic("event"))[i].payload, startLines[i]);

  const size_t online = *IndexOn(*sub, Topic("status"), "online");
  // A clean end comes right after Send Next (Porch lamp off: 0), before the program's next
  // remote tick: that byte's states and the end's own log line still go out before offline.
  switch (GetParam().end) {
    case End::Killed:
      h_.Signal(SIGKILL);
      EXPECT_TRUE(EndsWith(KilledBy(SIGKILL)));
      break;
    case End::CtrlE:
      h_.Send(Ctrl('n') + Ctrl('e'));
      EXPECT_TRUE(EndsWith(ExitedWith(0)));
      break;
    case End::Sigterm:
      h_.Send(Ctrl('n'));
      ASSERT_TRUE(Until([&] { return Bytes().size() == 2; }, Millis(2000)));
      h_.Signal(SIGTERM);
      EXPECT_TRUE(EndsWith(KilledBy(SIGTERM)));
      break;
  }
  EXPECT_TRUE(Arrives(*sub, Topic("status"), "offline", online + 1));
  if (GetParam().end != End::Killed) {
    EXPECT_EQ(Bytes(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(StatesShow(*sub, 0)) << Listing(*sub);
    const std::vector<std::string> ends = LogLines("END");
    ASSERT_EQ(ends.size(), 1u);
    const std::vector<Message> atEnd = sub->Messages();
    auto at = [&](const std::string& topic, const std::string& payload) {
      return std::find_if(
                 atEnd.begin(), atEnd.end(),
                 [&](const Message& m) { return m.topic == topic && m.payload == payload; }) -
             atEnd.begin();
    };
    EXPECT_LT(at(Topic("event"), ends[0]), at(Topic("status"), "offline"))
        << ends[0] << Listing(*sub);
  }
  // mosquitto logs a DISCONNECT as "disconnected"; a connection that just closed (its will
  // sent) as "closed its connection". The line may come a little after the offline status.
  // The client id is the installation's own: korvel-e2e- and 12 hex digits.
  std::string log;
  size_t client = std::string::npos;
  ASSERT_TRUE(Until([&] {
    log = broker_.Log();
    client = log.find("Client korvel-e2e-");
    return client != std::string::npos;
  })) << log;
  const bool clean = log.compare(client + 18 + 12, 14, " disconnected.") == 0;
  EXPECT_EQ(clean, GetParam().end != End::Killed) << log;
  Subscriber late(broker_.port(), {Topic("status")});
  ASSERT_TRUE(late.ok());
  ASSERT_TRUE(late.WaitForCount(Topic("status"), 1, kNet));
  EXPECT_EQ(late.On(Topic("status"))[0].payload, "offline");
  EXPECT_TRUE(late.On(Topic("status"))[0].retained);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest,
                         ::testing::Values(EndCase{End::Killed, "KillNine"},
                                           EndCase{End::CtrlE, "CtrlE"},
                                           EndCase{End::Sigterm, "Sigterm"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ----- A scheduled send -----------------------------------------------------------------

// Relay 3 switches on a few seconds after the start. Then every relay's state is the byte the
// port got (4: relay 3 alone), `last` names the event and its byte, `next` moves from this
// event to the next one (relay 3's off, hours away), and `event` carries the SEND line of
// korvel.log as written; the states, last and next are retained, the event line is not.
TEST_F(MqttTest, AScheduledSendPublishesTheStatesLastNextAndTheLogLine) {
  const time_t now = NowWithinOneDay(10);
  const time_t on = now + 3, off = now + 4 * 3600;
  WriteSchedule({{1, "Porch lamp", now + 5 * 3600, now + 6 * 3600},
                 {2, "Pump", now + 5 * 3600 + 60, now + 6 * 3600 + 60},
                 {3, "Sign", on, off}},
                false);
  WriteMqttConf(broker_.port(), false);
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  // After the load, before any write: the next event, and no relay state (nothing written yet).
  ASSERT_TRUE(Arrives(*sub, Topic("next"), IsoLocal(on)));
  EXPECT_TRUE(sub->On(State(3)).empty()) << Listing(*sub);

  const std::vector<Due> due = {{on, 4}};
  WaitForWrites(due);
  EXPECT_TRUE(WrittenOnTime(due, -1.0, 1.0));
  const std::vector<int> bytes = Bytes();
  ASSERT_EQ(bytes.size(), 1u);
  ASSERT_TRUE(Until([&] { return StatesShow(*sub, bytes[0]); })) << Listing(*sub);
  EXPECT_TRUE(Arrives(*sub, Topic("last"), TimeText(on) + " byte 4"));
  EXPECT_TRUE(Arrives(*sub, Topic("next"), IsoLocal(off)));

  const std::vector<std::string> sends = LogLines("SEND");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_NE(Details(sends[0]).find("schedule " + TimeText(on) + " byte 4: written"),
            std::string::npos)
      << sends[0];
  EXPECT_TRUE(Arrives(*sub, Topic("event"), sends[0]));

  Subscriber late(broker_.port(), {Topic("#")});
  ASSERT_TRUE(late.ok());
  // The broker hands a new subscriber the retained messages in no set order: wait for each.
  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(late.WaitForCount(State(n), 1, kNet)) << n;
  ASSERT_TRUE(late.WaitForCount(Topic("next"), 1, kNet));
  ASSERT_TRUE(late.WaitForCount(Topic("last"), 1, kNet));
  for (int n = 1; n <= 8; ++n) {
    const std::vector<Message> got = late.On(State(n));
    ASSERT_EQ(got.size(), 1u) << n;
    EXPECT_EQ(got[0].payload, StatePayload(4, n)) << n;
    EXPECT_TRUE(got[0].retained) << n;
  }
  EXPECT_EQ(Latest(late, Topic("last")), TimeText(on) + " byte 4");
  EXPECT_EQ(Latest(late, Topic("next")), IsoLocal(off));
  EXPECT_TRUE(late.On(Topic("event")).empty()) << Listing(late);
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- Remote commands ------------------------------------------------------------------

// With commands off, a set of relay 1 reaches nothing: no port write, no REMOTE line. (Home
// Assistant's online, published after it, brings the discovery message again; once that has
// come, the set would long have been applied.) The discovery message shows binary sensors.
TEST_F(MqttTest, WithCommandsOffASetWritesNothing) {
  const time_t now = NowWithinOneDay(0);
  WriteSchedule({{1, "Porch lamp", now + 6 * 3600, now + 7 * 3600}}, true);
  WriteMqttConf(broker_.port(), false);
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(Arrives(*sub, Topic("status"), "online"));
  ASSERT_TRUE(Until([&] { return StatesShow(*sub, 0); })) << Listing(*sub);
  ASSERT_EQ(Bytes(), std::vector<int>{0});

  sub->Publish(SetTopic(1), "ON", false);
  sub->Publish("homeassistant/status", "online", false);
  ASSERT_TRUE(Until([&] { return sub->On(kDiscovery).size() >= 2; })) << Listing(*sub);
  EXPECT_EQ(Bytes(), std::vector<int>{0});
  EXPECT_TRUE(LogLines("REMOTE").empty());
  EXPECT_EQ(Occurrences(sub->On(kDiscovery)[1].payload, "\"p\":\"binary_sensor\""), 8u);
  EXPECT_TRUE(StatesShow(*sub, 0)) << Listing(*sub);
  EXPECT_NE(LogDetails("NETWORK").front().find("remote commands off"), std::string::npos);
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// With commands on: the start writes 1 (Porch lamp on); a retained set of relay 4 left on the
// broker is refused when Korvel connects; relay 3 ON writes 5, a burst of ten relay 5 ONs
// writes 21 once, relay 1 OFF writes 20 and, a second after its ON, relay 3 OFF writes 16:
// each the port's byte with one bit changed, sent as the manual Send sends (a SEND line, the
// Output panel's byte); resync writes what the schedule gives now (1 again). Every taken
// command is a REMOTE line naming its topic and what became of it; of the burst's refusals the
// first is one too, the rest are summed up after a minute.
TEST_F(MqttTest, WithCommandsOnSetsSwitchOneBitAsTheManualSendDoes) {
  const time_t now = NowWithinOneDay(0);
  WriteSchedule({{1, "Porch lamp", now + 6 * 3600, now + 5 * 3600},
                 {2, "Pump", now + 6 * 3600 + 60, now + 7 * 3600}},
                true);
  WriteMqttConf(broker_.port(), true);
  auto sub = Watch();
  sub->Publish(SetTopic(4), "ON", true);  // left on the broker, as a careless client would
  ASSERT_TRUE(Until([&] { return !sub->On(SetTopic(4)).empty(); })) << Listing(*sub);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(Arrives(*sub, Topic("status"), "online"));
  ASSERT_TRUE(Until([&] { return StatesShow(*sub, 1) && LogLines("REMOTE").size() == 1; }))
      << Listing(*sub) << "\n"
      << h_.ReadFile("korvel.log").value_or("");
  EXPECT_EQ(Occurrences(sub->On(kDiscovery).back().payload, "\"p\":\"switch\""), 8u);
  EXPECT_EQ(Occurrences(sub->On(kDiscovery).back().payload,
                        "\"command_topic\":\"korvel/e2e/relay/4/set\""),
            1u);
  ASSERT_EQ(Bytes(), std::vector<int>{1});

  auto wrote = [&](const std::vector<int>& bytes) {
    return Until([&] { return Bytes().size() >= bytes.size(); }) && Bytes() == bytes;
  };
  sub->Publish(SetTopic(3), "ON", false);
  ASSERT_TRUE(wrote({1, 5})) << ::testing::PrintToString(Bytes());
  const auto relay3TakenBy = SteadyClock::now();
  EXPECT_TRUE(Until([&] { return StatesShow(*sub, 5); })) << Listing(*sub);

  for (int i = 0; i < 10; ++i) sub->Publish(SetTopic(5), "ON", false);
  // The first refusal is a line of its own; the other eight are summed up when the minute is
  // over.
  ASSERT_TRUE(Until([&] { return LogLines("REMOTE").size() >= 4; }))
      << h_.ReadFile("korvel.log").value_or("");
  EXPECT_EQ(Bytes(), (std::vector<int>{1, 5, 21}));

  sub->Publish(SetTopic(1), "OFF", false);
  EXPECT_TRUE(wrote({1, 5, 21, 20})) << ::testing::PrintToString(Bytes());
  // Relay 3 takes one command a second: wait for the clock before switching it back.
  Until([&] { return SteadyClock::now() >= relay3TakenBy + 1050ms; }, Millis(1100));
  sub->Publish(SetTopic(3), "OFF", false);
  EXPECT_TRUE(wrote({1, 5, 21, 20, 16})) << ::testing::PrintToString(Bytes());
  EXPECT_TRUE(Until([&] { return StatesShow(*sub, 16); })) << Listing(*sub);
  // The Output panel's byte box (Text7, in Frame2 at 64, 0) shows it, as after a Send by hand.
  const ScreenBox text7 = WindowControl(64 + 1 + 0, 0 + 1 + 8, 6, 1);
  EXPECT_TRUE(Until([&] {
    std::string shown;
    for (int c = text7.col; c < text7.col + text7.width; ++c) shown += h_.CellAt(text7.row, c).text;
    return shown.find("16") != std::string::npos;
  })) << h_.Dump();
  // resync writes what the schedule gives now: Porch lamp on.
  sub->Publish(Topic("resync"), "PRESS", false);
  EXPECT_TRUE(wrote({1, 5, 21, 20, 16, 1})) << ::testing::PrintToString(Bytes());
  EXPECT_TRUE(Until([&] { return StatesShow(*sub, 1); })) << Listing(*sub);

  std::vector<std::string> remote = {
      "korvel/e2e/relay/4/set \"ON\": refused (a retained message is never taken)",
      "korvel/e2e/relay/3/set \"ON\": taken (relay 3 ON)",
      "korvel/e2e/relay/5/set \"ON\": taken (relay 5 ON)",
  };
  remote.push_back(
      "korvel/e2e/relay/5/set \"ON\": refused (relay 5 took a command less than a second ago)");
  remote.push_back("korvel/e2e/relay/1/set \"OFF\": taken (relay 1 OFF)");
  remote.push_back("korvel/e2e/relay/3/set \"OFF\": taken (relay 3 OFF)");
  remote.push_back("korvel/e2e/resync \"PRESS\": taken (resync)");
  EXPECT_EQ(LogDetails("REMOTE"), remote);
  std::vector<std::string> sends;
  for (const std::string& d : LogDetails("SEND")) sends.push_back(d.substr(0, d.find(": ")));
  // The start sends the event before the next one: the day's last (the pump off, Porch lamp on).
  EXPECT_EQ(sends, (std::vector<std::string>{
                       "on-load " + TimeText(now + 7 * 3600) + " byte 1", "remote byte 5",
                       "remote byte 21", "remote byte 20", "remote byte 16",
                       "remote-resync " + TimeText(now + 7 * 3600) + " byte 1"}))
      << h_.ReadFile("korvel.log").value_or("");
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- Floods ---------------------------------------------------------------------------

// Forty commands on a 60,000-character topic and a flood of 3,000 ON/OFF sets of every relay
// (one line each would be some 270 KB) leave the schedule's history where it was: korvel.log keeps
// its START, LOAD and on-load SEND lines, no line is longer than a few hundred bytes, korvel.log.1
// never appears, and the refusals are a handful of lines instead of one each.
TEST_F(MqttTest, FloodsFromTheNetworkLeaveTheSchedulesHistoryInTheLog) {
  const time_t now = NowWithinOneDay(0);
  WriteSchedule({{1, "Porch lamp", now + 6 * 3600, now + 5 * 3600}}, true);
  WriteMqttConf(broker_.port(), true);
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(Arrives(*sub, Topic("status"), "online"));
  ASSERT_TRUE(Until([&] { return StatesShow(*sub, 1); })) << Listing(*sub);

  const std::string longTopic = Topic("relay/" + std::string(60000, '7') + "/set");
  for (int i = 0; i < 40; ++i) sub->Publish(longTopic, "ON", false);
  for (int i = 0; i < 3000; ++i)
    sub->Publish(SetTopic(i % 8 + 1), i % 16 < 8 ? "ON" : "OFF", false);
  // A resync after the flood: once one is taken, the flood is through. The broker keeps at
  // most 1,000 commands queued for a client that is behind and drops the rest, so on a slow
  // machine the resync itself may be dropped: it is sent again every 3 s until one is taken.
  auto resyncTaken = [&] {
    const std::vector<std::string> remote = LogDetails("REMOTE");
    return !remote.empty() && remote.back() == "korvel/e2e/resync \"PRESS\": taken (resync)";
  };
  const auto floodSent = SteadyClock::now();
  bool through = false;
  while (!through && SteadyClock::now() < floodSent + 40s) {
    sub->Publish(Topic("resync"), "PRESS", false);
    through = Until(resyncTaken, Millis(3000));
  }
  ASSERT_TRUE(through) << [&] {
    const std::string log = h_.ReadFile("korvel.log").value_or("");
    return log.size() <= 8000 ? log
                              : log.substr(0, 4000) + "\n...\n" + log.substr(log.size() - 4000);
  }() << "\n" << broker_.Log();

  const std::string log = h_.ReadFile("korvel.log").value_or("");
  EXPECT_FALSE(h_.ReadFile("korvel.log.1").has_value());
  EXPECT_LT(log.size(), 65536u) << log.substr(0, 4000);
  ASSERT_EQ(LogLines("START").size(), 1u) << log.substr(0, 4000);
  ASSERT_EQ(LogLines("LOAD").size(), 1u) << log.substr(0, 4000);
  EXPECT_EQ(Details(LogLines("SEND").at(0)).rfind("on-load ", 0), 0u) << log.substr(0, 4000);
  std::istringstream lines(log);
  size_t longest = 0, count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    longest = std::max(longest, line.size());
  EXPECT_LT(longest, 300u);
  // The refusals of one minute: the first of each kind (no such relay, too soon), no summary
  // yet; the taken ones are at most one a second for each relay.
  const std::vector<std::string> remote = LogDetails("REMOTE");
  const auto refused = std::count_if(remote.begin(), remote.end(), [](const std::string& d) {
    return d.find(": refused (") != std::string::npos;
  });
  EXPECT_LE(refused, 2) << log;
  RecordProperty("log_bytes", static_cast<int>(log.size()));
  RecordProperty("log_lines", static_cast<int>(count));
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- Home Assistant comes online -------------------------------------------------------

// homeassistant/status "online" brings the discovery message again after a short delay
// (0.5 to 3 s), then every state again.
TEST_F(MqttTest, HomeAssistantOnlineBringsTheDiscoveryAndTheStatesAgain) {
  const time_t now = NowWithinOneDay(0);
  WriteSchedule({{1, "Porch lamp", now + 6 * 3600, now + 5 * 3600}}, true);
  WriteMqttConf(broker_.port(), false);
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(Until([&] {
    return StatesShow(*sub, 1) && sub->On(Topic("last")).size() == 1 &&
           sub->On(Topic("next")).size() == 1 && sub->On(Topic("port")).size() == 1;
  })) << Listing(*sub);
  ASSERT_EQ(sub->On(kDiscovery).size(), 1u);

  const auto asked = SteadyClock::now();
  sub->Publish("homeassistant/status", "online", false);
  const std::vector<std::string> states = {State(1),      State(2),      State(3),     State(4),
                                           State(5),      State(6),      State(7),     State(8),
                                           Topic("port"), Topic("next"), Topic("last")};
  ASSERT_TRUE(Until([&] {
    if (sub->On(kDiscovery).size() < 2) return false;
    for (const std::string& t : states)
      if (sub->On(t).size() < 2) return false;
    return true;
  })) << Listing(*sub);
  const auto delay = sub->On(kDiscovery)[1].at - asked;
  EXPECT_GE(delay, 450ms);
  EXPECT_LE(delay, 3500ms);
  for (const std::string& t : states) {
    EXPECT_GE(sub->On(t)[1].at, sub->On(kDiscovery)[1].at) << t;
    EXPECT_EQ(sub->On(t)[1].payload, sub->On(t)[0].payload) << t;
  }
  EXPECT_EQ(sub->On(kDiscovery)[1].payload, sub->On(kDiscovery)[0].payload);
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- The broker goes away and comes back ---------------------------------------------

// The broker is stopped once Korvel is online; three events fall due while it is away and are
// written on time all the same. Started again (with nothing retained: no persistence), the
// broker gets Korvel back: online, the states of the last byte written, last, next, and the
// event lines of the sends it missed; korvel.log tells the loss and the new connection.
TEST_F(MqttTest, WhileTheBrokerIsAwayEventsAreWrittenOnTimeAndKorvelComesBack) {
  const std::vector<Due> due = WriteSequence({2, 4, 5});
  WriteMqttConf(broker_.port(), false);
  {
    auto sub = Watch();
    ASSERT_NO_FATAL_FAILURE(StartWithPort());
    ASSERT_TRUE(Arrives(*sub, Topic("status"), "online"));
  }
  broker_.Stop();
  WaitForWrites(due);
  EXPECT_TRUE(WrittenOnTime(due, -1.0, 1.0));
  ASSERT_TRUE(broker_.Restart()) << broker_.Log();
  auto sub = Watch();
  ASSERT_TRUE(Arrives(*sub, Topic("status"), "online", 0, Millis(15000)));
  ASSERT_TRUE(Until([&] { return StatesShow(*sub, 2); })) << Listing(*sub);
  EXPECT_TRUE(Arrives(*sub, Topic("last"), TimeText(due[2].at) + " byte 2"));
  EXPECT_TRUE(Arrives(*sub, Topic("next"), IsoLocal(sequenceStart_ + 6 * 3600)));
  const std::vector<std::string> sends = LogLines("SEND");
  ASSERT_EQ(sends.size(), 3u);
  for (const std::string& line : sends) EXPECT_TRUE(Arrives(*sub, Topic("event"), line));

  // The link's notes reach korvel.log on the program's next remote tick.
  auto count = [&](const std::string& start) {
    const std::vector<std::string> network = LogDetails("NETWORK");
    return std::count_if(network.begin(), network.end(),
                         [&](const std::string& d) { return d.rfind(start, 0) == 0; });
  };
  const std::string connected =
      "connected to the MQTT broker 127.0.0.1:" + std::to_string(broker_.port());
  EXPECT_TRUE(Until([&] { return count(connected) == 2; }))
      << h_.ReadFile("korvel.log").value_or("");
  EXPECT_EQ(count("connection to the MQTT broker"), 1) << h_.ReadFile("korvel.log").value_or("");
  // The loss was said once in the window; the title bar's marker went with the new connection.
  EXPECT_TRUE(h_.WaitForText("The network link: connection to the MQTT broker")) << h_.Dump();
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("The network link")) << h_.Dump();
  EXPECT_TRUE(Until([&] { return !h_.Contains("[MQTT down]"); })) << h_.Dump();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// ----- The promise: a broker that refuses, and one that never answers -------------------

enum class Dead { Refuses, NeverAnswers };
struct DeadCase {
  Dead dead;
  const char* name;
};
void PrintTo(const DeadCase& c, std::ostream* out) { *out << c.name; }

class DeadBrokerTest : public MqttTest, public ::testing::WithParamInterface<DeadCase> {};

// mqtt.conf names a port nothing listens on (every connect refused, tried again and again) or
// one that takes the TCP connection and never reads or answers it: every event is written in
// its own second as Korvel counts seconds (the clock rounded to the nearest second, so from
// half a second before the event's second), and Ctrl+E ends Korvel at once.
TEST_P(DeadBrokerTest, EveryEventIsWrittenInItsSecond) {
  SilentListener silent;
  int port = mqtt::test::FreePort();
  if (GetParam().dead == Dead::NeverAnswers) {
    ASSERT_NE(silent.port(), 0);
    port = silent.port();
  }
  ASSERT_NE(port, 0);
  const std::vector<Due> due = WriteSequence({2, 3, 4, 6});
  WriteMqttConf(port, true);
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  if (GetParam().dead == Dead::NeverAnswers) {
    EXPECT_TRUE(Until([&] { return silent.ConnectionWaiting(); }, Millis(2000)))
        << "Korvel never connected to the silent listener";
  } else {
    EXPECT_TRUE(Until([&] { return LogLines("NETWORK").size() >= 2; }, Millis(2000)))
        << "no word of the refused connection\n"
        << h_.ReadFile("korvel.log").value_or("");
  }
  WaitForWrites(due);
  EXPECT_TRUE(WrittenOnTime(due, -0.5, 0.5));
  if (GetParam().dead == Dead::Refuses) {
    // The window says it once, and marks the title bar while the link is down.
    EXPECT_TRUE(h_.WaitForText("The network link: cannot connect to the MQTT broker")) << h_.Dump();
    EXPECT_TRUE(h_.Contains("Korvel [MQTT down]")) << h_.Dump();
    h_.Press(Key::Enter);
    EXPECT_TRUE(h_.WaitForTextGone("The network link")) << h_.Dump();
    // Attempts go on every second, refused the same way: not said again.
    EXPECT_FALSE(Until([&] { return h_.Contains("The network link"); }, Millis(1500)))
        << "said twice\n"
        << h_.Dump();
    // Tried again every second while nothing listens, said once.
    const std::vector<std::string> network = LogDetails("NETWORK");
    EXPECT_EQ(std::count_if(network.begin(), network.end(),
                            [](const std::string& d) { return d.rfind("cannot connect", 0) == 0; }),
              1)
        << h_.ReadFile("korvel.log").value_or("");
  }
  const auto asked = SteadyClock::now();
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0), Millis(3000)));
  EXPECT_LT(SteadyClock::now() - asked, 2000ms);
}

INSTANTIATE_TEST_SUITE_P(Brokers, DeadBrokerTest,
                         ::testing::Values(DeadCase{Dead::Refuses, "ClosedPort"},
                                           DeadCase{Dead::NeverAnswers, "SilentListener"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ----- A bad mqtt.conf ------------------------------------------------------------------

// The text of the framed box around `inside`: the cells between its side borders, row by
// row, joined with one blank (a word wrapped to the next row reads on), blanks collapsed.
std::string BoxText(const PtyHarness& h, Position inside) {
  int left = inside.col, right = inside.col;
  while (left > 0 && h.CellAt(inside.row, left).text != "│") --left;
  while (right < h.Cols() - 1 && h.CellAt(inside.row, right).text != "│") ++right;
  int top = inside.row, bottom = inside.row;
  while (top > 0 && h.CellAt(top - 1, left).text == "│") --top;
  while (bottom < h.Rows() - 1 && h.CellAt(bottom + 1, left).text == "│") ++bottom;
  std::string text;
  for (int row = top; row <= bottom; ++row) {
    text += ' ';
    for (int col = left + 1; col < right; ++col) text += h.CellAt(row, col).text;
  }
  std::string collapsed;
  for (char c : text)
    if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += c;
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

// A key that does not exist on line 3: one message naming mqtt.conf, the line and the fault,
// saying once that Korvel goes on without the network and that Reset reads the file again; no
// connection, and the schedule runs (its event written on time while the message is up).
// Mended, the file is read again on Reset, and Korvel comes online.
TEST_F(MqttTest, ABadMqttConfIsSaidOnceNamingTheLineAndTheScheduleRuns) {
  const std::vector<Due> due = WriteSequence({3});
  h_.WriteFile("mqtt.conf", "host = 127.0.0.1\nport = " + std::to_string(broker_.port()) +
                                "\ncolour = blue\nsite = e2e\n");
  auto sub = Watch();
  ASSERT_NO_FATAL_FAILURE(StartWithPort());
  ASSERT_TRUE(h_.WaitForText("mqtt.conf")) << h_.Dump();
  ASSERT_TRUE(h_.WaitForText("OK")) << h_.Dump();
  const std::string message = BoxText(h_, *h_.Find("mqtt.conf"));
  EXPECT_EQ(message.rfind((h_.Dir() / "mqtt.conf").string() + " line 3: unknown key \"colour\"", 0),
            0u)
      << message;
  EXPECT_EQ(Occurrences(message, "without the network"), 1u) << message;
  EXPECT_NE(message.find("Reset"), std::string::npos) << message;
  WaitForWrites(due);
  EXPECT_TRUE(WrittenOnTime(due, -1.0, 1.0));
  h_.Press(Key::Enter);
  EXPECT_TRUE(h_.WaitForTextGone("mqtt.conf")) << h_.Dump();
  EXPECT_TRUE(h_.WaitQuiet(Millis(300)));
  EXPECT_FALSE(h_.Contains("mqtt.conf")) << "a second message\n" << h_.Dump();
  EXPECT_TRUE(WindowComplete()) << h_.Dump();
  EXPECT_TRUE(sub->On(Topic("status")).empty()) << Listing(*sub);
  const std::vector<std::string> network = LogDetails("NETWORK");
  ASSERT_EQ(network.size(), 1u);
  EXPECT_NE(network[0].find("mqtt.conf line 3"), std::string::npos) << network[0];

  WriteMqttConf(broker_.port(), false);
  h_.Send(Ctrl('r'));
  EXPECT_TRUE(Arrives(*sub, Topic("status"), "online"));
  EXPECT_TRUE(Until([&] { return StatesShow(*sub, 1); })) << Listing(*sub);
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

}  // namespace
}  // namespace korvel::e2e
