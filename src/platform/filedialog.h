#pragma once
// The modal file-open dialog. Timer ticks go on while it is open.
#include <string>

namespace korvel {

struct FileChoice {
  std::string fileName;   // without directory; empty on cancel
  std::string directory;  // no trailing "/" except for the root "/"; empty on cancel
  bool Cancelled() const { return fileName.empty() && directory.empty(); }
};

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // pattern: one or more ";"-separated patterns such as "*.TXT;*.TIM", matched without
  // regard to case. Starts in the current directory.
  virtual FileChoice FileOpen(const std::string& pattern, const std::string& title) = 0;
};

}  // namespace korvel
