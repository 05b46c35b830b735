/*
 * Finds the latitude and longitude that sun times are computed for, and the words that tell the
 * user where they came from. LoadSite drives it: a site.conf that is present decides alone,
 * through ParseSiteConfig, and only a missing one leads on to the time zone. There LocalZoneName
 * yields a name, SiteFromZone looks it up in the text of a zone table, and LinkedZoneName offers a
 * second name when the first is not found. The parsers work on text alone and report failure by
 * their result, so just the loading functions touch files or the environment.
 */
#include "calendar/site.h"

#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/linux/error_text.h"
#include "platform/linux/files.h"
#include "textio/key_value.h"
#include "textio/textio.h"

namespace korvel {
namespace {

// Size limit for each zone table read; site.conf has its own, smaller one.
constexpr size_t kMaxZoneTabBytes = size_t{1024} * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as site.conf writes degrees: an optional sign, digits, and an optional
// decimal point with more digits ("52.52", "-0.5", "+13", ".5"). No exponent, no comma.
std::optional<double> DecimalDegrees(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // `digits` counts both sides of the point, so "5." and ".5" pass while "-" and "." fail. A scan
  // that stopped early, as at the comma of "52,52", leaves i short of the end and is refused too.
  if (digits == 0 || i != s.size() || digits > 20) return std::nullopt;
  std::string_view number = s;
  // std::from_chars takes a leading minus but no plus, so "+13" must be handed over as "13".
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  // std::from_chars ignores the locale, so the point is the decimal sign on every system.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// One ISO 6709 coordinate: a sign, then `degreeDigits` digits of degrees, two of minutes and
// optionally two of seconds.
std::optional<double> Iso6709(std::string_view s, size_t degreeDigits) {
  // The length alone tells whether seconds are present: 5 or 7 characters for two degree digits, 6
  // or 8 for three. It also guarantees that s[0] and the fixed offsets below exist.
  if (s.size() != degreeDigits + 3 && s.size() != degreeDigits + 5) return std::nullopt;
  if (s[0] != '+' && s[0] != '-') return std::nullopt;
  for (size_t i = 1; i < s.size(); ++i)
    if (!IsDigit(s[i])) return std::nullopt;
  auto number = [&](size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) n = n * 10 + (s[i] - '0');
    return n;
  };
  // The sign sits at index 0, so degrees start at 1. "+01322" with three degree digits gives 13
  // degrees and 22 minutes, about 13.37.
  const int degrees = number(1, degreeDigits);
  const int minutes = number(1 + degreeDigits, 2);
  const int seconds = s.size() == degreeDigits + 5 ? number(3 + degreeDigits, 2) : 0;
  if (minutes > 59 || seconds > 59) return std::nullopt;
  const double value = degrees + minutes / 60.0 + seconds / 3600.0;
  // The sign is applied to the finished sum, since the degrees may be zero: "-0030" is -0.5.
  return s[0] == '-' ? -value : value;
}

// The zone name in a path that lies under a zoneinfo directory ("/usr/share/zoneinfo/
// Europe/Berlin", "../usr/share/zoneinfo/posix/Europe/Berlin"); "" when there is none.
std::string ZoneNameInPath(std::string_view path) {
  constexpr std::string_view kMark = "zoneinfo/";
  // The last mark counts, so directories before it cannot become part of the name.
  const size_t at = path.rfind(kMark);
  if (at == std::string_view::npos) return {};
  std::string_view name = path.substr(at + kMark.size());
  // These subtrees repeat the zone names under a prefix that the tables do not carry, so it has to
  // go before a lookup.
  for (std::string_view prefix : {std::string_view("posix/"), std::string_view("right/")})
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
  return std::string(name);
}

// The name TZ gives: ":Europe/Berlin" and "/usr/share/zoneinfo/Europe/Berlin" name
// Europe/Berlin; an empty TZ is UTC; anything else is taken as written.
std::string ZoneNameOfTz(std::string_view tz) {
  if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
  if (tz.empty()) return "UTC";
  // An absolute path without a zoneinfo directory in it falls through and is returned as written.
  if (tz.front() == '/') {
    std::string name = ZoneNameInPath(tz);
    if (!name.empty()) return name;
  }
  return std::string(tz);
}

// The name of the zone the system's local time follows, with the place it came from for the
// messages; an empty name when none is found.
struct ZoneName {
  std::string name;
  std::string from;  // "TZ", "/etc/localtime", "/etc/timezone"
};

ZoneName LocalZoneName(const ZoneSources& sources) {
  // A TZ that is set settles the name, even when it is empty (UTC) or unknown to the tables; the
  // two files are not consulted then.
  if (sources.tz) return {ZoneNameOfTz(*sources.tz), "TZ"};
  std::error_code ec;
  // Reads one link only and does not follow a chain. It sets ec when the file is missing or is no
  // symbolic link, and the search then goes on to timezoneFile.
  const std::filesystem::path target = std::filesystem::read_symlink(sources.localtime, ec);
  if (!ec) {
    const std::string name = ZoneNameInPath(target.string());
    if (!name.empty()) return {name, sources.localtime};
  }
  const SmallFileText f = ReadSmallFileText(sources.timezoneFile, 4096);
  if (f.outcome == SmallFileText::kRead) {
    std::string_view first(f.bytes);
    // Only the first line counts. Without a newline, find gives npos and substr keeps the whole
    // text.
    first = TrimmedBlanks(first.substr(0, first.find('\n')));
    if (!first.empty()) return {std::string(first), sources.timezoneFile};
  }
  return {};
}

// The name that zoneinfo's file for `name` links to, when it is a symbolic link to another
// zone there ("US/Eastern" -> "America/New_York"); "" otherwise.
std::string LinkedZoneName(const std::string& zoneinfo, const std::string& name) {
  namespace fs = std::filesystem;
  // Joining an absolute name to a path would replace the zoneinfo part, and ".." could climb out
  // of it, so neither is looked up.
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return {};
  const fs::path file = fs::path(zoneinfo) / name;
  std::error_code ec;
  fs::path target = fs::read_symlink(file, ec);
  if (ec) return {};
  // A relative link counts from the directory that holds it. For US/Eastern, "../America/New_York"
  // becomes zoneinfo/US/../America/New_York, which normalizes to zoneinfo/America/New_York and so
  // yields America/New_York.
  if (target.is_relative()) target = file.parent_path() / target;
  const fs::path relative = target.lexically_normal().lexically_relative(fs::path(zoneinfo));
  std::string text = relative.string();
  // A target outside zoneinfo comes out as a path starting with "..", and is no zone name.
  if (text.empty() || text.substr(0, 2) == "..") return {};
  return text;
}

}  // namespace

std::string PositionText(double latitude, double longitude) {
  char text[64];
  // The letter carries the sign, so the numbers are printed without it: -0.5 as a latitude reads
  // "0.50 S".
  std::snprintf(text, sizeof text, "%.2f %c %.2f %c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                std::fabs(longitude), longitude < 0 ? 'W' : 'E');
  return text;
}

// Stops at the first faulty line; missing keys are looked for only after all lines have passed.
// After a fault, `site` may already hold one of the two values, so callers must test `ok` before
// using it.
SiteParse ParseSiteConfig(std::string_view text) {
  SiteParse out;
  auto fail = [&](int line, std::string problem) {
    out.ok = false;
    out.line = line;
    out.problem = std::move(problem);
    return out;
  };

  // The line where each key was first seen, with 0 for not yet. This serves both the "given twice"
  // message and the check for missing keys.
  int latitudeLine = 0, longitudeLine = 0;
  for (const KeyValueLine& l : KeyValueLines(text)) {
    const int line = l.line;
    if (std::optional<std::string> shape = ShapeProblem(l)) return fail(line, std::move(*shape));
    const std::string_view key = l.key;
    const std::string_view value = l.value;
    const bool isLatitude = key == "latitude";
    if (!isLatitude && key != "longitude")
      return fail(line,
                  "unknown key " + QuotedForMessage(key) + " (the keys are latitude, longitude)");
    // A reference, so that setting `seen` below marks the right key.
    int& seen = isLatitude ? latitudeLine : longitudeLine;
    if (seen != 0)
      return fail(
          line, std::string(key) + " is given twice (first on line " + std::to_string(seen) + ")");
    seen = line;
    if (value.empty()) return fail(line, std::string(key) + " has no value");

    const double limit = isLatitude ? 90 : 180;
    const std::optional<double> degrees = DecimalDegrees(value);
    if (!degrees)
      return fail(line, std::string(key) + " " + QuotedForMessage(value) +
                            " is not a number of degrees such as " +
                            (isLatitude ? "52.52" : "13.40"));
    // The limits themselves are allowed: 90 and -180 pass.
    if (*degrees < -limit || *degrees > limit)
      return fail(line, std::string(key) + " " + QuotedForMessage(value) + " is not from " +
                            (isLatitude ? "-90 to 90" : "-180 to 180"));
    (isLatitude ? out.site.latitude : out.site.longitude) = *degrees;
  }
  if (latitudeLine == 0)
    return fail(0, "latitude is missing (latitude = degrees north, negative for south)");
  if (longitudeLine == 0)
    return fail(0, "longitude is missing (longitude = degrees east, negative for west)");
  out.ok = true;
  out.site.from = "site.conf";
  return out;
}

// The first row whose name matches exactly, case included, decides: if its coordinates cannot be
// read, the later rows are not tried.
std::optional<Site> SiteFromZone(std::string_view zoneName, std::string_view zoneTabText) {
  if (zoneName.empty()) return std::nullopt;
  while (!zoneTabText.empty()) {
    const size_t end = zoneTabText.find('\n');
    std::string_view line = zoneTabText.substr(0, end);
    // The line is cut off before any `continue`, so every pass shortens the text and the loop
    // ends, also when the last line has no newline.
    zoneTabText.remove_prefix(end == std::string_view::npos ? zoneTabText.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // countries <tab> coordinates <tab> zone [<tab> comments]
    const size_t tab1 = line.find('\t');
    // Rows with fewer than three columns are skipped, not treated as a fault of the table.
    if (tab1 == std::string_view::npos) continue;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const size_t tab3 = line.find('\t', tab2 + 1);
    const std::string_view name = line.substr(
        tab2 + 1, tab3 == std::string_view::npos ? std::string_view::npos : tab3 - tab2 - 1);
    if (name != zoneName) continue;
    const std::string_view coordinates = line.substr(tab1 + 1, tab2 - tab1 - 1);
    // The longitude begins at the second sign.
    const size_t second = coordinates.find_first_of("+-", 1);
    // The search started at index 1 to pass over the latitude's own sign. In "+5230+01322" it
    // finds index 5, which splits the text into 52.50 north and 13.37 east.
    if (second == std::string_view::npos) return std::nullopt;
    const std::optional<double> latitude = Iso6709(coordinates.substr(0, second), 2);
    const std::optional<double> longitude = Iso6709(coordinates.substr(second), 3);
    // Iso6709 bounds only minutes and seconds, so degrees such as 95 or 200 are caught here.
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
      return std::nullopt;
    Site site;
    site.latitude = *latitude;
    site.longitude = *longitude;
    site.from = std::string(zoneName) + "'s reference point " + PositionText(*latitude, *longitude);
    return site;
  }
  return std::nullopt;
}

ZoneSources SystemZoneSources() {
  ZoneSources sources;
  // A TZ set to nothing still fills `tz` and so means UTC; only an unset one leaves it empty and
  // lets the files decide.
  if (const char* tz = getenv("TZ")) sources.tz = tz;
  return sources;
}

// Each return leaves either `site` with `said`, or `problem` alone.
SiteLoad LoadSite(const std::string& directory, const ZoneSources& zone) {
  SiteLoad out;
  // An empty directory means the current one; "/site.conf" would point at the root.
  const std::string path = directory.empty() ? "site.conf" : directory + "/site.conf";
  const char* mend = "; sun times have no position until it is mended";

  const SmallFileText conf = ReadSmallFileText(path, kMaxSiteConfigBytes);
  // Only a missing file leads on to the time zone. One that is there but unreadable, too large or
  // faulty ends the search with a problem.
  if (conf.outcome != SmallFileText::kMissing) {
    if (conf.outcome != SmallFileText::kRead) {
      out.problem = path + " cannot be read (" + conf.problem + ")" + mend;
      return out;
    }
    const SiteParse parse = ParseSiteConfig(conf.bytes);
    if (!parse.ok) {
      out.problem = path + (parse.line > 0 ? " line " + std::to_string(parse.line) : "") + ": " +
                    parse.problem + mend;
      return out;
    }
    out.site = parse.site;
    out.said = "sun times use site.conf's position " +
               PositionText(parse.site.latitude, parse.site.longitude);
    return out;
  }

  const std::string write =
      "; write site.conf beside korvel.ini (latitude = ..., longitude = ...) for sun times";
  const ZoneName local = LocalZoneName(zone);
  if (local.name.empty()) {
    out.problem =
        "there is no site.conf, and the local time zone has no name (TZ is "
        "not set, " +
        zone.localtime + " links to no zone and " + zone.timezoneFile + " names none)" + write;
    return out;
  }

  const std::string tab1970 = zone.zoneinfo + "/zone1970.tab";
  const SmallFileText tab = ReadSmallFileText(tab1970, kMaxZoneTabBytes);
  const SmallFileText older = ReadSmallFileText(zone.zoneinfo + "/zone.tab", kMaxZoneTabBytes);
  // Each name is tried in both tables before the next name gets its turn.
  auto lookUp = [&](const std::string& name) -> std::optional<Site> {
    if (std::optional<Site> s = SiteFromZone(name, tab.bytes)) return s;
    return SiteFromZone(name, older.bytes);
  };
  std::optional<Site> site = lookUp(local.name);
  if (!site) {
    // Reached only when neither table lists the local name, as can happen with an alias; the zone
    // its file links to may be listed.
    const std::string linked = LinkedZoneName(zone.zoneinfo, local.name);
    if (!linked.empty()) site = lookUp(linked);
  }
  if (!site) {
    // The outcome of reading zone1970.tab matters only now, since zone.tab may have given the
    // position without it. It chooses between blaming the table and blaming the zone's name.
    if (tab.outcome != SmallFileText::kRead)
      out.problem = tab1970 + " cannot be read (" + tab.problem + "), so the local time zone " +
                    local.name + " has no reference point" + write;
    else
      out.problem = "there is no site.conf, and the local time zone " + local.name + " (from " +
                    local.from + ") has no reference point in " + tab1970 + write;
    return out;
  }
  // The words name the zone as the system does, even when its point was found under the
  // zone it links to.
  site->from = local.name + "'s reference point " + PositionText(site->latitude, site->longitude);
  // Built before the move below, which empties site->from.
  out.said = "sun times use " + site->from + "; write site.conf for your own";
  out.site = std::move(site);
  return out;
}

}  // namespace korvel
