#pragma once
// The one way an errno value becomes text in the program's messages.
#include <string>

namespace korvel {

// The plain-words text of an errno value ("Permission denied").
std::string ErrorText(int error);

}  // namespace korvel
