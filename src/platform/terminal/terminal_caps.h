#pragma once
// What the screen needs to know of the terminal, read once from its terminfo entry: the
// strings that move the cursor, set colours and attributes, clear, hide and show the caret,
// and whether writing the bottom-right cell scrolls the screen. A capability the terminal
// lacks is an empty string (or 0 colours), and the surface does without it.
#include <optional>
#include <string>

namespace korvel {

struct TermCaps {
  std::string cup;    // move to row, column (parameterised)
  std::string setaf;  // foreground colour (parameterised)
  std::string setab;  // background colour (parameterised)
  std::string sgr0, bold, rev, op, civis, cnorm, clear, smcup, rmcup;
  int colors = 0;
  bool autoMargins = false;  // am: writing the last column moves to the next line
  bool eatNewline = false;   // xenl: ... but only when the next character comes

  // From the terminfo entry that setupterm has loaded.
  static TermCaps FromTerminfo();
  // What the window cannot do without, in plain words ("move the cursor"); nothing when the
  // terminal has all of it: cursor addressing, and colours or reverse video to show the focus.
  std::optional<std::string> Missing() const;
  // The parameterised strings with their arguments filled in.
  std::string Goto(int x, int y) const;
  std::string Foreground(int colour) const;
  std::string Background(int colour) const;
};

}  // namespace korvel
