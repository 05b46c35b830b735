// The link against a real broker (Debian's mosquitto on 127.0.0.1), watched by a subscriber:
// the birth message, the discovery message before the states, the last will when the
// process is killed, offline on a clean end (after what was handed over last), the discovery
// message again after Home Assistant says online, the states again after the broker was
// stopped and started, a refused password said once, and commands: nothing with commands off;
// with them on, ON and OFF reach TakeCommands, a retained set is refused, a burst is cut to
// one a second.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "broker.h"
#include "network/discovery.h"
#include "network/mqtt_link.h"

namespace korvel::mqtt::test {
namespace {

constexpr milliseconds kWait{10000};  // how long anything may take before the test fails

LinkOptions Options() {
  LinkOptions o;
  o.version = "1.0";
  o.names = {"Porch lamp", "Pump", "", "", "", "", "", "Sign"};
  return o;
}

class LinkWithBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVEL_REQUIRE_BROKER();
    ASSERT_TRUE(broker_.Start()) << broker_.Log();
  }

  std::unique_ptr<Subscriber> Watch(const std::vector<std::string>& filters) {
    auto s = std::make_unique<Subscriber>(broker_.port(), filters);
    EXPECT_TRUE(s->ok()) << broker_.Log();
    return s;
  }

  // Polls TakeCommands until `count` reports have come.
  std::vector<Command> Commands(MqttLink& link, size_t count) {
    std::vector<Command> got;
    WaitUntil(
        [&] {
          for (Command& c : link.TakeCommands()) got.push_back(std::move(c));
          return got.size() >= count;
        },
        kWait);
    return got;
  }

  Broker broker_;
};

size_t IndexOf(const std::vector<Message>& all, const std::string& topic) {
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].topic == topic) return i;
  return all.size();
}

TEST_F(LinkWithBroker, BirthThenDiscoveryThenEveryState) {
  // The configuration as the program gets it: mqtt.conf and a private password file.
  korvel::test::TempDir dir;
  const std::string pw = dir.Write("pw", std::string(Broker::kPassword) + "\n");
  ASSERT_EQ(chmod(pw.c_str(), 0600), 0);
  dir.Write("mqtt.conf", "host = 127.0.0.1\nport = " + std::to_string(broker_.port()) +
                             "\nsite = porch\nuser = korvel\npassword_file = pw\n");
  const MqttConfigLoad load = LoadMqttConfig(dir / "mqtt.conf");
  ASSERT_EQ(load.outcome, MqttConfigLoad::Outcome::kOk) << load.problem;

  auto sub = Watch({"korvel/porch/#", "homeassistant/device/#"});
  auto link = MqttLink::Start(load.config, Options());
  ASSERT_TRUE(link);
  link->PublishRelays(0x05);
  link->PublishPort("");
  link->PublishNext("2026-12-23T18:00:00+01:00");
  link->PublishLast("06:30:00", 5);

  const Topics t("porch", "homeassistant");
  EXPECT_TRUE(sub->WaitFor(t.Status(), "online", kWait)) << broker_.Log();
  EXPECT_TRUE(sub->WaitFor(t.RelayState(8), "OFF", kWait));
  EXPECT_TRUE(sub->WaitFor(t.Last(), "06:30:00 byte 5", kWait));
  EXPECT_TRUE(WaitUntil([&] { return link->connected(); }, kWait));
  // Once connected, an event line goes straight out, not retained.
  link->PublishEvent("2026-12-23T17:59:00.000+01:00 SEND schedule 18:00:00 byte 5");
  Message event;
  EXPECT_TRUE(sub->WaitFor(t.Event(), "2026-12-23T17:59:00.000+01:00 SEND schedule 18:00:00 byte 5",
                           kWait, &event));
  EXPECT_FALSE(event.retained);

  const std::vector<Message> all = sub->Messages();
  const std::string want[] = {"ON", "OFF", "ON", "OFF", "OFF", "OFF", "OFF", "OFF"};
  for (int n = 1; n <= 8; ++n) {
    const std::vector<Message> got = sub->On(t.RelayState(n));
    ASSERT_EQ(got.size(), 1u) << n;
    EXPECT_EQ(got[0].payload, want[n - 1]) << n;
  }
  ASSERT_EQ(sub->On(t.Discovery()).size(), 1u);
  DiscoveryInfo info;
  info.version = "1.0";
  info.names = Options().names;
  EXPECT_EQ(sub->On(t.Discovery())[0].payload, DiscoveryPayload(t, info));
  EXPECT_EQ(sub->On(t.Port())[0].payload, "ok");
  EXPECT_EQ(sub->On(t.Next())[0].payload, "2026-12-23T18:00:00+01:00");
  // online first, then the discovery message, then the states.
  EXPECT_LT(IndexOf(all, t.Status()), IndexOf(all, t.Discovery()));
  EXPECT_LT(IndexOf(all, t.Discovery()), IndexOf(all, t.RelayState(1)));

  // Everything but the event is retained: a subscriber that comes later gets it all.
  auto late = Watch({"korvel/porch/#", "homeassistant/device/#"});
  EXPECT_TRUE(late->WaitFor(t.Next(), "2026-12-23T18:00:00+01:00", kWait));
  EXPECT_TRUE(late->WaitFor(t.Status(), "online", kWait));
  EXPECT_TRUE(late->WaitFor(t.Discovery(), DiscoveryPayload(t, info), kWait));
  for (const Message& m : late->Messages()) EXPECT_TRUE(m.retained) << m.topic;
  EXPECT_TRUE(late->On(t.Event()).empty());

  const std::vector<std::string> notes = link->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "connected to the MQTT broker 127.0.0.1:" + std::to_string(broker_.port()));
}

