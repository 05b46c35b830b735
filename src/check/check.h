#pragma once
// korvel-check's findings for one time file, and the report made of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/session.h"
#include "check/walk.h"

namespace korvel::check {

constexpr int kTimelineCells = 48;  // one a half hour
constexpr int32_t kCellSeconds = 1800;

struct LoadedEntry {
  std::string text;  // as the loader stored it
  std::string on, off;  // what the builder reads from it
  bool read = false;    // within the entry count and not empty, so the builder reads it
};

struct LoadedRelay {
  std::string name;  // the text of its name box
  std::vector<LoadedEntry> entries;  // the row of the table up to its last filled entry
  int count = 0;     // the entry count the builder reads
  bool Switches() const;  // the builder reads an entry of it
};

struct CheckResult {
  std::string file;
  std::optional<LoadFailure> failure;
  std::array<LoadedRelay, 8> relays;
  std::vector<EventRow> events;
  // The byte the relays have at the start of each half hour, as Korvel synchronises to the
  // event list at that time.
  std::array<int, kTimelineCells> timeline{};
  std::optional<int32_t> atSeconds;
  std::optional<AtResult> at;
  std::vector<Warning> warnings;

  // 0: no warnings; 1: warnings; 2: Korvel cannot load the file.
  int Status() const { return failure ? 2 : warnings.empty() ? 0 : 1; }
};

// Loads the file at path (relative to cwd) as Korvel does, and looks at every line of it.
CheckResult Check(const std::string& path, const std::string& cwd, std::optional<int32_t> at);

// The report on standard output for a file Korvel loads.
std::string FormatReport(const CheckResult& r, bool colour);
// The report on standard error for a file Korvel cannot load.
std::string FormatFailure(const CheckResult& r, bool colour);

// Pieces of the report, for the tests.
std::string FormatTimeline(const CheckResult& r, bool colour);
std::string FormatWarnings(const std::vector<Warning>& warnings, bool colour);

// hh:mm:ss with two-digit fields and a time of day; nothing for anything else.
std::optional<int32_t> ParseTimeOfDay(const std::string& text);

}  // namespace korvel::check
