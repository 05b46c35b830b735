#pragma once
// The small commands of the window: help, About, shell, and the two ways to end.
#include <string>

#include "program/program_state.h"

namespace korvel {

std::string HelpText();
void ShowHelp(ProgramState& s);
void ShowAbout(ProgramState& s);
// Minimizes the window, runs the user's shell until it exits, maximizes the window again.
// A shell that cannot be started is reported and the program goes on.
void ShellToDos(ProgramState& s);
// The Exit menu item: unloads the window, then ends the program.
[[noreturn]] void ExitProgram(ProgramState& s);
// The Exit button: ends the program at once.
[[noreturn]] void ExitAtOnce(ProgramState& s);

}  // namespace korvel