TEST_F(LinkWithBroker, KilledTheLastWillSaysOffline) {
  const MqttConfig config = broker_.LinkConfig("will");
  // The link runs in a child process, forked before this process has any thread.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto link = MqttLink::Start(config, Options());
    for (;;) pause();
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{child};

  auto sub = Watch({"korvel/will/status"});
  ASSERT_TRUE(sub->WaitFor("korvel/will/status", "online", kWait)) << broker_.Log();
  ASSERT_EQ(kill(child, SIGKILL), 0);
  Message offline;
  EXPECT_TRUE(sub->WaitFor("korvel/will/status", "offline", kWait, &offline)) << broker_.Log();
  // The will is retained: a subscriber that comes later sees offline too.
  auto late = Watch({"korvel/will/status"});
  Message seen;
  EXPECT_TRUE(late->WaitFor("korvel/will/status", "offline", kWait, &seen));
  EXPECT_TRUE(seen.retained);
}

TEST_F(LinkWithBroker, ACleanEndSaysOfflineWithinTheBound) {
  auto sub = Watch({"korvel/bye/status"});
  auto link = MqttLink::Start(broker_.LinkConfig("bye"), Options());
  ASSERT_TRUE(sub->WaitFor("korvel/bye/status", "online", kWait));
  const Clock::time_point before = Clock::now();
  link->Stop();
  const auto took = Clock::now() - before;
  EXPECT_LT(took, milliseconds(1000));  // Stop's bound
  EXPECT_TRUE(sub->WaitFor("korvel/bye/status", "offline", kWait));
  EXPECT_FALSE(link->connected());
  link->PublishRelays(0xFF);  // after Stop: ignored, harmless
  link.reset();
  RecordProperty("stop_ms",
                 static_cast<int>(std::chrono::duration_cast<milliseconds>(took).count()));
}

// What the program hands over just before the end (its last event line, a last state) goes
// out before offline, however soon Stop follows.
TEST_F(LinkWithBroker, WhatWasHandedOverLastGoesOutBeforeOffline) {
  const Topics t("last", "homeassistant");
  auto sub = Watch({"korvel/last/#"});
  auto link = MqttLink::Start(broker_.LinkConfig("last"), Options());
  link->PublishRelays(0);
  ASSERT_TRUE(sub->WaitFor(t.RelayState(5), "OFF", kWait)) << broker_.Log();
  const std::string line = "2026-12-23T18:00:00.000+01:00 END Exit";
  link->PublishRelays(0x14);  // relays 3 and 5
  link->PublishEvent(line);
  link->Stop();
  ASSERT_TRUE(sub->WaitFor(t.Status(), "offline", kWait));
  EXPECT_TRUE(sub->WaitFor(t.Event(), line, milliseconds(2000))) << broker_.Log();
  const std::vector<Message> all = sub->Messages();
  const auto at = [&](const std::string& topic, const std::string& payload) {
    return std::find_if(
               all.begin(), all.end(),
               [&](const Message& m) { return m.topic == topic && m.payload == payload; }) -
           all.begin();
  };
  std::string listing;
  for (const Message& m : all) listing += "\n" + m.topic + ": " + m.payload.substr(0, 60);
  EXPECT_LT(at(t.Event(), line), at(t.Status(), "offline")) << listing;
  EXPECT_LT(at(t.RelayState(3), "ON"), at(t.Status(), "offline"));
  EXPECT_LT(at(t.RelayState(5), "ON"), at(t.Status(), "offline"));
}

