// Sunrise and sunset against the US Naval Observatory's published tables ("Rise and Set for
// the Sun", Astronomical Applications Department): six places over a whole year, the 5th and
// the 20th of every month and every day of the weeks of both summer-time changes, each day's
// times within one minute of the table; polar day and night; the local date near the date
// line; the offset from localtime_r. (bench/bench_sun_times measures the time one date takes.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "calendar/sun.h"
#include "fakes/zone.h"
#include "platform/linux/utc_offset.h"

namespace korvel {
namespace {

struct Place {
  const char* name;
  double latitude, longitude;
  const char* zone;
};

// Each place's table as the USNO gives it for the position in its header, converted to the
// local clock of the zone (the table's time plus the zone's offset on that instant; a UT
// table's event belongs to the local date it falls on, so Auckland's sunrise is the table's
// previous UT day).
// ANCHORAGE, US: W149 52, N61 13, 2020, Universal Time. Above 60 N; summer time from 8 March
// to 1 November.
const Place kAnchorage{"Anchorage", 61 + 13 / 60.0, -(149 + 52 / 60.0), "America/Anchorage"};
// AUCKLAND, NZ: E174 48, S36 50, 2020, Universal Time. Southern hemisphere, near the date
// line; summer time until 5 April and from 27 September.
const Place kAuckland{"Auckland", -(36 + 50 / 60.0), 174 + 48 / 60.0, "Pacific/Auckland"};
// LONGYEARBYEN, NO: E015 38, N78 13, 2020, Universal Time. Central European time with its
// summer time from 29 March to 25 October; the table's "****" (above the horizon all day) and
// "----" (below all day) are the dates without either time. Not used: 16 April and 24/25
// August, where the table has two events or one on a UT day, and 25/26 October, the last
// days before the polar night, when the sun at noon only grazes the horizon: there a
// hundredth of a degree moves sunrise and sunset by minutes, or decides whether they happen
// at all.
const Place kLongyearbyen{"Longyearbyen", 78 + 13 / 60.0, 15 + 38 / 60.0, "Arctic/Longyearbyen"};
// SAN FRANCISCO, CALIFORNIA: W122 26, N37 46, 2012, Pacific Standard Time ("add one hour for
// daylight time"); summer time from 11 March to 4 November.
const Place kSanFrancisco{"San Francisco", 37 + 46 / 60.0, -(122 + 26 / 60.0),
                          "America/Los_Angeles"};
// FREDONIA, AZ: W112 31, N36 57, 2023, 7h west of Greenwich. Arizona keeps standard time while
// the rest of the United States changes (12 March and 5 November).
const Place kFredonia{"Fredonia", 36 + 57 / 60.0, -(112 + 31 / 60.0), "America/Phoenix"};
// BRASILIA, BR: W047 51, S15 48, 2020, Universal Time. Southern hemisphere, no summer time.
const Place kBrasilia{"Brasilia", -(15 + 48 / 60.0), -(47 + 51 / 60.0), "America/Sao_Paulo"};

struct Date {
  int year, month, day;
};

struct AlmanacDay {
  const Place* place;
  Date date;
  const char* sunrise;  // local hh:mm, "" when the sun does not rise that date
  const char* sunset;   // local hh:mm, "" when it does not set
};

// clang-format off
const AlmanacDay kAlmanac[] = {
    // Anchorage
    {&kAnchorage, {2020,  1,  5}, "10:11", "15:59"},
    {&kAnchorage, {2020,  1, 20}, "09:48", "16:34"},
    {&kAnchorage, {2020,  2,  5}, "09:10", "17:18"},
    {&kAnchorage, {2020,  2, 20}, "08:28", "17:59"},
    {&kAnchorage, {2020,  3,  5}, "07:46", "18:37"},
    {&kAnchorage, {2020,  3,  6}, "07:42", "18:40"},
    {&kAnchorage, {2020,  3,  7}, "07:39", "18:43"},
    {&kAnchorage, {2020,  3,  8}, "08:36", "19:45"},
    {&kAnchorage, {2020,  3,  9}, "08:33", "19:48"},
    {&kAnchorage, {2020,  3, 10}, "08:30", "19:50"},
    {&kAnchorage, {2020,  3, 11}, "08:27", "19:53"},
    {&kAnchorage, {2020,  3, 20}, "07:58", "20:16"},
    {&kAnchorage, {2020,  4,  5}, "07:08", "20:58"},
    {&kAnchorage, {2020,  4, 20}, "06:21", "21:37"},
    {&kAnchorage, {2020,  5,  5}, "05:37", "22:17"},
    {&kAnchorage, {2020,  5, 20}, "04:58", "22:55"},
    {&kAnchorage, {2020,  6,  5}, "04:29", "23:29"},
    {&kAnchorage, {2020,  6, 20}, "04:20", "23:42"},
    {&kAnchorage, {2020,  7,  5}, "04:34", "23:34"},
    {&kAnchorage, {2020,  7, 20}, "05:04", "23:06"},
    {&kAnchorage, {2020,  8,  5}, "05:44", "22:25"},
    {&kAnchorage, {2020,  8, 20}, "06:23", "21:41"},
    {&kAnchorage, {2020,  9,  5}, "07:03", "20:51"},
    {&kAnchorage, {2020,  9, 20}, "07:40", "20:03"},
    {&kAnchorage, {2020, 10,  5}, "08:18", "19:16"},
    {&kAnchorage, {2020, 10, 20}, "08:57", "18:30"},
    {&kAnchorage, {2020, 10, 29}, "09:21", "18:04"},
    {&kAnchorage, {2020, 10, 30}, "09:24", "18:01"},
    {&kAnchorage, {2020, 10, 31}, "09:27", "17:58"},
    {&kAnchorage, {2020, 11,  1}, "08:29", "16:56"},
    {&kAnchorage, {2020, 11,  2}, "08:32", "16:53"},
    {&kAnchorage, {2020, 11,  3}, "08:35", "16:50"},
    {&kAnchorage, {2020, 11,  4}, "08:38", "16:48"},
    {&kAnchorage, {2020, 11,  5}, "08:40", "16:45"},
    {&kAnchorage, {2020, 11, 20}, "09:21", "16:09"},
    {&kAnchorage, {2020, 12,  5}, "09:55", "15:46"},
    {&kAnchorage, {2020, 12, 20}, "10:14", "15:41"},
    // Auckland
    {&kAuckland, {2020,  1,  5}, "06:08", "20:44"},
    {&kAuckland, {2020,  1, 20}, "06:22", "20:40"},
    {&kAuckland, {2020,  2,  5}, "06:40", "20:29"},
    {&kAuckland, {2020,  2, 20}, "06:56", "20:13"},
    {&kAuckland, {2020,  3,  5}, "07:10", "19:54"},
    {&kAuckland, {2020,  3, 20}, "07:24", "19:32"},
    {&kAuckland, {2020,  4,  2}, "07:35", "19:13"},
    {&kAuckland, {2020,  4,  3}, "07:36", "19:12"},
    {&kAuckland, {2020,  4,  4}, "07:37", "19:10"},
    {&kAuckland, {2020,  4,  5}, "06:38", "18:09"},
    {&kAuckland, {2020,  4,  6}, "06:39", "18:07"},
    {&kAuckland, {2020,  4,  7}, "06:39", "18:06"},
    {&kAuckland, {2020,  4,  8}, "06:40", "18:04"},
    {&kAuckland, {2020,  4, 20}, "06:51", "17:48"},
    {&kAuckland, {2020,  5,  5}, "07:04", "17:31"},
    {&kAuckland, {2020,  5, 20}, "07:16", "17:18"},
    {&kAuckland, {2020,  6,  5}, "07:27", "17:11"},
    {&kAuckland, {2020,  6, 20}, "07:33", "17:11"},
    {&kAuckland, {2020,  7,  5}, "07:34", "17:17"},
    {&kAuckland, {2020,  7, 20}, "07:28", "17:26"},
    {&kAuckland, {2020,  8,  5}, "07:15", "17:39"},
    {&kAuckland, {2020,  8, 20}, "06:58", "17:51"},
    {&kAuckland, {2020,  9,  5}, "06:36", "18:04"},
    {&kAuckland, {2020,  9, 20}, "06:13", "18:16"},
    {&kAuckland, {2020,  9, 24}, "06:07", "18:19"},
    {&kAuckland, {2020,  9, 25}, "06:06", "18:20"},
    {&kAuckland, {2020,  9, 26}, "06:04", "18:21"},
    {&kAuckland, {2020,  9, 27}, "07:03", "19:21"},
    {&kAuckland, {2020,  9, 28}, "07:01", "19:22"},
    {&kAuckland, {2020,  9, 29}, "07:00", "19:23"},
    {&kAuckland, {2020,  9, 30}, "06:58", "19:24"},
    {&kAuckland, {2020, 10,  5}, "06:51", "19:28"},
    {&kAuckland, {2020, 10, 20}, "06:30", "19:42"},
    {&kAuckland, {2020, 11,  5}, "06:11", "19:58"},
    {&kAuckland, {2020, 11, 20}, "06:00", "20:14"},
    {&kAuckland, {2020, 12,  5}, "05:55", "20:28"},
    {&kAuckland, {2020, 12, 20}, "05:58", "20:39"},
    // Longyearbyen
    {&kLongyearbyen, {2020,  1,  5}, "", ""},
    {&kLongyearbyen, {2020,  1, 20}, "", ""},
    {&kLongyearbyen, {2020,  2,  5}, "", ""},
    {&kLongyearbyen, {2020,  2, 20}, "10:10", "14:15"},
    {&kLongyearbyen, {2020,  3,  5}, "07:48", "16:33"},
    {&kLongyearbyen, {2020,  3, 20}, "05:48", "18:25"},
    {&kLongyearbyen, {2020,  3, 26}, "05:01", "19:10"},
    {&kLongyearbyen, {2020,  3, 27}, "04:53", "19:18"},
    {&kLongyearbyen, {2020,  3, 28}, "04:44", "19:25"},
    {&kLongyearbyen, {2020,  3, 29}, "05:36", "20:33"},
    {&kLongyearbyen, {2020,  3, 30}, "05:28", "20:41"},
    {&kLongyearbyen, {2020,  3, 31}, "05:19", "20:49"},
    {&kLongyearbyen, {2020,  4,  1}, "05:11", "20:57"},
    {&kLongyearbyen, {2020,  4,  5}, "04:35", "21:32"},
    {&kLongyearbyen, {2020,  4, 20}, "", ""},
    {&kLongyearbyen, {2020,  5,  5}, "", ""},
    {&kLongyearbyen, {2020,  5, 20}, "", ""},
    {&kLongyearbyen, {2020,  6,  5}, "", ""},
    {&kLongyearbyen, {2020,  6, 20}, "", ""},
    {&kLongyearbyen, {2020,  7,  5}, "", ""},
    {&kLongyearbyen, {2020,  7, 20}, "", ""},
    {&kLongyearbyen, {2020,  8,  5}, "", ""},
    {&kLongyearbyen, {2020,  8, 20}, "", ""},
    {&kLongyearbyen, {2020,  9,  5}, "04:19", "21:26"},
    {&kLongyearbyen, {2020,  9, 20}, "06:17", "19:21"},
    {&kLongyearbyen, {2020, 10,  5}, "08:06", "17:23"},
    {&kLongyearbyen, {2020, 10, 20}, "10:23", "14:59"},
    {&kLongyearbyen, {2020, 10, 22}, "10:50", "14:32"},
    {&kLongyearbyen, {2020, 10, 23}, "11:06", "14:16"},
    {&kLongyearbyen, {2020, 10, 24}, "11:24", "13:57"},
    {&kLongyearbyen, {2020, 10, 27}, "", ""},
    {&kLongyearbyen, {2020, 10, 28}, "", ""},
    {&kLongyearbyen, {2020, 11,  5}, "", ""},
    {&kLongyearbyen, {2020, 11, 20}, "", ""},
    {&kLongyearbyen, {2020, 12,  5}, "", ""},
    {&kLongyearbyen, {2020, 12, 20}, "", ""},
    // SanFrancisco
    {&kSanFrancisco, {2012,  1,  5}, "07:26", "17:05"},
    {&kSanFrancisco, {2012,  1, 20}, "07:22", "17:20"},
    {&kSanFrancisco, {2012,  2,  5}, "07:10", "17:37"},
    {&kSanFrancisco, {2012,  2, 20}, "06:54", "17:54"},
    {&kSanFrancisco, {2012,  3,  5}, "06:35", "18:08"},
    {&kSanFrancisco, {2012,  3,  8}, "06:30", "18:11"},
    {&kSanFrancisco, {2012,  3,  9}, "06:29", "18:12"},
    {&kSanFrancisco, {2012,  3, 10}, "06:27", "18:13"},
    {&kSanFrancisco, {2012,  3, 11}, "07:26", "19:14"},
    {&kSanFrancisco, {2012,  3, 12}, "07:24", "19:15"},
    {&kSanFrancisco, {2012,  3, 13}, "07:23", "19:16"},
    {&kSanFrancisco, {2012,  3, 14}, "07:21", "19:17"},
    {&kSanFrancisco, {2012,  3, 20}, "07:12", "19:22"},
    {&kSanFrancisco, {2012,  4,  5}, "06:48", "19:37"},
    {&kSanFrancisco, {2012,  4, 20}, "06:27", "19:51"},
    {&kSanFrancisco, {2012,  5,  5}, "06:09", "20:04"},
    {&kSanFrancisco, {2012,  5, 20}, "05:56", "20:17"},
    {&kSanFrancisco, {2012,  6,  5}, "05:48", "20:29"},
    {&kSanFrancisco, {2012,  6, 20}, "05:48", "20:35"},
    {&kSanFrancisco, {2012,  7,  5}, "05:54", "20:35"},
    {&kSanFrancisco, {2012,  7, 20}, "06:04", "20:28"},
    {&kSanFrancisco, {2012,  8,  5}, "06:17", "20:14"},
    {&kSanFrancisco, {2012,  8, 20}, "06:30", "19:55"},
    {&kSanFrancisco, {2012,  9,  5}, "06:44", "19:32"},
    {&kSanFrancisco, {2012,  9, 20}, "06:56", "19:09"},
    {&kSanFrancisco, {2012, 10,  5}, "07:09", "18:46"},
    {&kSanFrancisco, {2012, 10, 20}, "07:24", "18:25"},
    {&kSanFrancisco, {2012, 11,  1}, "07:36", "18:10"},
    {&kSanFrancisco, {2012, 11,  2}, "07:37", "18:09"},
    {&kSanFrancisco, {2012, 11,  3}, "07:38", "18:08"},
    {&kSanFrancisco, {2012, 11,  4}, "06:39", "17:07"},
    {&kSanFrancisco, {2012, 11,  5}, "06:40", "17:06"},
    {&kSanFrancisco, {2012, 11,  6}, "06:41", "17:05"},
    {&kSanFrancisco, {2012, 11,  7}, "06:42", "17:04"},
    {&kSanFrancisco, {2012, 11, 20}, "06:56", "16:55"},
    {&kSanFrancisco, {2012, 12,  5}, "07:11", "16:51"},
    {&kSanFrancisco, {2012, 12, 20}, "07:21", "16:54"},
    // Fredonia
    {&kFredonia, {2023,  1,  5}, "07:44", "17:28"},
    {&kFredonia, {2023,  1, 20}, "07:40", "17:42"},
    {&kFredonia, {2023,  2,  5}, "07:29", "17:59"},
    {&kFredonia, {2023,  2, 20}, "07:13", "18:15"},
    {&kFredonia, {2023,  3,  5}, "06:56", "18:28"},
    {&kFredonia, {2023,  3,  9}, "06:50", "18:32"},
    {&kFredonia, {2023,  3, 10}, "06:48", "18:33"},
    {&kFredonia, {2023,  3, 11}, "06:47", "18:34"},
    {&kFredonia, {2023,  3, 12}, "06:46", "18:35"},
    {&kFredonia, {2023,  3, 13}, "06:44", "18:35"},
    {&kFredonia, {2023,  3, 14}, "06:43", "18:36"},
    {&kFredonia, {2023,  3, 15}, "06:41", "18:37"},
    {&kFredonia, {2023,  3, 20}, "06:34", "18:42"},
    {&kFredonia, {2023,  4,  5}, "06:10", "18:56"},
    {&kFredonia, {2023,  4, 20}, "05:49", "19:09"},
    {&kFredonia, {2023,  5,  5}, "05:32", "19:22"},
    {&kFredonia, {2023,  5, 20}, "05:18", "19:35"},
    {&kFredonia, {2023,  6,  5}, "05:11", "19:46"},
    {&kFredonia, {2023,  6, 20}, "05:11", "19:53"},
    {&kFredonia, {2023,  7,  5}, "05:16", "19:53"},
    {&kFredonia, {2023,  7, 20}, "05:26", "19:47"},
    {&kFredonia, {2023,  8,  5}, "05:39", "19:33"},
    {&kFredonia, {2023,  8, 20}, "05:51", "19:15"},
    {&kFredonia, {2023,  9,  5}, "06:04", "18:53"},
    {&kFredonia, {2023,  9, 20}, "06:16", "18:30"},
    {&kFredonia, {2023, 10,  5}, "06:29", "18:08"},
    {&kFredonia, {2023, 10, 20}, "06:42", "17:47"},
    {&kFredonia, {2023, 11,  2}, "06:55", "17:32"},
    {&kFredonia, {2023, 11,  3}, "06:56", "17:31"},
    {&kFredonia, {2023, 11,  4}, "06:57", "17:30"},
    {&kFredonia, {2023, 11,  5}, "06:58", "17:29"},
    {&kFredonia, {2023, 11,  6}, "06:59", "17:28"},
    {&kFredonia, {2023, 11,  7}, "07:00", "17:27"},
    {&kFredonia, {2023, 11,  8}, "07:01", "17:26"},
    {&kFredonia, {2023, 11, 20}, "07:14", "17:17"},
    {&kFredonia, {2023, 12,  5}, "07:28", "17:13"},
    {&kFredonia, {2023, 12, 20}, "07:39", "17:16"},
    // Brasilia
    {&kBrasilia, {2020,  1,  5}, "05:46", "18:48"},
    {&kBrasilia, {2020,  1, 20}, "05:55", "18:50"},
    {&kBrasilia, {2020,  2,  5}, "06:03", "18:47"},
    {&kBrasilia, {2020,  2, 20}, "06:09", "18:41"},
    {&kBrasilia, {2020,  3,  5}, "06:13", "18:33"},
    {&kBrasilia, {2020,  3, 20}, "06:15", "18:22"},
    {&kBrasilia, {2020,  4,  5}, "06:18", "18:10"},
    {&kBrasilia, {2020,  4, 20}, "06:20", "18:00"},
    {&kBrasilia, {2020,  5,  5}, "06:24", "17:52"},
    {&kBrasilia, {2020,  5, 20}, "06:28", "17:48"},
    {&kBrasilia, {2020,  6,  5}, "06:33", "17:47"},
    {&kBrasilia, {2020,  6, 20}, "06:37", "17:49"},
    {&kBrasilia, {2020,  7,  5}, "06:40", "17:53"},
    {&kBrasilia, {2020,  7, 20}, "06:38", "17:57"},
    {&kBrasilia, {2020,  8,  5}, "06:33", "18:01"},
    {&kBrasilia, {2020,  8, 20}, "06:25", "18:04"},
    {&kBrasilia, {2020,  9,  5}, "06:14", "18:06"},
    {&kBrasilia, {2020,  9, 20}, "06:02", "18:07"},
    {&kBrasilia, {2020, 10,  5}, "05:51", "18:09"},
    {&kBrasilia, {2020, 10, 20}, "05:41", "18:12"},
    {&kBrasilia, {2020, 11,  5}, "05:33", "18:17"},
    {&kBrasilia, {2020, 11, 20}, "05:30", "18:24"},
    {&kBrasilia, {2020, 12,  5}, "05:31", "18:33"},
    {&kBrasilia, {2020, 12, 20}, "05:37", "18:41"},
};
// clang-format on

int32_t Minutes(const char* hhmm) {
  return static_cast<int32_t>((hhmm[0] - '0') * 600 + (hhmm[1] - '0') * 60 + (hhmm[3] - '0') * 10 +
                              (hhmm[4] - '0'));
}

std::string Clock(std::optional<int32_t> seconds) {
  if (!seconds) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", *seconds / 3600, *seconds / 60 % 60,
                *seconds % 60);
  return text;
}

Site SiteOf(const Place& p) { return Site{p.latitude, p.longitude, p.name}; }

TEST(SunTimes, WithinOneMinuteOfTheAlmanacAtSixPlacesOverAYear) {
  std::map<std::string, int32_t> largest;  // place -> largest difference in seconds
  for (const AlmanacDay& a : kAlmanac) {
    const test::ZoneScope zone(a.place->zone);
    const SunTimes sun =
        SunTimesOn(a.date.year, a.date.month, a.date.day, SiteOf(*a.place), LocalUtcOffsetAt);
    const std::string where = std::string(a.place->name) + " " + std::to_string(a.date.year) + "-" +
                              std::to_string(a.date.month) + "-" + std::to_string(a.date.day);
    auto check = [&](const char* expected, std::optional<int32_t> got, const char* what) {
      if (*expected == '\0') {
        EXPECT_FALSE(got) << where << ": no " << what << " in the table, computed " << Clock(got);
        return;
      }
      ASSERT_TRUE(got) << where << ": " << what << " " << expected
                       << " in the table, none computed";
      const int32_t difference = std::abs(*got - Minutes(expected) * 60);
      EXPECT_LE(difference, 60) << where << ": " << what << " " << expected << ", computed "
                                << Clock(got);
      int32_t& l = largest[a.place->name];
      if (difference > l) l = difference;
    };
    check(a.sunrise, sun.sunrise, "sunrise");
    check(a.sunset, sun.sunset, "sunset");
  }
  EXPECT_EQ(largest.size(), 6u);
  for (const auto& [place, seconds] : largest)
    std::printf("largest difference from the almanac at %s: %d s\n", place.c_str(), seconds);
}

TEST(SunTimes, NoneOnPolarDaysAndNightsAtTromso) {
  // Tromso, 69.65 N 18.96 E: the sun stays up from late May to late July and down from late
  // November to mid January; in between it rises and sets every day.
  const test::ZoneScope zone("Europe/Oslo");
  const Site tromso{69.65, 18.96, "site.conf"};
  for (const Date d : {Date{2027, 6, 1}, Date{2027, 6, 21}, Date{2027, 7, 15}, Date{2027, 12, 1},
                       Date{2027, 12, 21}, Date{2028, 1, 5}}) {
    EXPECT_EQ(SunTimesOn(d.year, d.month, d.day, tromso, LocalUtcOffsetAt), SunTimes{})
        << d.year << "-" << d.month << "-" << d.day;
  }
  for (const Date d : {Date{2027, 3, 20}, Date{2027, 9, 23}, Date{2027, 10, 31}}) {
    const SunTimes sun = SunTimesOn(d.year, d.month, d.day, tromso, LocalUtcOffsetAt);
    ASSERT_TRUE(sun.sunrise && sun.sunset) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_LT(*sun.sunrise, *sun.sunset);
  }
}

TEST(SunTimes, AtThePolesNeitherTimeHappensAwayFromTheEquinoxes) {
  // At 90 degrees the sun circles at one height all day: half a year up, half a year down.
  for (const double latitude : {90.0, -90.0}) {
    const Site pole{latitude, 0, "site.conf"};
    for (const Date d : {Date{2027, 1, 10}, Date{2027, 6, 21}, Date{2027, 12, 21}})
      EXPECT_EQ(SunTimesOn(d.year, d.month, d.day, pole, [](int64_t) { return 0; }), SunTimes{})
          << latitude << " " << d.month << "-" << d.day;
  }
}

TEST(SunTimes, EachLocalDateNearTheDateLineHasItsOwnSunriseAndSunset) {
  // Kiritimati, 1.87 N 157.40 W, keeps UTC+14: its morning is the previous UTC date's
  // afternoon. Near the equator the sun rises about 06:30 and sets about 18:30 every day of
  // the year; taking a UTC date's events for the local date would put them a day off or lose
  // them.
  const test::ZoneScope zone("Pacific/Kiritimati");
  const Site kiritimati{1.87, -157.40, "site.conf"};
  for (int month = 1; month <= 12; ++month) {
    std::optional<int32_t> previousRise;  // the day before's, within the month
    for (int day = 1; day <= 28; ++day) {
      const SunTimes sun = SunTimesOn(2027, month, day, kiritimati, LocalUtcOffsetAt);
      ASSERT_TRUE(sun.sunrise && sun.sunset) << month << "-" << day;
      EXPECT_GT(*sun.sunrise, 6 * 3600) << month << "-" << day;
      EXPECT_LT(*sun.sunrise, 7 * 3600) << month << "-" << day;
      EXPECT_GT(*sun.sunset, 18 * 3600) << month << "-" << day;
      EXPECT_LT(*sun.sunset, 19 * 3600) << month << "-" << day;
      if (previousRise) {
        EXPECT_LE(std::abs(*sun.sunrise - *previousRise), 60) << month << "-" << day;
      }
      previousRise = sun.sunrise;
    }
  }
}

TEST(SunTimes, ADateTheZoneSkippedHasNoSunTimes) {
  // Samoa moved across the date line at the end of 29 December 2011: 30 December never
  // happened there.
  const test::ZoneScope zone("Pacific/Apia");
  const Site apia{-13.83, -171.73, "site.conf"};
  EXPECT_EQ(SunTimesOn(2011, 12, 30, apia, LocalUtcOffsetAt), SunTimes{});
  const SunTimes before = SunTimesOn(2011, 12, 29, apia, LocalUtcOffsetAt);
  const SunTimes after = SunTimesOn(2011, 12, 31, apia, LocalUtcOffsetAt);
  ASSERT_TRUE(before.sunrise && before.sunset && after.sunrise && after.sunset);
  // The same sun by the clock on both sides: the clock moved by a whole day.
  EXPECT_LE(std::abs(*after.sunrise - *before.sunrise), 120);
  EXPECT_LE(std::abs(*after.sunset - *before.sunset), 120);
}

TEST(SunTimes, AFixedOffsetShiftsTheClockTimesByTheOffset) {
  // The same instant read on two clocks an hour apart.
  const Site berlin{52.52, 13.40, "site.conf"};
  const SunTimes utc1 = SunTimesOn(2027, 4, 14, berlin, [](int64_t) { return 3600; });
  const SunTimes utc2 = SunTimesOn(2027, 4, 14, berlin, [](int64_t) { return 7200; });
  ASSERT_TRUE(utc1.sunrise && utc1.sunset && utc2.sunrise && utc2.sunset);
  // The local dates differ by an hour of UTC too, so the sun moved a little: within a minute.
  EXPECT_LE(std::abs(*utc2.sunrise - *utc1.sunrise - 3600), 60);
  EXPECT_LE(std::abs(*utc2.sunset - *utc1.sunset - 3600), 60);
}

TEST(LocalUtcOffset, FollowsTheZoneAndItsSummerTime) {
  struct Case {
    const char* zone;
    int64_t utc;
    int32_t offset;
  };
  // clang-format off
  const Case cases[] = {
      {"Europe/Berlin",      1800000000,   3600},  // 2027-01-15 08:00 UTC
      {"Pacific/Auckland",   1800000000,  46800},
      {"America/Anchorage",  1800000000, -32400},
      {"UTC",                1800000000,      0},
      {"Europe/Berlin",      1815652800,   7200},  // 2027-07-15 12:00 UTC
      {"Pacific/Auckland",   1815652800,  43200},
      {"America/Anchorage",  1815652800, -28800},
      {"Europe/Berlin",      1806195599,   3600},  // the second before 2027-03-28 01:00 UTC
      {"Europe/Berlin",      1806195600,   7200},  // the change to summer time
  };
  // clang-format on
  for (const Case& c : cases) {
    const test::ZoneScope zone(c.zone);
    EXPECT_EQ(LocalUtcOffsetAt(c.utc), c.offset) << c.zone;
  }
}

}  // namespace
}  // namespace korvel
