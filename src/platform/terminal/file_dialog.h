#pragma once
// The file-open dialog: a modal box listing the subdirectories of a directory and its files
// that match a pattern, with a file-name line, OK and Cancel. Paths are POSIX paths; names are
// kept byte for byte (they need not be UTF-8) and are never treated as patterns or commands.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"
#include "platform/filedialog.h"
#include "platform/linux/directory.h"
#include "platform/terminal/geometry.h"
#include "platform/terminal/modal.h"

namespace korvel {

// Reads one directory for the box: what DirectoryEntries gives (entries of kind Other are not
// listed). nullopt when the directory cannot be read. Tests give a fake tree instead.
using DirectoryReader = std::function<std::optional<std::vector<DirEntry>>(const std::string& dir)>;

struct DirListing {
  std::vector<std::string> directories;  // ".." first (except at "/"), then sorted
  std::vector<std::string> files;        // the files matching the pattern, sorted
};
// What the dialog shows for dir: its subdirectories, and its regular files that match the
// pattern (platform/name_pattern.h), each sorted by NameLess. nullopt when the directory
// cannot be read.
std::optional<DirListing> ListDirectory(const std::string& dir, const std::string& pattern,
                                        const DirectoryReader& reader = DirectoryEntries);

// The box. Layout on the 80 x 25 screen (the constants are the layout, tests use them):
//   row kTop:            border, the title centred in it
//   row kTop + 1:        "Directory: " and the current directory
//   row kTop + 3:        "File name: " and the name line at column kNameLeft, kNameWidth cells
//   row kTop + 5:        "Directories and files:"
//   rows kListTop ...:   kListRows rows of the list at column kListLeft, kListWidth cells;
//                        directories as "[name]", files as their names
//   row kTop + kHeight - 3: a notice line (a directory that cannot be read, ...)
//   row kTop + kHeight - 2: the OK and Cancel buttons
class FileOpenBox : public Modal {
 public:
  static constexpr int kWidth = 64, kHeight = 22;
  static constexpr int kLeft = (80 - kWidth) / 2, kTop = (25 - kHeight) / 2;
  static constexpr int kNameLeft = kLeft + 13, kNameWidth = kWidth - 15;
  static constexpr int kNameRow = kTop + 3;
  static constexpr int kListLeft = kLeft + 2, kListWidth = kWidth - 4;
  static constexpr int kListTop = kTop + 6, kListRows = kHeight - 10;
  static constexpr int kNoticeRow = kTop + kHeight - 3;
  static constexpr int kButtonRow = kTop + kHeight - 2;
  static constexpr int kOkLeft = kLeft + kWidth / 2 - 16, kOkWidth = 10;
  static constexpr int kCancelLeft = kLeft + kWidth / 2 + 6, kCancelWidth = 10;

  enum Focus { NameFocus, ListFocus, OkFocus, CancelFocus };

  FileOpenBox(std::string pattern, std::string title, const std::string& startDirectory,
              DirectoryReader reader = DirectoryEntries);

  void Draw(CellBuffer& screen) override;
  // A paste goes where typed characters go (the name line), its printable characters only.
  void OnKey(const Key& key) override;
  bool Done() const override { return done_; }
  void Caret(int& x, int& y) const override;

  // The chosen file and its directory; two empty texts while open and after a cancel.
  FileChoice Result() const { return result_; }

  // For tests and the caller's own checks.
  const std::string& Directory() const { return dir_; }
  const std::string& NameLine() const { return nameLine_.text(); }
  Focus CurrentFocus() const;
  const std::string& Notice() const { return notice_; }
  // The list as shown: directories (".." included) first, then files.
  struct Row {
    std::string name;
    bool isDirectory;
  };
  const std::vector<Row>& Rows() const { return rows_; }
  // The selected row; -1 only when the list is empty. Entering a directory (opening the
  // box in one too) selects its first row, so Enter acts at once.
  int Selected() const { return list_.selected(); }

 private:
  bool EnterDirectory(const std::string& dir);
  void Select(int row);
  void Activate(int row);
  void Accept();
  void Choose(const std::string& dir, const std::string& name);
  void Cancel();
  void MoveFocus(bool backward);
  void InsertText(const std::string& text);
  void FocusKey(const Key& key);  // a key for the control that has the focus
  void NameKey(const Key& key);
  void ListKey(const Key& key);
  void Click(int x, int y);
  bool IsDirectory(const std::string& path) const;
  // Scrolls the name line so that its caret is inside it; run after every change to the line.
  void ScrollNameLineToCaret();
  // The screen column of the name line's caret.
  int NameCaretX() const;

  std::string pattern_, title_;
  DirectoryReader reader_;
  std::string dir_;
  std::vector<Row> rows_;
  // The box's controls are the window's kinds (platform/controls.h), placed so that
  // ScreenRect gives their cells on the screen, and their focus goes round the Tab order by
  // the window's rule. The list box holds the rows as shown, the selection and the scroll
  // that keeps the selection in view (kListRows rows). The box draws the list and the name
  // line itself (Draw): on white, the list without a border or scroll bar, the name line
  // never reversed and scrolled only as far as its caret needs (nameScroll_), where the
  // window's painter would draw otherwise.
  TextBox nameLine_{"FileName", kNameLeft - kInsideLeft, kNameRow - kInsideTop, kNameWidth, 1, "",
                    false};
  ListBox list_{"FileList", 0, 0, kListWidth, kListRows + 2, false};
  Button ok_{"OK", kOkLeft - kInsideLeft, kButtonRow - kInsideTop, kOkWidth, 1, "OK"};
  Button cancel_{"Cancel", kCancelLeft - kInsideLeft, kButtonRow - kInsideTop, kCancelWidth, 1,
                 "Cancel"};
  std::vector<Control*> tabOrder_{&nameLine_, &list_, &ok_, &cancel_};  // as Focus counts them
  Control* focus_ = &nameLine_;
  size_t nameScroll_ = 0;  // byte offset of the first character shown (ScrollNameLineToCaret)
  std::string notice_;
  bool done_ = false;
  FileChoice result_;
};

// FileDialog on the terminal: runs a FileOpenBox in the event loop's nested loop.
class TerminalFileDialog : public FileDialog {
 public:
  TerminalFileDialog(std::function<void(Modal&)> runModal,
                     std::function<std::string()> currentDirectory,
                     DirectoryReader reader = DirectoryEntries)
      : runModal_(std::move(runModal)),
        currentDirectory_(std::move(currentDirectory)),
        reader_(std::move(reader)) {}
  FileChoice FileOpen(const std::string& pattern, const std::string& title) override;

 private:
  std::function<void(Modal&)> runModal_;
  std::function<std::string()> currentDirectory_;
  DirectoryReader reader_;
};

}  // namespace korvel
