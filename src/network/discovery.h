#pragma once
// The Home Assistant discovery message: one retained device message on
// <prefix>/device/korvel_<site>/config that makes one device with
//   relay1..relay8  switches (commands on; command topic relay/<n>/set) or binary sensors
//                   (commands off), state on relay/<n>/state, ON / OFF
//   next            a timestamp sensor on next (an empty payload shows as unknown)
//   last            a sensor on last
//   port            a diagnostic sensor on port (ok or unavailable), the reason as its
//                   attribute `reason` (json_attributes_topic port/attributes)
// all available while korvel/<site>/status says online. Unique ids: korvel_<site>_relay<n>,
// korvel_<site>_next, korvel_<site>_last, korvel_<site>_port.
//
// When `commands` changes, the relays change platform (binary_sensor / switch) under the same
// component ids; Home Assistant would keep the old platform's entities too. So before the new
// message a removal message goes out: the same device, each relay<n> with only the old platform
// (`p`), which Home Assistant takes as "remove that component".
#include <array>
#include <string>
#include <string_view>

#include "network/topics.h"

namespace korvel::mqtt {

struct DiscoveryInfo {
  std::string version;                     // Korvel's version, for the device and origin
  std::array<std::string, kRelays> names;  // the relay names as the window shows them
  bool commands = false;
};

// A relay's name in Home Assistant: its name as the window draws it (a control character or
// invalid UTF-8 as the placeholder, U+FFFD), or "Relay <n>" when it has none.
std::string RelayDisplayName(const std::string& name, int n);

// The discovery message's JSON text.
std::string DiscoveryPayload(const Topics& topics, const DiscoveryInfo& info);

// The relays' platform in a discovery message Korvel published: "switch", "binary_sensor", or
// "" when the text is not such a message.
std::string RelayPlatformOf(const std::string& payload);
// The message that removes the relays of `platform` (each component with only its `p`).
std::string DiscoveryRemovalPayload(const Topics& topics, const DiscoveryInfo& info,
                                    const std::string& platform);

// The port sensor's attributes: {"reason":"<why the port is unavailable>"} ("" when ok).
std::string PortAttributesPayload(std::string_view problem);

}  // namespace korvel::mqtt
