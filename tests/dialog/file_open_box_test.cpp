// The file-open box on a real temporary directory and on small fake trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/terminal/file_dialog.h"
#include "platform/terminal/keydecoder.h"
#include "platform/textchars.h"
#include "platform/utf8.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

const std::string kPattern = "*.TXT;*.TIM";
const std::string kTitle = "Open A Time File";

Key Press(Key::Type t) {
  Key k;
  k.type = t;
  return k;
}

Key Click(int x, int y) {
  Key k;
  k.type = Key::Mouse;
  k.x = x;
  k.y = y;
  return k;
}

// Types text one character at a time, cut as the window cuts it.
void Type(FileOpenBox& box, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t end = CharEnd(text, i);
    Key k;
    k.type = Key::Char;
    k.text = text.substr(i, end - i);
    box.OnKey(k);
    i = end;
  }
}

// n cells of row y from column x as text.
std::string CellsText(const CellBuffer& screen, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += EncodeUtf8(screen.Get(x + i, y).ch);
  return out;
}

int RowOf(const FileOpenBox& box, const std::string& name) {
  const auto& rows = box.Rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> Names(const FileOpenBox& box) {
  std::vector<std::string> out;
  for (const auto& r : box.Rows()) out.push_back(r.isDirectory ? "[" + r.name + "]" : r.name);
  return out;
}

// Moves the list selection to a row by keyboard: Tab to the list, Home, then Down.
void SelectByKeys(FileOpenBox& box, const std::string& name) {
  const int row = RowOf(box, name);
  ASSERT_GE(row, 0) << name << " is not listed";
  while (box.CurrentFocus() != FileOpenBox::ListFocus) box.OnKey(Press(Key::Tab));
  box.OnKey(Press(Key::Home));
  for (int i = 0; i < row; ++i) box.OnKey(Press(Key::Down));
  ASSERT_EQ(box.Selected(), row);
}

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvel-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* f : {"porch.txt", "A.TIM", "Zeta.Txt", "notes.doc", "bad\xff.txt",
                          "ctl\x01.txt", "sub/inner.txt", "sub/inner.doc", "Other/x.tim"}) {
      fs::create_directories(fs::path(root_) / fs::path(f).parent_path());
      std::ofstream(fs::path(root_) / f) << "1\r\n";
    }
    fs::create_directory(fs::path(root_) / "empty.txt.d");
    fs::create_directory(fs::path(root_) / "dir.txt");  // a directory whose name matches
    fs::create_symlink("porch.txt", fs::path(root_) / "lamp.txt");
    fs::create_symlink("missing", fs::path(root_) / "dangling.txt");
    fs::create_directory_symlink("sub", fs::path(root_) / "sublink");
    ASSERT_EQ(mkfifo((root_ + "/pipe.txt").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(TempTree, ListsSubdirectoriesAndMatchingRegularFilesOnly) {
  const auto listing = ListDirectory(root_, kPattern);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->directories,
            (std::vector<std::string>{"..", "dir.txt", "empty.txt.d", "Other", "sub", "sublink"}));
  // notes.doc does not match; the pipe and the dangling link are not regular files.
  EXPECT_EQ(listing->files, (std::vector<std::string>{"A.TIM", "bad\xff.txt", "ctl\x01.txt",
                                                      "lamp.txt", "porch.txt", "Zeta.Txt"}));
}

// The reader under the listing: every entry but "." and "..", each with what it is (a link
// as what it points to); the names alone are the same entries.
TEST_F(TempTree, DirectoryEntriesSayWhatEachEntryIs) {
  const auto entries = DirectoryEntries(root_);
  ASSERT_TRUE(entries.has_value());
  std::map<std::string, DirEntry::Kind> kinds;
  for (const auto& e : *entries) kinds[e.name] = e.kind;
  const std::map<std::string, DirEntry::Kind> expected = {
      {"porch.txt", DirEntry::File},        {"A.TIM", DirEntry::File},
      {"Zeta.Txt", DirEntry::File},         {"notes.doc", DirEntry::File},
      {"bad\xff.txt", DirEntry::File},      {"ctl\x01.txt", DirEntry::File},
      {"sub", DirEntry::Directory},         {"Other", DirEntry::Directory},
      {"empty.txt.d", DirEntry::Directory}, {"dir.txt", DirEntry::Directory},
      {"lamp.txt", DirEntry::File},         {"dangling.txt", DirEntry::Other},
      {"sublink", DirEntry::Directory},     {"pipe.txt", DirEntry::Other},
  };
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(entries->size(), expected.size());  // no name twice, no "." or ".."

  auto names = DirectoryNames(root_);
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  std::vector<std::string> expectedNames;
  for (const auto& [name, kind] : expected) expectedNames.push_back(name);
  EXPECT_EQ(*names, expectedNames);

  for (const std::string& bad : {root_ + "/no-such-dir", root_ + "/porch.txt"}) {
    EXPECT_FALSE(DirectoryEntries(bad).has_value()) << bad;
    EXPECT_FALSE(DirectoryNames(bad).has_value()) << bad;
  }
}

TEST_F(TempTree, DirectoryThatCannotBeReadGivesNothing) {
  EXPECT_FALSE(ListDirectory(root_ + "/no-such-dir", kPattern).has_value());
  EXPECT_FALSE(ListDirectory(root_ + "/porch.txt", kPattern).has_value());
}

TEST_F(TempTree, EntersDirectoriesAndGoesBackUpWithDotDot) {
  FileOpenBox box(kPattern, kTitle, root_);
  EXPECT_EQ(box.Directory(), root_);
  SelectByKeys(box, "sub");
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Directory(), root_ + "/sub");
  EXPECT_EQ(Names(box), (std::vector<std::string>{"[..]", "inner.txt"}));
  EXPECT_FALSE(box.Done());

  SelectByKeys(box, "..");
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Directory(), root_);
  EXPECT_NE(RowOf(box, "porch.txt"), -1);
}

