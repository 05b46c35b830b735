#pragma once
// Helpers for the schedule tests: a temporary directory that is the program's current
// directory, time files written into it, and readable dumps of the schedule state.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"

namespace korvel::test {

// CrLfLines (fakes/temp_dir.h) joins lines with CR LF after each.

// Joins lines with LF after each, as a Linux editor writes them.
inline std::string LfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A TestProgram whose current directory is a fresh temporary directory.
struct ScheduleProgram {
  TempDir dir;
  TestProgram p;
  ScheduleProgram() { p.cwd.path = dir.path(); }
  ProgramState& s() { return p.state; }
};

// Row r of the schedule table up to its last non-empty entry.
inline std::vector<std::string> RowEntries(const ProgramState& s, int r) {
  const auto& row = s.schedule.table[static_cast<size_t>(r)];
  size_t n = row.size();
  while (n > 0 && row[n - 1].empty()) --n;
  return std::vector<std::string>(row.begin(), row.begin() + static_cast<long>(n));
}

inline std::vector<std::string> Names(const ProgramState& s) {
  std::vector<std::string> names;
  for (int r = 0; r < 8; ++r) names.push_back(s.form.relaycap[r].text());
  return names;
}

inline std::vector<std::string> DefaultNamesWith(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> names;
  for (int r = 0; r < 8; ++r) names.push_back("Relay No. " + std::to_string(r + 1));
  for (auto& [r, n] : changes) names[static_cast<size_t>(r)] = n;
  return names;
}

// The message AskForTimeFile shows for a failure number, written out in full.
inline std::string FailureMessage(int number) {
  return " TIME File not found or TIME file read error, \r\n"
         " Please select a TIME file if error persists \r\n"
         " the file may be incorrectly formatted See HELP.TXT  \r\n"
         "  \r\n"
         " Error No.  " +
         std::to_string(number);
}

inline const char* kCancelMessage = " User push cancel select a Time File next time";

}  // namespace korvel::test
