#pragma once
// What the network bridge needs of the link: MqttLink behind it in the program (StartMqttLink),
// a fake in tests.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/commands.h"
#include "network/mqtt_config.h"
#include "platform/port.h"  // kRelays

namespace korvel {

class RemoteLink {
 public:
  virtual ~RemoteLink() = default;
  virtual void PublishRelays(uint8_t byte) = 0;
  virtual void PublishPort(const std::string& problem) = 0;
  virtual void PublishNext(const std::string& iso) = 0;
  virtual void PublishLast(const std::string& timeText, int byte) = 0;
  virtual void PublishEvent(const std::string& line) = 0;
  virtual void PublishNames(const std::array<std::string, kRelays>& names) = 0;
  virtual std::vector<mqtt::Command> TakeCommands() = 0;
  // Before the link ends: TakeCommands and every refusal still being counted.
  virtual std::vector<mqtt::Command> TakeLastCommands() { return TakeCommands(); }
  virtual std::vector<std::string> TakeNotes() = 0;
  // The problems among the notes, for a message in the window (see MqttLink::TakeMessages).
  virtual std::vector<std::string> TakeMessages() { return {}; }
  // The title bar's marker for the link: "" while it is fine.
  virtual std::string Marker() const { return {}; }
  // Ends the link without waiting for `offline` to go out (a Reset with another broker, inside
  // the program's loop); dropping the link afterwards waits no more.
  virtual void StopAtOnce() {}
};

// An MQTT link (its own thread) for a configuration; nullptr when it cannot be started.
std::unique_ptr<RemoteLink> StartMqttLink(const mqtt::MqttConfig& config,
                                          const std::array<std::string, kRelays>& names,
                                          const std::string& version);

}  // namespace korvel