TEST_F(TempTree, ChoosingAFileByKeyboardReturnsItsNameAndDirectory) {
  FileOpenBox box(kPattern, kTitle, root_);
  SelectByKeys(box, "porch.txt");
  EXPECT_EQ(box.NameLine(), "porch.txt");  // selecting a file copies its name
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, "porch.txt");
  EXPECT_EQ(box.Result().directory, root_);
  EXPECT_TRUE(fs::is_regular_file(JoinPath(box.Result().directory, box.Result().fileName)));
}

TEST_F(TempTree, OkButtonChoosesTheNameInTheNameLine) {
  FileOpenBox box(kPattern, kTitle, root_ + "/sub");
  SelectByKeys(box, "inner.txt");
  box.OnKey(Press(Key::Tab));
  ASSERT_EQ(box.CurrentFocus(), FileOpenBox::OkFocus);
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, "inner.txt");
  EXPECT_EQ(box.Result().directory, root_ + "/sub");
}

TEST_F(TempTree, NonUtf8NameIsReturnedByteForByte) {
  FileOpenBox box(kPattern, kTitle, root_);
  SelectByKeys(box, "bad\xff.txt");
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, "bad\xff.txt");
  EXPECT_TRUE(fs::exists(fs::path(box.Result().directory) / box.Result().fileName));
}

struct TypedCase {
  std::string typed;
  std::string dir;   // relative to the temp dir; "" for the temp dir itself
  std::string file;  // "" when the box stays open in dir
};

TEST_F(TempTree, TypedNames) {
  const TypedCase cases[] = {
      {"porch.txt", "", "porch.txt"},
      {"notes.doc", "", "notes.doc"},      // not in the list, still accepted
      {"missing.txt", "", "missing.txt"},  // the caller reports a missing file
      {"*.txt", "", "*.txt"},              // never a pattern
      {"$(rm x);y", "", "$(rm x);y"},      // never a command
      {"sub/inner.txt", "/sub", "inner.txt"},
      {"sub//inner.doc", "/sub", "inner.doc"},
      {"./sub/../A.TIM", "", "A.TIM"},
      {"sub", "/sub", ""},  // a directory name enters it
      {"sub/", "/sub", ""},
      {"sublink", "/sublink", ""},
      {"dir.txt", "/dir.txt", ""},
      {"..", "/..", ""},
      {"nodir/", "", ""},  // not a directory: stays, with a notice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FileOpenBox box(kPattern, kTitle, root_);
    Type(box, c.typed);
    EXPECT_EQ(box.NameLine(), c.typed);
    box.OnKey(Press(Key::Enter));
    const std::string dir = NormalizePath(root_ + c.dir);
    if (c.file.empty()) {
      EXPECT_FALSE(box.Done());
      EXPECT_EQ(box.Directory(), dir);
    } else {
      ASSERT_TRUE(box.Done());
      EXPECT_EQ(box.Result().fileName, c.file);
      EXPECT_EQ(box.Result().directory, dir);
    }
  }
}

