#include "platform/controls.h"

#include <algorithm>

#include "platform/textchars.h"

namespace korvel {

Control::Control(ControlKind kind, std::string name, int left, int top, int width, int height)
    : kind_(kind), name_(std::move(name)), left_(left), top_(top), width_(width), height_(height) {}

bool Control::Shown() const {
  if (!visible_) return false;
  for (const Frame* f = parent_; f; f = f->parent())
    if (!f->visible()) return false;
  return true;
}

Label::Label(std::string name, int left, int top, int width, int height, std::string captionText,
             Align alignment)
    : Control(ControlKind::Label, std::move(name), left, top, width, height),
      caption(std::move(captionText)),
      align(alignment) {}

TextBox::TextBox(std::string name, int left, int top, int width, int height, std::string text,
                 bool border, bool multiLine)
    : Control(ControlKind::TextBox, std::move(name), left, top, width, height),
      text_(std::move(text)),
      border_(border),
      multiLine_(multiLine) {
  caret_ = text_.size();
}

void TextBox::SetText(std::string t) {
  text_ = std::move(t);
  caret_ = text_.size();
}

void TextBox::SetCaret(size_t c) {
  c = std::min(c, text_.size());
  if (!IsCharBoundary(text_, c)) c = CharStart(text_, c);
  if (c > 0 && c < text_.size() && text_[c] == '\n' && text_[c - 1] == '\r') --c;
  caret_ = c;
}

void TextBox::Insert(const std::string& bytes) {
  text_.insert(caret_, bytes);
  caret_ += bytes.size();
}

// The caret moves over whole characters as they are drawn (platform/textchars.h: a UTF-8
// sequence, or bytes that are not UTF-8), and over a CR LF line break at once (so one
// Backspace or Delete removes the whole break).
void TextBox::CaretLeft() {
  if (caret_ == 0) return;
  caret_ = CharStart(text_, caret_);
  if (caret_ > 0 && text_[caret_] == '\n' && text_[caret_ - 1] == '\r') --caret_;
}

void TextBox::CaretRight() {
  if (caret_ >= text_.size()) return;
  bool crlf = text_[caret_] == '\r' && caret_ + 1 < text_.size() && text_[caret_ + 1] == '\n';
  caret_ = crlf ? caret_ + 2 : CharEnd(text_, caret_);
}

void TextBox::Backspace() {
  if (caret_ == 0) return;
  size_t end = caret_;
  CaretLeft();
  text_.erase(caret_, end - caret_);
}

void TextBox::Delete() {
  if (caret_ >= text_.size()) return;
  size_t start = caret_;
  CaretRight();
  text_.erase(start, caret_ - start);
  caret_ = start;
}

CheckBox::CheckBox(std::string name, int left, int top, int width, int height,
                   std::string captionText)
    : Control(ControlKind::CheckBox, std::move(name), left, top, width, height),
      caption(std::move(captionText)) {}

Button::Button(std::string name, int left, int top, int width, int height, std::string captionText)
    : Control(ControlKind::Button, std::move(name), left, top, width, height),
      caption(std::move(captionText)) {}

ListBox::ListBox(std::string name, int left, int top, int width, int height, bool sorted)
    : Control(ControlKind::ListBox, std::move(name), left, top, width, height), sorted_(sorted) {}

std::string ListBox::Item(int i) const {
  if (i < 0 || i >= Count()) return std::string();
  return items_[static_cast<size_t>(i)];
}

int ListBox::VisibleRows() const { return std::max(1, height() - 2); }

void ListBox::AddItem(const std::string& text) {
  ++revision_;
  if (!sorted_) {
    items_.push_back(text);
    return;
  }
  // Byte order; an equal text goes after those already present.
  auto at = std::upper_bound(
      items_.begin(), items_.end(), text, [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
              return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
      });
  int index = static_cast<int>(at - items_.begin());
  items_.insert(at, text);
  if (selected_ >= index) ++selected_;  // the selected item keeps its selection
}

void ListBox::RemoveItem(int i) {
  if (i < 0 || i >= Count()) return;
  ++revision_;
  items_.erase(items_.begin() + i);
  if (selected_ == i)
    selected_ = -1;
  else if (selected_ > i)
    --selected_;
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, Count() - 1));
}

void ListBox::Clear() {
  ++revision_;
  items_.clear();
  selected_ = -1;
  topIndex_ = 0;
}

void ListBox::ScrollTo(int top) {
  topIndex_ = std::clamp(top, 0, std::max(0, Count() - VisibleRows()));
}

void ListBox::SetSelected(int i) {
  if (i < -1 || i >= Count()) return;
  if (i == selected_) return;
  selected_ = i;
  if (i >= 0) {
    if (i < topIndex_)
      topIndex_ = i;
    else if (i >= topIndex_ + VisibleRows())
      topIndex_ = i - VisibleRows() + 1;
  }
  if (onClick) onClick();
}

Frame::Frame(std::string name, int left, int top, int width, int height, std::string captionText)
    : Control(ControlKind::Frame, std::move(name), left, top, width, height),
      caption(std::move(captionText)) {}

MenuItem::MenuItem(std::string itemName, std::string itemText, std::string itemHint, char key,
                   bool isEnabled)
    : name(std::move(itemName)),
      text(std::move(itemText)),
      hint(std::move(itemHint)),
      shortcut(key),
      enabled(isEnabled) {}

}  // namespace korvel
