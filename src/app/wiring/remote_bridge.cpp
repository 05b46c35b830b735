#include "app/wiring/remote_bridge.h"

#include "network/topics.h"
#include "output/due_events.h"
#include "output/manual.h"
#include "output/next_event.h"
#include "output/output_state.h"
#include "output/port_output.h"
#include "output/sending.h"
#include "platform/iso_time.h"

namespace korvel {

std::array<std::string, kRelays> RelayNames(ProgramState& s) {
  std::array<std::string, kRelays> names;
  for (int r = 0; r < kRelays; ++r) names[static_cast<size_t>(r)] = s.form.relaycap[r].text();
  return names;
}

RemoteBridge::RemoteBridge(ProgramState& s, std::string configPath, LinkMaker makeLink)
    : s_(s), configPath_(std::move(configPath)), makeLink_(std::move(makeLink)) {
  timer.enabled = true;
  timer.onTick = [this] { Tick(); };
}

// Nothing is logged here: the END line, written before, stays the log's last line.
RemoteBridge::~RemoteBridge() { Publish(); }

void RemoteBridge::TakeLast() {
  if (!link_) return;
  for (const mqtt::Command& c : link_->TakeLastCommands()) Apply(c);
}

void RemoteBridge::Load() {
  std::vector<std::string> early;
  early.swap(early_);
  const bool first = !loaded_;
  loaded_ = true;
  if (first) ReadBackAtStart();
  const mqtt::MqttConfigLoad load = mqtt::LoadMqttConfig(configPath_);
  if (load.outcome == mqtt::MqttConfigLoad::Outcome::kOk && config_ && *config_ == load.config &&
      link_)
    return;  // the same broker: the link goes on
  // Inside the program's loop nothing may wait for the old broker.
  if (link_) {
    TakeLast();
    link_->StopAtOnce();
  }
  link_.reset();
  s_.form.window.linkMarker.clear();
  config_.reset();
  relays_.Forget();
  port_.Forget();
  next_.Forget();
  last_.Forget();
  names_.Forget();
  if (load.outcome == mqtt::MqttConfigLoad::Outcome::kBad) {
    // The message names the file, the line and the fault, and says Korvel goes on without
    // the network.
    s_.platform.log.Write(log_kind::kNetwork, load.problem);
    s_.deferredMessages.push_back(load.problem +
                                  " Mend the file and press Reset to read it again.");
    return;
  }
  if (load.outcome != mqtt::MqttConfigLoad::Outcome::kOk) return;
  config_ = load.config;
  link_ = makeLink_(*config_, RelayNames(s_));
  if (!link_) {
    s_.platform.log.Write(log_kind::kNetwork, "the network link could not be started");
    return;
  }
  for (const std::string& line : early) link_->PublishEvent(line);
  s_.platform.log.Write(log_kind::kNetwork, "link to " +
                                                mqtt::HostPortText(config_->host, config_->port) +
                                                " as site " + config_->site + ", remote commands " +
                                                (config_->commands ? "on" : "off"));
  Publish();
}

void RemoteBridge::ReadBackAtStart() {
  if (s_.output.portByte) return;  // the start wrote: that byte is known
  const std::optional<uint16_t> address = PortAddress(s_.settingLines[0]);
  if (!address) return;
  const std::optional<uint8_t> byte = s_.platform.port.ReadBack(*address);
  if (!byte) return;  // the way cannot read it: nothing is shown or published until a write
  s_.output.portByte = byte;
  ShowByteInBoxes(s_.form.chkg, *byte);  // the relay indicators show the byte the port holds
}

void RemoteBridge::Event(const std::string& line) {
  if (link_) {
    link_->PublishEvent(line);
  } else if (!loaded_ && early_.size() < kEarlyLines) {
    early_.push_back(line);
  }
}

void RemoteBridge::Tick() {
  if (!link_) return;
  for (const std::string& note : link_->TakeNotes())
    s_.platform.log.Write(log_kind::kNetwork, note);
  for (const std::string& problem : link_->TakeMessages())
    if (shown_.insert(problem).second)
      s_.deferredMessages.push_back("The network link: " + problem +
                                    ". The schedule goes on; this is not said again.");
  const std::string marker = link_->Marker();
  if (s_.form.window.linkMarker != marker) s_.form.window.linkMarker = marker;
  for (const mqtt::Command& c : link_->TakeCommands()) Apply(c);
  Publish();
}

void RemoteBridge::Apply(const mqtt::Command& c) {
  s_.platform.log.Write(log_kind::kRemote, mqtt::DescribeCommand(c));
  if (!c.taken || !config_ || !config_->commands) return;
  if (c.kind == mqtt::Command::Kind::kResync) {
    SendEventBeforeCurrent(s_, SendReason::Remote);
    return;
  }
  if (c.kind != mqtt::Command::Kind::kRelay || c.relay < 1 || c.relay > kRelays) return;
  // The port's present byte (what the indicators show when nothing has reached it yet).
  const uint8_t byte = s_.output.portByte ? *s_.output.portByte : ByteInBoxes(s_.form.chkg);
  SendByteByHand(s_, mqtt::WithRelay(byte, c.relay, c.on), "remote");
}

// The next event's local date and time: today when its time is still ahead, else tomorrow.
std::string RemoteBridge::NextEventIso() {
  const int current = s_.output.currentEvent;
  if (current < 0 || static_cast<size_t>(current) >= s_.events.size()) return {};
  const LocalDateTime now = s_.platform.clock.Now();
  const int32_t n = (now.hour * 60 + now.minute) * 60 + now.second;
  const UpcomingEvent next = Upcoming(s_, n);
  if (!next.event || !CanComeDue(next.event->seconds)) return {};
  // A time the system cannot place is published as no next event.
  return IsoLocalTextAt(now.year, now.month, now.day + (next.tomorrow ? 1 : 0), next.event->seconds)
      .value_or(std::string());
}

void RemoteBridge::Publish() {
  if (!link_) return;
  const OutputState& out = s_.output;
  if (out.portByte && relays_.Changed(*out.portByte)) link_->PublishRelays(*out.portByte);
  if (port_.Changed(out.portProblem)) link_->PublishPort(out.portProblem);
  const std::string next = NextEventIso();
  if (next_.Changed(next)) link_->PublishNext(next);
  if (out.lastSent && !out.lastSent->time.empty() && last_.Changed(*out.lastSent))
    link_->PublishLast(out.lastSent->time, out.lastSent->byte);
  const std::array<std::string, kRelays> names = RelayNames(s_);
  if (names_.Changed(names)) link_->PublishNames(names);
}

}  // namespace korvel
