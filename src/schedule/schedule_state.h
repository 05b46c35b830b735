#pragma once
// Program-level state kept by the time-file loader and the builder.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/port.h"  // kRelays: rows 0..7 of the table
#include "program/event_list.h"

namespace korvel {

constexpr int kScheduleRows = 9;       // rows 0..7 used, row 8 exists but is never filled
constexpr int kScheduleEntries = 21;   // entries 0..20 per row
constexpr size_t kTimeTextLength = 8;  // "hh:mm:ss"

// A schedule entry's on and off times: its first and its last eight characters.
inline std::string OnText(const std::string& entry) { return entry.substr(0, kTimeTextLength); }
inline std::string OffText(const std::string& entry) {
  return entry.size() > kTimeTextLength ? entry.substr(entry.size() - kTimeTextLength) : entry;
}

struct ScheduleState {
  // The schedule table: [row][entry], each a schedule entry as read, or "".
  // (Every entry starts as an empty string. No "{}" here: clang 14 crashes on a local of this
  // type when the nested array of strings has a default member initializer.)
  std::array<std::array<std::string, kScheduleEntries>, kScheduleRows> table;
  // Entry counts: slot r + 1 holds the count of row r.
  std::array<int, 9> entryCounts{};

  // The day the event list was built for, and the days whose left-out entries have been
  // said (both start again with each load, which brings a table of its own).
  std::optional<LocalDate> planDate;
  std::vector<LocalDate> leftOutSaid;
};

}  // namespace korvel
