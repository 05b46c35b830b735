#pragma once
// The program and the network link (mqtt.conf beside korvel.ini): what the link publishes is
// read off the program state on a timer of its own, and the commands the link hands over are
// applied there, between the program's other commands.
//
// What a command may do is what the window's own manual output can do: relay/<n>/set ON or
// OFF writes the port's present byte with that one bit changed (the schedule takes over again
// at the next event), resync writes the state the schedule gives now. Every command, taken or
// refused, is logged with its source. Nothing here waits on the network: the link's methods
// return at once (see MqttLink).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/wiring/last_published.h"
#include "app/wiring/remote_link.h"
#include "network/commands.h"
#include "network/mqtt_config.h"
#include "output/output_state.h"
#include "platform/controls.h"
#include "program/program_state.h"

namespace korvel {

class RemoteBridge {
 public:
  using LinkMaker = std::function<std::unique_ptr<RemoteLink>(
      const mqtt::MqttConfig&, const std::array<std::string, kRelays>& names)>;
  // configPath: mqtt.conf's path. makeLink starts a link for a configuration.
  RemoteBridge(ProgramState& s, std::string configPath, LinkMaker makeLink);
  // Hands the link what changed since the last tick (a send just before the end), then ends it.
  ~RemoteBridge();
  RemoteBridge(const RemoteBridge&) = delete;
  RemoteBridge& operator=(const RemoteBridge&) = delete;

  // Reads mqtt.conf (at start and on Reset): no file, no link; a bad file, one message and
  // no link; an unchanged configuration keeps the link it has. The first call (the start's)
  // reads the port's data register back when the start wrote nothing (ReadBackAtStart).
  void Load();
  // Passes an event-log line on. The lines written before mqtt.conf is first read (the
  // start's load and send) are kept, at most kEarlyLines of them, for the link made then.
  void Event(const std::string& line);
  static constexpr size_t kEarlyLines = 32;
  // The timer's work: the link's notes logged, its problems shown (each once a run) and its
  // title-bar marker set, commands applied and logged, changed state published.
  void Tick();

  Timer timer{"RemoteBridge", 300};
  bool linked() const { return link_ != nullptr; }

 private:
  // At the start, when nothing was written: the byte the port's data register holds, where
  // the way to the port can read it back, is the port's byte (published for the relays) and
  // the relay indicators show it; where it cannot be read, nothing changes.
  void ReadBackAtStart();
  void Apply(const mqtt::Command& c);
  // The link is about to end (a Reset with another mqtt.conf): what it still holds is applied
  // and logged, the refusals still being counted too.
  void TakeLast();
  void Publish();
  // The next event as the next topic carries it: its local date and time, empty when there is
  // none.
  std::string NextEventIso();

  ProgramState& s_;
  std::string configPath_;
  LinkMaker makeLink_;
  std::optional<mqtt::MqttConfig> config_;
  std::unique_ptr<RemoteLink> link_;
  // What was published last, so only changes go out.
  LastPublished<uint8_t> relays_;
  LastPublished<std::string> port_, next_;
  LastPublished<SentEvent> last_;
  LastPublished<std::array<std::string, kRelays>> names_;
  bool loaded_ = false;  // mqtt.conf has been read once
  std::vector<std::string> early_;
  std::set<std::string> shown_;  // the link's problems already shown in a message this run
};

// The relay names as the window shows them (relay 1 first).
std::array<std::string, kRelays> RelayNames(ProgramState& s);
}  // namespace korvel
