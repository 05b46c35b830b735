// korvel.ini on disk: reading, the default file, saving, and the file system failures that must
// never lose the old file or end the program.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>

#include "fakes/fakes.h"
#include "settings/setting_line.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings_files.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

const char kDefaultMessage[] =
    " The set up file KORVEL.INI was not found, \r\n"
    " a new file will be set up and you be asked for a TIME file \r\n";

std::vector<std::string> BoxTexts(Form1& f) {
  std::vector<std::string> texts;
  for (TextBox* t : f.settingBoxes) texts.push_back(t->text());
  return texts;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.cwd.path = dir.path();
    oldMask = umask(022);
    alarm(20);  // a read that waits on a pipe would otherwise hang the run
  }
  void TearDown() override {
    alarm(0);
    umask(oldMask);
  }
  std::string Ini() const { return dir / "korvel.ini"; }

  TempDir dir;
  TestProgram p;
  mode_t oldMask = 0;
};

TEST_F(SettingsFileTest, FirstStartTellsOnceAndCreatesTheDefaultFile) {
  LoadSettings(p.state);

  EXPECT_EQ(p.messages.shown, std::vector<std::string>{kDefaultMessage});
  EXPECT_EQ(ReadBytes(Ini()), " 888\r\n\r\nno\r\n");
  EXPECT_EQ(ModeOf(Ini()) & 07777, 0644u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
  EXPECT_EQ(BoxTexts(p.form),
            (std::vector<std::string>{"888", "", "no", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(p.form.mnSendp.checked);
  EXPECT_EQ(p.form.Label1.caption, Ini());
}

TEST_F(SettingsFileTest, SaveAfterThreeLinesWritesThirteen) {
  WriteBytes(Ini(), " 888\r\n\r\nno\r\n");
  LoadSettings(p.state);
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(Ini()), "888\r\n\r\nno\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(p.messages.shown.empty());
}

TEST_F(SettingsFileTest, CommaInAHandWrittenLineShiftsLaterLines) {
  WriteBytes(Ini(), "888\r\n/times/a,b.txt\r\nyes\r\nfour\r\n");
  LoadSettings(p.state);
  EXPECT_EQ(p.form.Text8.text(), "/times/a");
  EXPECT_EQ(p.form.Text9.text(), "b.txt");
  EXPECT_EQ(p.form.Text10.text(), "yes");
  EXPECT_EQ(p.form.Text11.text(), "four");
  EXPECT_FALSE(p.form.mnSendp.checked);
}

TEST_F(SettingsFileTest, PathWithACommaSavedByTheProgramReadsBackWhole) {
  LoadSettings(p.state);
  p.form.Text8.SetText("/times/a,b.txt");
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(Ini()), ThirteenLines({"888", "\"/times/a,b.txt\"", "no"}));

  TestProgram later;
  later.cwd.path = dir.path();
  LoadSettings(later.state);
  EXPECT_EQ(later.form.Text8.text(), "/times/a,b.txt");
  EXPECT_EQ(later.form.Text9.text(), "no");
  EXPECT_TRUE(later.messages.shown.empty());
}

// What the program saves comes back as the same lines at the next start (apart from the
// blanks that an unquoted line loses at its ends, as for any hand-written line).
struct RoundTrip {
  std::string typed, readBack;
};

TEST_F(SettingsFileTest, SavedLinesReadBackAsOneLineEach) {
  const std::vector<RoundTrip> cases = {
      {"\xEF\xBB\xBF"
       "888",
       "\xEF\xBB\xBF"
       "888"},  // the file's first bytes: a mark kept
      {"plain", "plain"},
      {" 888 ", "888"},
      {"a,b", "a,b"},
      {"  blanks, kept when quoted ", "  blanks, kept when quoted "},
      {"trailing,", "trailing,"},
      {",", ","},
      {"in\"side", "in\"side"},
      {"cr\r\nlf", "cr\r\nlf"},
      {"\xC3\xA9t\xC3\xA9,caf\xC3\xA9", "\xC3\xA9t\xC3\xA9,caf\xC3\xA9"},
  };
  ASSERT_LE(cases.size(), 10u);
  LoadSettings(p.state);
  for (size_t i = 0; i < cases.size(); ++i) p.form.settingBoxes[i]->SetText(cases[i].typed);
  SaveSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);  // only the first start's message

  TestProgram later;
  later.cwd.path = dir.path();
  later.state.settingLines.fill("stale");
  LoadSettings(later.state);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(later.state.settingLines[i], cases[i].readBack) << "line " << i;
  for (size_t i = cases.size(); i < 13; ++i) EXPECT_EQ(later.state.settingLines[i], "") << i;
}

TEST_F(SettingsFileTest, LinesThatCannotBeStoredAreRefusedAndTheFileKept) {
  const std::vector<std::string> unstorable = {"\"lead", "  \"lead", "\t\"", "a,\"b\"",
                                               "quote\" and\nbreak", "ctrl\x1Az",
                                               // a lone LF is dropped when the file is read
                                               "line\nbreak", "\nlead", "cr\r\n\nlf"};
  for (const std::string& line : unstorable) {
    SCOPED_TRACE(line);
    const std::string before = "888\r\n/t.txt\r\nno\r\n";
    WriteBytes(Ini(), before);
    LoadSettings(p.state);
    p.messages.shown.clear();
    p.form.Text12.SetText(line);
    SaveSettings(p.state);
    EXPECT_EQ(p.messages.shown.size(), 1u);
    EXPECT_EQ(ReadBytes(Ini()), before);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
    EXPECT_FALSE(SettingLineStorable(line));
  }
  // Lines 10 to 12 have no box: one that came from the file is checked as well.
  WriteBytes(Ini(), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n");
  LoadSettings(p.state);
  p.state.settingLines[12] = "x,\"y";
  p.messages.shown.clear();
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 1u);
  EXPECT_EQ(ReadBytes(Ini()),
            "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n");
}

TEST(SettingLineStorable, StorableLines) {
  for (const char* line :
       {"", "plain", "a,b", "in\"side", "end\"", " spaced ", "a\r\nb", "/x/y.txt"})
    EXPECT_TRUE(SettingLineStorable(line)) << line;
}

struct LinkCase {
  const char* name;
  bool absolute;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class SettingsLinkTest : public SettingsFileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SettingsLinkTest, SaveReplacesTheTargetAndKeepsTheLinkAndTheMode) {
  fs::create_directory(dir / "real");
  const std::string target = dir / "real/target.ini";
  WriteBytes(target, "111\r\n/old.txt\r\nno\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string linkText = GetParam().absolute ? target : "real/target.ini";
  ASSERT_EQ(symlink(linkText.c_str(), Ini().c_str()), 0);

  LoadSettings(p.state);
  EXPECT_EQ(p.form.Text3.text(), "111");
  p.form.Text3.SetText("956");
  SaveSettings(p.state);

  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_TRUE(fs::is_symlink(Ini()));
  EXPECT_EQ(fs::read_symlink(Ini()).string(), linkText);
  EXPECT_EQ(ReadBytes(target), ThirteenLines({"956", "/old.txt", "no"}));
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"korvel.ini", "real"}));
  EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"target.ini"});
}

