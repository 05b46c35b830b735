#include "network/mqtt_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "platform/linux/error_text.h"
#include "platform/linux/files.h"
#include "textio/key_value.h"
#include "textio/textio.h"

namespace korvel::mqtt {
namespace {

constexpr const char* kKeys[] = {"host",    "port",          "site",    "client_id",
                                 "user",    "password_file", "ca_file", "discovery_prefix",
                                 "commands"};

bool HasControl(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool IsSiteChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsHostChar(char c) { return IsSiteChar(c) || c == '.' || c == ':'; }

std::optional<int> PortNumber(std::string_view s) {
  if (s.empty() || s.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}

std::string KeyList() {
  std::string list;
  for (const char* k : kKeys) list += (list.empty() ? "" : ", ") + std::string(k);
  return list;
}

// Reads a whole regular file of at most `limit` bytes. On failure, `problem` says why in
// words that hold none of the file's content; anything but a regular file is said as such.
SmallFileText ReadRegularFile(const std::string& path, size_t limit) {
  SmallFileText r = ReadSmallFileText(path, limit);
  if (r.outcome == SmallFileText::kNotRegular) r.problem = "it is not a regular file";
  return r;
}

std::string Beside(const std::string& configPath, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const size_t slash = configPath.rfind('/');
  if (slash == std::string::npos) return path;
  return configPath.substr(0, slash + 1) + path;
}

}  // namespace

MqttParse ParseMqttConfig(std::string_view text) {
  MqttParse out;
  MqttConfig& c = out.config;
  auto fail = [&](int line, std::string problem) {
    out.ok = false;
    out.line = line;
    out.problem = std::move(problem);
    return out;
  };

  std::map<std::string, int, std::less<>> seen;  // key -> line
  bool portGiven = false, clientIdGiven = false;
  for (const KeyValueLine& l : KeyValueLines(text)) {
    const int line = l.line;
    if (std::optional<std::string> shape = ShapeProblem(l)) return fail(line, std::move(*shape));
    const std::string_view key = l.key;
    const std::string_view value = l.value;

    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    // The value of an unknown key is never shown: it may be a password written in the wrong
    // place.
    if (!known)
      return fail(line,
                  "unknown key " + QuotedForMessage(key) + " (the keys are " + KeyList() + ")");
    if (auto it = seen.find(key); it != seen.end())
      return fail(line, std::string(key) + " is given twice (first on line " +
                            std::to_string(it->second) + ")");
    seen.emplace(std::string(key), line);
    if (value.empty()) return fail(line, std::string(key) + " has no value");

    if (key == "host") {
      for (char ch : value)
        if (!IsHostChar(ch))
          return fail(line, "host " + QuotedForMessage(value) + " is not a host name or address");
      c.host = value;
    } else if (key == "port") {
      const std::optional<int> port = PortNumber(value);
      if (!port)
        return fail(line, "port " + QuotedForMessage(value) + " is not a number from 1 to 65535");
      c.port = *port;
      portGiven = true;
    } else if (key == "site") {
      for (char ch : value)
        if (!IsSiteChar(ch))
          return fail(line, "site " + QuotedForMessage(value) +
                                " may hold only letters, digits, \"-\" and \"_\"");
      c.site = value;
    } else if (key == "client_id") {
      if (HasControl(value)) return fail(line, "client_id holds a control character");
      c.clientId = value;
      c.clientIdGiven = clientIdGiven = true;
    } else if (key == "user") {
      if (HasControl(value)) return fail(line, "user holds a control character");
      c.user = value;
    } else if (key == "password_file") {
      c.passwordFile = value;
      c.passwordFileLine = line;
    } else if (key == "ca_file") {
      c.caFile = value;
      c.caFileLine = line;
    } else if (key == "discovery_prefix") {
      const auto bad = [&](const char* fault) {
        return fail(line, "discovery_prefix " + QuotedForMessage(value) + " " + fault);
      };
      if (HasControl(value)) return bad("holds a control character");
      if (value.find_first_of("+#") != std::string_view::npos)
        return bad("holds a wildcard (+ or #)");
      if (value.front() == '/' || value.back() == '/' || value.find("//") != std::string_view::npos)
        return bad("has an empty topic level");
      c.discoveryPrefix = value;
    } else if (key == "commands") {
      if (value != "on" && value != "off")
        return fail(line, "commands " + QuotedForMessage(value) + " must be on or off");
      c.commands = value == "on";
    }
  }

  if (c.host.empty()) return fail(0, "host is missing (host = the broker's name or address)");
  if (c.site.empty())
    return fail(0, "site is missing (site = a name for this Korvel in the topics)");
  if (!c.passwordFile.empty() && c.user.empty())
    return fail(c.passwordFileLine, "password_file is given without user");
  if (!portGiven) c.port = c.tls() ? 8883 : 1883;
  if (!clientIdGiven) c.clientId = "korvel-" + c.site;
  out.ok = true;
  out.line = 0;
  return out;
}

PasswordRead ReadPasswordFile(const std::string& path) {
  PasswordRead out;
  const SmallFileText f = ReadRegularFile(path, kMaxPasswordBytes);
  if (f.outcome != SmallFileText::kRead) {
    out.problem = f.problem;
    return out;
  }
  if (f.mode & (S_IRGRP | S_IROTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.mode & 07777));
    out.problem = std::string("group or others may read it (mode ") + mode +
                  "); let only its owner read it (chmod 600)";
    return out;
  }
  std::string_view first(f.bytes);
  first = first.substr(0, first.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.empty()) {
    out.problem = "it holds no password on its first line";
    return out;
  }
  out.ok = true;
  out.password = first;
  return out;
}

std::string InstallationClientId(const std::string& site, const std::string& machineId,
                                 const std::string& directory) {
  // FNV-1a, 64 bits: the same text always gives the same id, on every build.
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::string_view text) {
    for (const char ch : text) {
      hash ^= static_cast<unsigned char>(ch);
      hash *= 1099511628211ull;
    }
  };
  mix(machineId);
  mix(std::string_view("\0", 1));
  mix(directory);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "korvel-" + site + "-" + std::string(hex, 12);
}

std::string MachineId() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const SmallFileText f = ReadRegularFile(file, 4096);
    std::string_view id(f.bytes);
    id = id.substr(0, id.find('\n'));
    if (f.outcome == SmallFileText::kRead && !id.empty()) return std::string(id);
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) return host;
  return {};
}

