// Korvel's entry point, for now: the main window on the terminal, ended by Exit.
#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "app/program_end.h"
#include "platform/terminal/terminal_app.h"

int main() {
  using namespace korvel;
  Form1 form;
  int exitCode = 0;
  try {
    TerminalApp app(WindowView{form.window, form.menus, form.drawOrder, form.tabOrder});
    // The Exit button ends the program at once; the Exit item (Ctrl+E) and Close of the
    // control-menu box unload the window first.
    form.Command9.onClick = [&] { app.Quit(); };
    auto unload = [&] {
      form.window.loaded = false;
      app.Quit();
    };
    form.mnExit.onChoose = unload;
    app.ui().onClose = unload;
    app.loop().AddTimer(form.Timer1);
    form.window.state = WindowState::Maximized;
    form.window.shown = true;
    app.ui().FocusFirst();
    app.Run();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Korvel: %s\n", e.what());
    return 1;
  }
  return exitCode;
}
