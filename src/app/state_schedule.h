#pragma once
// Program-level state kept by the time-file loader and the builder.
#include <array>
#include <string>

namespace korvel {

constexpr int kScheduleRows = 9;     // rows 0..7 used, row 8 exists but is never filled
constexpr int kScheduleEntries = 21;  // entries 0..20 per row

struct ScheduleState {
  // The schedule table: [row][entry], each a schedule entry as read, or "".
  std::array<std::array<std::string, kScheduleEntries>, kScheduleRows> table{};
  // Entry counts: slot r + 1 holds the count of row r.
  std::array<int, 9> entryCounts{};
};

}  // namespace korvel