MqttConfigLoad LoadMqttConfig(const std::string& path) {
  MqttConfigLoad out;
  auto bad = [&](int line, const std::string& problem) {
    out.outcome = MqttConfigLoad::Outcome::kBad;
    out.config = MqttConfig{};
    out.problem = path + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " +
                  problem + ". Korvel goes on without the network.";
    return out;
  };

  const SmallFileText f = ReadRegularFile(path, kMaxConfigBytes);
  if (f.outcome == SmallFileText::kMissing) return out;  // kNoFile
  if (f.outcome != SmallFileText::kRead) return bad(0, "cannot be read (" + f.problem + ")");

  const MqttParse parse = ParseMqttConfig(f.bytes);
  if (!parse.ok) return bad(parse.line, parse.problem);
  out.config = parse.config;
  MqttConfig& c = out.config;

  if (!c.passwordFile.empty()) {
    const std::string file = Beside(path, c.passwordFile);
    const PasswordRead pw = ReadPasswordFile(file);
    if (!pw.ok)
      return bad(c.passwordFileLine, "the password file " + file + " is refused: " + pw.problem);
    c.password = pw.password;
  }
  if (c.tls()) {
    c.caFile = Beside(path, c.caFile);
    const SmallFileText ca = ReadRegularFile(c.caFile, size_t{1024} * 1024);
    if (ca.outcome != SmallFileText::kRead)
      return bad(c.caFileLine, "the CA file " + c.caFile + " cannot be read (" + ca.problem + ")");
  }
  if (!c.clientIdGiven) {
    // The directory as an absolute path, so that the same installation always gives the same
    // id however mqtt.conf was named.
    const size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (char* real = realpath(directory.c_str(), nullptr)) {
      directory = real;
      std::free(real);
    }
    c.clientId = InstallationClientId(c.site, MachineId(), directory);
  }
  out.outcome = MqttConfigLoad::Outcome::kOk;
  return out;
}

}  // namespace korvel::mqtt
