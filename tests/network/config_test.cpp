// mqtt.conf: the parser's good and bad lines, the defaults, and the loader's files: no file is
// no network, a bad file is one message naming the line, the password file is refused when
// group or others may read it (the mode of the opened file, so a link to a private file
// works), and the password never appears in a message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/temp_dir.h"
#include "network/mqtt_config.h"

namespace korvel::mqtt {
namespace {

using test::TempDir;

// Two lines are enough: host and site have no default, and everything else checked here was filled
// in by the parser. No file is opened, since ParseMqttConfig works on text alone.
TEST(MqttConfigParse, TheSmallestFileGetsTheDefaults) {
  const MqttParse p = ParseMqttConfig("host = broker.lan\nsite = porch\n");
  ASSERT_TRUE(p.ok) << p.problem;
  EXPECT_EQ(p.config.host, "broker.lan");
  EXPECT_EQ(p.config.site, "porch");
  EXPECT_EQ(p.config.port, 1883);
  // This is the parser's own default, built from the site alone. LoadMqttConfig gives a longer
  // one, with a suffix for the installation, when the file sets no client_id.
  EXPECT_EQ(p.config.clientId, "korvel-porch");
  EXPECT_EQ(p.config.discoveryPrefix, "homeassistant");
  EXPECT_FALSE(p.config.commands);
  EXPECT_FALSE(p.config.tls());
  EXPECT_TRUE(p.config.user.empty());
  EXPECT_TRUE(p.config.passwordFile.empty());
}

// One text mixes the forms a hand-edited file can take: CR LF and bare LF ends, spaces and tabs
// around key and value, and a last line without an end. The byte order mark must not become part
// of the first line, or "#" would no longer start it and the comment would be read as a faulty
// setting.
TEST(MqttConfigParse, EveryKeyWithCommentsBlankLinesCrLfAndAByteOrderMark) {
  const std::string text =
      "\xEF\xBB\xBF# Korvel on the network\r\n"
      "\r\n"
      "host=10.0.0.2\r\n"
      "   port =  1884 \r\n"
      "\tsite\t=\tpump_house-2\r\n"
      "client_id = korvel pump #2\r\n"
      "  # an indented comment\n"
      "user = korvel\n"
      "password_file = secrets/mqtt pw#1\n"
      "ca_file = /etc/ssl/my ca.pem\n"
      "discovery_prefix = ha/discovery\n"
      "commands = on";  // no line end at the end of the file
  const MqttParse p = ParseMqttConfig(text);
  ASSERT_TRUE(p.ok) << "line " << p.line << ": " << p.problem;
  const MqttConfig& c = p.config;
  EXPECT_EQ(c.host, "10.0.0.2");
  EXPECT_EQ(c.port, 1884);
  EXPECT_EQ(c.site, "pump_house-2");
  EXPECT_EQ(c.clientId, "korvel pump #2");
  EXPECT_EQ(c.user, "korvel");
  EXPECT_EQ(c.passwordFile, "secrets/mqtt pw#1");  // '#' inside a value is kept
  EXPECT_EQ(c.passwordFileLine, 9);
  EXPECT_EQ(c.caFile, "/etc/ssl/my ca.pem");
  EXPECT_EQ(c.caFileLine, 10);
  EXPECT_TRUE(c.tls());
  EXPECT_EQ(c.discoveryPrefix, "ha/discovery");
  EXPECT_TRUE(c.commands);
}

// The default port depends on whether ca_file is present: 1883 without it, 8883 with it. A port in
// the file wins over both, as the 8884 row shows. 1 and 65535 are the ends of the accepted range.
TEST(MqttConfigParse, ThePortFollowsTlsUnlessGiven) {
  struct Row {
    std::string text;
    int port;
  } rows[] = {
      {"host = h\nsite = s\n", 1883},
      {"host = h\nsite = s\nca_file = ca.pem\n", 8883},
      {"host = h\nsite = s\nca_file = ca.pem\nport = 8884\n", 8884},
      {"port = 1\nhost = h\nsite = s\n", 1},
      {"port = 65535\nhost = h\nsite = s\n", 65535},
      {"host = h\nsite = s\ncommands = off\n", 1883},
  };
  for (const Row& r : rows) {
    const MqttParse p = ParseMqttConfig(r.text);
    ASSERT_TRUE(p.ok) << r.text << p.problem;
    EXPECT_EQ(p.config.port, r.port) << r.text;
  }
}

TEST(MqttConfigParse, BadLinesNameTheirLineAndTheFault) {
  struct Row {
    std::string text;
    int line;
    std::string problem;  // the whole problem text
  } rows[] = {
      {"host broker\n", 1, "expected \"key = value\""},
      {"host = h\n= porch\n", 2, "there is no key before the \"=\""},
      {"# c\n\nbrokr = h\n", 3,
       "unknown key \"brokr\" (the keys are host, port, site, client_id, user, password_file, "
       "ca_file, discovery_prefix, commands)"},
      {"Host = h\n", 1,
       "unknown key \"Host\" (the keys are host, port, site, client_id, user, password_file, "
       "ca_file, discovery_prefix, commands)"},
      {"host = h\nhost = i\n", 2, "host is given twice (first on line 1)"},
      {"host =\n", 1, "host has no value"},
      {"user =   \n", 1, "user has no value"},
      {"host = my broker\n", 1, "host \"my broker\" is not a host name or address"},
      {"host = h\"x\n", 1, "host \"h\"x\" is not a host name or address"},
      {"port = 0\n", 1, "port \"0\" is not a number from 1 to 65535"},
      {"port = 65536\n", 1, "port \"65536\" is not a number from 1 to 65535"},
      {"port = 18a3\n", 1, "port \"18a3\" is not a number from 1 to 65535"},
      {"port = -1\n", 1, "port \"-1\" is not a number from 1 to 65535"},
      {"port = +1883\n", 1, "port \"+1883\" is not a number from 1 to 65535"},
      {"port = 0000001883\n", 1, "port \"0000001883\" is not a number from 1 to 65535"},
      {"site = my site\n", 1, "site \"my site\" may hold only letters, digits, \"-\" and \"_\""},
      {"site = porch/1\n", 1, "site \"porch/1\" may hold only letters, digits, \"-\" and \"_\""},
      {"site = a+b\n", 1, "site \"a+b\" may hold only letters, digits, \"-\" and \"_\""},
      {"site = k\xC3\xBC"
       "che\n",
       1,
       "site \"k\xC3\xBC"
       "che\" may hold only letters, digits, \"-\" and \"_\""},
      {"commands = yes\n", 1, "commands \"yes\" must be on or off"},
      {"commands = ON\n", 1, "commands \"ON\" must be on or off"},
      {"discovery_prefix = ha/#\n", 1, "discovery_prefix \"ha/#\" holds a wildcard (+ or #)"},
      {"discovery_prefix = ha+\n", 1, "discovery_prefix \"ha+\" holds a wildcard (+ or #)"},
      {"discovery_prefix = /ha\n", 1, "discovery_prefix \"/ha\" has an empty topic level"},
      {"discovery_prefix = ha//x\n", 1, "discovery_prefix \"ha//x\" has an empty topic level"},
      {"discovery_prefix = ha/\n", 1, "discovery_prefix \"ha/\" has an empty topic level"},
      {"discovery_prefix = h\ta\n", 1, "discovery_prefix \"h?a\" holds a control character"},
      {"client_id = a\x01"
       "b\n",
       1, "client_id holds a control character"},
      {"site = s\n", 0, "host is missing (host = the broker's name or address)"},
      {"host = h\n", 0, "site is missing (site = a name for this Korvel in the topics)"},
      {"host = h\nsite = s\n\npassword_file = pw\n", 4, "password_file is given without user"},
      // The first fault is the one reported.
      {"host = h\nport = x\nbad line\n", 2, "port \"x\" is not a number from 1 to 65535"},
  };
  // The checks are EXPECT, so one wrong row does not hide the rows after it, and the row's text is
  // printed to tell which one failed.
  for (const Row& r : rows) {
    const MqttParse p = ParseMqttConfig(r.text);
    EXPECT_FALSE(p.ok) << r.text;
    EXPECT_EQ(p.line, r.line) << r.text;
    EXPECT_EQ(p.problem, r.problem) << r.text;
  }
}

TEST(MqttConfigParse, AValueShownInAMessageIsCutShortAndHasNoControlCharacters) {
  // The value is 102 characters long. The message keeps the first 40 and adds three dots, so the
  // tab near the end is cut away here and the next case has to cover control characters.
  const MqttParse p = ParseMqttConfig("host = " + std::string(100, 'a') + "\tb\n");
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(p.problem, "host \"" + std::string(40, 'a') + "...\" is not a host name or address");
  // ESC followed by "[2J" clears a terminal's screen. With ESC shown as "?", the rest is plain
  // text and the message can be printed without acting on the terminal.
  const MqttParse q = ParseMqttConfig("site = a\x1b[2Jb\n");
  ASSERT_FALSE(q.ok);
  EXPECT_EQ(q.problem, "site \"a?[2Jb\" may hold only letters, digits, \"-\" and \"_\"");
}

// Messages for known keys such as host and site quote the value, so an unknown key needs its own
// rule: only its name may appear. Otherwise a password under a mistyped or invented key would end
// up wherever the message is shown.
TEST(MqttConfigParse, TheValueOfAnUnknownKeyIsNeverShown) {
  // A password written straight into mqtt.conf is refused without being repeated.
  const MqttParse p = ParseMqttConfig("host = h\nsite = s\npassword = Hunter2-secret\n");
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(p.line, 3);
  // Only the beginning of the password is searched for, so a copy that was cut short would be
  // found too.
  EXPECT_EQ(p.problem.find("Hunter2"), std::string::npos) << p.problem;
}

// ----- The loader -----

std::string Conf(const TempDir& dir, const std::string& text) {
  // Returns the path, ready for LoadMqttConfig. Calling it again for the same directory gives the
  // file new text, as the client id test does.
  return dir.Write("mqtt.conf", text);
}

// The mode is set by chmod after writing, because a mode given when a file is created is reduced
// by the umask, and a row such as 0660 could then silently test something else.
std::string PrivateFile(const TempDir& dir, const std::string& name, const std::string& bytes,
                        mode_t mode) {
  const std::string path = dir.Write(name, bytes);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// An absent file is its own outcome with an empty problem, apart from kBad, so a caller can stay
// silent for an installation that never wanted the network.
TEST(MqttConfigLoad, NoFileMeansNoNetworkAndNothingToSay) {
  TempDir dir;
  const MqttConfigLoad l = LoadMqttConfig(dir / "mqtt.conf");
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kNoFile);
  EXPECT_EQ(l.problem, "");
  // Nor when the directory itself is missing.
  EXPECT_EQ(LoadMqttConfig(dir / "gone/mqtt.conf").outcome, MqttConfigLoad::Outcome::kNoFile);
}

TEST(MqttConfigLoad, AGoodFileWithItsPasswordAndCaFileBesideIt) {
  TempDir dir;
  // Only the first line is the password, and its CR goes with the line end. If the CR were kept,
  // the password would be "s3cret" plus one invisible character.
  PrivateFile(dir, "pw", "s3cret\r\nsecond line ignored\n", 0600);
  // A lone header line is enough here: the loader must be able to read the file, but does not
  // judge whether it holds a usable certificate.
  dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
  const std::string conf =
      Conf(dir, "host = h\nsite = s\nuser = korvel\npassword_file = pw\nca_file = ca.pem\n");
  const MqttConfigLoad l = LoadMqttConfig(conf);
  ASSERT_EQ(l.outcome, MqttConfigLoad::Outcome::kOk) << l.problem;
  EXPECT_EQ(l.config.password, "s3cret");
  EXPECT_EQ(l.config.caFile, dir / "ca.pem");  // made absolute, beside mqtt.conf
  EXPECT_EQ(l.config.port, 8883);
  EXPECT_EQ(l.problem, "");
}

// Without client_id every installation has its own: korvel-<site>- and 12 hex digits from the
// machine id and the directory, the same every time for one installation.
TEST(MqttConfigLoad, TheDefaultClientIdIsTheInstallationsOwn) {
  const std::string a = InstallationClientId("shop", "4f3c2a", "/home/ann/korvel");
  EXPECT_EQ(a.rfind("korvel-shop-", 0), 0u) << a;
  // ASSERT, because the next line cuts at 12, the length of "korvel-shop-". On a shorter id substr
  // would throw instead of giving a clear failure. A right id has 12 + 12 = 24 characters.
  ASSERT_EQ(a.size(), std::string("korvel-shop-").size() + 12);
  for (char c : a.substr(12)) EXPECT_NE(std::string("0123456789abcdef").find(c), std::string::npos);
  EXPECT_EQ(InstallationClientId("shop", "4f3c2a", "/home/ann/korvel"), a);
  EXPECT_NE(InstallationClientId("shop", "4f3c2b", "/home/ann/korvel"), a);  // another machine
  EXPECT_NE(InstallationClientId("shop", "4f3c2a", "/home/bob/korvel"), a);  // another directory
  // Joined without a boundary, both pairs give "4f3c2a/home/ann/korvel". The ids must still
  // differ, so the machine id and the directory have to be kept apart in what the digits are made
  // from.
  EXPECT_NE(InstallationClientId("shop", "4f3c2a/", "home/ann/korvel"), a);

  // Same machine and same text, so the directory is the only thing that can make the two ids
  // differ.
  TempDir one, two;
  Conf(one, "host = h\nsite = shop\n");
  Conf(two, "host = h\nsite = shop\n");
  const MqttConfigLoad l1 = LoadMqttConfig(one / "mqtt.conf");
  const MqttConfigLoad l2 = LoadMqttConfig(two / "mqtt.conf");
  ASSERT_EQ(l1.outcome, MqttConfigLoad::Outcome::kOk) << l1.problem;
  EXPECT_EQ(l1.config.clientId.rfind("korvel-shop-", 0), 0u) << l1.config.clientId;
  EXPECT_NE(l1.config.clientId, l2.config.clientId);
  EXPECT_EQ(LoadMqttConfig(one / "mqtt.conf").config.clientId, l1.config.clientId);
  // Given, it is used as written.
  Conf(one, "host = h\nsite = shop\nclient_id = shop-timer\n");
  EXPECT_EQ(LoadMqttConfig(one / "mqtt.conf").config.clientId, "shop-timer");
}

TEST(MqttConfigLoad, ABadFileIsOneMessageNamingTheFileAndTheLine) {
  TempDir dir;
  const std::string conf = Conf(dir, "# x\nhost = h\nsite = s\nbrokr = b\n");
  const MqttConfigLoad l = LoadMqttConfig(conf);
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad);
  EXPECT_EQ(l.problem, conf +
                           " line 4: unknown key \"brokr\" (the keys are host, port, site, "
                           "client_id, user, password_file, ca_file, discovery_prefix, commands)."
                           " Korvel goes on without the network.");
  EXPECT_EQ(l.config, MqttConfig{});  // nothing of a bad file is used
}

TEST(MqttConfigLoad, OnlyARegularFileOfBoundedSizeIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir / "mqtt.conf");
  MqttConfigLoad l = LoadMqttConfig(dir / "mqtt.conf");
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad);
  EXPECT_EQ(l.problem, dir / "mqtt.conf" +
                           ": cannot be read (it is not a regular file). Korvel goes on without "
                           "the network.");

  TempDir fifoDir;
  // Opening a FIFO for reading normally blocks until a writer comes. If the loader lost its guard,
  // this test would hang rather than fail.
  ASSERT_EQ(mkfifo((fifoDir / "mqtt.conf").c_str(), 0600), 0);  // no writer: would wait forever
  l = LoadMqttConfig(fifoDir / "mqtt.conf");
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad);
  EXPECT_NE(l.problem.find("it is not a regular file"), std::string::npos) << l.problem;

  TempDir bigDir;
  // The filler is one long comment line, which the parser would accept, so only the size can cause
  // the refusal: 18 + 65536 + 1 = 65555 bytes, against a limit of 65536.
  const std::string big = Conf(bigDir, "host = h\nsite = s\n" + std::string(65536, '#') + "\n");
  l = LoadMqttConfig(big);
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad);
  EXPECT_NE(l.problem.find("it is larger than 64 KiB"), std::string::npos) << l.problem;
}

