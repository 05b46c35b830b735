#pragma once
// ShowMessage on the terminal: a modal box centred on the window, no title, the text and one
// OK button. CR LF starts a line; lines longer than 60 columns wrap after a blank (or at 60
// columns when there is none), so every blank of the text is kept. OK with Enter, Space,
// Esc or a click on the button.
#include <functional>
#include <string>
#include <vector>

#include "platform/messagebox.h"
#include "platform/terminal/event_loop.h"
#include "platform/terminal/modal.h"
#include "platform/terminal/renderer.h"

namespace korvel {

inline constexpr int kMessageWidth = 60;

// The lines a message is shown on.
std::vector<std::string> MessageLines(const std::string& text, int width = kMessageWidth);

class MessageModal : public Modal {
 public:
  // withdrawn, when given, closes the box as soon as it returns true.
  explicit MessageModal(const std::string& text, std::function<bool()> withdrawn = {});

  void Draw(CellBuffer& screen) override;
  void OnKey(const Key& key) override;
  bool Done() const override { return done_ || (withdrawn_ && withdrawn_()); }

  // inquiries
  const std::vector<std::string>& lines() const { return lines_; }
  Rect box() const { return box_; }
  Rect okButton() const { return ok_; }

 private:
  std::vector<std::string> lines_;
  int shownLines_;
  Rect box_, ok_;
  bool done_ = false;
  std::function<bool()> withdrawn_;
};

class TerminalMessageBox : public MessageBox {
 public:
  explicit TerminalMessageBox(EventLoop& loop) : loop_(loop) {}
  // Returns when OK is pressed; ticks go on meanwhile (see EventLoop::RunModal).
  void ShowMessage(const std::string& text) override {
    MessageModal box(text);
    loop_.RunModal(box);
  }
  // Returns when OK is pressed or withdrawn() returns true after a key or a tick.
  void ShowMessageUntil(const std::string& text, const std::function<bool()>& withdrawn) override {
    MessageModal box(text, withdrawn);
    loop_.RunModal(box);
  }

 private:
  EventLoop& loop_;
};

}  // namespace korvel