TEST_P(SettingsLinkTest, FirstStartThroughALinkToNoFileCreatesTheTarget) {
  fs::create_directory(dir / "real");
  const std::string target = dir / "real/new.ini";
  const std::string linkText = GetParam().absolute ? target : "real/new.ini";
  ASSERT_EQ(symlink(linkText.c_str(), Ini().c_str()), 0);

  LoadSettings(p.state);
  EXPECT_EQ(p.messages.shown, std::vector<std::string>{kDefaultMessage});
  EXPECT_TRUE(fs::is_symlink(Ini()));
  EXPECT_EQ(ReadBytes(target), " 888\r\n\r\nno\r\n");
  EXPECT_EQ(p.form.Text3.text(), "888");
}

INSTANTIATE_TEST_SUITE_P(Links, SettingsLinkTest,
                         ::testing::Values(LinkCase{"relative", false}, LinkCase{"absolute", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingsFileTest, SaveKeepsThePlainFilesMode) {
  WriteBytes(Ini(), "888\r\n");
  ASSERT_EQ(chmod(Ini().c_str(), 0604), 0);
  LoadSettings(p.state);
  SaveSettings(p.state);
  EXPECT_EQ(ModeOf(Ini()) & 07777, 0604u);
  EXPECT_TRUE(S_ISREG(ModeOf(Ini())));
}

// Owners. As root a test can give files to users and groups that need not exist and run a
// save as one of them; a test that needs that is skipped for any other user.
constexpr uid_t kUser = 40001, kOtherUser = 40002;
constexpr gid_t kUserGroup = 40011, kSharedGroup = 40012;

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

Owner OwnerOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

void Give(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Runs f in a child process as kUser, whose groups are kUserGroup and kSharedGroup, and
// returns the text f returned.
std::string AsUser(const std::function<std::string()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const gid_t groups[] = {kUserGroup, kSharedGroup};
    if (setgroups(2, groups) != 0 || setgid(kUserGroup) != 0 || setuid(kUser) != 0) _exit(3);
    const std::string text = f();
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

// The message a save by kUser in directory `dir` shows (empty when it saved).
std::string SaveAsUser(const std::string& dir) {
  return AsUser([&dir] {
    TestProgram t;
    t.cwd.path = dir;
    LoadSettings(t.state);
    t.form.Text3.SetText("956");
    t.messages.shown.clear();
    SaveSettings(t.state);
    return t.messages.shown.empty() ? std::string() : t.messages.shown[0];
  });
}

// A save keeps the owner, group and mode of a file that is not the saving user's, where the
// process may: root keeps them all (the set-user-ID bit too, which a change of owner clears).
TEST_F(SettingsFileTest, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
  WriteBytes(Ini(), "888\r\n/t.txt\r\nno\r\n");
  Give(Ini(), kOtherUser, kSharedGroup, 04640);
  LoadSettings(p.state);
  p.form.Text3.SetText("956");
  SaveSettings(p.state);
  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_EQ(ReadBytes(Ini()).substr(0, 5), "956\r\n");
  const Owner o = OwnerOf(Ini());
  EXPECT_EQ(o.uid, kOtherUser);
  EXPECT_EQ(o.gid, kSharedGroup);
  EXPECT_EQ(o.mode, 04640u);
}

// A user who may replace another user's file (in the user's own directory) cannot keep its
// owner, but keeps its group when the user is in that group.
TEST_F(SettingsFileTest, AUserKeepsTheGroupOfAFileItMayNotKeepTheOwnerOf) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
  Give(dir.path(), kUser, kUserGroup, 0755);
  WriteBytes(Ini(), "888\r\n/t.txt\r\nno\r\n");
  Give(Ini(), kOtherUser, kSharedGroup, 0664);
  EXPECT_EQ(SaveAsUser(dir.path()), "");
  EXPECT_EQ(ReadBytes(Ini()).substr(0, 5), "956\r\n");
  const Owner o = OwnerOf(Ini());
  EXPECT_EQ(o.uid, kUser);
  EXPECT_EQ(o.gid, kSharedGroup);
  EXPECT_EQ(o.mode, 0664u);
}

// In a sticky directory (as /tmp) only a file's owner may replace it: the save fails, the old
// file stays whole, and the message says whose the file is and what to change.
TEST_F(SettingsFileTest, AnotherUsersFileInAStickyDirectoryIsKeptAndTheMessageSaysWhatToChange) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const std::string old = "888\r\n/t.txt\r\nno\r\n";
  WriteBytes(Ini(), old);
  Give(Ini(), kOtherUser, kSharedGroup, 0666);
  const std::string m = SaveAsUser(dir.path());
  EXPECT_NE(m.find("could not be replaced"), std::string::npos) << m;
  EXPECT_NE(m.find("is sticky"), std::string::npos) << m;
  EXPECT_NE(m.find("belongs to user 40002 while Korvel runs as user 40001"), std::string::npos)
      << m;
  EXPECT_NE(m.find("sudo chown 40001 " + Ini()), std::string::npos) << m;
  EXPECT_NE(m.find("sudo chmod -t " + dir.path()), std::string::npos) << m;
  EXPECT_NE(m.find("The file on disk is as it was before."), std::string::npos) << m;
  EXPECT_EQ(ReadBytes(Ini()), old);
  EXPECT_EQ(OwnerOf(Ini()).uid, kOtherUser);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
}

// A directory the user may not write to: the message names the user and the directory.
TEST_F(SettingsFileTest, ADirectoryTheUserMayNotWriteSaysToGivePermission) {
  const std::string old = "888\r\n/t.txt\r\nno\r\n";
  WriteBytes(Ini(), old);
  std::string m;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Ini().c_str(), 0644), 0);
    m = SaveAsUser(dir.path());
    EXPECT_NE(m.find("user 40001, who may not make or replace files in " + dir.path()),
              std::string::npos)
        << m;
  } else {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    LoadSettings(p.state);
    SaveSettings(p.state);
    ASSERT_EQ(p.messages.shown.size(), 1u);
    m = p.messages.shown[0];
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }
  EXPECT_NE(m.find("give"), std::string::npos) << m;
  EXPECT_NE(m.find("write permission on that directory"), std::string::npos) << m;
  EXPECT_EQ(ReadBytes(Ini()), old);
}