// Only the read bits of group and others (0044) decide. 0620 and 0602 pass because they grant
// writing alone, while 0640 and 0604 each have one read bit and are refused.
TEST(MqttConfigLoad, APasswordFileGroupOrOthersMayReadIsRefused) {
  const std::string secret = "Zq-secret-77";
  struct Row {
    mode_t mode;
    bool ok;
    std::string shown;  // the mode in the message
  } rows[] = {
      {0600, true, ""},      {0400, true, ""},      {0700, true, ""},      {0620, true, ""},
      {0602, true, ""},      {0640, false, "0640"}, {0604, false, "0604"}, {0644, false, "0644"},
      {0660, false, "0660"}, {0444, false, "0444"},
  };
  for (const Row& r : rows) {
    // A new directory for each row, so that no row meets a password file or mode left by the one
    // before.
    TempDir dir;
    PrivateFile(dir, "pw", secret + "\n", r.mode);
    const MqttConfigLoad l =
        LoadMqttConfig(Conf(dir, "host = h\nsite = s\nuser = u\n\npassword_file = pw\n"));
    if (r.ok) {
      EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kOk) << std::oct << r.mode << " " << l.problem;
      EXPECT_EQ(l.config.password, secret);
      continue;
    }
    EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad) << std::oct << r.mode;
    EXPECT_EQ(l.problem, dir / "mqtt.conf" + " line 5: the password file " + dir / "pw" +
                             " is refused: group or others may read it (mode " + r.shown +
                             "); let only its owner read it (chmod 600). Korvel goes on without "
                             "the network.");
    EXPECT_EQ(l.problem.find(secret), std::string::npos);
    EXPECT_EQ(l.config.password, "");
  }
}

