/*
 * Breaks a message into lines, then sizes, draws and answers keys for the box that shows them. The
 * constructor fixes the lines and both rectangles once; Draw and OnKey only read them, so a click
 * is tested against the same rectangle the button was drawn in. A key merely sets done_, which
 * Done() reports.
 */
#include "platform/terminal/message_box.h"

#include <algorithm>
#include <utility>

#include "platform/utf8.h"

namespace korvel {

// Empty text gives no lines, and a CR LF at the very end adds no empty line. width must be at
// least 1, since each wrap has to cut something off.
std::vector<std::string> MessageLines(const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Wrap: break after the last blank within the width, keeping the blank on the line.
    while (DrawnLength(line) > width) {
      // pos counts bytes and chars counts characters, so a cut never splits a UTF-8 character.
      // With width 5, "ab cdef" has afterBlank 3 and gives "ab " and "cdef".
      size_t pos = 0, cut = 0, afterBlank = 0;
      for (int chars = 0; chars < width; ++chars) {
        bool blank = line[pos] == ' ';
        DecodeUtf8(line, pos);
        if (blank) afterBlank = pos;
      }
      cut = afterBlank > 0 ? afterBlank : pos;
      lines.push_back(line.substr(0, cut));
      line.erase(0, cut);
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

MessageModal::MessageModal(const std::string& text, std::function<bool()> withdrawn)
    : lines_(MessageLines(text)), withdrawn_(std::move(withdrawn)) {
  // At least 6, so the inside of the box (textW + 2) is never narrower than the 8-column button.
  int textW = 6;
  for (const std::string& l : lines_) textW = std::max(textW, DrawnLength(l));
  // Border, the lines, a blank row, the 3-row button, border.
  shownLines_ = std::min(static_cast<int>(lines_.size()), kScreenHeight - 6);
  int w = textW + 4, h = shownLines_ + 6;
  box_ = Rect{(kScreenWidth - w) / 2, (kScreenHeight - h) / 2, w, h};
  ok_ = Rect{box_.x + (w - 8) / 2, box_.y + h - 4, 8, 3};
}

void MessageModal::Draw(CellBuffer& b) {
  b.Fill(box_.x, box_.y, box_.w, box_.h, Cell{});
  DrawBox(b, box_);
  for (int i = 0; i < shownLines_; ++i)
    b.Text(box_.x + 2, box_.y + 1 + i, lines_[static_cast<size_t>(i)], kFg, kBg, box_.w - 4);
  DrawBox(b, ok_, true);
  b.Fill(ok_.x + 1, ok_.y + 1, ok_.w - 2, 1, Cell{U' ', kFg, kBg, true});
  b.Text(ok_.x + 3, ok_.y + 1, "OK", kFg, kBg, 2, true);
}

void MessageModal::OnKey(const Key& key) {
  switch (key.type) {
    case Key::Enter:
    case Key::Esc: done_ = true; break;
    case Key::Char:
      if (key.text == " ") done_ = true;
      break;
    case Key::Mouse:
      if (ok_.Contains(key.x, key.y)) done_ = true;
      break;
    default: break;
  }
}

}  // namespace korvel
