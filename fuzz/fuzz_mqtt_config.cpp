// Fuzzes the mqtt.conf parser on arbitrary bytes. Every input gives a configuration or one
// fault with its line; a fault's words hold no control character and never the value of an
// unknown key (it may be a password written in the wrong place); an accepted configuration has
// what the link needs, and written out again as key = value lines it parses to the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "network/mqtt_config.h"

#include "fuzz_check.h"

namespace {

using korvel::mqtt::MqttConfig;
using korvel::mqtt::MqttParse;
using korvel::mqtt::ParseMqttConfig;

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Line `n` (1-based) of the text.
std::string_view Line(std::string_view text, int n) {
  for (int i = 1; i < n; ++i) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find('\n'));
}

int LineCount(std::string_view text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

// The keys the message lists, as the parser's documentation names them.
std::string KeyList() {
  return "host, port, site, client_id, user, password_file, ca_file, discovery_prefix, commands";
}

void CheckFault(std::string_view text, const MqttParse& p) {
  FUZZ_CHECK(!p.problem.empty());
  FUZZ_CHECK(p.line >= 0 && p.line <= LineCount(text));
  for (char c : p.problem) {
    const auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b >= 0x20 && b != 0x7F);
  }
  if (p.problem.rfind("unknown key ", 0) != 0 || p.line == 0) return;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // the byte-order mark
  const std::string_view line = Line(text, p.line);
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = Trim(line.substr(0, eq));
  // The message shows the key, quoted (its first 40 bytes, a control character as "?"), and
  // nothing of the value.
  std::string shownKey = "\"";
  for (size_t i = 0; i < key.size() && i < 40; ++i) {
    const auto b = static_cast<unsigned char>(key[i]);
    shownKey += b < 0x20 || b == 0x7F ? '?' : key[i];
  }
  shownKey += std::string(key.size() > 40 ? "..." : "") + "\"";
  const size_t from = std::string_view("unknown key ").size();
  FUZZ_CHECK(p.problem.compare(from, shownKey.size(), shownKey) == 0);
  FUZZ_CHECK(p.problem.compare(from + shownKey.size(), std::string::npos,
                               std::string(" (the keys are ") + KeyList() + ")") == 0);
}

void CheckConfig(const MqttParse& p) {
  const MqttConfig& c = p.config;
  FUZZ_CHECK(p.problem.empty() && p.line == 0);
  FUZZ_CHECK(!c.host.empty() && !c.site.empty() && !c.clientId.empty());
  FUZZ_CHECK(c.port >= 1 && c.port <= 65535);
  for (char ch : c.site)
    FUZZ_CHECK((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '-' || ch == '_');
  FUZZ_CHECK(c.passwordFile.empty() || !c.user.empty());
  FUZZ_CHECK(c.clientIdGiven || c.clientId == "korvel-" + c.site);

  std::string again = "host = " + c.host + "\nport = " + std::to_string(c.port) +
                      "\nsite = " + c.site + "\ndiscovery_prefix = " + c.discoveryPrefix +
                      "\ncommands = " + (c.commands ? "on" : "off") + "\n";
  if (c.clientIdGiven) again += "client_id = " + c.clientId + "\n";
  if (!c.user.empty()) again += "user = " + c.user + "\n";
  if (!c.passwordFile.empty()) again += "password_file = " + c.passwordFile + "\n";
  if (!c.caFile.empty()) again += "ca_file = " + c.caFile + "\n";
  const MqttParse back = ParseMqttConfig(again);
  FUZZ_CHECK(back.ok);
  MqttConfig a = c, b = back.config;
  a.passwordFileLine = a.caFileLine = b.passwordFileLine = b.caFileLine = 0;
  FUZZ_CHECK(a == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const MqttParse p = ParseMqttConfig(text);
  const MqttParse twice = ParseMqttConfig(text);
  FUZZ_CHECK(p.ok == twice.ok && p.line == twice.line && p.problem == twice.problem &&
             p.config == twice.config);
  if (p.ok)
    CheckConfig(p);
  else
    CheckFault(text, p);
  return 0;
}
