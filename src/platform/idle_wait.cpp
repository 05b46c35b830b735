#include "platform/idle_wait.h"

namespace korvel {

IdleWait& NoWait() {
  static NoIdleWait none;
  return none;
}

}  // namespace korvel