// korvel.ini is there but is no file that can be read: it is never replaced, the lines stay as
// they were, the user is told, and every save of the run is refused.
struct UnreadableCase {
  const char* name;
  void (*make)(const std::string& ini);
  bool (*stillThere)(const std::string& ini);
};

const UnreadableCase kUnreadable[] = {
    {"directory",
     [](const std::string& ini) {
       fs::create_directory(ini);
       WriteBytes(ini + "/inside", "kept");
     },
     [](const std::string& ini) {
       return fs::is_directory(ini) && ReadBytes(ini + "/inside") == "kept";
     }},
    {"fifo", [](const std::string& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0); },
     [](const std::string& ini) { return fs::is_fifo(ini); }},
    {"link_loop", [](const std::string& ini) { ASSERT_EQ(symlink("korvel.ini", ini.c_str()), 0); },
     [](const std::string& ini) {
       return fs::is_symlink(ini) && fs::read_symlink(ini) == "korvel.ini";
     }},
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class SettingsUnreadableTest : public SettingsFileTest,
                               public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(SettingsUnreadableTest, NeverReplacedAndEverySaveRefused) {
  GetParam().make(Ini());
  p.state.settingLines = {"777", "/t.txt", "yes", "l3", "", "", "", "", "", "l9", "l10", "", ""};

  LoadSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0], kDefaultMessage);
  EXPECT_NE(p.messages.shown[0].find(Ini()), std::string::npos) << p.messages.shown[0];
  EXPECT_EQ(BoxTexts(p.form),
            (std::vector<std::string>{"777", "/t.txt", "yes", "l3", "", "", "", "", "", "l9"}));
  EXPECT_TRUE(p.form.mnSendp.checked);
  EXPECT_EQ(p.state.settingLines[10], "l10");
  EXPECT_TRUE(GetParam().stillThere(Ini()));

  p.form.Text3.SetText("956");
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 2u);
  EXPECT_TRUE(GetParam().stillThere(Ini()));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});

  // Still refused once the name is free again: nothing in this run overwrites it.
  fs::remove_all(Ini());
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 3u);
  EXPECT_TRUE(Names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsUnreadableTest, ::testing::ValuesIn(kUnreadable),
                         [](const auto& p) { return std::string(p.param.name); });

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // setting lines 0 to 2 after the load
  bool optionOn;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, LinesAndOption) {
  WriteBytes(Ini(), GetParam().bytes);
  LoadSettings(p.state);
  EXPECT_TRUE(p.messages.shown.empty());
  const std::vector<std::string> got(p.state.settingLines.begin(),
                                     p.state.settingLines.begin() + 3);
  EXPECT_EQ(got, GetParam().lines);
  EXPECT_EQ(p.form.Text3.text(), GetParam().lines[0]);
  EXPECT_EQ(p.form.Text9.text(), GetParam().lines[2]);
  EXPECT_EQ(p.form.mnSendp.checked, GetParam().optionOn);
  EXPECT_EQ(ReadBytes(Ini()), GetParam().bytes);  // reading never writes
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReadTest,
    ::testing::Values(
        ReadCase{"blanks_around_888", "   888   \r\n\r\nno\r\n", {"888", "", "no"}, false},
        ReadCase{"tab_before_888", "\t888\r\n", {"888", "", ""}, false},
        ReadCase{"only_blanks", "    \r\n  \r\nyes\r\n", {"", "", "yes"}, true},
        ReadCase{"yes", "888\r\n/t.txt\r\nyes\r\n", {"888", "/t.txt", "yes"}, true},
        ReadCase{"yes_with_blanks", "888\r\n/t.txt\r\n  yes  \r\n", {"888", "/t.txt", "yes"}, true},
        ReadCase{"capital_Yes", "888\r\n/t.txt\r\nYes\r\n", {"888", "/t.txt", "Yes"}, false},
        ReadCase{"YES", "888\r\n/t.txt\r\nYES\r\n", {"888", "/t.txt", "YES"}, false},
        ReadCase{"yes_and_more", "888\r\n/t.txt\r\nyess\r\n", {"888", "/t.txt", "yess"}, false},
        ReadCase{"linux_line_ends", "888\n/t.txt\nyes\n", {"888", "/t.txt", "yes"}, true},
        ReadCase{"quoted_path", "888\r\n\"/a,b/t.txt\"\r\nyes\r\n", {"888", "/a,b/t.txt", "yes"}, true},
        ReadCase{"ends_at_ctrl_z", "888\r\n\x1A/t.txt\r\nyes\r\n", {"888", "", ""}, false},
        ReadCase{"empty", "", {"", "", ""}, false},
        // A byte-order mark at the very start is no part of the port address.
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF" "888\r\n/t.txt\r\nyes\r\n", {"888", "/t.txt", "yes"}, true},
        ReadCase{"byte_order_mark_lf", "\xEF\xBB\xBF" "888\n/t.txt\nyes\n", {"888", "/t.txt", "yes"}, true},
        ReadCase{"byte_order_mark_later_is_text", "888\r\n\xEF\xBB\xBF/t.txt\r\nyes\r\n",
                 {"888", "\xEF\xBB\xBF/t.txt", "yes"}, true},
        // Inside quotes a lone LF is dropped; CR LF stays part of the line.
        ReadCase{"lone_lf_inside_quotes", "888\n\"/a,b/\nt.txt\"\nyes\n", {"888", "/a,b/t.txt", "yes"}, true},
        ReadCase{"crlf_inside_quotes", "888\r\n\"/a\r\nb\"\r\nyes\r\n", {"888", "/a\r\nb", "yes"}, true}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(SettingsFileTest, EmptyFileShowsTheLinesAsTheyWereAndLosesUnsavedEdits) {
  WriteBytes(Ini(), "");
  LoadSettings(p.state);
  EXPECT_EQ(BoxTexts(p.form), std::vector<std::string>(10, ""));  // the placeholders are gone

  WriteBytes(Ini(), "555\r\n/t.txt\r\nyes\r\n");
  LoadSettings(p.state);
  p.form.Text3.SetText("unsaved");
  p.form.Text9.SetText("no");
  WriteBytes(Ini(), "");
  LoadSettings(p.state);
  EXPECT_EQ(BoxTexts(p.form),
            (std::vector<std::string>{"555", "/t.txt", "yes", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(p.form.mnSendp.checked);
  EXPECT_TRUE(p.messages.shown.empty());
  EXPECT_EQ(ReadBytes(Ini()), "");
}

TEST_F(SettingsFileTest, ItemsPastTheThirteenthAreIgnored) {
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += "l" + std::to_string(i) + "\r\n";
  WriteBytes(Ini(), bytes);
  LoadSettings(p.state);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(p.state.settingLines[i], "l" + std::to_string(i));
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(Ini()), ThirteenLines({"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8",
                                             "l9", "l10", "l11", "l12"}));
}

TEST_F(SettingsFileTest, LinesTenToTwelveAreCarriedAndUnsavedEditsGoWithAnySave) {
  WriteBytes(Ini(), ThirteenLines(
                        {"888", "/t.txt", "no", "", "", "", "", "", "", "", "x10", "x11", "x12"}));
  LoadSettings(p.state);
  p.form.Text3.SetText("956");
  p.form.Text16.SetText("nine");
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(Ini()), ThirteenLines({"956", "/t.txt", "no", "", "", "", "", "", "", "nine",
                                             "x10", "x11", "x12"}));
  EXPECT_EQ(p.form.Label1.caption, Ini());
}

TEST(SettingsFilePath, OneSeparatorAndTheRootDirectory) {
  TestProgram p;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/korvel.ini"},
      {"/relays", "/relays/korvel.ini"},
      {"/relays/night", "/relays/night/korvel.ini"},
      {"/relays/", "/relays/korvel.ini"},
  };
  for (const auto& [cwd, path] : cases) {
    p.cwd.path = cwd;
    EXPECT_EQ(SettingsFilePath(p.state), path) << cwd;
  }
}

TEST_F(SettingsFileTest, ThePathFollowsTheCurrentDirectoryAtEveryAccess) {
  TempDir other;
  WriteBytes(Ini(), "111\r\n");
  LoadSettings(p.state);
  p.cwd.path = other.path();
  SaveSettings(p.state);
  EXPECT_EQ(ReadBytes(Ini()), "111\r\n");
  EXPECT_EQ(ReadBytes(other / "korvel.ini"), ThirteenLines({"111"}));
  EXPECT_EQ(p.form.Label1.caption, Ini());  // a save leaves the caption alone
  LoadSettings(p.state);
  EXPECT_EQ(p.form.Label1.caption, other / "korvel.ini");
}

// Failures of the file system, by means that fail for root as well.

// A name whose links lead round in a circle is never replaced: the save says so.
TEST(ReplaceFileContents, ALoopOfLinksIsSaidAndLeftAsItIs) {
  TempDir dir;
  const std::string ini = dir / "korvel.ini";
  ASSERT_EQ(symlink("korvel.ini", ini.c_str()), 0);
  LinuxFileWriter writer;
  const FileWrite w = ReplaceFileContents(ini, "956\r\n", writer);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.problem, "There are too many symbolic links on the way to " + ini + ".");
  EXPECT_EQ(fs::read_symlink(ini), "korvel.ini");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
}

TEST_F(SettingsFileTest, DefaultFileThatCannotBeMadeLeavesTheDefaultsInMemory) {
  ASSERT_EQ(symlink("missing/korvel.ini", Ini().c_str()), 0);
  p.state.settingLines[5] = "kept";
  LoadSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 2u);
  EXPECT_EQ(p.messages.shown[0], kDefaultMessage);
  EXPECT_NE(p.messages.shown[1].find(Ini()), std::string::npos) << p.messages.shown[1];
  EXPECT_EQ(BoxTexts(p.form),
            (std::vector<std::string>{"888", "", "no", "", "", "kept", "", "", "", ""}));
  EXPECT_FALSE(p.form.mnSendp.checked);
  EXPECT_TRUE(fs::is_symlink(Ini()));

  // The program goes on: a later save is tried, fails the same way and is reported.
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 3u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
}