TEST_F(TempTree, NotADirectoryLeavesANotice) {
  FileOpenBox box(kPattern, kTitle, root_);
  Type(box, "porch.txt/");
  box.OnKey(Press(Key::Enter));
  EXPECT_FALSE(box.Done());
  EXPECT_EQ(box.Directory(), root_);
  EXPECT_FALSE(box.Notice().empty());
}

TEST_F(TempTree, AbsoluteTypedPathIsTakenAsItIs) {
  FileOpenBox box(kPattern, kTitle, root_ + "/sub");
  Type(box, root_ + "/Other/x.tim");
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, "x.tim");
  EXPECT_EQ(box.Result().directory, root_ + "/Other");
}

TEST_F(TempTree, CancelReturnsTwoEmptyTexts) {
  enum How { Esc, CancelByKeys, CancelByMouse, EscInList };
  for (How how : {Esc, CancelByKeys, CancelByMouse, EscInList}) {
    SCOPED_TRACE(how);
    FileOpenBox box(kPattern, kTitle, root_);
    SelectByKeys(box, "porch.txt");  // something chosen before the cancel
    switch (how) {
      case Esc:
        box.OnKey(Press(Key::BackTab));
        box.OnKey(Press(Key::Esc));
        break;
      case CancelByKeys:
        box.OnKey(Press(Key::Tab));
        box.OnKey(Press(Key::Tab));
        ASSERT_EQ(box.CurrentFocus(), FileOpenBox::CancelFocus);
        box.OnKey(Press(Key::Enter));
        break;
      case CancelByMouse:
        box.OnKey(Click(FileOpenBox::kCancelLeft + 2, FileOpenBox::kButtonRow));
        break;
      case EscInList: box.OnKey(Press(Key::Esc)); break;
    }
    ASSERT_TRUE(box.Done());
    EXPECT_TRUE(box.Result().Cancelled());
    EXPECT_EQ(box.Result().fileName, "");
    EXPECT_EQ(box.Result().directory, "");
  }
}

TEST_F(TempTree, MouseEntersDirectoriesSelectsFilesAndPressesOk) {
  FileOpenBox box(kPattern, kTitle, root_);
  const int sub = RowOf(box, "sub");
  ASSERT_LT(sub, FileOpenBox::kListRows);
  box.OnKey(Click(FileOpenBox::kListLeft + 1, FileOpenBox::kListTop + sub));
  EXPECT_EQ(box.Directory(), root_ + "/sub");

  const int inner = RowOf(box, "inner.txt");
  box.OnKey(Click(FileOpenBox::kListLeft + 3, FileOpenBox::kListTop + inner));
  EXPECT_FALSE(box.Done());  // one click on a file only selects it
  EXPECT_EQ(box.NameLine(), "inner.txt");

  box.OnKey(Click(FileOpenBox::kOkLeft + 1, FileOpenBox::kButtonRow));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, "inner.txt");
  EXPECT_EQ(box.Result().directory, root_ + "/sub");
}

