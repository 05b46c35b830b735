#include "app/wiring/commands.h"

#include "program/program_end.h"

namespace korvel {

std::string HelpText() {
  static const char* const kLines[] = {
      "Use TAB key to change buttons ", "Use ALT key and arrows for Menus ",
      "Hot key combos for menus ",      "Open File          Ctrl + O ",
      "Exit               Ctrl + E ",   "Change Settings    Ctrl + S ",
      "Send Next          Ctrl + N ",   "Send Previous      Ctrl + P ",
      "Reset              Ctrl + R ",   "Help               Ctrl + H ",
      "About              Ctrl + A ",   " ",
      "See Help.txt for more Help ",    " ",
  };
  std::string text;
  for (const char* line : kLines) text += std::string(line) + "\r\n";
  return text;
}

void ShowHelp(ProgramState& s) { s.platform.messages.ShowMessage(HelpText()); }

void ShowAbout(ProgramState& s) { s.platform.messages.ShowMessage("Korvel Version 1.0 \r\n"); }

void ShellToDos(ProgramState& s) {
  s.form.window.state = WindowState::Minimized;
  // The shell gets none of the program's port access (port-I/O permission would be
  // inherited), and no tone keeps sounding while it runs; the port is found again at the
  // next write.
  s.platform.port.Forget();
  s.platform.speaker.Silence();
  const ShellRun run = s.platform.shell.Run();
  s.form.window.state = WindowState::Maximized;
  if (!run.ok) s.platform.messages.ShowMessage(run.problem);
}

void ExitProgram(ProgramState& s) {
  s.form.window.loaded = false;
  EndProgram(0);
}

void ExitAtOnce(ProgramState&) { EndProgram(0); }

}  // namespace korvel