TEST_F(LinkWithBroker, HomeAssistantOnlineBringsTheDiscoveryAndTheStatesAgainAfterADelay) {
  const Topics t("ha", "homeassistant");
  auto sub = Watch({"korvel/ha/#", "homeassistant/device/#"});
  auto link = MqttLink::Start(broker_.LinkConfig("ha"), Options());
  link->PublishRelays(0x02);
  ASSERT_TRUE(sub->WaitFor(t.RelayState(2), "ON", kWait));
  ASSERT_EQ(sub->On(t.Discovery()).size(), 1u);

  const Clock::time_point announced = Clock::now();
  sub->Publish(t.HomeAssistantStatus(), "online", false);
  Message again;
  ASSERT_TRUE(sub->WaitFor(t.Discovery(), sub->On(t.Discovery())[0].payload, kWait, &again, 1));
  const auto delay = std::chrono::duration_cast<milliseconds>(again.at - announced);
  EXPECT_GE(delay.count(), 450);
  EXPECT_LE(delay.count(), 3500);
  // Followed by the states.
  EXPECT_TRUE(sub->WaitForCount(t.RelayState(2), 2, kWait));
  EXPECT_GE(sub->On(t.RelayState(2)).back().at, again.at);
  EXPECT_EQ(sub->On(t.RelayState(2)).back().payload, "ON");
  RecordProperty("discovery_delay_ms", static_cast<int>(delay.count()));
}

TEST_F(LinkWithBroker, TheStatesComeBackAfterTheBrokerIsStoppedAndStartedAgain) {
  const Topics t("again", "homeassistant");
  auto link = MqttLink::Start(broker_.LinkConfig("again"), Options());
  link->PublishRelays(0x05);
  {
    auto sub = Watch({"korvel/again/#"});
    ASSERT_TRUE(sub->WaitFor(t.RelayState(3), "ON", kWait));
  }
  broker_.Stop();  // no persistence: every retained message is gone with it
  ASSERT_TRUE(WaitUntil([&] { return !link->connected(); }, kWait));
  link->PublishRelays(0x06);  // while the broker is away: kept
  link->PublishPort("no permission for /dev/parport0");
  ASSERT_TRUE(broker_.Restart()) << broker_.Log();

  auto sub = Watch({"korvel/again/#", "homeassistant/device/#"});
  EXPECT_TRUE(sub->WaitFor(t.Status(), "online", kWait));
  EXPECT_TRUE(sub->WaitFor(t.RelayState(1), "OFF", kWait));
  EXPECT_TRUE(sub->WaitFor(t.RelayState(2), "ON", kWait));
  EXPECT_TRUE(sub->WaitFor(t.RelayState(3), "ON", kWait));
  EXPECT_TRUE(sub->WaitFor(t.Port(), "unavailable", kWait));
  EXPECT_TRUE(
      sub->WaitFor(t.PortAttributes(), "{\"reason\":\"no permission for /dev/parport0\"}", kWait));
  EXPECT_TRUE(sub->WaitForCount(t.Discovery(), 1, kWait));

  const std::vector<std::string> notes = link->TakeNotes();
  const std::string where = "127.0.0.1:" + std::to_string(broker_.port());
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.front(), "connected to the MQTT broker " + where);
  EXPECT_EQ(notes[1].rfind("connection to the MQTT broker " + where + " lost: ", 0), 0u)
      << notes[1];
  EXPECT_EQ(notes.back(), "connected to the MQTT broker " + where);
}

