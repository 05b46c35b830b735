// The whole program headless with the network link faked: what is published after a send,
// a load and a port failure, and what the commands from the network may do (the manual
// output's work and no more), each logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/wiring/remote_bridge.h"
#include "app/wiring/wiring.h"
#include "reliability/headless.h"

namespace korvel::test {
namespace {

struct FakeLink : RemoteLink {
  std::vector<int> relays;
  std::vector<std::string> ports, nexts, lasts, events;
  int namesSent = 0;
  std::vector<mqtt::Command> commands;
  void PublishRelays(uint8_t byte) override { relays.push_back(byte); }
  void PublishPort(const std::string& problem) override { ports.push_back(problem); }
  void PublishNext(const std::string& iso) override { nexts.push_back(iso); }
  void PublishLast(const std::string& timeText, int byte) override {
    lasts.push_back(timeText + " " + std::to_string(byte));
  }
  void PublishEvent(const std::string& line) override { events.push_back(line); }
  void PublishNames(const std::array<std::string, kRelays>&) override { ++namesSent; }
  std::vector<mqtt::Command> TakeCommands() override { return std::move(commands); }
  std::vector<mqtt::Command> TakeLastCommands() override {
    std::vector<mqtt::Command> out = std::move(commands);
    for (mqtt::Command& c : lastCommands) out.push_back(std::move(c));
    lastCommands.clear();
    return out;
  }
  std::vector<mqtt::Command> lastCommands;
  std::vector<std::string> TakeNotes() override { return std::move(notes); }
  std::vector<std::string> TakeMessages() override { return std::move(messages); }
  std::string Marker() const override { return marker; }
  std::vector<std::string> notes, messages;
  std::string marker;
  void StopAtOnce() override {
    if (stopsAtOnce) ++*stopsAtOnce;
  }
  int* stopsAtOnce = nullptr;
};

mqtt::Command Set(int relay, bool on, bool taken = true) {
  mqtt::Command c;
  c.kind = mqtt::Command::Kind::kRelay;
  c.relay = relay;
  c.on = on;
  c.taken = taken;
  c.topic = "korvel/shop/relay/" + std::to_string(relay) + "/set";
  c.payload = on ? "ON" : "OFF";
  if (!taken) c.reason = "retained";
  return c;
}

class RemoteBridgeTest : public ::testing::Test {
 protected:
  RemoteBridgeTest() {
    // Lamp on 18:00 to 23:30, pump 06:00 to 06:15; started at 20:00 with the send at start on.
    h.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00", "2", "Pump", "06:00:00 06:15:00"}),
                 "yes");
    h.Start({2026, 6, 15, 20, 0, 0, 0});
  }
  void Conf(const std::string& text) { h.dir.Write("mqtt.conf", text); }
  void MakeBridge() {
    bridge = std::make_unique<RemoteBridge>(
        h.p.state, h.dir / "mqtt.conf",
        [this](const mqtt::MqttConfig& c, const std::array<std::string, kRelays>&) {
          ++made;
          config = c;
          auto l = std::make_unique<FakeLink>();
          l->stopsAtOnce = &stopsAtOnce;
          link = l.get();
          return l;
        });
    bridge->Load();
  }

