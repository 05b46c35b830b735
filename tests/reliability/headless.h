#pragma once
// The whole program headless for the long-running tests: a temporary current directory with
// korvel.ini and a time file, the real wiring and start-up load on the fakes, and an
// expectation of the event list worked out from the schedule entries alone (which entries
// cover each time of a circular day), without the builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/wiring/wiring.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "schedule/load_sequence.h"

namespace korvel::test {

inline std::string TimeOfDay(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// One relay's entries as seconds of the day: on, off (off < on for an overnight entry).
struct Entry {
  int on, off;
};
using Schedule = std::vector<std::vector<Entry>>;  // one vector per relay index

// The time file of a schedule, relay blocks 1.. in order.
inline std::string TimeFileOf(const Schedule& schedule) {
  std::vector<std::string> lines;
  for (size_t r = 0; r < schedule.size(); ++r) {
    lines.push_back(std::to_string(r + 1));
    lines.push_back("Relay " + std::to_string(r + 1));
    for (const Entry& e : schedule[r]) lines.push_back(TimeOfDay(e.on) + " " + TimeOfDay(e.off));
  }
  return CrLfLines(lines);
}

// The event list a schedule of non-overlapping entries means: every distinct time, with the
// byte of the relays whose entry covers that time on a circular day (on inclusive, off
// exclusive; an overnight entry covers the times from its on time to midnight and from
// midnight to its off time). An entry whose on and off times are equal covers nothing.
inline std::map<int, int> ExpectedEvents(const Schedule& schedule) {
  std::set<int> times;
  for (const auto& relay : schedule)
    for (const Entry& e : relay) times.insert({e.on, e.off});
  std::map<int, int> events;
  for (int t : times) {
    int byte = 0;
    for (size_t r = 0; r < schedule.size(); ++r)
      for (const Entry& e : schedule[r]) {
        const bool covers =
            e.on < e.off ? (t >= e.on && t < e.off) : e.on > e.off && (t >= e.on || t < e.off);
        if (covers) byte |= 1 << r;
      }
    events[t] = byte;
  }
  return events;
}

// The largest schedule: eight relays with 21 entries each, times spread over the whole day
// (00:00:00 and 23:59:59 among them), a pool of times shared between relays, and for every
// other relay an entry that runs over midnight. Within one relay all 42 times are distinct,
// so no two entries of a relay overlap or touch.
inline Schedule LargestSchedule(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> anyTime(0, 86399);
  std::vector<int> shared = {0, 86399, 21600, 43200, 64800};
  while (shared.size() < 24) shared.push_back(anyTime(rng));
  Schedule s(8);
  for (int r = 0; r < 8; ++r) {
    std::set<int> times;
    for (size_t i = static_cast<size_t>(r) % 3; i < shared.size() && times.size() < 9; i += 3)
      times.insert(shared[i]);
    while (times.size() < 42) times.insert(anyTime(rng));
    std::vector<int> t(times.begin(), times.end());
    // Odd relays pair (t1,t2) ... (t41,t0): the last entry runs over midnight.
    const size_t shift = static_cast<size_t>(r % 2);
    for (size_t k = 0; k < 21; ++k)
      s[static_cast<size_t>(r)].push_back({t[(2 * k + shift) % 42], t[(2 * k + 1 + shift) % 42]});
    std::shuffle(s[static_cast<size_t>(r)].begin(), s[static_cast<size_t>(r)].end(), rng);
  }
  return s;
}

// Seconds of the day of a reading rounded to the nearest second (0..86400), worked out here
// independently of the program's own conversion.
inline int RoundedSeconds(const LocalDateTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) + (t.hundredths >= 50 ? 1 : 0);
}

// A program on the fakes whose current directory is a fresh temporary directory.
class HeadlessProgram {
 public:
  HeadlessProgram() {
    p.cwd.path = dir.path();
    WireForm(p.state);
  }
  void WriteFiles(const std::string& timeFile, const std::string& option = "no") {
    const std::string path = dir.Write("SCHEDULE.TXT", timeFile);
    dir.Write("korvel.ini", CrLfLines({" 888", path, option}));
  }
  void Start(const LocalDateTime& at) {
    p.clock.now = at;
    StartUp(p.state);
  }
  void Tick() { p.form.Timer1.onTick(); }

  TempDir dir;
  TestProgram p;
};

}  // namespace korvel::test