TEST(MqttConfigLoad, TheModeIsThatOfTheFileOpenedNotOfALinkToIt) {
  TempDir dir;
  PrivateFile(dir, "private", "pw1\n", 0600);
  PrivateFile(dir, "public", "pw2\n", 0644);
  // The target is relative, so it is resolved from the link's own directory. Judging the link's
  // mode would refuse this one, since 0777 includes the read bits of group and others.
  std::filesystem::create_symlink("private", dir / "to-private");  // the link itself is 0777
  std::filesystem::create_symlink("public", dir / "to-public");
  EXPECT_EQ(ReadPasswordFile(dir / "to-private").password, "pw1");
  const PasswordRead pub = ReadPasswordFile(dir / "to-public");
  EXPECT_FALSE(pub.ok);
  // Being refused is not proof enough, as the link's 0777 would be refused too. The mode in the
  // message shows that the target was examined.
  EXPECT_NE(pub.problem.find("mode 0644"), std::string::npos) << pub.problem;
}

TEST(MqttConfigLoad, PasswordFileFaultsNeverShowItsContent) {
  TempDir dir;
  PrivateFile(dir, "empty", "", 0600);
  PrivateFile(dir, "blank-first", "\nZq-secret-77\n", 0600);
  // 4097 bytes is one more than 4 KiB, the smallest size that must be refused.
  PrivateFile(dir, "huge", std::string(4097, 'Z'), 0600);
  std::filesystem::create_directory(dir / "dir");
  struct Row {
    std::string name, problem;
  } rows[] = {
      {"empty", "it holds no password on its first line"},
      {"blank-first", "it holds no password on its first line"},
      {"huge", "it is larger than 4 KiB"},
      {"dir", "it is not a regular file"},
      {"missing", "No such file or directory"},
  };
  for (const Row& r : rows) {
    const PasswordRead pw = ReadPasswordFile(dir / r.name);
    EXPECT_FALSE(pw.ok) << r.name;
    // The whole text is compared, so nothing from the file can slip into it. There is no path in
    // it either; the loader adds the path and the line when it builds its own message.
    EXPECT_EQ(pw.problem, r.problem) << r.name;
    EXPECT_EQ(pw.password, "") << r.name;
  }
}

TEST(MqttConfigLoad, ACaFileThatCannotBeReadNamesItsLine) {
  TempDir dir;
  const MqttConfigLoad l = LoadMqttConfig(Conf(dir, "host = h\nsite = s\nca_file = none.pem\n"));
  EXPECT_EQ(l.outcome, MqttConfigLoad::Outcome::kBad);
  // The message gives the full path beside mqtt.conf, not the bare "none.pem" of the setting, so
  // the reader sees where the file was looked for.
  EXPECT_EQ(l.problem, dir / "mqtt.conf" + " line 3: the CA file " + dir / "none.pem" +
                           " cannot be read (No such file or directory). Korvel goes on "
                           "without the network.");
}

}  // namespace
}  // namespace korvel::mqtt