TEST_F(TempTree, DrawsTitleDirectoryNamesAndPlaceholders) {
  FileOpenBox box(kPattern, kTitle, root_);
  CellBuffer screen(80, 25);
  box.Draw(screen);

  // The title is centred in the top row of the box.
  const int titleX = FileOpenBox::kLeft + (FileOpenBox::kWidth - (int(kTitle.size()) + 2)) / 2;
  for (size_t i = 0; i < kTitle.size(); ++i) {
    EXPECT_EQ(screen.Get(titleX + 1 + int(i), FileOpenBox::kTop).ch, char32_t(kTitle[i])) << i;
  }
  EXPECT_NE(screen.Row(FileOpenBox::kTop + 1).find(root_), std::string::npos);

  // A file name at its list row, black on the box's colours.
  const int porch = RowOf(box, "porch.txt");
  ASSERT_LT(porch, FileOpenBox::kListRows);
  const int y = FileOpenBox::kListTop + porch;
  for (size_t i = 0; i < 9; ++i) {
    const Cell c = screen.Get(FileOpenBox::kListLeft + 1 + int(i), y);
    EXPECT_EQ(c.ch, char32_t("porch.txt"[i]));
    EXPECT_EQ(c.fg, kBlack);
  }
  // A directory is marked.
  const int sub = RowOf(box, "sub");
  EXPECT_EQ(CellsText(screen, FileOpenBox::kListLeft + 1, FileOpenBox::kListTop + sub, 6),
            "[sub] ");
  // The box background is light grey.
  EXPECT_EQ(screen.Get(FileOpenBox::kLeft + 1, FileOpenBox::kTop + 2).bg, kLightGrey);

  // The control character and the stray byte are drawn as placeholders, never as themselves.
  for (const std::string name : {"ctl\x01.txt", "bad\xff.txt"}) {
    const int row = RowOf(box, name);
    ASSERT_LT(row, FileOpenBox::kListRows);
    const int ry = FileOpenBox::kListTop + row;
    EXPECT_EQ(screen.Get(FileOpenBox::kListLeft + 1, ry).ch, char32_t(name[0]));
    EXPECT_EQ(screen.Get(FileOpenBox::kListLeft + 4, ry).ch, kPlaceholder) << name;
    EXPECT_EQ(screen.Get(FileOpenBox::kListLeft + 5, ry).ch, U'.') << name;
  }
  for (int yy = 0; yy < 25; ++yy)
    for (int x = 0; x < 80; ++x) EXPECT_GE(screen.Get(x, yy).ch, char32_t(0x20));
}

// ---------------------------------------------------------------------------------------------
// Fake trees.

DirectoryReader FakeTree(std::map<std::string, std::vector<DirEntry>> tree) {
  return [tree](const std::string& dir) -> std::optional<std::vector<DirEntry>> {
    auto it = tree.find(dir);
    if (it == tree.end()) return std::nullopt;
    return it->second;
  };
}

TEST(FileOpenBoxRoot, NoDotDotAtRootAndTheChoiceJoinsWithoutDoubledSeparator) {
  auto reader = FakeTree({{"/", {{"boot.txt", DirEntry::File}, {"etc", DirEntry::Directory}}},
                          {"/etc", {{"relay.tim", DirEntry::File}}}});
  FileOpenBox box(kPattern, kTitle, "/", reader);
  EXPECT_EQ(Names(box), (std::vector<std::string>{"[etc]", "boot.txt"}));
  SelectByKeys(box, "boot.txt");
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().directory, "/");
  EXPECT_EQ(box.Result().fileName, "boot.txt");
  EXPECT_EQ(JoinPath(box.Result().directory, box.Result().fileName), "/boot.txt");
}

TEST(FileOpenBoxRoot, DotDotFromATopDirectoryReachesTheRoot) {
  auto reader = FakeTree({{"/", {{"etc", DirEntry::Directory}}}, {"/etc", {}}});
  FileOpenBox box(kPattern, kTitle, "/etc", reader);
  EXPECT_EQ(Names(box), (std::vector<std::string>{"[..]"}));
  SelectByKeys(box, "..");
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Directory(), "/");
  Type(box, "x.txt");
  box.OnKey(Press(Key::Enter));
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().directory, "/");
}

// A directory, however entered, has its first entry selected, so Enter works at once.
TEST(FileOpenBoxFake, EnteringADirectorySelectsItsFirstEntry) {
  auto reader = FakeTree({{"/", {{"d", DirEntry::Directory}, {"top.txt", DirEntry::File}}},
                          {"/d", {{"a.txt", DirEntry::File}, {"sub", DirEntry::Directory}}},
                          {"/d/sub", {{"x.txt", DirEntry::File}}},
                          {"/empty", {}}});
  auto selected = [](const FileOpenBox& box) {
    return box.Selected() < 0 ? std::string("(none)")
                              : box.Rows()[static_cast<size_t>(box.Selected())].name;
  };
  FileOpenBox box(kPattern, kTitle, "/d", reader);
  EXPECT_EQ(selected(box), "..");
  // From the list: Enter on "sub" enters it; ".." is selected and Enter at once goes back.
  SelectByKeys(box, "sub");
  box.OnKey(Press(Key::Enter));
  ASSERT_EQ(box.Directory(), "/d/sub");
  EXPECT_EQ(selected(box), "..");
  EXPECT_EQ(box.NameLine(), "");
  box.OnKey(Press(Key::Enter));
  ASSERT_EQ(box.Directory(), "/d");
  EXPECT_EQ(selected(box), "..");
  // Up to the root, which has no "..": its first directory; Enter enters it.
  box.OnKey(Press(Key::Enter));
  ASSERT_EQ(box.Directory(), "/");
  EXPECT_EQ(selected(box), "d");
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Directory(), "/d");
  // By a typed path, and by a click on a directory row.
  box.OnKey(Press(Key::Tab));
  box.OnKey(Press(Key::Tab));
  box.OnKey(Press(Key::Tab));  // round to the name line
  ASSERT_EQ(box.CurrentFocus(), FileOpenBox::NameFocus);
  Type(box, "sub");
  box.OnKey(Press(Key::Enter));
  ASSERT_EQ(box.Directory(), "/d/sub");
  EXPECT_EQ(selected(box), "..");
  box.OnKey(Click(FileOpenBox::kListLeft + 2, FileOpenBox::kListTop));  // [..]
  ASSERT_EQ(box.Directory(), "/d");
  EXPECT_EQ(selected(box), "..");
  // An empty directory still has ".." to select; one that cannot be read, nothing.
  FileOpenBox empty(kPattern, kTitle, "/empty", reader);
  EXPECT_EQ(selected(empty), "..");
  FileOpenBox unreadable(kPattern, kTitle, "/gone", reader);
  EXPECT_EQ(selected(unreadable), "(none)");
}

