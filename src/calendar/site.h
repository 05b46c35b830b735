#pragma once
// The site's position on the earth, for sunrise and sunset: from site.conf beside korvel.ini
// when there is one, else the reference point of the local time zone in the system's
// time-zone table (zone1970.tab). A faulty site.conf gives no position at all, never the
// zone's: a user who wrote one wants it used, and is told what to mend.
//
// site.conf follows mqtt.conf's conventions: one `key = value` a line; blank lines and lines
// whose first non-blank character is `#` are skipped; CR LF and LF line ends both work, and a
// UTF-8 byte-order mark at the start is skipped. Both keys are required, each at most once:
//
//   latitude   decimal degrees, north positive, -90 to 90 (e.g. 52.52)
//   longitude  decimal degrees, east positive, -180 to 180 (e.g. 13.40)
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct Site {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  // Where the position came from, in plain words for korvel.log and korvel-check: "site.conf"
  // or "Europe/Berlin's reference point 52.50 N 13.37 E".
  std::string from;
  bool operator==(const Site&) const = default;
};

// A position in words: "52.50 N 13.37 E" (two decimals, the hemisphere as a letter).
std::string PositionText(double latitude, double longitude);

// The result of the pure parse: the site, or the first fault with its line (0 for a fault of
// the whole file, such as a missing key).
struct SiteParse {
  bool ok = false;
  Site site;  // from = "site.conf" when ok
  int line = 0;
  std::string problem;  // plain words
};

// Parses the text of site.conf.
SiteParse ParseSiteConfig(std::string_view text);

// The reference point of the zone `zoneName` in the text of zone1970.tab (or zone.tab, which
// has the same columns): the coordinates column, ISO 6709 +-DDMM+-DDDMM or +-DDMMSS+-DDDMMSS.
// Nothing when the zone is not listed or its coordinates cannot be read.
std::optional<Site> SiteFromZone(std::string_view zoneName, std::string_view zoneTabText);

// Where LoadSite looks for the local time zone. The defaults are the system's; tests point
// them at a scratch directory.
struct ZoneSources {
  std::optional<std::string> tz;  // the TZ variable, when it is set
  std::string localtime = "/etc/localtime";
  std::string timezoneFile = "/etc/timezone";
  std::string zoneinfo = "/usr/share/zoneinfo";  // holds zone1970.tab and zone.tab
};

// The system's sources, with TZ as the environment holds it now.
ZoneSources SystemZoneSources();

// The largest site.conf read; a larger one is refused.
constexpr size_t kMaxSiteConfigBytes = size_t{64} * 1024;

// What the program does with the site.
struct SiteLoad {
  std::optional<Site> site;  // nothing: no entry that needs a sun time can be resolved
  // When a site was found: one line to say once in korvel.log and korvel-check, e.g.
  // "sun times use Europe/Berlin's reference point 52.50 N 13.37 E; write site.conf for your
  // own".
  std::string said;
  // When none was found: why, a sentence naming the file (and line) and the fault.
  std::string problem;
};

// Reads site.conf in `directory` (the directory of korvel.ini) when it is there; else finds
// the local zone's name (TZ when set, else the zone /etc/localtime links to, else
// /etc/timezone) and looks it up in zone1970.tab, then in zone.tab, then under the name the
// zone's file links to. Only regular files are read (a pipe or device in their place is
// refused, never waited on).
SiteLoad LoadSite(const std::string& directory, const ZoneSources& zone = SystemZoneSources());

}  // namespace korvel
