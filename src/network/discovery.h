#pragma once
// The Home Assistant discovery message: one retained device message on
// <prefix>/device/korvel_<site>/config that makes one device with
//   relay1..relay8  switches (commands on; command topic relay/<n>/set) or binary sensors
//                   (commands off), state on relay/<n>/state, ON / OFF
//   next            a timestamp sensor on next (an empty payload shows as unknown)
//   last            a sensor on last
//   port            a diagnostic sensor on port (ok, or unavailable with the reason)
// all available while korvel/<site>/status says online. Unique ids: korvel_<site>_relay<n>,
// korvel_<site>_next, korvel_<site>_last, korvel_<site>_port.
#include <array>
#include <string>

#include "network/topics.h"

namespace korvel::mqtt {

struct DiscoveryInfo {
  std::string version;                     // Korvel's version, for the device and origin
  std::array<std::string, kRelays> names;  // the relay names as the window shows them
  bool commands = false;
};

// A relay's name in Home Assistant: its name, or "Relay <n>" when it has none.
std::string RelayDisplayName(const std::string& name, int n);

// The discovery message's JSON text.
std::string DiscoveryPayload(const Topics& topics, const DiscoveryInfo& info);

}  // namespace korvel::mqtt
