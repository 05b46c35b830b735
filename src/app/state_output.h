#pragma once
// Program-level state kept by the scheduling and output procedures.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace korvel {

struct OutputState {
  // The event that will be sent next (index into List1/List2).
  int16_t currentEvent = 0;
  // Local date and time of the last tick that compared the current event (for the
  // detection of an event passed over).
  std::optional<LocalDateTime> lastCompared;
  // Port problems already reported, so each is said once.
  std::set<std::string> reportedPortProblems;
};

}  // namespace korvel