  HeadlessProgram h;
  std::unique_ptr<RemoteBridge> bridge;
  FakeLink* link = nullptr;
  mqtt::MqttConfig config;
  int made = 0;
  int stopsAtOnce = 0;
};

TEST_F(RemoteBridgeTest, NoFileNoLinkABadFileOneMessageAndNoLink) {
  MakeBridge();
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(bridge->linked());
  Conf("host = 127.0.0.1\nsite = shop\ncolour = blue\n");
  h.p.state.deferredMessages.clear();
  bridge->Load();
  EXPECT_EQ(made, 0);
  ASSERT_EQ(h.p.state.deferredMessages.size(), 1u);
  EXPECT_NE(h.p.state.deferredMessages[0].find("line 3"), std::string::npos)
      << h.p.state.deferredMessages[0];
}

TEST_F(RemoteBridgeTest, TheStateAfterStartAndAfterAScheduledSend) {
  Conf("host = 127.0.0.1\nsite = shop\n");
  MakeBridge();
  ASSERT_EQ(made, 1);
  EXPECT_EQ(link->relays, std::vector<int>{1});  // the send at start reached the port
  EXPECT_EQ(link->lasts, std::vector<std::string>{"18:00:00 1"});
  EXPECT_EQ(link->ports, std::vector<std::string>{""});  // ok
  ASSERT_EQ(link->nexts.size(), 1u);
  EXPECT_EQ(link->nexts[0].substr(0, 19), "2026-06-15T23:30:00");
  EXPECT_EQ(link->namesSent, 1);

  h.p.clock.now = {2026, 6, 15, 23, 30, 0, 0};
  h.Tick();
  bridge->Tick();
  EXPECT_EQ(link->relays, (std::vector<int>{1, 0}));
  EXPECT_EQ(link->lasts.back(), "23:30:00 0");
  EXPECT_EQ(link->nexts.back().substr(0, 19), "2026-06-16T06:00:00");  // tomorrow's first
  bridge->Tick();  // nothing changed: nothing sent again
  EXPECT_EQ(link->relays.size(), 2u);
  EXPECT_EQ(link->nexts.size(), 2u);

  h.p.port.failing[888] = "no way to the port";
  h.p.form.Command7.Click();
  bridge->Tick();
  EXPECT_EQ(link->ports.back(), "no way to the port");
  EXPECT_EQ(link->relays.size(), 2u);  // the port still holds 0
}

TEST_F(RemoteBridgeTest, CommandsDoWhatTheManualOutputDoesAndAreLogged) {
  Conf("host = 127.0.0.1\nsite = shop\ncommands = on\n");
  MakeBridge();
  h.p.port.writes.clear();
  h.p.log.lines.clear();
  link->commands = {Set(3, true), Set(1, false), Set(2, true, false)};
  bridge->Tick();
  // Relay 3 on over the port's byte 1, then relay 1 off: 5, then 4. The refused one writes
  // nothing; each is logged with its topic.
  ASSERT_EQ(h.p.port.writes.size(), 2u);
  EXPECT_EQ(h.p.port.writes[0].value, 5);
  EXPECT_EQ(h.p.port.writes[1].value, 4);
  std::vector<std::string> remote;
  for (const std::string& l : h.p.log.lines)
    if (l.rfind("REMOTE ", 0) == 0 || l.rfind("SEND ", 0) == 0) remote.push_back(l);
  ASSERT_EQ(remote.size(), 5u);
  EXPECT_EQ(remote[0].rfind("REMOTE korvel/shop/relay/3/set \"ON\": taken", 0), 0u) << remote[0];
  EXPECT_EQ(remote[1].rfind("SEND remote byte 5: written", 0), 0u) << remote[1];
  EXPECT_EQ(remote[4].rfind("REMOTE korvel/shop/relay/2/set \"ON\": refused", 0), 0u) << remote[4];
  // The Output panel shows the byte written, as after a Send by hand; the schedule goes on.
  EXPECT_EQ(h.p.form.Text7.text(), " 4");
  h.p.clock.now = {2026, 6, 15, 23, 30, 0, 0};
  h.Tick();
  EXPECT_EQ(h.p.port.writes.back().value, 0);

  // Resync: the state the schedule gives now (after 23:30, nothing on).
  mqtt::Command resync;
  resync.kind = mqtt::Command::Kind::kResync;
  resync.taken = true;
  resync.topic = "korvel/shop/resync";
  link->commands = {Set(2, true), resync};
  bridge->Tick();
  ASSERT_GE(h.p.port.writes.size(), 2u);
  EXPECT_EQ(h.p.port.writes[h.p.port.writes.size() - 2].value, 2);
  EXPECT_EQ(h.p.port.writes.back().value, 0);
}

TEST_F(RemoteBridgeTest, WithCommandsOffNothingFromTheNetworkWritesThePort) {
  Conf("host = 127.0.0.1\nsite = shop\ncommands = off\n");
  MakeBridge();
  h.p.port.writes.clear();
  link->commands = {Set(3, true)};  // even one the link let through
  bridge->Tick();
  EXPECT_TRUE(h.p.port.writes.empty());
}

TEST_F(RemoteBridgeTest, ResetKeepsTheLinkForTheSameFileAndMakesANewOneForAnother) {
  Conf("host = 127.0.0.1\nsite = shop\n");
  MakeBridge();
  bridge->Load();
  EXPECT_EQ(made, 1);
  Conf("host = 127.0.0.1\nsite = yard\n");
  bridge->Load();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(stopsAtOnce, 1);  // the old link was not waited for inside the loop
  EXPECT_EQ(config.site, "yard");
  std::remove((h.dir / "mqtt.conf").c_str());
  bridge->Load();
  EXPECT_FALSE(bridge->linked());
}

// Reset, as the window wires it (its button and its menu item), reads mqtt.conf again after
// the time file: another site brings a new link.
TEST_F(RemoteBridgeTest, ResetReadsMqttConfAgain) {
  Conf("host = 127.0.0.1\nsite = shop\n");
  MakeBridge();
  WireForm(h.p.state, bridge.get());
  ASSERT_EQ(made, 1);
  Conf("host = 127.0.0.1\nsite = yard\n");
  h.p.form.Command1.onClick();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(config.site, "yard");
  Conf("host = 127.0.0.1\nsite = barn\n");
  h.p.form.mnReset.onChoose();
  EXPECT_EQ(made, 3);
  EXPECT_EQ(config.site, "barn");
  std::remove((h.dir / "mqtt.conf").c_str());
  h.p.form.Command1.onClick();
  EXPECT_FALSE(bridge->linked());
}

// Started without a send at the start: the relays' state is what the port's data register
// reads back, published before any write; where it cannot be read back, nothing is published
// for the relays until the first write. A start that wrote reads nothing back.
TEST(RemoteBridgeReadBack, TheRelaysAreThePortsRegisterUntilTheFirstWrite) {
  for (const bool readable : {true, false}) {
    HeadlessProgram h;
    h.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00"}), "no");
    if (readable) h.p.port.readBack = 0x05;
    h.Start({2026, 6, 15, 20, 0, 0, 0});
    ASSERT_TRUE(h.p.port.writes.empty());
    h.dir.Write("mqtt.conf", "host = 127.0.0.1\nsite = shop\n");
    FakeLink* link = nullptr;
    RemoteBridge bridge(h.p.state, h.dir / "mqtt.conf",
                        [&](const mqtt::MqttConfig&, const std::array<std::string, kRelays>&) {
                          auto l = std::make_unique<FakeLink>();
                          link = l.get();
                          return l;
                        });
    bridge.Load();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(h.p.port.readBacks.size(), 1u);
    EXPECT_EQ(h.p.port.readBacks[0], 888);
    EXPECT_EQ(link->relays, readable ? std::vector<int>{5} : std::vector<int>{}) << readable;
    EXPECT_TRUE(h.p.port.writes.empty());
    // The relay indicators show it: element j is bit 7 - j (relays 1 and 3: elements 7, 5).
    for (int j = 0; j < 8; ++j)
      EXPECT_EQ(h.p.form.chkg[j].value,
                readable && (j == 7 || j == 5) ? CheckBox::kChecked : CheckBox::kUnchecked)
          << j;
    bridge.Load();  // a Reset reads nothing back
    EXPECT_EQ(h.p.port.readBacks.size(), 1u);
  }
  HeadlessProgram sent;
  sent.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00"}), "yes");
  sent.p.port.readBack = 0x05;
  sent.Start({2026, 6, 15, 20, 0, 0, 0});
  sent.dir.Write("mqtt.conf", "host = 127.0.0.1\nsite = shop\n");
  FakeLink* link = nullptr;
  RemoteBridge bridge(sent.p.state, sent.dir / "mqtt.conf",
                      [&](const mqtt::MqttConfig&, const std::array<std::string, kRelays>&) {
                        auto l = std::make_unique<FakeLink>();
                        link = l.get();
                        return l;
                      });
  bridge.Load();
  EXPECT_TRUE(sent.p.port.readBacks.empty());
  // Without mqtt.conf the register is read back all the same (for the indicators).
  HeadlessProgram alone;
  alone.WriteFiles(CrLfLines({"1", "Lamp", "18:00:00 23:30:00"}), "no");
  alone.p.port.readBack = 0x80;
  alone.Start({2026, 6, 15, 20, 0, 0, 0});
  RemoteBridge none(alone.p.state, alone.dir / "mqtt.conf",
                    [](const mqtt::MqttConfig&, const std::array<std::string, kRelays>&) {
                      return std::unique_ptr<RemoteLink>();
                    });
  none.Load();
  EXPECT_EQ(alone.p.form.chkg[0].value, CheckBox::kChecked);  // relay 8
  EXPECT_EQ(alone.p.state.output.portByte, std::optional<uint8_t>(0x80));
  EXPECT_EQ(link->relays, std::vector<int>{1});  // the byte the start wrote
}

// What the link still counts when it ends at a Reset with another broker is logged (its taken
// commands applied as ever). At the program's end nothing is logged after the END line.
TEST_F(RemoteBridgeTest, RefusalsStillCountedAreLoggedWhenTheLinkEnds) {
  Conf("host = 127.0.0.1\nsite = shop\ncommands = on\n");
  MakeBridge();
  mqtt::Command summary;
  summary.kind = mqtt::Command::Kind::kSummary;
  summary.reason = "4 more commands refused for the same reason before the link ended; the last: x";
  link->lastCommands = {summary};
  link->commands = {Set(3, true)};
  h.p.log.lines.clear();
  h.p.port.writes.clear();
  Conf("host = 127.0.0.1\nsite = yard\ncommands = on\n");
  bridge->Load();
  ASSERT_EQ(h.p.port.writes.size(), 1u);  // relay 3 on, before the link ended
  std::vector<std::string> remote;
  for (const std::string& l : h.p.log.lines)
    if (l.rfind("REMOTE ", 0) == 0) remote.push_back(l);
  ASSERT_EQ(remote.size(), 2u);
  EXPECT_EQ(remote[1], "REMOTE " + summary.reason);

  link->lastCommands = {summary};
  h.p.log.lines.clear();
  bridge.reset();
  EXPECT_TRUE(h.p.log.lines.empty());
}

// The link's problems: each note is a NETWORK line; a problem is one message in the window,
// the same problem never twice in a run; the title bar shows the link's marker while it has
// one, beside the port's, and loses it when the link is fine again or gone.
TEST_F(RemoteBridgeTest, TheLinksProblemsAreShownOnceAndItsMarkerWhileItLasts) {
  Conf("host = 127.0.0.1\nsite = shop\n");
  MakeBridge();
  h.p.state.deferredMessages.clear();
  h.p.log.lines.clear();
  const std::string refused =
      "cannot connect to the MQTT broker 127.0.0.1:1883: connection refused; trying again";
  link->notes = {refused};
  link->messages = {refused};
  link->marker = "[MQTT down]";
  bridge->Tick();
  ASSERT_EQ(h.p.state.deferredMessages.size(), 1u);
  EXPECT_EQ(h.p.state.deferredMessages[0],
            "The network link: " + refused + ". The schedule goes on; this is not said again.");
  EXPECT_EQ(h.p.form.window.linkMarker, "[MQTT down]");
  ASSERT_EQ(h.p.log.lines.size(), 1u);
  EXPECT_EQ(h.p.log.lines[0], "NETWORK " + refused);

  // Back, and down again for the same reason: the marker again, no second message.
  link->marker = "";
  bridge->Tick();
  EXPECT_EQ(h.p.form.window.linkMarker, "");
  link->messages = {refused};
  link->marker = "[MQTT down]";
  bridge->Tick();
  EXPECT_EQ(h.p.state.deferredMessages.size(), 1u);
  EXPECT_EQ(h.p.form.window.linkMarker, "[MQTT down]");
  // Another reason is said.
  link->messages = {"another Korvel already uses the site"};
  link->marker = "[MQTT site in use]";
  bridge->Tick();
  EXPECT_EQ(h.p.state.deferredMessages.size(), 2u);
  EXPECT_EQ(h.p.form.window.linkMarker, "[MQTT site in use]");
  // The port's own marker is left alone; without mqtt.conf the link's goes.
  h.p.form.window.marker = "[port unavailable]";
  std::remove((h.dir / "mqtt.conf").c_str());
  bridge->Load();
  EXPECT_EQ(h.p.form.window.linkMarker, "");
  EXPECT_EQ(h.p.form.window.marker, "[port unavailable]");
}

}  // namespace
}  // namespace korvel::test
