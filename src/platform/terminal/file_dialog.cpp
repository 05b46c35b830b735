#include "platform/terminal/file_dialog.h"

#include <algorithm>

#include "platform/name_pattern.h"
#include "platform/paths.h"
#include "platform/terminal/control_keys.h"
#include "platform/terminal/keydecoder.h"
#include "platform/terminal/renderer.h"
#include "platform/textchars.h"
#include "platform/utf8.h"

namespace korvel {

namespace {

bool HasControlBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// The box in the window's colours (renderer.h); the name line and the list on white.
constexpr uint8_t kFieldBg = kWhite;

}  // namespace

std::optional<DirListing> ListDirectory(const std::string& dir, const std::string& pattern,
                                        const DirectoryReader& reader) {
  auto entries = reader(dir);
  if (!entries) return std::nullopt;
  DirListing out;
  for (auto& e : *entries) {
    if (e.name.empty() || e.name == "." || e.name == "..") continue;
    if (e.kind == DirEntry::Directory) {
      out.directories.push_back(std::move(e.name));
    } else if (e.kind == DirEntry::File && MatchesPattern(e.name, pattern)) {
      out.files.push_back(std::move(e.name));
    }
  }
  std::sort(out.directories.begin(), out.directories.end(), NameLess);
  std::sort(out.files.begin(), out.files.end(), NameLess);
  if (dir != "/") out.directories.insert(out.directories.begin(), "..");
  return out;
}

// ---------------------------------------------------------------------------------------------

FileOpenBox::FileOpenBox(std::string pattern, std::string title, const std::string& startDirectory,
                         DirectoryReader reader)
    : pattern_(std::move(pattern)), title_(std::move(title)), reader_(std::move(reader)) {
  ok_.onClick = [this] { Accept(); };
  cancel_.onClick = [this] { Cancel(); };
  std::string start = startDirectory.empty() ? "/" : NormalizePath(startDirectory);
  if (!EnterDirectory(start)) {
    // Still open in the directory asked for, with an empty list, so a typed path works.
    dir_ = start;
    rows_.clear();
    list_.Clear();
  }
  ScrollNameLineToCaret();
}

bool FileOpenBox::EnterDirectory(const std::string& dir) {
  auto listing = ListDirectory(dir, pattern_, reader_);
  if (!listing) {
    notice_ = "Cannot read the directory " + dir;
    return false;
  }
  dir_ = dir;
  rows_.clear();
  for (auto& d : listing->directories) rows_.push_back({std::move(d), true});
  for (auto& f : listing->files) rows_.push_back({std::move(f), false});
  list_.Clear();  // no selection, scrolled to the top
  for (const Row& r : rows_) list_.AddItem(r.isDirectory ? "[" + r.name + "]" : r.name);
  nameLine_.SetText("");
  nameScroll_ = 0;
  notice_.clear();
  Select(0);  // the first entry, so Enter works at once (nothing when the list is empty)
  return true;
}

void FileOpenBox::Select(int row) {
  if (rows_.empty()) return;  // no selection in an empty list
  // The list box scrolls a newly selected row into view.
  list_.SetSelected(std::clamp(row, 0, static_cast<int>(rows_.size()) - 1));
  const Row& chosen = rows_[static_cast<size_t>(list_.selected())];
  if (!chosen.isDirectory) {
    nameLine_.SetText(chosen.name);
    nameScroll_ = 0;
  }
}

void FileOpenBox::Activate(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const Row r = rows_[static_cast<size_t>(row)];
  if (r.isDirectory) {
    EnterDirectory(r.name == ".." ? ParentPath(dir_) : JoinPath(dir_, r.name));
  } else {
    Choose(dir_, r.name);
  }
}

bool FileOpenBox::IsDirectory(const std::string& path) const {
  if (path == "/") return true;
  const auto entries = reader_(ParentPath(path));
  if (!entries) return false;
  const std::string base = BaseName(path);
  return std::any_of(entries->begin(), entries->end(), [&](const DirEntry& e) {
    return e.kind == DirEntry::Directory && e.name == base;
  });
}

void FileOpenBox::Accept() {
  const std::string& typed = nameLine_.text();
  if (typed.empty()) {
    if (list_.selected() >= 0) {
      Activate(list_.selected());
    } else {
      notice_ = "Type or select a file name";
    }
    return;
  }
  // The name is taken as it stands: no pattern, no expansion, just a path relative to the
  // directory shown (or absolute when it starts with "/").
  const std::string path = NormalizePath(typed[0] == '/' ? typed : JoinPath(dir_, typed));
  if (IsDirectory(path)) {
    EnterDirectory(path);
    return;
  }
  // "x/", "x/." and "x/.." can only name a directory.
  const std::string last = BaseName(typed);
  if (last.empty() || last == "." || last == "..") {
    notice_ = "No such directory: " + typed;
    return;
  }
  Choose(ParentPath(path), BaseName(path));
}

void FileOpenBox::Choose(const std::string& dir, const std::string& name) {
  result_.directory = dir;
  result_.fileName = name;
  done_ = true;
}

void FileOpenBox::Cancel() {
  result_ = FileChoice{};
  done_ = true;
}

FileOpenBox::Focus FileOpenBox::CurrentFocus() const {
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focus_);
  return static_cast<Focus>(at - tabOrder_.begin());
}