TEST_F(SettingsFileTest, SaveOverADirectoryLeavesItAndSaysSo) {
  fs::create_directory(Ini());
  WriteBytes(Ini() + "/inside", "kept");
  SaveSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find(Ini()), std::string::npos);
  EXPECT_EQ(ReadBytes(Ini() + "/inside"), "kept");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});
}

TEST_F(SettingsFileTest, SaveWhereNoFileCanBeMadeSaysSo) {
  WriteBytes(dir / "plain", "not a directory");
  p.cwd.path = dir / "plain";
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 1u);
  EXPECT_EQ(ReadBytes(dir / "plain"), "not a directory");
}

TEST_F(SettingsFileTest, FullDiskDuringASaveLeavesTheOldFileWhole) {
  const std::string old =
      ThirteenLines({"111", "/old.txt", "yes", "", "", "", "", "", "", "", "a", "b", "c"});
  WriteBytes(Ini(), old);
  LoadSettings(p.state);
  p.form.Text3.SetText("956");
  p.fileWriter.room = 3;  // three bytes go out, then the disk is full
  SaveSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 1u);
  EXPECT_NE(p.messages.shown[0].find(strerror(ENOSPC)), std::string::npos) << p.messages.shown[0];
  EXPECT_EQ(ReadBytes(Ini()), old);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"korvel.ini"});

  // Once there is room again the same edits are saved.
  p.fileWriter.room = std::numeric_limits<size_t>::max();
  SaveSettings(p.state);
  EXPECT_EQ(p.messages.shown.size(), 1u);
  EXPECT_EQ(ReadBytes(Ini()),
            ThirteenLines({"956", "/old.txt", "yes", "", "", "", "", "", "", "", "a", "b", "c"}));
}

TEST_F(SettingsFileTest, FullDiskAtFirstStartLeavesNoFileAndTheDefaultsInMemory) {
  p.fileWriter.room = 3;
  LoadSettings(p.state);
  ASSERT_EQ(p.messages.shown.size(), 2u);
  EXPECT_EQ(p.messages.shown[0], kDefaultMessage);
  EXPECT_TRUE(Names(dir.path()).empty());
  EXPECT_EQ(p.form.Text3.text(), "888");
  EXPECT_EQ(p.form.Text9.text(), "no");
}

}  // namespace
}  // namespace korvel::test
