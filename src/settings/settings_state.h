#pragma once
// Program-level state kept by the settings procedures.
#include <string>

namespace korvel {

struct SettingsState {
  // Set when korvel.ini exists but could not be read (or is not a regular file): every save of
  // this run is then refused, with this reason in plain words (message lines ended by CR LF).
  std::string saveRefusedBecause;
};

}  // namespace korvel
