#include "network/commands.h"

namespace korvel::mqtt {
namespace {

std::string Shown(std::string_view payload) {
  if (payload.size() <= kShownPayload) return std::string(payload);
  return std::string(payload.substr(0, kShownPayload)) + "...";
}

// The relay number of "relay/<n>/set" below the site's base, or nullopt when the topic is
// not of that shape; `text` gets the <n> part for the refusal.
std::optional<int> RelayOfSetTopic(const Topics& topics, std::string_view topic,
                                   std::string_view* text, bool* shaped) {
  *shaped = false;
  const std::string prefix = topics.base() + "relay/";
  const std::string_view suffix = "/set";
  if (topic.size() <= prefix.size() + suffix.size() || topic.substr(0, prefix.size()) != prefix ||
      topic.substr(topic.size() - suffix.size()) != suffix)
    return std::nullopt;
  *text = topic.substr(prefix.size(), topic.size() - prefix.size() - suffix.size());
  if (text->find('/') != std::string_view::npos) return std::nullopt;
  *shaped = true;
  if (text->size() == 1 && (*text)[0] >= '1' && (*text)[0] <= '0' + kRelays)
    return (*text)[0] - '0';
  return std::nullopt;
}

}  // namespace

std::string DescribeCommand(const Command& c) {
  if (c.kind == Command::Kind::kDropped)
    return std::to_string(c.dropped) + " more commands refused without a record (too many at once)";
  std::string text = c.topic + " \"" + c.payload + "\": ";
  if (!c.taken) return text + "refused (" + c.reason + ")";
  if (c.kind == Command::Kind::kResync) return text + "taken (resync)";
  return text + "taken (relay " + std::to_string(c.relay) + " " + (c.on ? kOn : kOff) + ")";
}

Command CommandGate::Judge(std::string_view topic, std::string_view payload, bool retained,
                           Clock::time_point now) {
  Command c;
  c.topic = topic;
  c.payload = Shown(payload);
  size_t slot = 0;

  std::string_view relayText;
  bool shaped = false;
  const std::optional<int> relay = RelayOfSetTopic(topics_, topic, &relayText, &shaped);
  if (topic == topics_.Resync()) {
    c.kind = Command::Kind::kResync;
  } else if (shaped) {
    c.kind = Command::Kind::kRelay;
    if (!relay) {
      c.reason = "there is no relay " + std::string(relayText.substr(0, 8)) +
                 (relayText.size() > 8 ? "..." : "") + "; the relays are 1 to 8";
      return c;
    }
    c.relay = *relay;
    slot = static_cast<size_t>(*relay);
  } else {
    c.reason = "not a command topic";
    return c;
  }

  if (retained) {
    c.reason = "a retained message is never taken";
    return c;
  }
  if (c.kind == Command::Kind::kRelay) {
    if (payload != kOn && payload != kOff) {
      c.reason = "the payload must be ON or OFF";
      return c;
    }
    c.on = payload == kOn;
  }
  if (lastTaken_[slot] && now - *lastTaken_[slot] < kPerRelay) {
    c.reason = c.kind == Command::Kind::kResync
                   ? "a resync was taken less than a second ago"
                   : "relay " + std::to_string(c.relay) + " took a command less than a second ago";
    return c;
  }
  lastTaken_[slot] = now;
  c.taken = true;
  return c;
}

void CommandInbox::Add(Command command) {
  if (waiting_.size() >= kCapacity) {
    ++dropped_;
    return;
  }
  waiting_.push_back(std::move(command));
}

std::vector<Command> CommandInbox::Take() {
  std::vector<Command> out;
  out.swap(waiting_);
  if (dropped_) {
    Command summary;
    summary.kind = Command::Kind::kDropped;
    summary.dropped = dropped_;
    summary.reason = "too many at once";
    out.push_back(std::move(summary));
    dropped_ = 0;
  }
  return out;
}

}  // namespace korvel::mqtt
