#pragma once
// korvel-check's findings for one time file: what Korvel loads and builds from it, the
// relays' states through the day, what it does when loaded at a given time, and the places
// where the file probably does not say what its writer meant (report.h puts them in words).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/session.h"
#include "platform/port.h"

namespace korvel::check {

constexpr int kTimelineCells = 48;  // one a half hour
constexpr int32_t kCellSeconds = 1800;

struct LoadedEntry {
  std::string text;     // as the loader stored it
  std::string on, off;  // what the builder reads from it
  bool read = false;    // within the entry count and not empty, so the builder reads it
  // For an entry that follows the calendar: the times it switches at on the plan's date (a
  // sun time resolved; "" where it is not known), and the days it names ("" for every day).
  std::string resolvedOn, resolvedOff;
  std::string days;
};

struct LoadedRelay {
  std::string name;                  // the text of its name box
  std::vector<LoadedEntry> entries;  // the row of the table up to its last filled entry
  int count = 0;                     // the entry count the builder reads
  bool Switches() const;             // the builder reads an entry of it
};

// An event of the list as built, with where its time stands in the day.
struct CheckedEvent : EventRow {
  bool neverDue = false;    // its time is 24:00:00 or later
  bool outOfOrder = false;  // its time of day is earlier than that of an event before it
};

// The date whose plan is shown, and the sun's times there (none: no sun time is known).
struct CheckDay {
  LocalDate date;
  std::function<SunTimesOfDay(const LocalDate&)> sun;
  std::string site;  // where the sun's times are for, in words (why none is known, without sun)
};

struct CheckResult {
  std::string file;
  // The plan's date, and whether the file follows the calendar (else every day is alike).
  LocalDate date;
  bool followsCalendar = false;
  std::string site;
  bool hasSun = false;               // a site is known
  SunTimesOfDay sun;                 // that day's sunrise and sunset, when known
  std::vector<std::string> leftOut;  // entries the day's plan leaves out
  std::optional<LoadFailure> failure;
  std::array<LoadedRelay, kRelays> relays;
  std::vector<CheckedEvent> events;
  // The byte the relays have at the start of each half hour, as Korvel synchronises to the
  // event list at that time.
  std::array<int, kTimelineCells> timeline{};
  std::optional<int32_t> atSeconds;
  std::optional<AtResult> at;
  bool currentTomorrow = false;  // with at: the current event's time is not later that day
  std::vector<Finding> findings;

  // 0: no warnings; 1: warnings; 2: Korvel cannot load the file.
  int Status() const { return failure ? 2 : findings.empty() ? 0 : 1; }
};

// Loads the file at path (relative to cwd) as Korvel does, and looks at every line of it.
// afterEachRead: run after each read of the file's bytes, before the loader looks whether it
// changed (tests change the file there).
CheckResult Check(const std::string& path, const std::string& cwd, std::optional<int32_t> at,
                  const std::function<void(int read)>& afterEachRead = {},
                  const CheckDay& day = {});

}  // namespace korvel::check