TEST_F(LinkWithBroker, AWrongPasswordIsSaidOnceAndNeverShown) {
  MqttConfig config = broker_.LinkConfig("nopw");
  config.password = "Wrong-Secret-9";
  auto link = MqttLink::Start(config, Options());
  // The first attempt, and the one a second later, are refused the same way.
  std::vector<std::string> notes;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (std::string& n : link->TakeNotes()) notes.push_back(std::move(n));
        return !notes.empty();
      },
      kWait));
  EXPECT_FALSE(link->connected());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "cannot connect to the MQTT broker 127.0.0.1:" + std::to_string(broker_.port()) +
                ": the broker refused the user name or password (not authorised); trying "
                "again");
  EXPECT_FALSE(WaitUntil([&] { return !link->TakeNotes().empty(); }, milliseconds(2500)));
  for (const std::string& n : notes) EXPECT_EQ(n.find("Wrong-Secret-9"), std::string::npos);
}

TEST_F(LinkWithBroker, CommandsOffASetDoesNothing) {
  const Topics t("off", "homeassistant");
  auto sub = Watch({"homeassistant/device/#", "korvel/off/status"});
  auto link = MqttLink::Start(broker_.LinkConfig("off", false), Options());
  ASSERT_TRUE(sub->WaitFor(t.Status(), "online", kWait));
  sub->Publish(t.RelaySet(1), "ON", false);
  sub->Publish(t.Resync(), "", false);
  // Home Assistant's online after them: once its answer is here, the sets had their chance.
  sub->Publish(t.HomeAssistantStatus(), "online", false);
  ASSERT_TRUE(sub->WaitForCount(t.Discovery(), 2, kWait));
  EXPECT_TRUE(link->TakeCommands().empty());
}

TEST_F(LinkWithBroker, CommandsOnOnAndOffReachTheProgram) {
  const Topics t("on", "homeassistant");
  auto sub = Watch({"korvel/on/status"});
  auto link = MqttLink::Start(broker_.LinkConfig("on", true), Options());
  // The link subscribes before it says online, and the broker handles them in order: once
  // online is here, the subscriptions are in place.
  ASSERT_TRUE(sub->WaitFor(t.Status(), "online", kWait));
  sub->Publish(t.RelaySet(2), "ON", false);
  sub->Publish(t.RelaySet(7), "OFF", false);
  sub->Publish(t.RelaySet(3), "TOGGLE", false);
  sub->Publish(t.Resync(), "PRESS", false);
  const std::vector<Command> got = Commands(*link, 4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(DescribeCommand(got[0]), "korvel/on/relay/2/set \"ON\": taken (relay 2 ON)");
  EXPECT_EQ(DescribeCommand(got[1]), "korvel/on/relay/7/set \"OFF\": taken (relay 7 OFF)");
  EXPECT_EQ(DescribeCommand(got[2]),
            "korvel/on/relay/3/set \"TOGGLE\": refused (the payload must be ON or OFF)");
  EXPECT_EQ(DescribeCommand(got[3]), "korvel/on/resync \"PRESS\": taken (resync)");
  EXPECT_TRUE(got[0].taken && got[0].on && got[0].relay == 2);
  EXPECT_TRUE(got[1].taken && !got[1].on && got[1].relay == 7);
}

TEST_F(LinkWithBroker, ARetainedSetIsRefused) {
  const Topics t("kept", "homeassistant");
  {
    auto pub = Watch({"korvel/kept/relay/1/set"});
    pub->Publish(t.RelaySet(1), "ON", true);  // left on the broker, as a careless client would
    ASSERT_TRUE(pub->WaitFor(t.RelaySet(1), "ON", kWait));
  }
  auto link = MqttLink::Start(broker_.LinkConfig("kept", true), Options());
  std::vector<Command> got = Commands(*link, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].taken);
  EXPECT_EQ(DescribeCommand(got[0]),
            "korvel/kept/relay/1/set \"ON\": refused (a retained message is never taken)");

  // A live one is taken.
  auto sub = Watch({"korvel/kept/status"});
  sub->Publish(t.RelaySet(1), "OFF", false);
  got = Commands(*link, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].taken);
  EXPECT_FALSE(got[0].on);
  sub->Publish(t.RelaySet(1), "", true);  // clear the retained one
}

