#include "platform/linux/error_text.h"

#include <string.h>

namespace korvel {

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text (which may or may not be in buffer).
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace korvel
