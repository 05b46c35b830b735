#include "network/outbox.h"

namespace korvel::mqtt {

void Outbox::SetRetained(const std::string& topic, std::string payload) {
  for (Entry& e : retained_) {
    if (e.topic != topic) continue;
    if (e.payload != payload) {
      e.payload = std::move(payload);
      e.changed = true;
    }
    return;
  }
  retained_.push_back(Entry{topic, std::move(payload), true});
}

void Outbox::AddEvent(const std::string& topic, std::string line) {
  events_.push_back(OutMessage{topic, std::move(line), false});
  while (events_.size() > kEventBound) {
    events_.pop_front();
    ++droppedEvents_;
  }
}

void Outbox::TakeEvents(std::vector<OutMessage>& out) {
  for (OutMessage& m : events_) out.push_back(std::move(m));
  events_.clear();
}

std::vector<OutMessage> Outbox::TakeChanged() {
  std::vector<OutMessage> out;
  for (Entry& e : retained_) {
    if (!e.changed) continue;
    out.push_back(OutMessage{e.topic, e.payload, true});
    e.changed = false;
  }
  TakeEvents(out);
  return out;
}

std::vector<OutMessage> Outbox::TakeAll() {
  std::vector<OutMessage> out;
  for (Entry& e : retained_) {
    out.push_back(OutMessage{e.topic, e.payload, true});
    e.changed = false;
  }
  TakeEvents(out);
  return out;
}

bool Outbox::HasChanges() const {
  if (!events_.empty()) return true;
  for (const Entry& e : retained_)
    if (e.changed) return true;
  return false;
}

}  // namespace korvel::mqtt