// Ten sets of relay 4 at once: the first is taken, the first refusal is reported, and the
// other eight are counted for the minute's summary (the link's sign that they arrived: relay
// 5's set, published after them, comes after them).
TEST_F(LinkWithBroker, ABurstIsCutToOneCommandASecondAndItsRefusalsSummed) {
  const Topics t("burst", "homeassistant");
  auto sub = Watch({"korvel/burst/status"});
  auto link = MqttLink::Start(broker_.LinkConfig("burst", true), Options());
  ASSERT_TRUE(sub->WaitFor(t.Status(), "online", kWait));
  for (int i = 0; i < 10; ++i) sub->Publish(t.RelaySet(4), i % 2 ? "OFF" : "ON", false);
  sub->Publish(t.RelaySet(5), "ON", false);
  const std::vector<Command> got = Commands(*link, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].taken);
  EXPECT_EQ(got[0].relay, 4);
  EXPECT_EQ(got[1].reason, "relay 4 took a command less than a second ago");
  EXPECT_TRUE(got[2].taken);
  EXPECT_EQ(got[2].relay, 5);
  EXPECT_TRUE(link->TakeCommands().empty());  // the summary comes when the minute is over
}

// MQTT 5: a retained set published while the link is connected arrives with its retain flag
// (retain-as-published) and is refused; clearing it (an empty retained payload) is no command
// either. A live set after each shows that the one before it has been judged.
TEST_F(LinkWithBroker, ALiveRetainedSetIsRefusedAndClearingItIsNoCommand) {
  const Topics t("live", "homeassistant");
  auto sub = Watch({"korvel/live/status"});
  auto link = MqttLink::Start(broker_.LinkConfig("live", true), Options());
  ASSERT_TRUE(sub->WaitFor(t.Status(), "online", kWait));
  sub->Publish(t.RelaySet(2), "ON", true);
  sub->Publish(t.RelaySet(3), "ON", false);
  sub->Publish(t.RelaySet(2), "", true);
  sub->Publish(t.Resync(), "", true);
  sub->Publish(t.RelaySet(4), "OFF", false);
  const std::vector<Command> got = Commands(*link, 4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(DescribeCommand(got[0]),
            "korvel/live/relay/2/set \"ON\": refused (a retained message is never taken)");
  EXPECT_TRUE(got[1].taken);
  EXPECT_EQ(DescribeCommand(got[2]),
            "korvel/live/relay/2/set \"\": refused (an empty payload is never a command)");
  // The empty resync is counted with it, for the minute's summary.
  EXPECT_TRUE(got[3].taken);
  EXPECT_EQ(got[3].relay, 4);
}

// A broker of MQTT 3.1.1 only refuses the MQTT 5 connect: the link says so, connects again at
// once with 3.1.1, and a retained set found on the broker is still refused (3.1.1 keeps the
// flag on the retained messages a subscription brings).
TEST_F(LinkWithBroker, ABrokerOfMqtt311OnlyIsUsedWith311) {
  const Topics t("old", "homeassistant");
  auto sub = Watch({"korvel/old/status", "korvel/old/relay/1/set"});
  sub->Publish(t.RelaySet(1), "ON", true);
  ASSERT_TRUE(sub->WaitFor(t.RelaySet(1), "ON", kWait));
  Mqtt311Proxy proxy(broker_.port());
  ASSERT_NE(proxy.port(), 0);
  MqttConfig config = broker_.LinkConfig("old", true);
  config.port = proxy.port();
  const Clock::time_point started = Clock::now();
  auto link = MqttLink::Start(config, Options());
  ASSERT_TRUE(sub->WaitFor(t.Status(), "online", kWait)) << broker_.Log();
  EXPECT_LT(Clock::now() - started, milliseconds(1000));  // no back-off for the fallback
  EXPECT_EQ(proxy.refusedV5(), 1);
  const std::vector<Command> got = Commands(*link, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, "a retained message is never taken");
  const std::vector<std::string> notes = link->TakeNotes();
  const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "the MQTT broker " + where +
                          " does not speak MQTT 5; using MQTT 3.1.1, where a retained command "
                          "published while Korvel is connected cannot be told from a live one");
  EXPECT_EQ(notes[1], "connected to the MQTT broker " + where + " (MQTT 3.1.1)");
  EXPECT_TRUE(link->TakeMessages().empty());  // nothing for the window: it works
  sub->Publish(t.RelaySet(1), "", true);      // clear the retained one
}

