#include "network/commands.h"

namespace korvel::mqtt {
namespace {

std::string Shown(std::string_view text, size_t most) {
  if (text.size() <= most) return std::string(text);
  return std::string(text.substr(0, most)) + "...";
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
  if (c.kind == Command::Kind::kSummary) return c.reason;
  std::string text = c.topic + " \"" + c.payload + "\": ";
  if (!c.taken) return text + "refused (" + c.reason + ")";
  if (c.kind == Command::Kind::kResync) return text + "taken (resync)";
  return text + "taken (relay " + std::to_string(c.relay) + " " + (c.on ? kOn : kOff) + ")";
}

Command CommandGate::Judge(std::string_view topic, std::string_view payload, bool retained,
                           Clock::time_point now) {
  Command c;
  c.topic = Shown(topic, kShownTopic);
  c.payload = Shown(payload, kShownPayload);
  size_t slot = 0;

  std::string_view relayText;
  bool shaped = false;
  const std::optional<int> relay = RelayOfSetTopic(topics_, topic, &relayText, &shaped);
  if (topic == topics_.Resync()) {
    c.kind = Command::Kind::kResync;
  } else if (shaped) {
    c.kind = Command::Kind::kRelay;
    if (!relay) {
      c.refusal = Command::Refusal::kNoRelay;
      c.reason = "there is no relay " + std::string(relayText.substr(0, 8)) +
                 (relayText.size() > 8 ? "..." : "") + "; the relays are 1 to 8";
      return c;
    }
    c.relay = *relay;
    slot = static_cast<size_t>(*relay);
  } else {
    c.refusal = Command::Refusal::kNotACommand;
    c.reason = "not a command topic";
    return c;
  }

  if (payload.empty()) {
    c.refusal = Command::Refusal::kEmpty;
    c.reason = "an empty payload is never a command";
    return c;
  }
  if (retained) {
    c.refusal = Command::Refusal::kRetained;
    c.reason = "a retained message is never taken";
    return c;
  }
  if (c.kind == Command::Kind::kRelay) {
    if (payload != kOn && payload != kOff) {
      c.refusal = Command::Refusal::kPayload;
      c.reason = "the payload must be ON or OFF";
      return c;
    }
    c.on = payload == kOn;
  }
  if (lastTaken_[slot] && now - *lastTaken_[slot] < kPerRelay) {
    c.refusal = Command::Refusal::kTooSoon;
    c.reason = c.kind == Command::Kind::kResync
                   ? "a resync was taken less than a second ago"
                   : "relay " + std::to_string(c.relay) + " took a command less than a second ago";
    return c;
  }
  lastTaken_[slot] = now;
  c.taken = true;
  return c;
}

bool RefusalTally::Add(const Command& refused, Clock::time_point now) {
  const Command::Refusal why =
      refused.kind == Command::Kind::kDropped ? Command::Refusal::kTooMany : refused.refusal;
  Window& w = windows_[static_cast<size_t>(why)];
  if (!w.open) {
    w.open = true;
    w.since = now;
    w.count = 0;
    return true;
  }
  w.count += refused.kind == Command::Kind::kDropped ? refused.dropped : 1;
  w.last = DescribeCommand(refused);
  return false;
}

std::vector<Command> RefusalTally::Due(Clock::time_point now) {
  std::vector<Command> out;
  for (Window& w : windows_) {
    if (!w.open || now - w.since < kWindow) continue;
    if (w.count == 0) {
      w.open = false;  // a quiet minute: the next one is said at once
      continue;
    }
    Command summary;
    summary.kind = Command::Kind::kSummary;
    summary.reason = std::to_string(w.count) + (w.count == 1 ? " more command" : " more commands") +
                     " refused in the last minute for the same reason; the last: " + w.last;
    out.push_back(std::move(summary));
    w.since = now;
    w.count = 0;
  }
  return out;
}

std::vector<Command> RefusalTally::Flush() {
  std::vector<Command> out;
  for (Window& w : windows_) {
    if (w.open && w.count > 0) {
      Command summary;
      summary.kind = Command::Kind::kSummary;
      summary.reason = std::to_string(w.count) +
                       (w.count == 1 ? " more command" : " more commands") +
                       " refused for the same reason before the link ended; the last: " + w.last;
      out.push_back(std::move(summary));
    }
    w = Window{};
  }
  return out;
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
    summary.refusal = Command::Refusal::kTooMany;
    summary.reason = "too many at once";
    out.push_back(std::move(summary));
    dropped_ = 0;
  }
  return out;
}

}  // namespace korvel::mqtt