TEST(FileOpenBoxFake, UnreadableDirectoryKeepsTheBoxWhereItWas) {
  auto reader = FakeTree({{"/home", {{"locked", DirEntry::Directory}, {"a.txt", DirEntry::File}}}});
  FileOpenBox box(kPattern, kTitle, "/home", reader);
  SelectByKeys(box, "locked");
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Directory(), "/home");
  EXPECT_EQ(RowOf(box, "a.txt"), 2);
  EXPECT_FALSE(box.Notice().empty());
  EXPECT_FALSE(box.Done());
}

TEST(FileOpenBoxFake, NameLineEditing) {
  struct Step {
    std::vector<Key> keys;
    std::string expected;
  };
  auto ch = [](std::string s) {
    Key k;
    k.type = Key::Char;
    k.text = std::move(s);
    return k;
  };
  const Step steps[] = {
      {{ch("p"), ch("o"), ch("r"), ch("x"), ch("h")}, "porxh"},
      {{Press(Key::Left), Press(Key::Backspace), ch("c")}, "porch"},
      {{Press(Key::End), ch("."), ch("t")}, "porch.t"},
      {{Press(Key::Home), Press(Key::Delete)}, "orch.t"},
      {{ch("\xc3\xa9"), Press(Key::Right), Press(Key::Backspace)}, "\xc3\xa9rch.t"},
      {{Press(Key::Home), Press(Key::Right), Press(Key::Left), Press(Key::Delete)}, "rch.t"},
      {{ch("\x1b[2J"), ch("\x07")}, "rch.t"},  // control bytes are not typed into a name
      {{Press(Key::End), Press(Key::Backspace), Press(Key::Backspace), Press(Key::Backspace),
        Press(Key::Backspace), Press(Key::Backspace), Press(Key::Backspace)},
       ""},
  };
  FileOpenBox box(kPattern, kTitle, "/d", FakeTree({{"/d", {}}}));
  for (const auto& s : steps) {
    for (const auto& k : s.keys) box.OnKey(k);
    EXPECT_EQ(box.NameLine(), s.expected);
  }
  // Enter with nothing typed acts on the selection ("..", and "/" cannot be read here):
  // it chooses no file.
  box.OnKey(Press(Key::Enter));
  EXPECT_FALSE(box.Done());
}

// Typed on a terminal whose backspace key sends byte 8, under LANG=C: the name line holds
// the bytes sent (a UTF-8 name from a UTF-8 terminal), byte 8 deletes, and the name chosen is
// the file's.
TEST(FileOpenBoxFake, NameLineTakesTheTerminalsBytesAndItsBackspaceKey) {
  const std::string name = "caf\xC3\xA9.txt";
  FileOpenBox box(kPattern, kTitle, "/d", FakeTree({{"/d", {{name, DirEntry::File}}}}));
  KeyDecoder decoder("\b", false);
  for (const Key& k : decoder.Feed(name + "xy\x08\x08")) box.OnKey(k);
  EXPECT_EQ(box.NameLine(), name);
  for (const Key& k : decoder.Feed("\r")) box.OnKey(k);
  ASSERT_TRUE(box.Done());
  EXPECT_EQ(box.Result().fileName, name);
  EXPECT_EQ(box.Result().directory, "/d");
}

