#pragma once
// The modal message box: a text, one OK button, no title; CR LF starts a new line.
// While it is open the event loop goes on, so timer ticks (and the sends they make) run
// inside the caller: code around ShowMessage must expect to be re-entered.
#include <string>

namespace korvel {

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace korvel
