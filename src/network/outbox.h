#pragma once
// What the program has asked the link to publish, kept until the link hands it to the broker.
// A retained topic keeps only its latest payload (so a link that is down for a day holds a
// dozen short texts, not a day of changes) and is sent again in full on every new connection;
// event lines are not retained, and beyond kEventBound waiting lines the oldest are dropped.
// Not thread-safe: the link guards it with its own lock.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace korvel::mqtt {

struct OutMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
  bool operator==(const OutMessage&) const = default;
};

class Outbox {
 public:
  static constexpr size_t kEventBound = 32;

  // Sets a retained topic's payload; it is to be sent when it differs from the last one set.
  void SetRetained(const std::string& topic, std::string payload);
  // Queues one non-retained line, dropping the oldest beyond kEventBound.
  void AddEvent(const std::string& topic, std::string line);

  // The retained payloads changed since they were last taken, in the order their topics were
  // first set, then the waiting events.
  std::vector<OutMessage> TakeChanged();
  // Every retained payload (for a new connection: the broker may have lost them), then the
  // waiting events.
  std::vector<OutMessage> TakeAll();

  bool HasChanges() const;
  size_t droppedEvents() const { return droppedEvents_; }

 private:
  struct Entry {
    std::string topic;
    std::string payload;
    bool changed = true;
  };
  void TakeEvents(std::vector<OutMessage>& out);

  std::vector<Entry> retained_;
  std::deque<OutMessage> events_;
  size_t droppedEvents_ = 0;
};

}  // namespace korvel::mqtt
