#pragma once
// The current directory from getcwd(), asked afresh at every access.
#include <string>

#include "platform/cwd.h"

namespace korvel {

class LinuxCurrentDirectory : public CurrentDirectory {
 public:
  // An absolute path without a trailing "/" except for the root; "." when the directory can
  // no longer be named (removed while the program runs), so files resolve against it as the
  // system does.
  std::string Get() override;
};

}  // namespace korvel
