#pragma once
// The modal message box: a text, one OK button, no title; CR LF starts a new line.
// While it is open the event loop goes on, so timer ticks (and the sends they make) run
// inside the caller: code around ShowMessage must expect to be re-entered.
#include <functional>
#include <string>

namespace korvel {

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // The same, for a message that may stop being true while it is open (a port problem, once
  // the port is written again): the box closes by itself as soon as withdrawn() returns true
  // after something ran inside it. A box that cannot close by itself just shows the message.
  virtual void ShowMessageUntil(const std::string& text, const std::function<bool()>& withdrawn) {
    (void)withdrawn;
    ShowMessage(text);
  }
};

}  // namespace korvel