// A bracketed paste from the terminal, through the decoder.
void Paste(FileOpenBox& box, const std::string& text) {
  KeyDecoder decoder;
  for (const Key& k : decoder.Feed("\x1b[200~" + text + "\x1b[201~")) box.OnKey(k);
}

TEST(FileOpenBoxFake, PasteGoesIntoTheNameLineAsTypedTextOnly) {
  FileOpenBox box(kPattern, kTitle, "/d", FakeTree({{"/d", {{"a.txt", DirEntry::File}}}}));
  Type(box, "ab");
  box.OnKey(Press(Key::Left));
  // Enter, Tab, Esc and a shortcut byte inside neither choose, move, cancel nor type.
  Paste(box, "x\ry\x1b\tz\x05\xc3\xa9");
  EXPECT_EQ(box.NameLine(),
            "axyz\xc3\xa9"
            "b");
  EXPECT_FALSE(box.Done());
  EXPECT_EQ(box.CurrentFocus(), FileOpenBox::NameFocus);
  // From the list a paste goes to the name line, as typing does.
  box.OnKey(Press(Key::Tab));
  ASSERT_EQ(box.CurrentFocus(), FileOpenBox::ListFocus);
  Paste(box, "!");
  EXPECT_EQ(box.CurrentFocus(), FileOpenBox::NameFocus);
  EXPECT_EQ(box.NameLine(), "axyz\xc3\xa9!b");
  // On Cancel it does nothing.
  while (box.CurrentFocus() != FileOpenBox::CancelFocus) box.OnKey(Press(Key::Tab));
  Paste(box, " \r");
  Paste(box, "q");
  EXPECT_FALSE(box.Done());
  EXPECT_EQ(box.NameLine(), "axyz\xc3\xa9!b");
}

TEST(FileOpenBoxFake, CaretStaysInsideTheNameLineForALongName) {
  FileOpenBox box(kPattern, kTitle, "/d", FakeTree({{"/d", {}}}));
  CellBuffer screen(80, 25);
  const std::string longName(FileOpenBox::kNameWidth * 2, 'n');
  Type(box, longName + "END");
  box.Draw(screen);
  int x = -1, y = -1;
  box.Caret(x, y);
  EXPECT_EQ(y, FileOpenBox::kNameRow);
  EXPECT_GE(x, FileOpenBox::kNameLeft);
  EXPECT_LT(x, FileOpenBox::kNameLeft + FileOpenBox::kNameWidth);
  // The end of what was typed is what shows, just before the caret.
  EXPECT_EQ(screen.Get(x - 3, y).ch, U'E');
  EXPECT_EQ(screen.Get(x - 1, y).ch, U'D');
  // Nothing of the name spills over the box border.
  EXPECT_NE(screen.Get(FileOpenBox::kLeft + FileOpenBox::kWidth - 1, y).ch, U'n');
  box.OnKey(Press(Key::Enter));
  EXPECT_EQ(box.Result().fileName, longName + "END");
}

// The caret is where the box says after each key, before any drawing: the terminal may
// place it from Caret() without a Draw in between (and a box is asked before its first one).
TEST(FileOpenBoxFake, CaretIsRightAfterAKeyWithoutADraw) {
  FileOpenBox box(kPattern, kTitle, "/d", FakeTree({{"/d", {{"a.txt", DirEntry::File}}}}));
  int x = -1, y = -1;
  box.Caret(x, y);
  EXPECT_EQ(x, FileOpenBox::kNameLeft);  // the name line is empty and has the focus
  EXPECT_EQ(y, FileOpenBox::kNameRow);

  Type(box, "ab\xc3\xa9");  // three characters, four bytes
  box.Caret(x, y);
  EXPECT_EQ(x, FileOpenBox::kNameLeft + 3);
  box.OnKey(Press(Key::Left));
  box.Caret(x, y);
  EXPECT_EQ(x, FileOpenBox::kNameLeft + 2);

  // A name longer than the line: the caret stays on its last cell, from the first key on.
  Type(box, std::string(FileOpenBox::kNameWidth * 2, 'n'));
  box.Caret(x, y);
  EXPECT_EQ(x, FileOpenBox::kNameLeft + FileOpenBox::kNameWidth - 1);
  box.OnKey(Press(Key::Home));
  box.Caret(x, y);
  EXPECT_EQ(x, FileOpenBox::kNameLeft);

  // Each time it is where Draw puts the text it follows.
  box.OnKey(Press(Key::End));
  box.Caret(x, y);
  CellBuffer screen(80, 25);
  box.Draw(screen);
  EXPECT_EQ(screen.Get(x - 1, y).ch, U'\u00E9');
  int drawnX = -1, drawnY = -1;
  box.Caret(drawnX, drawnY);
  EXPECT_EQ(drawnX, x);
  EXPECT_EQ(drawnY, y);
}

