#pragma once
// The MQTT link: Korvel's client of an existing broker (libmosquitto, MQTT 5, or 3.1.1 with a
// broker that refuses 5), on a thread of its own.
//
// The promise: nothing the network does can wait inside the program's loop. The program's
// thread never calls libmosquitto. Every method below only takes the link's own lock, which
// the link's thread holds for in-memory work alone (never across a DNS lookup, a connect, a
// read or a write), and wakes the thread through an eventfd that never blocks. The connect,
// the name lookup, the TLS handshake, reconnects and every read and write happen on the link's
// thread, which has every signal blocked so the program's signal handling is left as it was.
//
// On the thread: connect; while nothing listens at the address (connection refused: a broker
// being restarted) try again every second, so the broker is used again within a second or two
// of its listening; on a refusal by the broker or any other failed attempt try again after
// 1 s, then 2, 4, ... up to 60 s (back to 1 s after a connection that was accepted). A
// broker that takes the TCP connection but never answers is given up after the keepalive
// (30 s without an answer). A broker that answers MQTT 5's connect with "unsupported protocol
// version" is used with MQTT 3.1.1 from then on.
//
// On every accepted connection, first the site check: the site's status and owner topics as
// the broker keeps them. When another Korvel (another client id) holds the site (status
// online, owner its client id), this one says so once and stays off the site's topics,
// watching its status, until that one goes offline. Otherwise it takes the site: `online` on
// status (retained; the last will is `offline`), its client id on owner (retained), the
// discovery message, then every retained state. When Home Assistant says `online` on
// <prefix>/status, the discovery message and every state are sent again after a random
// 0.5 to 3 s (so a fleet of sites does not answer all at once).
//
// While the broker cannot be reached, the link keeps the latest payload of each retained
// topic and sends it on the next connection, and keeps at most the newest 32 event lines.
// Publishes are handed to libmosquitto only once it has written out the previous ones, so a
// broker that stalls can never grow the link's memory.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "network/commands.h"
#include "network/mqtt_config.h"
#include "network/topics.h"

namespace korvel::mqtt {

struct LinkOptions {
  std::string version;                     // Korvel's version, for the discovery message
  std::array<std::string, kRelays> names;  // the relay names as the window shows them
  int keepaliveSeconds = 30;
};

class MqttLink {
 public:
  // How long Stop waits by default for `offline` to go out and the connection to close.
  static constexpr std::chrono::milliseconds kStopWait{1000};

  // Starts the link's thread (the connection is made there). Returns nullptr only when the
  // thread or its wake-up descriptor cannot be made (the caller says that the link could not
  // be started; no caller tells one cause from the other).
  static std::unique_ptr<MqttLink> Start(const MqttConfig& config, LinkOptions options = {});
  // Stop(kStopWait).
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // ----- From the program's thread. None of these waits on the network. -----

  // The byte last written to the port: relay/<n>/state for the eight relays.
  void PublishRelays(uint8_t byte);
  // The port's state: "" when it works, else the reason it does not.
  void PublishPort(std::string_view problem);
  // The next event's local date and time (see platform/iso_time.h); "" when there is none.
  void PublishNext(std::string_view iso);
  // The last event sent: its time text and byte.
  void PublishLast(std::string_view timeText, int byte);
  // One event-log line (not retained).
  void PublishEvent(std::string_view line);
  // The relay names as the window shows them; the discovery message is sent again when they
  // changed.
  void PublishNames(const std::array<std::string, kRelays>& names);

  // The command messages that arrived since the last call (commands = on only), oldest first:
  // every taken one, the refused ones RefusalTally lets through, and its summaries. The program
  // applies the taken ones and logs every one.
  std::vector<Command> TakeCommands();
  // TakeCommands, and then every refusal counted and not yet summed up (before Stop).
  std::vector<Command> TakeLastCommands();
  // What happened to the connection since the last call ("connected to ...", "cannot connect
  // to ...: <reason>", "connection to ... lost ..."), for the event log. A failure that repeats
  // is said once until something changes. No note ever holds the password.
  std::vector<std::string> TakeNotes();
  // The problems among those notes, for a message in the window: the first one each time the
  // link goes down (a connection refused or lost, TLS refused, a login refused), and the site
  // held by another Korvel.
  std::vector<std::string> TakeMessages();
  // A short marker for the title bar while the link is down or stays off its site; "" while
  // it is connected (or still making its first connection).
  std::string Marker() const;
  // Whether the broker has accepted the connection, it is up now, and the site is this
  // Korvel's (its states are published, its commands taken).
  bool connected() const;

  // Ends the link: what was handed over and not yet sent (the last event line, the last
  // states), then `offline` on status and a clean disconnect, on the link's thread. Waits at
  // most `wait` for that (0: does not wait at all); a thread that is still busy then (inside a
  // name lookup, say) finishes by itself later. After Stop, publishes are ignored.
  void Stop(std::chrono::milliseconds wait = kStopWait);

  struct Core;  // shared by the program's side and the link's thread

 private:
  explicit MqttLink(std::shared_ptr<Core> core);
  template <typename Change>
  void Hand(Change change);
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

}  // namespace korvel::mqtt
