#pragma once
// The current directory, asked afresh at every access.
#include <string>

namespace korvel {

class CurrentDirectory {
 public:
  virtual ~CurrentDirectory() = default;
  // An absolute path without a trailing "/", except for the root, which is "/".
  virtual std::string Get() = 0;
};

}  // namespace korvel
