#include "platform/iso_time.h"

#include <cstdio>

namespace korvel {

std::string IsoLocalText(int year, int month, int day, int hour, int minute, int second,
                         int offsetMinutes, int millisecond) {
  const int away = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char fraction[8] = "";
  if (millisecond != kNoMilliseconds)
    std::snprintf(fraction, sizeof fraction, ".%03d", millisecond % 1000);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s%c%02d:%02d", year, month, day,
                hour, minute, second, fraction, offsetMinutes < 0 ? '-' : '+', away / 60 % 100,
                away % 60);
  return buf;
}

std::string IsoLocalText(const std::tm& local, int millisecond) {
  return IsoLocalText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(local.tm_gmtoff / 60),
                      millisecond);
}

std::optional<std::string> IsoLocalTextAt(int year, int month, int day, int secondOfDay) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = secondOfDay / 3600;
  t.tm_min = secondOfDay / 60 % 60;
  t.tm_sec = secondOfDay % 60;
  t.tm_isdst = -1;  // daylight saving as the zone has it on that day
  if (std::mktime(&t) == static_cast<std::time_t>(-1)) return std::nullopt;
  return IsoLocalText(t);
}

}  // namespace korvel
