#include "network/topics.h"

namespace korvel::mqtt {

Topics::Topics(std::string site, std::string discoveryPrefix)
    : site_(std::move(site)), prefix_(std::move(discoveryPrefix)), base_("korvel/" + site_ + "/") {}

std::string RelayPayload(uint8_t byte, int n) {
  if (n < 1 || n > kRelays) return kOff;
  return (byte >> (n - 1)) & 1 ? kOn : kOff;
}

uint8_t WithRelay(uint8_t byte, int n, bool on) {
  if (n < 1 || n > kRelays) return byte;
  const auto bit = static_cast<uint8_t>(1u << (n - 1));
  return on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

std::string PortPayload(std::string_view problem) {
  if (problem.empty()) return "ok";
  return "unavailable";
}

std::string HostPortText(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string LastPayload(std::string_view timeText, int byte) {
  return std::string(timeText) + " byte " + std::to_string(byte);
}

}  // namespace korvel::mqtt
