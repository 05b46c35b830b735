#pragma once
// The control model: the single source of truth for every control of the window (text or
// caption, value, items, selection, visibility, position, focus). The renderer only reads it;
// the program's procedures read and write it by name.
//
// Positions are in character cells relative to the inside of the parent (the window's
// 78 x 22 inside area, or a frame's inside, one cell in from its border line).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvel {

class Frame;

enum class ControlKind { Label, TextBox, CheckBox, Button, ListBox, Frame };
enum class Align { Left, Center, Right };

class Control {
 public:
  Control(ControlKind kind, std::string name, int left, int top, int width, int height);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // accessors
  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Frame* parent() const { return parent_; }
  bool visible() const { return visible_; }
  // Visible itself and inside a visible frame (a hidden frame hides everything in it).
  bool Shown() const;
  // Takes part in the Tab order (set by the window's layout).
  bool tabStop() const { return tabStop_; }

  // mutators
  void SetVisible(bool v) { visible_ = v; }
  void Move(int left, int top) {
    left_ = left;
    top_ = top;
  }
  void SetTabStop(bool t) { tabStop_ = t; }
  void SetParent(Frame* f) { parent_ = f; }

 private:
  ControlKind kind_;
  std::string name_;
  int left_, top_, width_, height_;
  Frame* parent_ = nullptr;
  bool visible_ = true;
  bool tabStop_ = false;
};

class Label : public Control {
 public:
  Label(std::string name, int left, int top, int width, int height, std::string caption,
        Align align);
  std::string caption;
  Align align;
};

class TextBox : public Control {
 public:
  TextBox(std::string name, int left, int top, int width, int height, std::string text, bool border,
          bool multiLine = false);
  const std::string& text() const { return text_; }
  // Replaces the whole text; the caret goes to its end.
  void SetText(std::string t);
  bool border() const { return border_; }
  bool multiLine() const { return multiLine_; }

  // Editing in place, at the caret: a byte offset into the text. The text is bytes as typed
  // or read, not necessarily UTF-8; the caret keys and Backspace and Delete go over whole
  // characters as they are drawn (platform/textchars.h) and over CR LF as one.
  size_t caret() const { return caret_; }
  // Puts the caret at c, or at the start of the character c falls in.
  void SetCaret(size_t c);
  // Inserts the bytes at the caret and puts the caret just after them (also when they join
  // with the bytes after them into one character, as the bytes of one typed character that
  // come as keys of their own do).
  void Insert(const std::string& bytes);
  void Backspace();
  void Delete();
  void CaretLeft();
  void CaretRight();
  void CaretHome() { caret_ = 0; }
  void CaretEnd() { caret_ = text_.size(); }

 private:
  std::string text_;
  bool border_, multiLine_;
  size_t caret_ = 0;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string name, int left, int top, int width, int height, std::string caption);
  enum : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };
  int value = kUnchecked;
  std::string caption;
  // A click by the user: flips between checked and unchecked (grayed becomes unchecked) and
  // runs no command.
  void Click() { value = (value == kChecked) ? kUnchecked : kChecked; }
};

class Button : public Control {
 public:
  Button(std::string name, int left, int top, int width, int height, std::string caption);
  std::string caption;
  std::function<void()> onClick;
  void Click() {
    if (onClick) onClick();
  }
};

// A list box as the program relies on it:
//  - items numbered from 0; reading an item outside the list gives "" and is no error;
//  - a sorted list inserts in ascending byte order, an equal text next to the one present
//    (after it); an unsorted list appends;
//  - removing an item moves the later ones up;
//  - setting the selection to a different row highlights it, scrolls it into view and runs
//    the click handler at once, nested in the statement that set it; setting the row already
//    selected does nothing; a row outside -1..count-1 is ignored (never a failure);
//  - emptying the list sets the selection to -1 without running the click handler;
//  - hiding keeps items and selection.
class ListBox : public Control {
 public:
  ListBox(std::string name, int left, int top, int width, int height, bool sorted);

  // accessors
  bool sorted() const { return sorted_; }
  int Count() const { return static_cast<int>(items_.size()); }
  std::string Item(int i) const;
  const std::vector<std::string>& items() const { return items_; }
  int selected() const { return selected_; }
  int topIndex() const { return topIndex_; }
  int VisibleRows() const;  // rows inside the border
  // Changes whenever the items change (so a display can tell that without comparing them).
  uint64_t revision() const { return revision_; }

  // mutators
  void AddItem(const std::string& text);
  void RemoveItem(int i);
  void Clear();
  void SetSelected(int i);
  void ScrollTo(int top);

  std::function<void()> onClick;

 private:
  bool sorted_;
  std::vector<std::string> items_;  // every change of them counts in revision_
  int selected_ = -1;
  int topIndex_ = 0;
  uint64_t revision_ = 0;
};

class Frame : public Control {
 public:
  Frame(std::string name, int left, int top, int width, int height, std::string caption);
  std::string caption;
  std::vector<Control*> children;
  void Add(Control& c) {
    c.SetParent(this);
    children.push_back(&c);
  }
};

class Timer {
 public:
  explicit Timer(std::string timerName, int interval)
      : name(std::move(timerName)), intervalMs(interval) {}
  std::string name;
  int intervalMs;
  bool enabled = false;
  std::function<void()> onTick;
};

class MenuItem {
 public:
  MenuItem(std::string name, std::string text, std::string hint, char shortcut, bool enabled);
  std::string name;
  std::string text;     // the item's text before the TAB
  std::string hint;     // the key hint after the TAB, "" for none
  char shortcut;        // the letter of Ctrl+letter, 0 for none
  int functionKey = 0;  // n of the key Fn that also chooses the item, 0 for none
  bool enabled;
  bool checked = false;
  std::function<void()> onChoose;
  // The stored caption: text, TAB, hint (just the text when there is no hint).
  std::string Caption() const { return hint.empty() ? text : text + "\t" + hint; }
  // Runs the command when the item is enabled; a disabled item does nothing.
  void Choose() {
    if (enabled && onChoose) onChoose();
  }
};

struct Menu {
  std::string name;
  std::string title;
  std::vector<MenuItem*> items;
};

enum class WindowState { Normal, Minimized, Maximized };

class Window {
 public:
  explicit Window(std::string title) : caption(std::move(title)) {}
  std::string caption;
  WindowState state = WindowState::Normal;
  bool shown = false;
  bool loaded = true;
  // A short marker drawn beside the caption while something needs the user's attention
  // (the port being unavailable); "" for none. The caption itself never changes for it.
  std::string marker;
  // The same for the network link (down, or staying off its site), drawn after `marker`.
  std::string linkMarker;
  Control* focus = nullptr;
};

}  // namespace korvel
