#pragma once
// korvel.ini in the current directory and the setting lines held from it.
#include <string>

#include "program/program_state.h"

namespace korvel {

// The full path of korvel.ini in the current directory, worked out afresh each call
// ("/korvel.ini" in the root, never a doubled separator).
std::string SettingsFilePath(ProgramState& s);
// korvel.ini's path in a directory.
std::string SettingsFileIn(const std::string& directory);
// Reads korvel.ini into the setting lines, the ten settings boxes, Label1 and the check
// mark of mnSendp; creates a default file when there is none.
void LoadSettings(ProgramState& s);
// Copies the ten settings boxes into setting lines 0 to 9 and writes all thirteen lines.
void SaveSettings(ProgramState& s);
// The recovery step of LoadSettings for a missing file.
void CreateDefaultSettings(ProgramState& s);

}  // namespace korvel