void FileOpenBox::MoveFocus(bool backward) {
  focus_ = NextInTabOrder(tabOrder_, focus_, backward, [](const Control&) { return true; });
  if (focus_ == &list_ && list_.selected() < 0 && !rows_.empty()) Select(0);
}

void FileOpenBox::InsertText(const std::string& text) {
  if (text.empty() || HasControlBytes(text)) return;
  nameLine_.Insert(text);
}

void FileOpenBox::NameKey(const Key& key) {
  switch (key.type) {
    case Key::Char: InsertText(key.text); break;
    case Key::Paste: InsertText(WithoutControlBytes(key.text)); break;
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
      ListKey(key);  // the list can be walked from the name line too
      break;
    case Key::Enter: Accept(); break;
    default: TextBoxEditKey(nameLine_, key.type); break;
  }
}

void FileOpenBox::ListKey(const Key& key) {
  // Select runs even for the row already selected: a file's name goes into the name line.
  if (const std::optional<int> to =
          ListKeyTarget(key.type, list_.selected(), list_.Count(), list_.VisibleRows())) {
    Select(*to);
    return;
  }
  switch (key.type) {
    case Key::Enter: Activate(list_.selected()); break;
    case Key::Char:
    case Key::Paste:
    case Key::Backspace:
      // Typing, pasting or deleting in the list goes to the name line.
      focus_ = &nameLine_;
      NameKey(key);
      break;
    default: break;
  }
}

void FileOpenBox::Click(int x, int y) {
  if (y >= kListTop && y < kListTop + kListRows && x >= kListLeft && x < kListLeft + kListWidth) {
    const int row = list_.topIndex() + (y - kListTop);
    if (row >= list_.Count()) return;
    focus_ = &list_;
    Select(row);
    if (rows_[static_cast<size_t>(row)].isDirectory) Activate(row);
    return;
  }
  if (ScreenRect(nameLine_).Contains(x, y)) {
    focus_ = &nameLine_;
    nameLine_.CaretEnd();
    return;
  }
  if (ScreenRect(ok_).Contains(x, y)) {
    focus_ = &ok_;
    ok_.Click();
    return;
  }
  if (ScreenRect(cancel_).Contains(x, y)) cancel_.Click();
}

void FileOpenBox::OnKey(const Key& key) {
  if (done_) return;
  if (key.type != Key::Resize && key.type != Key::None) notice_.clear();
  switch (key.type) {
    case Key::Esc: Cancel(); break;
    case Key::Tab: MoveFocus(false); break;
    case Key::BackTab: MoveFocus(true); break;
    case Key::Mouse: Click(key.x, key.y); break;
    default: FocusKey(key); break;
  }
  // Whatever the key did to the name line (typing, a selected file's name, a new directory),
  // the caret stays in view; Draw and Caret only read the scroll.
  ScrollNameLineToCaret();
}

void FileOpenBox::FocusKey(const Key& key) {
  const bool press = key.type == Key::Enter || (key.type == Key::Char && key.text == " ");
  if (focus_ == &nameLine_) {
    NameKey(key);
  } else if (focus_ == &list_) {
    ListKey(key);
  } else if (focus_ == &ok_) {
    if (press) {
      ok_.Click();
    } else if (key.type == Key::Char || key.type == Key::Paste) {
      focus_ = &nameLine_;
      NameKey(key);
    }
  } else if (focus_ == &cancel_ && press) {
    cancel_.Click();
  }
}

void FileOpenBox::ScrollNameLineToCaret() {
  const std::string_view name = nameLine_.text();
  const size_t caret = nameLine_.caret();
  nameScroll_ = std::min(nameScroll_, caret);
  while (DrawnLength(name.substr(nameScroll_, caret - nameScroll_)) > kNameWidth - 1) {
    nameScroll_ = CharEnd(name, nameScroll_);
  }
}

