// The site's position: site.conf's good and faulty texts, the reference points read from a
// zone1970.tab text, and LoadSite on a scratch directory standing in for the system's zone
// files (site.conf present, faulty, unreadable, absent with a zone from TZ, /etc/localtime or
// /etc/timezone, and absent with no zone to be found).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "calendar/site.h"
#include "fakes/temp_dir.h"

namespace korvel {
namespace {

using test::TempDir;

// The text mixes CRLF and LF line ends, puts spaces and tabs around keys, values and the "=", and
// indents one of its comments. The parser has to strip all of that before it compares a key or
// reads a number.
TEST(SiteConfigParse, BothKeysWithCommentsBlankLinesCrLfAndAByteOrderMark) {
  const SiteParse p = ParseSiteConfig(
      "\xEF\xBB\xBF# the shop\r\n"
      "\r\n"
      "  latitude =  52.52 \r\n"
      "\t# an indented comment\n"
      "longitude\t=\t-13.40");  // no line end at the end of the file
  ASSERT_TRUE(p.ok) << "line " << p.line << ": " << p.problem;
  EXPECT_DOUBLE_EQ(p.site.latitude, 52.52);
  EXPECT_DOUBLE_EQ(p.site.longitude, -13.40);
  // ParseSiteConfig is handed text and no path, so the name in `from` is the parser's own.
  // LoadSite's message about the position is built around the same name.
  EXPECT_EQ(p.site.from, "site.conf");
}

// Both limits belong to their range: 90 and -90, 180 and -180 are accepted. A plus sign, a number
// without a digit before the point, and the keys in either order are accepted too.
TEST(SiteConfigParse, TheEdgesOfTheRangesAndTheirSigns) {
  struct Case {
    const char* text;
    double latitude, longitude;
  };
  // clang-format off
  const Case cases[] = {
      {"latitude = 90\nlongitude = 180\n",     90,    180},
      {"latitude = -90\nlongitude = -180\n",  -90,   -180},
      {"latitude = +0.5\nlongitude = .25\n",    0.5,  0.25},
      {"longitude = 0\nlatitude = -0.0\n",      0,      0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const SiteParse p = ParseSiteConfig(c.text);
    ASSERT_TRUE(p.ok) << c.text << p.problem;
    // EXPECT_DOUBLE_EQ holds 0.0 and -0.0 equal, so the last row passes whichever sign of zero the
    // parser keeps.
    EXPECT_DOUBLE_EQ(p.site.latitude, c.latitude) << c.text;
    EXPECT_DOUBLE_EQ(p.site.longitude, c.longitude) << c.text;
  }
}

TEST(SiteConfigParse, TheFirstFaultWithItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* problem;
  };
  // clang-format off
  const Case cases[] = {
      {"latitude = 52.52\n",                       0, "longitude is missing (longitude = degrees east, negative for west)"},
      {"# only a comment\nlongitude = 13.4\n",     0, "latitude is missing (latitude = degrees north, negative for south)"},
      {"",                                         0, "latitude is missing (latitude = degrees north, negative for south)"},
      {"latitude = 90.01\nlongitude = 1\n",        1, "latitude \"90.01\" is not from -90 to 90"},
      {"latitude = 1\nlongitude = -180.5\n",       2, "longitude \"-180.5\" is not from -180 to 180"},
      {"latitude = 52,52\nlongitude = 1\n",        1, "latitude \"52,52\" is not a number of degrees such as 52.52"},
      {"latitude = 1\nlongitude = 1e2\n",          2, "longitude \"1e2\" is not a number of degrees such as 13.40"},
      {"latitude = 52.5 N\nlongitude = 1\n",       1, "latitude \"52.5 N\" is not a number of degrees such as 52.52"},
      {"latitude = nan\nlongitude = 1\n",          1, "latitude \"nan\" is not a number of degrees such as 52.52"},
      {"latitude = -\nlongitude = 1\n",            1, "latitude \"-\" is not a number of degrees such as 52.52"},
      {"latitude =\nlongitude = 1\n",              1, "latitude has no value"},
      {"\nlatitude = 1\nlatitude = 2\n",           3, "latitude is given twice (first on line 2)"},
      {"lat = 52\n",                               1, "unknown key \"lat\" (the keys are latitude, longitude)"},
      {"latitude 52.52\n",                         1, "expected \"key = value\""},
      {"latitude = 1\r\n = 2\r\n",                 2, "there is no key before the \"=\""},
  };
  // clang-format on
  for (const Case& c : cases) {
    const SiteParse p = ParseSiteConfig(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(p.line, c.line) << c.text;
    // The text carries no line number for the fault itself; LoadSite puts the path and the line in
    // front of it. A change of wording here therefore changes what LoadSite reports too.
    EXPECT_EQ(p.problem, c.problem) << c.text;
  }
}

// A few lines as zone1970.tab writes them: comments, both coordinate forms, a comment column.
const char kZoneTab[] =
    "# tzdb timezone descriptions\n"
    "#\n"
    "#codes\tcoordinates\tTZ\tcomments\n"
    "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)\n"
    "DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
    "NZ,AQ\t-3652+17446\tPacific/Auckland\tNew Zealand time\n"
    "US\t+611305-1495401\tAmerica/Anchorage\tAlaska (most areas)\n"
    "WS\t-1350-17144\tPacific/Apia\r\n"
    "XX\t+5230\tBroken/NoLongitude\n"
    "XX\t+9130+00000\tBroken/TooFarNorth\n";

// Coordinates are degrees and minutes, or degrees, minutes and seconds, run together after a sign:
// +5230+01322 is 52 + 30/60 = 52.5 and 13 + 22/60 = 13.3667, shown as 13.37. The sign covers the
// whole value, so -3652 is -(36 + 52/60) = -36.87, not -36 + 0.87. The Apia row has no comment
// column and ends in CRLF, so the carriage return must not become part of the zone's name.
TEST(SiteFromZone, TheReferencePointOfEachListedZone) {
  struct Case {
    const char* zone;
    double latitude, longitude;
    // The label rounds to two decimals and gives the sign as a letter, N or S and E or W, while
    // the numbers in the site keep their full precision.
    const char* from;
  };
  // clang-format off
  const Case cases[] = {
      {"Europe/Berlin",                   52.5,                13 + 22 / 60.0,               "Europe/Berlin's reference point 52.50 N 13.37 E"},
      {"Pacific/Auckland",               -(36 + 52 / 60.0),    174 + 46 / 60.0,              "Pacific/Auckland's reference point 36.87 S 174.77 E"},
      {"America/Anchorage",               61 + 13 / 60.0 + 5 / 3600.0, -(149 + 54 / 60.0 + 1 / 3600.0), "America/Anchorage's reference point 61.22 N 149.90 W"},
      {"Pacific/Apia",                   -(13 + 50 / 60.0),   -(171 + 44 / 60.0),            "Pacific/Apia's reference point 13.83 S 171.73 W"},
      {"America/Argentina/Buenos_Aires", -(34 + 36 / 60.0),   -(58 + 27 / 60.0),             "America/Argentina/Buenos_Aires's reference point 34.60 S 58.45 W"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::optional<Site> s = SiteFromZone(c.zone, kZoneTab);
    ASSERT_TRUE(s) << c.zone;
    // The tolerance leaves room for rounding when minutes and seconds are added up in another
    // order. It is still far finer than one second of arc, about 0.00028 degrees.
    EXPECT_NEAR(s->latitude, c.latitude, 1e-9) << c.zone;
    EXPECT_NEAR(s->longitude, c.longitude, 1e-9) << c.zone;
    EXPECT_EQ(s->from, c.from);
  }
}

// A name has to match the whole zone column: the start of a name, its last part, a country code
// and a comment's text all find nothing. The two Broken rows are listed, but one lacks a longitude
// and the other's +9130 is 91.5 degrees, beyond the pole.
TEST(SiteFromZone, NothingForAZoneNotListedOrWithCoordinatesThatCannotBeRead) {
  for (const char* zone : {"Etc/UTC", "Europe/Berl", "Berlin", "", "most of Germany", "DE",
                           "Broken/NoLongitude", "Broken/TooFarNorth"})
    EXPECT_FALSE(SiteFromZone(zone, kZoneTab)) << zone;
}

// A scratch directory with korvel.ini's directory and a stand-in for the system's zone files.
class LoadSiteTest : public ::testing::Test {
 protected:
  // All paths in `sources` lead into the scratch directory, so the zone set on the machine running
  // the tests has no effect. `tz` is left unset, which LoadSite tells apart from an empty string:
  // unset makes it look at localtime and the timezone file, empty means UTC.
  LoadSiteTest() {
    std::filesystem::create_directories(dir.File("program"));
    std::filesystem::create_directories(dir.File("zoneinfo/Europe"));
    dir.Write("zoneinfo/zone1970.tab", kZoneTab);
    // Oslo is missing from kZoneTab, so a position for it can only have come from this second
    // table.
    dir.Write("zoneinfo/zone.tab", "NO\t+5955+01045\tEurope/Oslo\n");
    // Just the four letters a compiled zone file begins with. Positions come from the tables, so
    // the file serves as a target for links and paths.
    dir.Write("zoneinfo/Europe/Berlin", "TZif");
    sources.localtime = dir.File("localtime");  // absent unless a test makes it
    sources.timezoneFile = dir.File("timezone");
    sources.zoneinfo = dir.File("zoneinfo");
  }
  // The directory handed to LoadSite, in which it looks for site.conf.
  std::string Program() const { return dir.File("program"); }

  TempDir dir;
  ZoneSources sources;
};

TEST_F(LoadSiteTest, SiteConfIsUsedAndSaid) {
  dir.Write("program/site.conf", "latitude = 69.65\nlongitude = 18.96\n");
  sources.tz = "Europe/Berlin";  // a zone with a point, which site.conf overrides
  const SiteLoad load = LoadSite(Program(), sources);
  ASSERT_TRUE(load.site);
  EXPECT_DOUBLE_EQ(load.site->latitude, 69.65);
  EXPECT_DOUBLE_EQ(load.site->longitude, 18.96);
  EXPECT_EQ(load.site->from, "site.conf");
  EXPECT_EQ(load.said, "sun times use site.conf's position 69.65 N 18.96 E");
  // A position found comes with `said` filled and `problem` empty; a faulty site.conf gives the
  // reverse, with no site.
  EXPECT_EQ(load.problem, "");
}

TEST_F(LoadSiteTest, AFaultySiteConfGivesNoPositionAndNamesTheLine) {
  dir.Write("program/site.conf", "latitude = 52.52\nlongitude = 213.4\n");
  sources.tz = "Europe/Berlin";  // never a silent fall back to the zone's point
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  EXPECT_TRUE(load.said.empty());
  ASSERT_FALSE(load.site);
  EXPECT_EQ(load.problem, Program() +
                              "/site.conf line 2: longitude \"213.4\" is not from -180 to "
                              "180; sun times have no position until it is mended");
}

TEST_F(LoadSiteTest, ASiteConfWithAKeyMissingNamesTheFile) {
  dir.Write("program/site.conf", "latitude = 52.52\n");
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_EQ(load.problem, Program() +
                              "/site.conf: longitude is missing (longitude = degrees east, "
                              "negative for west); sun times have no position until it is "
                              "mended");
}

// A site.conf that exists but cannot be read counts as faulty, not as absent, so the zone in TZ is
// not used in its place. A directory fails to read as a file even for root, whom permission bits
// would not stop.
TEST_F(LoadSiteTest, ASiteConfThatCannotBeReadGivesNoPosition) {
  std::filesystem::create_directories(dir.File("program/site.conf"));  // a directory
  sources.tz = "Europe/Berlin";
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_EQ(load.problem, Program() +
                              "/site.conf cannot be read (it is a directory, not a file); "
                              "sun times have no position until it is mended");
}

TEST_F(LoadSiteTest, ASiteConfLargerThan64KiBIsRefused) {
  // The padding is one long comment after two valid lines, so the size is the sole reason to
  // refuse: 27 + 65536 = 65563 bytes, over the limit of 65536.
  dir.Write("program/site.conf", "latitude = 1\nlongitude = 1\n" + std::string(65536, '#'));
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_NE(load.problem.find("larger than 64 KiB"), std::string::npos) << load.problem;
}

// The three spellings TZ may take, a name, a name after a colon and a full path below the zoneinfo
// directory, all come down to the same zone name, which is what the table is searched for.
TEST_F(LoadSiteTest, WithoutSiteConfTheZoneOfTzGivesItsPoint) {
  for (const std::string& tz : {std::string("Europe/Berlin"), std::string(":Europe/Berlin"),
                                dir.File("zoneinfo/Europe/Berlin")}) {
    sources.tz = tz;
    const SiteLoad load = LoadSite(Program(), sources);
    ASSERT_TRUE(load.site) << tz;
    EXPECT_DOUBLE_EQ(load.site->latitude, 52.5);
    EXPECT_EQ(load.site->from, "Europe/Berlin's reference point 52.50 N 13.37 E");
    EXPECT_EQ(load.said,
              "sun times use Europe/Berlin's reference point 52.50 N 13.37 E; write site.conf "
              "for your own");
    EXPECT_EQ(load.problem, "");
  }
}

// Oslo's +5955+01045 gives 59 + 55/60 = 59.92 and 10.75. Longyearbyen is in neither table, so its
// link is followed to Europe/Berlin and that point is used, while the text keeps the name that was
// asked for.
TEST_F(LoadSiteTest, AZoneOnlyInZoneTabAndAZoneThatLinksToAListedOne) {
  sources.tz = "Europe/Oslo";  // listed in zone.tab only
  SiteLoad load = LoadSite(Program(), sources);
  ASSERT_TRUE(load.site);
  EXPECT_EQ(load.site->from, "Europe/Oslo's reference point 59.92 N 10.75 E");

  std::filesystem::create_directories(dir.File("zoneinfo/Arctic"));
  // A relative target is resolved from the link's own directory, zoneinfo/Arctic, and so reaches
  // zoneinfo/Europe/Berlin.
  std::filesystem::create_symlink("../Europe/Berlin", dir.File("zoneinfo/Arctic/Longyearbyen"));
  sources.tz = "Arctic/Longyearbyen";
  load = LoadSite(Program(), sources);
  ASSERT_TRUE(load.site);
  EXPECT_DOUBLE_EQ(load.site->latitude, 52.5);
  EXPECT_EQ(load.site->from, "Arctic/Longyearbyen's reference point 52.50 N 13.37 E");
}

// The zone's name is read from the link's target, as the part of the path below the zoneinfo
// directory. The two sources name different zones, so the result shows which one won.
TEST_F(LoadSiteTest, WithoutTzTheZoneThatLocaltimeLinksToComesBeforeEtcTimezone) {
  std::filesystem::create_symlink(dir.File("zoneinfo/Europe/Berlin"), dir.File("localtime"));
  dir.Write("timezone", "Pacific/Auckland\n");
  const SiteLoad load = LoadSite(Program(), sources);
  ASSERT_TRUE(load.site);
  EXPECT_EQ(load.site->from, "Europe/Berlin's reference point 52.50 N 13.37 E");
}

// A plain file at localtime holds no name to read, so the search moves on to the timezone file,
// whose line end has to be dropped. The scratch zoneinfo has no Pacific/Auckland file; the row in
// the table is enough.
TEST_F(LoadSiteTest, WithoutTzAndALinkEtcTimezoneNamesTheZone) {
  dir.Write("localtime", "TZif");  // a copy of a zone file, not a link
  dir.Write("timezone", "Pacific/Auckland\n");
  const SiteLoad load = LoadSite(Program(), sources);
  ASSERT_TRUE(load.site);
  EXPECT_EQ(load.site->from, "Pacific/Auckland's reference point 36.87 S 174.77 E");
}

TEST_F(LoadSiteTest, AZoneWithoutAReferencePointIsSaid) {
  sources.tz = "Etc/UTC";
  SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_EQ(load.problem,
            "there is no site.conf, and the local time zone Etc/UTC (from TZ) "
            "has no reference point in " +
                dir.File("zoneinfo/zone1970.tab") +
                "; write site.conf beside korvel.ini (latitude = ..., "
                "longitude = ...) for sun times");

  sources.tz = "";  // an empty TZ is UTC
  load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_NE(load.problem.find("time zone UTC (from TZ)"), std::string::npos);
}

// The fixture leaves `tz` unset and creates neither localtime nor timezone, so each source of a
// name comes up empty.
TEST_F(LoadSiteTest, NoZoneNameAtAllIsSaid) {
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_NE(load.problem.find("the local time zone has no name"), std::string::npos)
      << load.problem;
}

// The zone.tab that remains does not list Berlin, and the message names the table that is gone.
// `rfind` with position 0 tests for a prefix, which leaves the system's reason in the brackets
// open.
TEST_F(LoadSiteTest, AZoneTableThatCannotBeReadIsSaid) {
  std::filesystem::remove(dir.File("zoneinfo/zone1970.tab"));
  sources.tz = "Europe/Berlin";
  const SiteLoad load = LoadSite(Program(), sources);
  EXPECT_FALSE(load.site);
  ASSERT_FALSE(load.site);
  EXPECT_EQ(load.problem.rfind(dir.File("zoneinfo/zone1970.tab") + " cannot be read (", 0), 0u)
      << load.problem;
}

// Needs tzdata installed with its zone1970.tab; without it the first assertion fails and prints
// the problem.
TEST(LoadSiteSystem, TheSystemsZoneTableGivesBerlinsPoint) {
  // The real /usr/share/zoneinfo (tzdata), the way the program reads it.
  ZoneSources sources = SystemZoneSources();
  // Replaces whatever zone the machine has set. The new temporary directory holds no site.conf, so
  // the zone decides.
  sources.tz = "Europe/Berlin";
  TempDir dir;
  const SiteLoad load = LoadSite(dir.path(), sources);
  ASSERT_TRUE(load.site) << load.problem;
  EXPECT_EQ(load.said,
            "sun times use Europe/Berlin's reference point 52.50 N 13.37 E; write site.conf for "
            "your own");
}

}  // namespace
}  // namespace korvel
