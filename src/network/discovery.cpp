#include "network/discovery.h"

#include "network/json_writer.h"

namespace korvel::mqtt {

std::string RelayDisplayName(const std::string& name, int n) {
  if (name.find_first_not_of(" \t") == std::string::npos) return "Relay " + std::to_string(n);
  return name;
}

std::string DiscoveryPayload(const Topics& topics, const DiscoveryInfo& info) {
  JsonObject device;
  device.AddStrings("identifiers", {"korvel_" + topics.site()})
      .AddString("name", "Korvel " + topics.site())
      .AddString("model", "Korvel relay timer")
      .AddString("sw_version", info.version);
  JsonObject origin;
  origin.AddString("name", "Korvel").AddString("sw_version", info.version);

  JsonObject components;
  for (int n = 1; n <= kRelays; ++n) {
    JsonObject relay;
    relay.AddString("p", info.commands ? "switch" : "binary_sensor")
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
      .AddString("entity_category", "diagnostic");
  components.AddObject("port", port);

  JsonObject message;
  message.AddObject("dev", device)
      .AddObject("o", origin)
      .AddString("availability_topic", topics.Status())
      .AddString("payload_available", kOnline)
      .AddString("payload_not_available", kOffline)
      .AddObject("cmps", components);
  return message.Text();
}

}  // namespace korvel::mqtt
