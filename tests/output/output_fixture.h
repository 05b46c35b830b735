#pragma once
// A program on fakes with an event list loaded straight into List1/List2 and the list boxes'
// click handling wired, for the scheduling and output tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fakes.h"
#include "output/clocktime.h"
#include "output/next_event.h"
#include "output/sending.h"
#include "textio/textio.h"

namespace korvel::test {

struct Event {
  std::string time;
  std::string byte;
};

// The four events of the schedule used throughout: 06:30 " 1", 07:00 " 5", 07:15 " 4", 09:00 " 0".
inline std::vector<Event> FourEvents() {
  return {{"06:30:00", " 1"}, {"07:00:00", " 5"}, {"07:15:00", " 4"}, {"09:00:00", " 0"}};
}

// Makes the program's event list of `events` and shows it in List1 and List2, as the builder
// does: each time's seconds as the time text reads, each byte as its text reads.
inline void SetEventList(ProgramState& s, const std::vector<Event>& events) {
  s.events.clear();
  s.form.List1.Clear();
  s.form.List2.Clear();
  for (const Event& e : events) {
    s.events.push_back({e.time, TimeTextToSeconds(e.time),
                        static_cast<uint8_t>(RoundToInt16(TextToNumber(e.byte)))});
    s.form.List1.AddItem(e.time);
    s.form.List2.AddItem(e.byte);
  }
}

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() {
    p.state.settingLines[0] = "888";
    p.form.List1.onClick = [this] { List1Click(p.state); };
    p.form.List2.onClick = [this] { List2Click(p.state); };
  }

  // Makes the event list and shows it in the lists as the builder would (events given in
  // ascending time-text order).
  void SetEvents(const std::vector<Event>& events) { SetEventList(p.state, events); }

  void SetDate(int year, int month, int day) {
    p.clock.now.year = year;
    p.clock.now.month = month;
    p.clock.now.day = day;
  }

  // Loads at the clock's time: the next-event search the load sequence runs.
  void LoadAt(int h, int m, int sec, int hundredths = 0) {
    p.clock.Set(h, m, sec, hundredths);
    FindNextEvent(p.state);
  }

  void Tick() { TimerTick(p.state); }

  // Ticks every `step` ms for `ms` ms (the first tick after one step), as Timer1 does.
  void RunFor(long long ms, long long step = 300) {
    for (long long t = step; t <= ms; t += step) {
      p.clock.Advance(step);
      Tick();
    }
  }

  std::vector<int> Values() const { return p.port.Values(); }

  int Index() const { return p.state.output.currentEvent; }

  // The eight values of a check-box array, element 0 first.
  static std::vector<int> Boxes(ControlArray<CheckBox>& a) {
    std::vector<int> v;
    for (int j = 0; j < 8; ++j) v.push_back(a[j].value);
    return v;
  }
  // The expected box values for a byte: element j shows bit 7 - j.
  static std::vector<int> BitsOf(int n) {
    std::vector<int> v;
    for (int j = 0; j < 8; ++j) v.push_back((n >> (7 - j)) & 1);
    return v;
  }

  TestProgram p;
};

}  // namespace korvel::test
