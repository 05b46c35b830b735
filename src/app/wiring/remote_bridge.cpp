#include "app/wiring/remote_bridge.h"

#include <cmath>
#include <ctime>

#include "network/mqtt_link.h"
#include "network/topics.h"
#include "output/clocktime.h"
#include "output/due_events.h"
#include "output/manual.h"
#include "output/next_event.h"
#include "output/output_state.h"
#include "output/sending.h"
#include "platform/iso_time.h"
#include "textio/textio.h"

namespace korvel {

std::array<std::string, kRelays> RelayNames(ProgramState& s) {
  std::array<std::string, kRelays> names;
  for (int r = 0; r < kRelays; ++r) names[static_cast<size_t>(r)] = s.form.relaycap[r].text();
  return names;
}

namespace {
class MqttRemote : public RemoteLink {
 public:
  explicit MqttRemote(std::unique_ptr<mqtt::MqttLink> link) : link_(std::move(link)) {}
  void PublishRelays(uint8_t byte) override { link_->PublishRelays(byte); }
  void PublishPort(const std::string& problem) override { link_->PublishPort(problem); }
  void PublishNext(const std::string& iso) override { link_->PublishNext(iso); }
  void PublishLast(const std::string& timeText, int byte) override {
    link_->PublishLast(timeText, byte);
  }
  void PublishEvent(const std::string& line) override { link_->PublishEvent(line); }
  void PublishNames(const std::array<std::string, kRelays>& names) override {
    link_->PublishNames(names);
  }
  std::vector<mqtt::Command> TakeCommands() override { return link_->TakeCommands(); }
  std::vector<mqtt::Command> TakeLastCommands() override { return link_->TakeLastCommands(); }
  std::vector<std::string> TakeNotes() override { return link_->TakeNotes(); }
  std::vector<std::string> TakeMessages() override { return link_->TakeMessages(); }
  std::string Marker() const override { return link_->Marker(); }
  void StopAtOnce() override { link_->Stop(std::chrono::milliseconds(0)); }

 private:
  std::unique_ptr<mqtt::MqttLink> link_;
};
}  // namespace

std::unique_ptr<RemoteLink> StartMqttLink(const mqtt::MqttConfig& config,
                                          const std::array<std::string, kRelays>& names,
                                          const std::string& version) {
  mqtt::LinkOptions options;
  options.version = version;
  options.names = names;
  std::unique_ptr<mqtt::MqttLink> link = mqtt::MqttLink::Start(config, options);
  if (!link) return nullptr;
  return std::make_unique<MqttRemote>(std::move(link));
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

namespace {
// The port address of setting line 0, as the port's output reads it (a number that rounds to
// 1..65535), or none.
std::optional<uint16_t> SettingsPortAddress(const std::string& text) {
  double value = 0;
  try {
    value = TextToNumber(text);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);
  if (rounded < 1 || rounded > 65535) return std::nullopt;
  return static_cast<uint16_t>(rounded);
}
}  // namespace

void RemoteBridge::Load() {
  std::vector<std::string> early;
  early.swap(early_);
  const bool first = !loaded_;
  loaded_ = true;
  if (first) ReadBackAtStart();
  const mqtt::MqttConfigLoad load = mqtt::LoadMqttConfig(configPath_);
  if (load.result == mqtt::MqttConfigLoad::Result::kOk && config_ && *config_ == load.config &&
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
  relays_.reset();
  port_ = next_ = std::nullopt;
  last_.reset();
  names_.reset();
  if (load.result == mqtt::MqttConfigLoad::Result::kBad) {
    // The message names the file, the line and the fault, and says Korvel goes on without
    // the network.
    s_.platform.log.Write(log_kind::kNetwork, load.message);
    s_.deferredMessages.push_back(load.message +
                                  " Mend the file and press Reset to read it again.");
    return;
  }
  if (load.result != mqtt::MqttConfigLoad::Result::kOk) return;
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
  const std::optional<uint16_t> address = SettingsPortAddress(s_.settingLines[0]);
  if (!address) return;
  const std::optional<uint8_t> byte = s_.platform.port.ReadBack(*address);
  if (!byte) return;  // the way cannot read it: nothing is shown or published until a write
  s_.output.portByte = byte;
  // The relay indicators show the bits of the byte the port holds (element j: bit 7 - j).
  for (int j = 0; j < 8; ++j)
    s_.form.chkg[j].value = (*byte >> (7 - j)) & 1 ? CheckBox::kChecked : CheckBox::kUnchecked;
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
  uint8_t byte = s_.output.portByte ? *s_.output.portByte : ByteInBoxes(s_.form.chkg);
  const uint8_t bit = static_cast<uint8_t>(1 << (c.relay - 1));
  byte = c.on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
  SendByteByHand(s_, byte, "remote");
}

// The next event's local date and time: today when its time is still ahead, else tomorrow.
std::string RemoteBridge::NextEventIso() {
  const int current = s_.output.currentEvent;
  if (current < 0 || static_cast<size_t>(current) >= s_.events.size()) return {};
  const LocalDateTime now = s_.platform.clock.Now();
  const int32_t n = (now.hour * 60 + now.minute) * 60 + now.second;
  const UpcomingEvent next = Upcoming(s_, n);
  if (!next.event || !CanComeDue(next.event->seconds)) return {};
  const int32_t e = next.event->seconds;
  tm t{};
  t.tm_year = now.year - 1900;
  t.tm_mon = now.month - 1;
  t.tm_mday = now.day + (next.tomorrow ? 1 : 0);
  t.tm_hour = e / 3600;
  t.tm_min = e / 60 % 60;
  t.tm_sec = e % 60;
  t.tm_isdst = -1;
  if (mktime(&t) == static_cast<time_t>(-1)) return {};
  return IsoLocalText(t);
}

void RemoteBridge::Publish() {
  if (!link_) return;
  if (s_.output.portByte && relays_ != s_.output.portByte) {
    relays_ = s_.output.portByte;
    link_->PublishRelays(*relays_);
  }
  if (port_ != s_.output.portProblem) {
    port_ = s_.output.portProblem;
    link_->PublishPort(*port_);
  }
  const std::string next = NextEventIso();
  if (next_ != next) {
    next_ = next;
    link_->PublishNext(next);
  }
  if (s_.output.lastSent && !s_.output.lastSent->time.empty() && last_ != s_.output.lastSent) {
    last_ = s_.output.lastSent;
    link_->PublishLast(last_->time, last_->byte);
  }
  const std::array<std::string, kRelays> names = RelayNames(s_);
  if (names_ != names) {
    names_ = names;
    link_->PublishNames(names);
  }
}

}  // namespace korvel
