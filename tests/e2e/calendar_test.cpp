// The real program on a shifted clock: across a local midnight, Friday into Saturday, an entry
// of Friday night holds into Saturday and ends there, a Saturday entry switches, and a
// Friday-only entry does not come back on Saturday; and a sun entry switches at the site's
// sunset. Every port write is checked with its time.
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/site.h"
#include "calendar/sun.h"
#include "korvel_fixture.h"

namespace korvel::e2e {
namespace {

using namespace std::chrono_literals;

class CalendarTest : public KorvelTest {};

TEST_F(CalendarTest, AtMidnightTheNewDaysPlanTakesOver) {
  ReservedPortAddress port;
  ASSERT_NE(port.address(), 0) << "no free port address to reserve";
  // Korvel's clock starts at Friday 2027-01-01 23:59:50 UTC.
  struct tm start {};
  start.tm_year = 2027 - 1900;
  start.tm_mon = 0;
  start.tm_mday = 1;
  start.tm_hour = 23;
  start.tm_min = 59;
  start.tm_sec = 50;
  const time_t target = timegm(&start);
  const long long shift = static_cast<long long>(target) - static_cast<long long>(time(nullptr));
  h_.WriteFile("cal.txt",
               "1\r\nFriday night\r\n23:59:56 Fri 00:00:04\r\n"
               "2\r\nSaturday\r\n00:00:02 Sat 00:00:06\r\n"
               "3\r\nFriday only\r\n00:00:03 Fri 00:00:05\r\n");
  WriteSettings("cal.txt", port.address());
  PtyHarness::Options options;
  options.env = {{"TZ", "UTC"}, {"KORVEL_E2E_CLOCK_SHIFT", std::to_string(shift)}};
  ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn(options));

  // Friday's plan: relay 3 at 00:00:03 and 00:00:05 (long past), relay 1 on at 23:59:56.
  // Saturday's: relay 1 on from the night before, relay 2 from 00:00:02 to 00:00:06, relay 1
  // off at 00:00:04; relay 3 not at all.
  const std::vector<Event> events = {
      {target + 6, 1}, {target + 12, 3}, {target + 14, 2}, {target + 16, 0}};
  EXPECT_TRUE(h_.WaitFor([&] { return PortWrites().size() >= events.size(); }, 30s)) << h_.Dump();
  std::this_thread::sleep_for(1500ms);  // Friday's 00:00:05 would have come by now
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid(), port.address()));
  EXPECT_TRUE(h_.WaitForText("00:00:02")) << "Saturday's plan on screen\n" << h_.Dump();
  EXPECT_FALSE(h_.Contains("00:00:03")) << h_.Dump();
  const std::string log = h_.ReadFile("korvel.log").value_or("");
  EXPECT_NE(log.find("LOAD plan of 2027-01-02: 3 events"), std::string::npos) << log;
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

// A sun entry in the real program: on at Saturday's sunset at the site of site.conf, written in
// its second (the sunset as the sun's own code reckons it, which its tests hold to the almanac).
TEST_F(CalendarTest, ASunEntrySwitchesAtTheSitesSunset) {
  ReservedPortAddress port;
  ASSERT_NE(port.address(), 0) << "no free port address to reserve";
  const Site berlin{52.52, 13.40, "site.conf"};
  const SunTimes sun = SunTimesOn(2027, 1, 2, berlin, [](int64_t) { return 0; });  // in UTC
  ASSERT_TRUE(sun.sunset);
  struct tm day {};
  day.tm_year = 2027 - 1900;
  day.tm_mon = 0;
  day.tm_mday = 2;  // a Saturday
  const time_t sunset = timegm(&day) + *sun.sunset;
  const long long shift =
      static_cast<long long>(sunset - 8) - static_cast<long long>(time(nullptr));
  h_.WriteFile("site.conf", "latitude = 52.52\nlongitude = 13.40\n");
  h_.WriteFile("sun.txt", "1\r\nSign\r\nSS+00:00 Sat 23:00:00\r\n");
  WriteSettings("sun.txt", port.address());
  PtyHarness::Options options;
  options.env = {{"TZ", "UTC"}, {"KORVEL_E2E_CLOCK_SHIFT", std::to_string(shift)}};
  ASSERT_NO_FATAL_FAILURE(StartWithPortStandIn(options));
  const std::vector<Event> events = {{sunset, 1}};
  EXPECT_TRUE(h_.WaitFor([&] { return !PortWrites().empty(); }, 20s)) << h_.Dump();
  EXPECT_TRUE(WrittenOnTime(events, h_.Pid(), port.address()));
  EXPECT_TRUE(h_.Contains(TimeText(sunset))) << "the sunset's time in the event list\n"
                                             << h_.Dump();
  const std::string log = h_.ReadFile("korvel.log").value_or("");
  EXPECT_NE(log.find("sun times use site.conf's position 52.52 N 13.40 E"), std::string::npos)
      << log;
  h_.Send(Ctrl('e'));
  EXPECT_TRUE(EndsWith(ExitedWith(0)));
}

}  // namespace
}  // namespace korvel::e2e
