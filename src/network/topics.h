#pragma once
// The topics Korvel publishes and listens to, and the payloads it publishes. Everything of a
// site lives under korvel/<site>/:
//
//   status           online / offline (retained; offline is also the last will)
//   relay/<n>/state  ON / OFF for n = 1..8, bit n-1 of the byte last written (retained)
//   relay/<n>/set    ON / OFF from the network (only with commands = on)
//   resync           from the network: write what the schedule gives now (commands = on)
//   port             ok or unavailable (retained)
//   port/attributes  {"reason":"<why the port is unavailable>"}, "" when ok (retained)
//   next             the next event's local date and time, ISO 8601 with offset; empty when
//                    there is none (retained)
//   last             the last event sent: its time text and byte (retained)
//   event            each event-log line (not retained)
//   owner            the client id of the Korvel that holds the site (retained)
//   probe            the client id of a Korvel checking the site at its connection (not
//                    retained; it only reads it back)
//
// Home Assistant's side: <prefix>/device/korvel_<site>/config (the discovery message) and
// <prefix>/status (Home Assistant's own online / offline).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/port.h"  // kRelays

namespace korvel::mqtt {

class Topics {
 public:
  // site: checked by the configuration parser (letters, digits, '-', '_').
  Topics(std::string site, std::string discoveryPrefix);

  const std::string& site() const { return site_; }
  const std::string& base() const { return base_; }  // "korvel/<site>/"

  std::string Status() const { return base_ + "status"; }
  std::string RelayState(int n) const { return base_ + "relay/" + std::to_string(n) + "/state"; }
  std::string RelaySet(int n) const { return base_ + "relay/" + std::to_string(n) + "/set"; }
  // The subscription that takes every relay's set topic (relay/+/set).
  std::string RelaySetFilter() const { return base_ + "relay/+/set"; }
  std::string Resync() const { return base_ + "resync"; }
  std::string Port() const { return base_ + "port"; }
  std::string PortAttributes() const { return base_ + "port/attributes"; }
  std::string Next() const { return base_ + "next"; }
  std::string Last() const { return base_ + "last"; }
  std::string Event() const { return base_ + "event"; }
  std::string Owner() const { return base_ + "owner"; }
  std::string Probe() const { return base_ + "probe"; }

  // The discovery message's topic and Home Assistant's status topic.
  std::string Discovery() const { return prefix_ + "/device/korvel_" + site_ + "/config"; }
  std::string HomeAssistantStatus() const { return prefix_ + "/status"; }

  // The unique id of a component in Home Assistant: korvel_<site>_<what>.
  std::string UniqueId(std::string_view what) const {
    return "korvel_" + site_ + "_" + std::string(what);
  }

 private:
  std::string site_;
  std::string prefix_;
  std::string base_;
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kOn = "ON";
inline constexpr const char* kOff = "OFF";

// Relay n's state (1..8) in a byte written to the port: "ON" when bit n-1 is set.
std::string RelayPayload(uint8_t byte, int n);
// The byte with relay n's bit (1..kRelays: bit n - 1) set (`on`) or cleared; other n change
// nothing.
uint8_t WithRelay(uint8_t byte, int n, bool on);

// The port's state: "ok" for no problem, else "unavailable" (a short state: Home Assistant
// refuses one of more than 255 characters; the reason goes in the attributes).
std::string PortPayload(std::string_view problem);

// A host and port as a connection names them: "broker.lan:1883", an IPv6 address in brackets
// ("[::1]:1883").
std::string HostPortText(const std::string& host, int port);

// The last event sent: "<time text> byte <byte>", as "18:00:00 byte 5".
std::string LastPayload(std::string_view timeText, int byte);

}  // namespace korvel::mqtt
