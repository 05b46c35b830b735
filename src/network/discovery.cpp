#include "network/discovery.h"

#include "network/json_writer.h"
#include "platform/utf8.h"

namespace korvel::mqtt {

namespace {
constexpr const char* kSwitch = "switch";
constexpr const char* kBinarySensor = "binary_sensor";

JsonObject Device(const Topics& topics, const DiscoveryInfo& info) {
  JsonObject device;
  device.AddStrings("identifiers", {"korvel_" + topics.site()})
      .AddString("name", "Korvel " + topics.site())
      .AddString("model", "Korvel relay timer")
      .AddString("sw_version", info.version);
  return device;
}
JsonObject Origin(const DiscoveryInfo& info) {
  JsonObject origin;
  origin.AddString("name", "Korvel").AddString("sw_version", info.version);
  return origin;
}
}  // namespace

std::string RelayDisplayName(const std::string& name, int n) {
  if (name.find_first_not_of(" \t") == std::string::npos) return "Relay " + std::to_string(n);
  std::string drawn;
  for (size_t pos = 0; pos < name.size();) drawn += EncodeUtf8(NextDrawable(name, pos));
  return drawn;
}

std::string RelayPlatformOf(const std::string& payload) {
  for (const char* platform : {kSwitch, kBinarySensor})
    if (payload.find(std::string("\"relay1\":{\"p\":\"") + platform + "\"") != std::string::npos)
      return platform;
  return {};
}

std::string DiscoveryRemovalPayload(const Topics& topics, const DiscoveryInfo& info,
                                    const std::string& platform) {
  JsonObject components;
  for (int n = 1; n <= kRelays; ++n) {
    JsonObject gone;
    gone.AddString("p", platform);
    components.AddObject("relay" + std::to_string(n), gone);
  }
  JsonObject message;
  message.AddObject("dev", Device(topics, info))
      .AddObject("o", Origin(info))
      .AddObject("cmps", components);
  return message.Text();
}

std::string PortAttributesPayload(std::string_view problem) {
  JsonObject attributes;
  attributes.AddString("reason", problem);
  return attributes.Text();
}

std::string DiscoveryPayload(const Topics& topics, const DiscoveryInfo& info) {
  JsonObject components;
  for (int n = 1; n <= kRelays; ++n) {
    JsonObject relay;
    relay.AddString("p", info.commands ? kSwitch : kBinarySensor)
        .AddString("name", RelayDisplayName(info.names[static_cast<size_t>(n - 1)], n))
        .AddString("unique_id", topics.UniqueId("relay" + std::to_string(n)))
        .AddString("state_topic", topics.RelayState(n));
    if (info.commands) relay.AddString("command_topic", topics.RelaySet(n));
    relay.AddString("payload_on", kOn).AddString("payload_off", kOff);
    components.AddObject("relay" + std::to_string(n), relay);
  }
  JsonObject next;
  // An empty payload means no next event; the template turns it into None, which Home
  // Assistant shows as unknown (a timestamp sensor would otherwise keep the old time).
  next.AddString("p", "sensor")
      .AddString("name", "Next event")
      .AddString("unique_id", topics.UniqueId("next"))
      .AddString("state_topic", topics.Next())
      .AddString("device_class", "timestamp")
      .AddString("value_template", "{{ value if value else None }}");
  components.AddObject("next", next);
  JsonObject last;
  last.AddString("p", "sensor")
      .AddString("name", "Last event")
      .AddString("unique_id", topics.UniqueId("last"))
      .AddString("state_topic", topics.Last());
  components.AddObject("last", last);
  JsonObject port;
  port.AddString("p", "sensor")
      .AddString("name", "Port")
      .AddString("unique_id", topics.UniqueId("port"))
      .AddString("state_topic", topics.Port())
      .AddString("json_attributes_topic", topics.PortAttributes())
      .AddString("entity_category", "diagnostic");
  components.AddObject("port", port);

  JsonObject message;
  message.AddObject("dev", Device(topics, info))
      .AddObject("o", Origin(info))
      .AddString("availability_topic", topics.Status())
      .AddString("payload_available", kOnline)
      .AddString("payload_not_available", kOffline)
      .AddObject("cmps", components);
  return message.Text();
}

}  // namespace korvel::mqtt
