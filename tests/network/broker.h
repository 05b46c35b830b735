#pragma once
// A real MQTT broker for the link's tests: Debian's mosquitto on 127.0.0.1 on a free port, with
// its own configuration in a temporary directory (no persistence, no anonymous clients, one
// user from a password file made with mosquitto_passwd), optionally with a TLS listener too.
// And a subscriber (libmosquitto on its own thread) that records every message it gets.
//
// Without mosquitto installed the broker tests are skipped, except under CI=true, where a
// missing broker fails them.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <netinet/in.h>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/temp_dir.h"
#include "network/mqtt_config.h"

struct mosquitto;
struct mosquitto_message;

namespace korvel::mqtt::test {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

bool UnderCi();
// What the broker tests lack on this machine ("" when nothing).
std::string BrokerMissing();

// Skips the test with the reason, or fails it under CI=true.
#define KORVEL_REQUIRE(missing)                                               \
  do {                                                                        \
    const std::string korvel_missing_ = (missing);                            \
    if (!korvel_missing_.empty()) {                                           \
      if (::korvel::mqtt::test::UnderCi()) {                                  \
        GTEST_FAIL() << "prerequisite missing under CI: " << korvel_missing_; \
      } else {                                                                \
        GTEST_SKIP() << "prerequisite missing: " << korvel_missing_;          \
      }                                                                       \
    }                                                                         \
  } while (0)
#define KORVEL_REQUIRE_BROKER() KORVEL_REQUIRE(::korvel::mqtt::test::BrokerMissing())

// Runs a program to its end with its output in `log`; its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv, const std::string& log);

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();

// The address 127.0.0.1:port.
sockaddr_in Loopback(int port);
// A TCP socket listening on 127.0.0.1 at a free port, with room for `backlog` waiting
// connections, that accepts none by itself: its descriptor, or -1 when it cannot be made.
int LoopbackListener(int backlog);
// The port a socket is bound to; 0 when it cannot be told.
int PortOf(int fd);

// Waits until `done` holds, checking every few milliseconds, at most `timeout`.
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout);

struct TlsFiles {
  std::string cafile, certfile, keyfile;
};

class Broker {
 public:
  static constexpr const char* kUser = "korvel";
  static constexpr const char* kPassword = "broker-pw-41";

  Broker() = default;
  ~Broker() { Stop(); }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Writes the configuration and the password file, starts mosquitto and waits until it
  // accepts connections. With `tls`, a second listener speaks TLS with those files.
  bool Start(const TlsFiles* tls = nullptr);
  // Ends it (SIGTERM) and waits for it to go.
  void Stop();
  // Starts it again on the same ports.
  bool Restart();

  // More lines for the broker's configuration, written before its listeners (set before Start).
  std::string extraConfig;

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  const std::string& dir() const { return dir_.path(); }
  // The broker's own log, for a failure message.
  std::string Log() const;
  // A configuration of the link for this broker (plain listener), with the test user.
  MqttConfig LinkConfig(const std::string& site, bool commands = false) const;

 private:
  bool Launch();
  korvel::test::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int tlsPort_ = 0;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
  Clock::time_point at;
};

class Subscriber {
 public:
  // Connects to the broker's plain listener as the test user and subscribes to `filters`;
  // returns once the broker has confirmed the subscriptions (or failed: see ok()).
  Subscriber(int port, const std::vector<std::string>& filters);
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  bool ok() const { return ok_; }
  void Publish(const std::string& topic, const std::string& payload, bool retain);
  std::vector<Message> Messages() const;
  // The messages on `topic`.
  std::vector<Message> On(const std::string& topic) const;
  // Waits until a message on `topic` with `payload` has arrived (after the first `skip` of
  // them on that topic); the message, or nothing after the timeout.
  bool WaitFor(const std::string& topic, const std::string& payload, milliseconds timeout,
               Message* got = nullptr, size_t skip = 0);
  // Waits until `count` messages on `topic` have arrived.
  bool WaitForCount(const std::string& topic, size_t count, milliseconds timeout);

 private:
  static void OnConnect(mosquitto*, void*, int);
  static void OnSubscribe(mosquitto*, void*, int, int, const int*);
  static void OnMessage(mosquitto*, void*, const mosquitto_message*);

  mosquitto* mosq_ = nullptr;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Message> messages_;
  std::vector<std::string> filters_;
  int subscribed_ = 0;
  bool connectFailed_ = false;
  bool ok_ = false;
};

// A broker of MQTT 3.1.1 only, made of a real one: a proxy on 127.0.0.1 that answers an MQTT 5
// connect as a 3.1.1 broker must (CONNACK "unacceptable protocol version", then closes) and
// passes every other connection through to the broker's plain listener.
class Mqtt311Proxy {
 public:
  explicit Mqtt311Proxy(int brokerPort);
  ~Mqtt311Proxy();
  Mqtt311Proxy(const Mqtt311Proxy&) = delete;
  Mqtt311Proxy& operator=(const Mqtt311Proxy&) = delete;
  int port() const { return port_; }  // 0 when it could not listen
  int refusedV5() const { return refusedV5_; }

 private:
  void Serve();
  void Pass(int client);
  int brokerPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> refusedV5_{0};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::thread> passes_;
};

// Makes a test certificate authority, and server certificates it signs, with openssl.
class TestPki {
 public:
  explicit TestPki(const std::string& dir) : dir_(dir) {}
  // A self-signed CA: <name>.crt and <name>.key. False when openssl failed.
  bool MakeCa(const std::string& name);
  // A server certificate for `subjectAltName` (as "IP:127.0.0.1,DNS:localhost"), signed by
  // the CA `ca`: <name>.crt and <name>.key.
  bool MakeServer(const std::string& name, const std::string& ca, const std::string& altNames);
  std::string Path(const std::string& file) const { return dir_ + "/" + file; }
  std::string Log() const;

 private:
  std::string dir_;
};

}  // namespace korvel::mqtt::test
