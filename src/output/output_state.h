#pragma once
// Program-level state kept by the scheduling and output procedures.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/clock.h"

namespace korvel {

// The event a send wrote last, as Last Time Sent and Last Data Sent show it.
struct SentEvent {
  std::string time;  // the event's time text
  uint8_t byte = 0;
  friend bool operator==(const SentEvent& a, const SentEvent& b) {
    return a.time == b.time && a.byte == b.byte;
  }
};

struct OutputState {
  // The event that will be sent next (index into the event list).
  int16_t currentEvent = 0;
  // The event sent last (none before the first send).
  std::optional<SentEvent> lastSent;

  // Local date and time of the last tick that compared the current event, as the clock gave
  // it (for the detection of an event passed over). Empty: the next tick starts the timeline.
  std::optional<LocalDateTime> lastCompared;
  // True when the current event's occurrence in the second of lastCompared has already been
  // dealt with (the event a load picked at its own second, a single event re-armed by its own
  // send), so its next occurrence is the following day's.
  bool lastCompareSettled = false;

  // Port problems already reported (by address and reason), so each is said once in a run.
  std::set<std::string> reportedPortProblems;
  // The address of the last write, so a changed address is looked up afresh.
  std::optional<uint16_t> lastPortAddress;
  // The byte the port holds: the last one that reached it (none yet: empty).
  std::optional<uint8_t> portByte;
  // Why the last write did not reach the port; empty when it did.
  std::string portProblem;
  // The port messages queued or shown since the port was last written: each is withdrawn
  // (dropped from the queue, its box closed) when a byte reaches the port again.
  std::set<std::string> standingPortMessages;
};

}  // namespace korvel
