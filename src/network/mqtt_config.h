#pragma once
// mqtt.conf: where Korvel's MQTT link connects and what it may do. The file is optional; with
// none there is no network at all. A file with any fault gives one message naming the line and
// the fault, and the program then runs as if there were no file.
//
// Format: one `key = value` a line; blank lines and lines whose first non-blank character is
// `#` are skipped; a value is everything after the `=`, without the blanks around it (so a
// path may hold blanks or `#`). CR LF and LF line ends both work, and a UTF-8 byte-order mark
// at the start is skipped. Keys, each at most once:
//
//   host              the broker's host name or address (required)
//   port              1..65535; 1883 by default, 8883 when ca_file is given
//   site              this Korvel's name in the topics: letters, digits, `-` and `_` (required)
//   client_id         the MQTT client id; by default korvel-<site>-<12 hex digits> that are
//                     the same for one installation and differ between two (made from the
//                     machine id and the directory of mqtt.conf), so two Korvels never share
//                     one by chance
//   user              the user name at the broker
//   password_file     a file whose first line is the password; only the owner may read it
//                     (no read bit for group or others). Needs `user`.
//   ca_file           the certificate authority (PEM) that signed the broker's certificate;
//                     given, the link uses TLS and always verifies the broker's certificate
//                     and name. There is no way to turn the verification off.
//   discovery_prefix  Home Assistant's discovery prefix; homeassistant by default
//   commands          off (default) or on: whether relays may be switched from the network
//
// The password never appears in a message. Relative paths are taken from the directory of
// mqtt.conf.
#include <string>
#include <string_view>

namespace korvel::mqtt {

struct MqttConfig {
  std::string host;
  int port = 0;  // always set after a parse: the given port, else 1883 or 8883 with TLS
  std::string site;
  std::string clientId;  // korvel-<site> when the file gives none (the parse), the
                         // installation's own (LoadMqttConfig)
  bool clientIdGiven = false;
  std::string user;
  std::string passwordFile;  // as written in the file
  std::string password;      // read from passwordFile by LoadMqttConfig
  std::string caFile;        // as written; LoadMqttConfig makes it absolute
  std::string discoveryPrefix = "homeassistant";
  bool commands = false;

  // The lines of the keys that name files, for the messages about those files.
  int passwordFileLine = 0;
  int caFileLine = 0;

  bool tls() const { return !caFile.empty(); }
  bool operator==(const MqttConfig&) const = default;
};

// The result of the pure parse: the configuration, or the first fault with its line (0 for a
// fault of the whole file, such as a missing key).
struct MqttParse {
  bool ok = false;
  MqttConfig config;
  int line = 0;
  std::string problem;  // plain words, never a password
};

// Parses the text of mqtt.conf. Files are not read: passwordFile and caFile stay as written.
MqttParse ParseMqttConfig(std::string_view text);

// What the program does with mqtt.conf.
struct MqttConfigLoad {
  enum class Outcome {
    kNoFile,  // no mqtt.conf: no network, and nothing to say
    kBad,     // a fault: say `problem` once and run without the network
    kOk,
  };
  Outcome outcome = Outcome::kNoFile;
  MqttConfig config;    // with the password read and the paths made absolute, when kOk
  std::string problem;  // when kBad: one sentence naming the file, the line and the fault
};

// The largest mqtt.conf and password file read; a larger one is refused.
constexpr size_t kMaxConfigBytes = size_t{64} * 1024;
constexpr size_t kMaxPasswordBytes = size_t{4} * 1024;

// The default client id of an installation: korvel-<site>-<12 hex digits of a hash of the
// machine id and the directory of mqtt.conf>.
std::string InstallationClientId(const std::string& site, const std::string& machineId,
                                 const std::string& directory);
// This machine's id: /etc/machine-id, else /var/lib/dbus/machine-id, else the host name.
std::string MachineId();

// Reads and parses mqtt.conf at `path`, reads the password file and checks that the CA file
// is a regular file that can be read, and gives the installation's client id when the file
// names none. Only a regular file is read (a pipe or device in its
// place is refused, never waited on).
MqttConfigLoad LoadMqttConfig(const std::string& path);

// Reads the password: the file's first line without its line end. Refused when the opened
// file is not a regular file, when its mode lets group or others read it, when it is empty or
// larger than kMaxPasswordBytes. `problem` never holds any of the file's content.
struct PasswordRead {
  bool ok = false;
  std::string password;
  std::string problem;
};
PasswordRead ReadPasswordFile(const std::string& path);

}  // namespace korvel::mqtt