// Two Korvels with one site (each with its own client id): the second finds the first holding
// the site, says so once (a note and a message), shows its marker and stays off the site's
// topics, with no flapping of status; when the first ends, the second takes the site.
TEST_F(LinkWithBroker, ASecondKorvelOnTheSameSiteSaysSoAndStaysOff) {
  const Topics t("twin", "homeassistant");
  auto sub = Watch({"korvel/twin/#"});
  MqttConfig first = broker_.LinkConfig("twin"), second = broker_.LinkConfig("twin");
  first.clientId = "korvel-twin-aaaa";
  second.clientId = "korvel-twin-bbbb";
  auto a = MqttLink::Start(first, Options());
  a->PublishRelays(0x00);
  ASSERT_TRUE(sub->WaitFor(t.RelayState(1), "OFF", kWait));
  ASSERT_TRUE(WaitUntil([&] { return a->connected(); }, kWait));
  EXPECT_TRUE(sub->WaitFor(t.Owner(), "korvel-twin-aaaa", kWait));

  auto b = MqttLink::Start(second, Options());
  b->PublishRelays(0xFF);
  std::vector<std::string> notes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (std::string& n : b->TakeNotes()) notes.push_back(std::move(n));
        return !notes.empty();
      },
      kWait));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "another Korvel (client id korvel-twin-aaaa) already uses the site \"twin\" "
            "on the MQTT broker 127.0.0.1:" +
                std::to_string(broker_.port()) +
                "; this one stays off that site's topics until it goes offline. Give "
                "each Korvel its own site in mqtt.conf");
  EXPECT_EQ(b->TakeMessages(), notes);
  EXPECT_EQ(b->Marker(), "[MQTT site in use]");
  EXPECT_FALSE(b->connected());
  EXPECT_EQ(a->Marker(), "");
  // Three seconds on: no flapping, nothing of the second's published.
  EXPECT_FALSE(WaitUntil([&] { return sub->On(t.Status()).size() > 1; }, milliseconds(3000)))
      << sub->On(t.Status()).back().payload;
  EXPECT_TRUE(a->connected());
  EXPECT_EQ(sub->On(t.RelayState(1)).size(), 1u);
  EXPECT_TRUE(b->TakeNotes().empty());

  // The first ends: the second takes the site, with its own states.
  a->Stop();
  EXPECT_TRUE(sub->WaitFor(t.RelayState(1), "ON", kWait));
  EXPECT_TRUE(sub->WaitFor(t.Owner(), "korvel-twin-bbbb", kWait));
  EXPECT_TRUE(WaitUntil([&] { return b->connected(); }, kWait));
  EXPECT_EQ(sub->On(t.Status()).back().payload, "online");
  EXPECT_EQ(b->Marker(), "");
}

// commands switched on (a new link, as after a Reset): the relays become switches, and the old
// binary sensors are removed first by a message of their own; the same again does not remove
// anything.
TEST_F(LinkWithBroker, ChangingCommandsRemovesTheOldPlatformsRelays) {
  const Topics t("flip", "homeassistant");
  auto sub = Watch({"homeassistant/device/#", "korvel/flip/status"});
  {
    auto off = MqttLink::Start(broker_.LinkConfig("flip", false), Options());
    ASSERT_TRUE(sub->WaitForCount(t.Discovery(), 1, kWait));
    off->Stop();
    ASSERT_TRUE(sub->WaitFor(t.Status(), "offline", kWait));
  }
  auto on = MqttLink::Start(broker_.LinkConfig("flip", true), Options());
  ASSERT_TRUE(sub->WaitForCount(t.Discovery(), 3, kWait));
  const std::vector<Message> got = sub->On(t.Discovery());
  EXPECT_EQ(RelayPlatformOf(got[0].payload), "binary_sensor");
  DiscoveryInfo info;
  info.version = "1.0";
  info.names = Options().names;
  EXPECT_EQ(got[1].payload, DiscoveryRemovalPayload(t, info, "binary_sensor"));
  info.commands = true;
  EXPECT_EQ(got[2].payload, DiscoveryPayload(t, info));
  on->Stop();
  ASSERT_TRUE(sub->WaitForCount(t.Status(), 4, kWait));

  auto again = MqttLink::Start(broker_.LinkConfig("flip", true), Options());
  ASSERT_TRUE(sub->WaitForCount(t.Discovery(), 4, kWait));
  EXPECT_EQ(sub->On(t.Discovery())[3].payload, DiscoveryPayload(t, info));  // no removal first
}