int FileOpenBox::NameCaretX() const {
  const std::string_view name = nameLine_.text();
  return kNameLeft + DrawnLength(name.substr(nameScroll_, nameLine_.caret() - nameScroll_));
}

void FileOpenBox::Caret(int& x, int& y) const {
  if (focus_ == &nameLine_ && !done_) {
    x = NameCaretX();
    y = kNameRow;
  } else {
    x = y = -1;
  }
}

void FileOpenBox::Draw(CellBuffer& screen) {
  const Cell blank{U' ', kFg, kBg, false};
  screen.Fill(kLeft, kTop, kWidth, kHeight, blank);

  DrawBox(screen, Rect{kLeft, kTop, kWidth, kHeight});

  // Title, centred in the top border.
  const std::string title = " " + title_ + " ";
  const int titleWidth = std::min(DrawnLength(title), kWidth - 4);
  screen.Text(kLeft + (kWidth - titleWidth) / 2, kTop, title, kFg, kBg, titleWidth);

  // Current directory; a long one shows its end.
  {
    const int x = kLeft + 2;
    const int used = screen.Text(x, kTop + 1, "Directory: ", kFg, kBg);
    const int room = kWidth - 4 - used;
    std::string_view shown = dir_;
    bool cut = false;
    while (!shown.empty() && DrawnLength(shown) > room - (cut ? 1 : 0)) {
      shown.remove_prefix(CharEnd(shown, 0));
      cut = true;
    }
    int cx = x + used;
    if (cut) cx += screen.Text(cx, kTop + 1, "…", kFg, kBg);
    screen.Text(cx, kTop + 1, shown, kFg, kBg, room);
  }

  // Name line, from its first shown character (the handlers keep the caret inside it).
  screen.Text(kLeft + 2, kNameRow, "File name:", kFg, kBg);
  screen.Fill(kNameLeft, kNameRow, kNameWidth, 1, Cell{U' ', kFg, kFieldBg, false});
  screen.Text(kNameLeft, kNameRow, std::string_view(nameLine_.text()).substr(nameScroll_), kFg,
              kFieldBg, kNameWidth);

  // The list.
  screen.Text(kLeft + 2, kTop + 5, "Directories and files:", kFg, kBg);
  screen.Fill(kListLeft, kListTop, kListWidth, kListRows, Cell{U' ', kFg, kFieldBg, false});
  const int top = list_.topIndex();
  for (int i = 0; i < kListRows; ++i) {
    const int row = top + i;
    if (row >= list_.Count()) break;
    const bool selected = row == list_.selected();
    const bool reverse = selected && focus_ == &list_;
    const uint8_t bg = selected && focus_ != &list_ ? uint8_t{kLightGrey} : kFieldBg;
    const int y = kListTop + i;
    if (reverse || selected) {
      screen.Fill(kListLeft, y, kListWidth, 1, Cell{U' ', kFg, bg, reverse});
    }
    screen.Text(kListLeft + 1, y, list_.items()[static_cast<size_t>(row)], kFg, bg, kListWidth - 2,
                reverse);
  }
  if (list_.Count() > kListRows) {
    if (top > 0) screen.At(kListLeft + kListWidth - 1, kListTop) = Cell{U'↑', kFg, kFieldBg, false};
    if (top + kListRows < list_.Count()) {
      screen.At(kListLeft + kListWidth - 1, kListTop + kListRows - 1) =
          Cell{U'↓', kFg, kFieldBg, false};
    }
  }

  // Notice and buttons.
  if (!notice_.empty()) screen.Text(kLeft + 2, kNoticeRow, notice_, kFg, kBg, kWidth - 4);
  // The buttons as the window draws one a row high, in square brackets.
  DrawButtonLine(screen, ScreenRect(ok_), ok_.caption, focus_ == &ok_, U'[', U']');
  DrawButtonLine(screen, ScreenRect(cancel_), cancel_.caption, focus_ == &cancel_, U'[', U']');
}

FileChoice TerminalFileDialog::FileOpen(const std::string& pattern, const std::string& title) {
  FileOpenBox box(pattern, title, currentDirectory_ ? currentDirectory_() : std::string("/"),
                  reader_);
  if (runModal_) runModal_(box);
  // A box that did not finish (the loop ended under it) counts as cancelled.
  return box.Done() ? box.Result() : FileChoice{};
}

}  // namespace korvel