TEST(FileOpenBoxFake, LongListScrollsToKeepTheSelectionVisible) {
  std::vector<DirEntry> files;
  for (int i = 0; i < 40; ++i)
    files.push_back({"f" + std::to_string(100 + i) + ".txt", DirEntry::File});
  FileOpenBox box(kPattern, kTitle, "/", FakeTree({{"/", files}}));  // no ".." at the root
  while (box.CurrentFocus() != FileOpenBox::ListFocus) box.OnKey(Press(Key::Tab));
  box.OnKey(Press(Key::End));
  EXPECT_EQ(box.NameLine(), "f139.txt");
  CellBuffer screen(80, 25);
  box.Draw(screen);
  const std::string lastRow = screen.Row(FileOpenBox::kListTop + FileOpenBox::kListRows - 1);
  EXPECT_NE(lastRow.find("f139.txt"), std::string::npos);
  EXPECT_TRUE(
      screen.Get(FileOpenBox::kListLeft + 1, FileOpenBox::kListTop + FileOpenBox::kListRows - 1)
          .reverse);
  // Nothing is drawn below the list's last row from the list.
  EXPECT_EQ(screen.Row(FileOpenBox::kListTop + FileOpenBox::kListRows).find("f1"),
            std::string::npos);

  box.OnKey(Press(Key::PageUp));
  EXPECT_EQ(box.NameLine(), "f" + std::to_string(139 - FileOpenBox::kListRows) + ".txt");
  box.OnKey(Press(Key::Home));
  EXPECT_EQ(box.NameLine(), "f100.txt");
  box.OnKey(Press(Key::PageDown));
  EXPECT_EQ(box.NameLine(), "f" + std::to_string(100 + FileOpenBox::kListRows) + ".txt");
  box.OnKey(Press(Key::Up));
  EXPECT_EQ(box.NameLine(), "f" + std::to_string(99 + FileOpenBox::kListRows) + ".txt");
}

TEST(TerminalFileDialogTest, RunsTheBoxInTheLoopAndReturnsItsResult) {
  auto reader =
      FakeTree({{"/work", {{"porch.txt", DirEntry::File}, {"porch.doc", DirEntry::File}}}});
  std::string cwd = "/work";
  std::vector<std::string> shown;
  std::function<void(FileOpenBox&)> script;
  TerminalFileDialog dialog(
      [&](Modal& m) {
        auto& box = dynamic_cast<FileOpenBox&>(m);
        shown = Names(box);
        script(box);
      },
      [&] { return cwd; }, reader);

  script = [](FileOpenBox& box) {
    SelectByKeys(box, "porch.txt");
    box.OnKey(Press(Key::Enter));
  };
  FileChoice c = dialog.FileOpen("*.TXT", kTitle);
  EXPECT_EQ(shown, (std::vector<std::string>{"[..]", "porch.txt"}));
  EXPECT_EQ(c.fileName, "porch.txt");
  EXPECT_EQ(c.directory, "/work");

  script = [](FileOpenBox& box) { box.OnKey(Press(Key::Esc)); };
  EXPECT_TRUE(dialog.FileOpen("*.TXT", kTitle).Cancelled());

  // A loop that returns before the box is done (the program is ending) is a cancel.
  script = [](FileOpenBox& box) { Type(box, "porch.txt"); };
  EXPECT_TRUE(dialog.FileOpen("*.TXT", kTitle).Cancelled());

  // The current directory is asked at each showing.
  cwd = "/";
  script = [](FileOpenBox& box) {
    Type(box, "x.txt");
    box.OnKey(Press(Key::Enter));
  };
  c = dialog.FileOpen("*.TXT", kTitle);
  EXPECT_EQ(c.directory, "/");
  EXPECT_EQ(c.fileName, "x.txt");
}

}  // namespace
}  // namespace korvel