// An IPv6 address is written in brackets before its port, as in a URL.
TEST_F(LinkWithBroker, AnIpv6BrokerIsWrittenInBrackets) {
  MqttConfig config = broker_.LinkConfig("six");
  config.host = "::1";
  config.port = FreePort();  // nothing listens there on ::1 either
  auto link = MqttLink::Start(config, Options());
  std::vector<std::string> notes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (std::string& n : link->TakeNotes()) notes.push_back(std::move(n));
        return !notes.empty();
      },
      kWait));
  EXPECT_EQ(notes[0].rfind(
                "cannot connect to the MQTT broker [::1]:" + std::to_string(config.port) + ": ", 0),
            0u)
      << notes[0];
}

// The broker stopped for a few seconds and started again: the link is back within 2 s of the
// broker listening again (it tries every second while nothing listens).
TEST_F(LinkWithBroker, ARestartedBrokerIsUsedAgainWithinTwoSeconds) {
  const Topics t("back", "homeassistant");
  auto link = MqttLink::Start(broker_.LinkConfig("back"), Options());
  ASSERT_TRUE(WaitUntil([&] { return link->connected(); }, kWait));
  broker_.Stop();
  ASSERT_TRUE(WaitUntil([&] { return !link->connected(); }, kWait));
  EXPECT_EQ(link->Marker(), "[MQTT down]");
  // Away long enough for a doubling back-off to have grown past 4 s.
  EXPECT_FALSE(WaitUntil([&] { return link->connected(); }, milliseconds(7000)));
  ASSERT_TRUE(broker_.Restart()) << broker_.Log();
  const Clock::time_point listening = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return link->connected(); }, kWait));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - listening);
  EXPECT_LT(took.count(), 2000);
  EXPECT_EQ(link->Marker(), "");
  RecordProperty("reconnect_ms", static_cast<int>(took.count()));
  // The loss was said once, as a message for the window too.
  const std::vector<std::string> messages = link->TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("connection to the MQTT broker 127.0.0.1:", 0), 0u) << messages[0];
}

// A broker that takes no packet over 1024 bytes refuses the discovery message (about 4 KB):
// the link says so in its log once, not for every message, and the states still go out.
TEST(LinkWithSmallPacketBroker, APublishTheBrokerCannotTakeIsSaidOnce) {
  KORVEL_REQUIRE_BROKER();
  Broker broker;
  broker.extraConfig = "max_packet_size 1024\n";
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const Topics t("small", "homeassistant");
  auto sub =
      std::make_unique<Subscriber>(broker.port(), std::vector<std::string>{"korvel/small/#"});
  ASSERT_TRUE(sub->ok()) << broker.Log();
  auto link = MqttLink::Start(broker.LinkConfig("small"), Options());
  link->PublishRelays(0x01);
  EXPECT_TRUE(sub->WaitFor(t.RelayState(1), "ON", kWait)) << broker.Log();
  // The discovery message again, twice: refused again, not said again.
  LinkOptions renamed = Options();
  renamed.names[1] = "Well pump";
  link->PublishNames(renamed.names);
  renamed.names[1] = "Garden pump";
  link->PublishNames(renamed.names);
  link->PublishRelays(0x02);
  EXPECT_TRUE(sub->WaitFor(t.RelayState(2), "ON", kWait)) << broker.Log();

  const std::string refusal = "cannot publish " + t.Discovery() +
                              " on the MQTT broker 127.0.0.1:" + std::to_string(broker.port()) +
                              ": ";
  int said = 0;
  for (const std::string& note : link->TakeNotes())
    if (note.rfind(refusal, 0) == 0) ++said;
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(link->connected());
}

}  // namespace
}  // namespace korvel::mqtt::test
