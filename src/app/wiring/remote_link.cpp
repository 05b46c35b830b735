/*
 * Adapts mqtt::MqttLink to the RemoteLink interface, so that a holder of a RemoteLink needs no
 * MQTT link type. StartMqttLink starts the link and hands it to the adapter, which owns it from
 * then on. The adapter keeps no other state and passes each call straight through.
 */
#include "app/wiring/remote_link.h"

#include <chrono>

#include "network/mqtt_link.h"

namespace korvel {
namespace {

class MqttRemote : public RemoteLink {
 public:
  // Takes sole ownership. The methods use link_ without a test, so it must not be null;
  // StartMqttLink checks that before it builds the adapter.
  explicit MqttRemote(std::unique_ptr<mqtt::MqttLink> link) : link_(std::move(link)) {}
  void PublishRelays(uint8_t byte) override { link_->PublishRelays(byte); }
  void PublishPort(const std::string& problem) override { link_->PublishPort(problem); }
  void PublishNext(const std::string& iso) override { link_->PublishNext(iso); }
  void PublishLast(const std::string& timeText, int byte) override {
    link_->PublishLast(timeText, byte);
  }
  void PublishEvent(const std::string& line) override { link_->PublishEvent(line); }
  void PublishNames(const std::array<std::string, kRelays>& names) override {
    link_->PublishNames(names);
  }
  std::vector<mqtt::Command> TakeCommands() override { return link_->TakeCommands(); }
  std::vector<mqtt::Command> TakeLastCommands() override { return link_->TakeLastCommands(); }
  std::vector<std::string> TakeNotes() override { return link_->TakeNotes(); }
  std::vector<std::string> TakeMessages() override { return link_->TakeMessages(); }
  std::string Marker() const override { return link_->Marker(); }
  // The zero duration is what makes this the ending that does not wait for `offline`.
  void StopAtOnce() override { link_->Stop(std::chrono::milliseconds(0)); }

 private:
  std::unique_ptr<mqtt::MqttLink> link_;
};

}  // namespace

std::unique_ptr<RemoteLink> StartMqttLink(const mqtt::MqttConfig& config,
                                          const std::array<std::string, kRelays>& names,
                                          const std::string& version) {
  mqtt::LinkOptions options;
  options.version = version;
  options.names = names;
  std::unique_ptr<mqtt::MqttLink> link = mqtt::MqttLink::Start(config, options);
  // A failed start is passed on as nullptr, not as an adapter around an empty pointer.
  if (!link) return nullptr;
  return std::make_unique<MqttRemote>(std::move(link));
}

}  // namespace korvel
